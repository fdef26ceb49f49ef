#include "filer/screen.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/text/messages.h"
#include "common/text/sjis.h"
#include "common/ui/fkey_line.h"
#include "common/ui/screen.h"
#include "common/ui/title_line.h"
#include "common/ui/window.h"
#include "filer/directory.h"
#include "platform/dos.h"
#include "platform/run_state.h"

namespace {

constexpr uint16_t ROOT_TEXT_COLOUR = 3;
constexpr int LIST_WINDOW_LINE = 5;
constexpr int LINES_BESIDE_LIST = 8;
constexpr uint16_t WINDOW_OPTIONS = WIN_HIDDEN | WIN_NOWRAP | WIN_KEEP_HIDDEN;
constexpr int NAME_CELL_BYTES = 15;
constexpr uint8_t ATTR_READ_ONLY = 0x01;
constexpr uint8_t ATTR_HIDDEN = 0x02;
constexpr uint8_t ATTR_DIRECTORY = 0x10;
constexpr int EMPTY_BEEP_MS = 500;
constexpr int EMPTY_BEEP_HZ = 80;

// The fields of the information area: column, line, width.
struct Field {
  int col;
  int line;
  int width;
};
constexpr Field PATH_FIELD{7, 2, 30};
constexpr Field LISTED_BYTES_FIELD{7, 3, 8};
constexpr Field TAGGED_BYTES_FIELD{7, 4, 8};
// Between the byte total and the count: a mark that the listing was cut.
constexpr Field CUT_MARK_FIELD{16, 3, 1};
constexpr Field COUNT_FIELD{17, 3, 3};
constexpr Field TAG_COUNT_FIELD{17, 4, 3};
constexpr Field FREE_FIELD{31, 3, 10};
constexpr Field SORT_FIELD{31, 4, 6};
constexpr Field NAME_FIELD{50, 2, 13};
// A host name that is not the DOS name takes the rest of the line.
constexpr Field HOST_NAME_FIELD{50, 2, 31};
constexpr Field AFTER_NAME_FIELD{63, 2, 18};
constexpr Field SIZE_FIELD{50, 3, 11};
constexpr Field DATE_FIELD{50, 4, 10};
constexpr Field TIME_FIELD{67, 4, 8};

constexpr text::SjisText LABEL_PATH{u8"ﾊﾟｽ :"};
constexpr text::SjisText LABEL_CURRENT{u8"ｶﾚﾝﾄ:"};
constexpr text::SjisText LABEL_TAGS{u8"ﾀｸﾞ :"};
constexpr text::SjisText LABEL_FILE{u8"ﾌｧｲﾙ:"};
constexpr text::SjisText LABEL_SIZE{u8"ｻｲｽﾞ:"};
constexpr text::SjisText LABEL_DATE{u8"日付:"};
constexpr text::SjisText LABEL_TIME{u8"時間:"};
constexpr text::SjisText LABEL_FREE{u8"空き:"};
constexpr text::SjisText LABEL_SORT{u8"ｿｰﾄ :"};
constexpr text::SjisText LABEL_PIECES{u8"個"};
constexpr text::SjisText TEXT_PARENT{u8"親ディレクトリ"};
constexpr text::SjisText SORT_NAMES[4] = {text::SjisText{u8"なし  "}, text::SjisText{u8"名前  "},
                                          text::SjisText{u8"拡張子"}, text::SjisText{u8"日付  "}};

struct FilerScreen {
  int window = -1;
  // Whether the information line shows a host name past the DOS name's field.
  bool wide_name = false;
  // The host names of the directory shown, found again with every drawing
  // of the list: the cells and the information line ask them entry by entry.
  std::unique_ptr<dos::ShownHostNames> host_names;
};

FilerScreen& filer_screen() { return run::state<FilerScreen>(); }
int& list_window() { return filer_screen().window; }

SharedState& st() { return shared_state(); }
int top_index() { return st().section_top; }
int cursor_index() { return st().section_row; }
int record_count() { return st().item_row; }

const ColorEntry& list_colours() { return settings().colors[0]; }
const ColorEntry& info_colours() { return settings().colors[2]; }
uint16_t normal_colour() { return list_colours().body_color; }
uint16_t cursor_colour() { return list_colours().select_color; }
uint16_t tagged_colour() { return list_colours().extra_color; }
uint16_t label_colour() { return info_colours().frame_color; }
uint16_t information_colour() { return info_colours().extra_color; }

bool is_directory(const DirEntry& e) { return (e.attribute & ATTR_DIRECTORY) != 0; }

const dos::ShownHostNames& host_names(bool afresh) {
  std::unique_ptr<dos::ShownHostNames>& names = filer_screen().host_names;
  if (afresh || !names || names->dir() != filer_path())
    names = std::make_unique<dos::ShownHostNames>(filer_path());
  return *names;
}

// The entry's host name in Shift-JIS when it is not its DOS name (an
// alias, other letter case), else "".
std::string other_host_name(const DirEntry& e) {
  std::string host = host_names(false).of(reinterpret_cast<const dos::FindRecord*>(&e));
  if (host == std::string(e.name, strnlen(e.name, sizeof e.name))) return "";
  return host;
}

// The text in room bytes: whole, or cut at a character and ended with
// "…", so that a name cut short does not pass for a whole one.
std::string fitted(const std::string& text, size_t room) {
  static const char MORE[] = "\x81\x63";
  if (text.size() <= room) return text;
  if (room < sizeof MORE - 1)
    return text.substr(0, sjis::cut_length(text.c_str(), text.size(), room));
  size_t n = sjis::cut_length(text.c_str(), text.size(), room - (sizeof MORE - 1));
  return text.substr(0, n) + MORE;
}

// The colour of an entry's cell without the cursor and the tag.
uint16_t cell_colour(const DirEntry& e) {
  // The first match wins: a hidden directory gets the directory colour, and a hidden read-only
  // file the colour for hidden ones.
  if (is_directory(e)) return info_colours().title_color;
  if (e.attribute & ATTR_HIDDEN) return info_colours().select_color;
  if (e.attribute & ATTR_READ_ONLY) return info_colours().body_color;
  return normal_colour();
}

// A text cut to `width` bytes at a character boundary and blank-filled.
void put_field(const Field& f, const char* text) {
  // Limits a field to 95 bytes and the final NUL; the widest one defined above has 30.
  char cell[96];
  size_t n = sjis::cut_length(text, std::strlen(text), static_cast<size_t>(f.width));
  std::memcpy(cell, text, n);
  std::memset(cell + n, ' ', static_cast<size_t>(f.width) - n);
  cell[f.width] = '\0';
  win_goto(ROOT_WINDOW, f.col, f.line);
  win_puts(ROOT_WINDOW, cell);
}

void put_count(const Field& f, uint64_t value, bool left_aligned) {
  char text[32];
  format_count(text, sizeof text, value, f.width, left_aligned);
  put_field(f, text);
}

void put_label(int col, int line, const char* text) {
  win_goto(ROOT_WINDOW, col, line);
  win_puts(ROOT_WINDOW, text);
}

// The entry's cell: k-th of the page from top_index.
struct Cell {
  int x = 0;
  int row = 0;
};
// Counts down the rows first, then across. With 17 rows, k = 20 is the second column, row 4, and
// its x is the column width + 4, three of that being the space between columns.
Cell cell_of(int k) {
  int rows = filer_rows();
  return Cell{(k / rows) * (filer_column_width() + 3) + 1, k % rows + 1};
}

int interior_width() {
  const Window* w = win_get(list_window());
  return w != nullptr ? w->width - 2 : 0;
}

// An entry's DOS date and time, taken apart.
struct Stamp {
  int year, month, day, hour, minute, second;
};

Stamp stamp_of(const DirEntry& e) {
  unsigned date = e.date;
  unsigned time = e.time;
  return {1980 + static_cast<int>(date >> 9),   static_cast<int>((date >> 5) & 0x0F),
          static_cast<int>(date & 0x1F),        static_cast<int>(time >> 11),
          static_cast<int>((time >> 5) & 0x3F), 2 * static_cast<int>(time & 0x1F)};
}

// The date and time of an entry as its list cell shows them.
int format_list_date(char* out, size_t room, const DirEntry& e) {
  const Stamp t = stamp_of(e);
  if (column_mode(st()) == 0)
    return std::snprintf(out, room, "%04d-%02d-%02d %02d:%02d ", t.year, t.month, t.day, t.hour,
                         t.minute);
  return std::snprintf(out, room, "%02d-%02d-%02d %02d:%02d ", t.year % 100, t.month, t.day, t.hour,
                       t.minute);
}

// The text of an entry's cell over the whole width of the cell (the name,
// in fewer columns also the size, the date, the attributes and a host name
// that is not the DOS name), blank-filled: out holds width + 2 bytes.
void format_cell(char* out, int width, int index) {
  const DirEntry& e = dir_entries()[index];
  const int mode = column_mode(st());
  const size_t room = static_cast<size_t>(width) + 2;
  format_entry_name(out, room, e);
  size_t length = std::strlen(out);
  auto append = [&](int written) {
    if (written > 0) length = std::min(length + static_cast<size_t>(written), room - 1);
  };
  if (mode < 3) {
    if (is_directory(e)) {
      append(std::snprintf(out + length, room - length, "  <DIR> "));
    } else {
      char size[16];
      format_count(size, sizeof size, entry_size(index), 7, false);
      append(std::snprintf(out + length, room - length, "%s ", size));
    }
  }
  if (mode < 2) append(format_list_date(out + length, room - length, e));
  if (mode == 0) {
    static const char LETTERS[] = "RHSVDA";
    for (int bit = 0; bit < 6; ++bit)
      append(std::snprintf(out + length, room - length, "%c ",
                           (e.attribute & (1 << bit)) ? LETTERS[bit] : '-'));
    // The rest of the row is free for the real name.
    std::string host = other_host_name(e);
    size_t left = static_cast<size_t>(width) + 1 > length ? width + 1 - length : 0;
    if (!host.empty() && left > 0) {
      std::string shown = fitted(host, left);
      std::memcpy(out + length, shown.data(), shown.size());
      length += shown.size();
    }
  }
  while (length < static_cast<size_t>(width) + 1) out[length++] = ' ';
  out[length] = '\0';
}

// Text in one colour from column x of a row of the list window.
// Whether the list window holds a text of seven-bit bytes in that colour
// from column x of a row already.
bool already_there(int x, int row, uint16_t colour, const char* text) {
  const Window* w = win_get(list_window());
  if (w == nullptr || w->chars == nullptr) return false;
  const int col = w->margin + x - 1;
  const int line = w->margin + row - 1;
  const int n = static_cast<int>(std::strlen(text));
  if (line < 0 || line >= w->height || col < 0 || col + n > w->width - w->margin) return false;
  const uint16_t* chars = w->chars + line * w->width + col;
  const uint16_t* attrs = w->attrs + line * w->width + col;
  for (int i = 0; i < n; ++i) {
    auto b = static_cast<uint8_t>(text[i]);
    if (b >= 0x80 || chars[i] != b || attrs[i] != colour) return false;
  }
  return true;
}

// Text in one colour from column x of a row of the list window, unless the
// window shows it there already.
void put_run(int x, int row, uint16_t colour, const char* text) {
  if (already_there(x, row, colour, text)) return;
  win_goto(list_window(), x, row);
  win_set_colour(list_window(), colour);
  win_puts(list_window(), text);
}

// One row of the page: each entry's cell in its colour (the tag's, or its
// kind's), the gaps between the cells, the places of cells past the last
// entry and the rest of the row blank in the list's colour. Each cell of
// the window is written once.
void draw_row(int row, int top, int n, int right) {
  const int rows = filer_rows();
  const int page = filer_page_size();
  const int width = filer_column_width();
  static const char BLANKS[] =
      "                                                                                ";
  char cell[96];
  int blank_from = 1;  // the first column not written yet
  auto blank_until = [&](int end) {
    if (end < blank_from) return;
    size_t count = static_cast<size_t>(end - blank_from + 1);
    put_run(blank_from, row, normal_colour(), BLANKS + (sizeof BLANKS - 1 - count));
  };
  for (int k = row - 1; k < page && top + k < n; k += rows) {
    Cell c = cell_of(k);
    if (c.x > right) break;
    blank_until(c.x - 1);
    const DirEntry& e = dir_entries()[top + k];
    format_cell(cell, width, top + k);
    put_run(c.x, row, e.tag ? tagged_colour() : cell_colour(e), cell);
    blank_from = c.x + width + 1;
  }
  blank_until(right);
}

void paint_cell(int index, uint16_t colour) {
  int k = index - top_index();
  if (k < 0 || k >= filer_page_size()) return;
  Cell c = cell_of(k);
  win_paint(list_window(), c.x, c.row, c.x + filer_column_width(), c.row, colour);
}

void draw_empty_state() {
  beep(EMPTY_BEEP_MS, EMPTY_BEEP_HZ);
  draw_information();
  win_set_colour(ROOT_WINDOW, information_colour());
  put_count(FREE_FIELD, 0, true);
  // The last directory's count and total would stay otherwise.
  put_count(COUNT_FIELD, 0, false);
  put_count(LISTED_BYTES_FIELD, 0, true);
  put_field(CUT_MARK_FIELD, " ");
  put_field(NAME_FIELD, "********.***");
  if (filer_screen().wide_name) put_field(AFTER_NAME_FIELD, "");
  filer_screen().wide_name = false;
  put_field(DATE_FIELD, "****-**-**");
  put_field(TIME_FIELD, "**:**:**");
  put_field(SIZE_FIELD, "***********");
  if (list_window() >= 0) win_clear(list_window());
}

}  // namespace

void format_count(char* out, size_t room, uint64_t value, int width, bool left_aligned) {
  static const char UNITS[] = "KMGTPE";
  char digits[32];
  std::snprintf(digits, sizeof digits, "%" PRIu64, value);
  uint64_t scaled = value;
  // Divides by 1024, rounding down, until the text fits. 123456789 in a width of 7 has 9 digits,
  // so it becomes 120563 and is shown as "120563K".
  for (int u = 0; std::strlen(digits) > static_cast<size_t>(width) && UNITS[u] != '\0'; ++u) {
    scaled /= 1024;
    std::snprintf(digits, sizeof digits, "%" PRIu64 "%c", scaled, UNITS[u]);
  }
  std::snprintf(out, room, left_aligned ? "%-*s" : "%*s", width, digits);
}

void format_entry_name(char* out, size_t room, const DirEntry& e) {
  // One byte longer than the record's field, so the copy ends in a NUL even if all 13 bytes are
  // used.
  char name[sizeof e.name + 1] = {};
  std::memcpy(name, e.name, sizeof e.name);
  if (name[0] == '.') {
    // Seven double-byte characters make 14 bytes, the same width as the names built below.
    std::snprintf(out, room, "%s", TEXT_PARENT.c_str());
    return;
  }
  char* dot = std::strchr(name, '.');
  const char* extension = "";
  if (dot != nullptr) {
    *dot = '\0';
    extension = dot + 1;
  }
  bool dir = is_directory(e);
  // Always 14 bytes: a directory NET becomes "<NET     .   >" and a file README.TXT becomes "
  // README  .TXT ". The columns after the name rely on this.
  std::snprintf(out, room, "%c%-8.8s.%-3.3s%c", dir ? '<' : ' ', name, extension, dir ? '>' : ' ');
}

int filer_rows() {
  int rows = screen_lines() - LINES_BESIDE_LIST;
  return rows < 1 ? 1 : rows;
}
int filer_columns() { return column_mode(st()) + 1; }
int filer_column_width() {
  int mode = column_mode(st());
  return FILER_COLUMN_WIDTHS[mode >= 0 && mode < 5 ? mode : 0];
}
int filer_page_size() { return filer_rows() * filer_columns(); }

int filer_window() { return list_window(); }

int open_filer_window() {
  ScreenBatch batch;
  const ColorEntry& c = list_colours();
  list_window() = win_open(1, LIST_WINDOW_LINE, screen_cols(), filer_rows() + 2, c.body_color);
  if (list_window() < 0) {
    list_window() = -1;
    return -1;
  }
  win_set_flags(list_window(), WINDOW_OPTIONS);
  win_decorate(list_window(), c.frame_style, c.frame_color, c.title_color, "", 0);
  win_show(list_window(), 1);
  return list_window();
}

void close_filer_window() {
  if (list_window() >= 0) win_close(list_window());
  list_window() = -1;
}

bool filer_entry_at(int column, int line, int* index) {
  const Window* w = win_get(list_window());
  if (w == nullptr || record_count() == 0) return false;
  int x = column - w->left - 1;  // from the first cell's first column
  int row = line - w->top - 1;
  int pitch = filer_column_width() + 3;
  if (x < 0 || row < 0 || row >= filer_rows() || row >= w->height - 2) return false;
  // The gap between two cells belongs to neither.
  if (x / pitch >= filer_columns() || x % pitch > filer_column_width()) return false;
  int i = top_index() + (x / pitch) * filer_rows() + row;
  if (top_index() < 0 || i >= entry_count()) return false;
  *index = i;
  return true;
}

void relayout_filer_screen() {
  ScreenBatch batch;
  // The windows of the old layout went with it.
  list_window() = -1;
  draw_filer_frame();
  if (open_filer_window() < 0) return;
  if (record_count() == 0) {
    draw_directory_list();
    return;
  }
  // The page is found again around the cursor for the new number of rows.
  shared_state().section_top = -1;
  draw_cursor_bar(BAR_ON);
}

void draw_filer_frame() {
  ScreenBatch batch;
  draw_title_bar();
  win_set_colour(ROOT_WINDOW, label_colour());
  put_label(1, 2, LABEL_PATH);
  put_label(1, 3, LABEL_CURRENT);
  put_label(1, 4, LABEL_TAGS);
  put_label(44, 2, LABEL_FILE);
  put_label(44, 3, LABEL_SIZE);
  put_label(44, 4, LABEL_DATE);
  put_label(61, 4, LABEL_TIME);
  put_label(25, 3, LABEL_FREE);
  put_label(25, 4, LABEL_SORT);
  // Column 20 comes right after the counts, which take columns 17 to 19.
  put_label(20, 3, LABEL_PIECES);
  put_label(20, 4, LABEL_PIECES);
  win_set_colour(ROOT_WINDOW, ROOT_TEXT_COLOUR);
  fkey_line_draw(0);
}

void draw_entry_date(const DirEntry& e, bool in_list) {
  char text[32];
  if (in_list) {
    format_list_date(text, sizeof text, e);
    win_puts(list_window(), text);
    return;
  }
  const Stamp t = stamp_of(e);
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year, t.month, t.day);
  put_field(DATE_FIELD, text);
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  put_field(TIME_FIELD, text);
}

void draw_information() {
  ScreenBatch batch;
  win_set_colour(ROOT_WINDOW, information_colour());
  int n = entry_count();
  int cursor = cursor_index();
  if (record_count() != 0 && cursor >= 0 && cursor < n) {
    const DirEntry& e = dir_entries()[cursor];
    std::string host = other_host_name(e);
    if (!host.empty()) {
      put_field(HOST_NAME_FIELD, fitted(host, HOST_NAME_FIELD.width).c_str());
      filer_screen().wide_name = true;
    } else {
      char name[sizeof e.name + 1] = {};
      std::memcpy(name, e.name, sizeof e.name);
      put_field(NAME_FIELD, name);
      if (filer_screen().wide_name) put_field(AFTER_NAME_FIELD, "");
      filer_screen().wide_name = false;
    }
    draw_entry_date(e, false);
    if (is_directory(e))
      put_field(SIZE_FIELD, "<DIR>");
    else
      put_count(SIZE_FIELD, entry_size(cursor), true);
  }
  put_count(TAG_COUNT_FIELD, st().tag_count, false);
  put_count(TAGGED_BYTES_FIELD, tagged_bytes(), true);
  int kind = sort_kind(st());
  put_field(SORT_FIELD, SORT_NAMES[kind >= 0 && kind < 4 ? kind : 0]);
  win_set_colour(ROOT_WINDOW, ROOT_TEXT_COLOUR);
}

void draw_directory_list() {
  ScreenBatch batch;
  win_set_colour(ROOT_WINDOW, information_colour());
  put_field(PATH_FIELD, filer_path());
  host_names(true);
  if (record_count() == 0) {
    draw_empty_state();
    win_set_colour(ROOT_WINDOW, ROOT_TEXT_COLOUR);
    return;
  }
  const char* path = filer_path();
  uint64_t free = 0;
  if (path[0] >= 'A' && path[0] <= 'Z' && path[1] == ':') dos::free_space(path[0] - 'A' + 1, &free);
  put_count(FREE_FIELD, free, true);
  put_count(COUNT_FIELD, static_cast<uint64_t>(entry_count()), false);
  put_field(CUT_MARK_FIELD, directory_was_cut() ? "+" : " ");
  put_count(LISTED_BYTES_FIELD, listed_bytes(), true);
  win_set_colour(ROOT_WINDOW, ROOT_TEXT_COLOUR);
  if (list_window() < 0) return;

  int n = entry_count();
  int top = top_index() < 0 ? 0 : top_index();
  int right = interior_width();
  for (int row = 1; row <= filer_rows(); ++row) draw_row(row, top, n, right);
}

void plain_cursor_cell() {
  int cursor = cursor_index();
  if (record_count() == 0 || cursor < 0 || cursor >= entry_count()) return;
  ScreenBatch batch;
  paint_cell(cursor, cell_colour(dir_entries()[cursor]));
}

void draw_cursor_bar(int mode) {
  ScreenBatch batch;
  SharedState& s = st();
  if (record_count() == 0) {
    // With no entries there is no page to find, so a top of -1 is settled to 0 here.
    if (s.section_top < 0) s.section_top = 0;
    draw_information();
    return;
  }
  int cursor = cursor_index();
  if (mode == BAR_ON) {
    int rows = filer_rows();
    int page = filer_page_size();
    bool redraw = false;
    int top = top_index();
    if (top < 0) {
      top = 0;
      redraw = true;
    }
    // Goes back by one column at a time, so the cursor lands in the first column. With 17 rows,
    // top 51 and cursor 50 give top 34.
    while (cursor < top) {
      top -= rows;
      redraw = true;
    }
    // A top that is no multiple of the rows would pass below the first entry.
    if (top < 0) top = 0;
    // Goes forward by whole pages: with a page of 51, cursor 60 moves the top from 0 to 51.
    while (cursor - top >= page) {
      top += page;
      redraw = true;
    }
    // Stored before the drawing, because draw_directory_list and paint_cell read the top from the
    // shared state.
    s.section_top = static_cast<int16_t>(top);
    if (redraw) draw_directory_list();
    // Painted after the list, since draw_cell gives each cell its colour without the cursor.
    paint_cell(cursor, cursor_colour());
  } else if (cursor >= 0 && cursor < entry_count()) {
    const DirEntry& e = dir_entries()[cursor];
    // BAR_OFF brings back the tag colour, while other modes show the entry as if untagged.
    paint_cell(cursor, mode == BAR_OFF && e.tag ? tagged_colour() : cell_colour(e));
  }
  draw_information();
}
