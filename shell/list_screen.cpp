/*
 * Draws the list shell's screen: a title line and a window with one pane for the sections and one
 * for the items or file preview of the section under the cursor. Scroll positions and cursor rows
 * come from SharedState; the row count and window id are kept here. draw_title_line sets the row
 * count, so it runs before open_list_window, and redraw_list then fills the rows. redraw_list
 * draws no cursor: paint_cursor recolours a row on top of it, and with the cursor off gives back
 * the row's plain or tagged colour. Without a window both return at once.
 */
#include "shell/list_screen.h"

#include <cstdio>
#include <cstring>

#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/text/line_reader.h"
#include "common/text/messages.h"
#include "common/ui/fkey_line.h"
#include "common/ui/screen.h"
#include "common/ui/title_line.h"
#include "common/ui/window.h"
#include "platform/run_state.h"
#include "shell/list_model.h"

namespace {

constexpr uint16_t ROOT_TEXT_COLOUR = 3;
constexpr uint16_t WINDOW_OPTIONS = WIN_HIDDEN | WIN_NOWRAP | WIN_KEEP_HIDDEN;
constexpr uint8_t RULE_CHAR = 0x95;  // horizontal line of the PC-9801 set

struct ListScreen {
  int rows = 21;
  int window = -1;
};
ListScreen& list_state() { return run::state<ListScreen>(); }
int window() { return list_state().window; }
int rows() { return list_state().rows; }

const ColorEntry& list_colours() { return settings().colors[0]; }
uint16_t normal_colour() { return list_colours().body_color; }
uint16_t frame_colour() { return list_colours().frame_color; }
uint16_t cursor_colour() { return list_colours().select_color; }
uint16_t tagged_colour() { return list_colours().extra_color; }

bool in_use(int s) { return s >= 0 && s < section_max() && list_sections()[s].kind != SECT_END; }

// A file section's tag sits on its single item, the first of view 0, and is shown in the section
// pane because the item pane holds the file's text.
bool file_item_tagged(const SectionRec& sec) {
  if (sec.kind != SECT_FILE || sec.view_first(0) < 0 || sec.view_first(0) >= item_max())
    return false;
  return has_flag(list_items()[sec.view_first(0)], ITEM_TAGGED);
}

// The item at a position of the view the pane shows, or null past its end.
const ItemRec* view_item(const SectionRec& sec, int view, int position) {
  int first = sec.view_first(view);
  if (first < 0 || position < 0 || position >= sec.view_count(view)) return nullptr;
  if (first + position >= item_max()) return nullptr;
  return &list_items()[first + position];
}

void write_row(int row, int col, const char* text) {
  win_goto(window(), col, row);
  win_puts(window(), text);
}

void blank_item_row(int row) {
  win_fill(window(), ITEM_PANE_FIRST, row, ITEM_PANE_LAST, row, ' ', normal_colour());
}

void draw_section_row(int r) {
  // r counts from 0 and the window rows used start at 1: with section_top 10, r 2 puts section 12
  // on row 3.
  int s = shared_state().section_top + r;
  int row = r + 1;
  if (!in_use(s)) {
    win_fill(window(), SECTION_PANE_FIRST, row, SECTION_PANE_LAST, row, ' ', normal_colour());
    return;
  }
  const SectionRec& sec = list_sections()[s];
  if (sec.kind == SECT_RULE) {
    win_fill(window(), SECTION_PANE_FIRST, row, SECTION_PANE_LAST, row, RULE_CHAR, frame_colour());
    return;
  }
  char text[64];
  // list_mark also serves section flags, because SECT_NEW and SECT_PRESENT have the same values as
  // ITEM_NEW and ITEM_PRESENT.
  std::snprintf(text, sizeof text, "%s%-24.24s", list_mark(sec.flags, 0), sec.title);
  win_set_colour(window(), normal_colour());
  write_row(row, SECTION_PANE_FIRST, text);
  if (file_item_tagged(sec))
    win_paint(window(), SECTION_PANE_FIRST, row, SECTION_PANE_LAST, row, tagged_colour());
}

// The preview of a file section: one open file for the rows of one redraw.
class Preview {
 public:
  // Without a built item or a path the reader stays closed, and next then gives null for each row,
  // which leaves the pane blank.
  void open(const SectionRec& sec) {
    int first = sec.view_first(0);
    if (first < 0 || first >= item_max()) return;
    char path[ITEM_NAME_BYTES] = "";
    item_file_name(NameForm::FullPath, first, path, UseFamily::Yes);
    if (path[0] != '\0') reader_.open(path);
  }
  // The next line, or null (and the file closed) when none is left.
  const char* next() {
    // Once the end has closed the reader, later rows stop here instead of reading on. The returned
    // text lasts until the next call, which reuses line_.
    if (!reader_.is_open()) return nullptr;
    if (reader_.read_line(line_, sizeof line_) == 0) {
      reader_.close();
      return nullptr;
    }
    return line_;
  }
  void close() { reader_.close(); }

 private:
  LineReader reader_;
  char line_[PREVIEW_LINE_BYTES] = {};
};

// Three columns in both cases, so the titles line up: board 5 gives " 5 ", board 12 "12 ", board 0
// three blanks.
void board_field(char* out, size_t room, const ItemRec& item) {
  int board = item_board(item);
  if (board != 0)
    std::snprintf(out, room, "%2d ", board);
  else
    std::snprintf(out, room, "   ");
}

void draw_forum_row(int r, const SectionRec& sec, int view, int p) {
  const ItemRec* item = view_item(sec, view, p);
  int row = r + 1;
  if (item == nullptr) {
    blank_item_row(row);
    return;
  }
  const ForumPayload& f = item->payload.forum;
  // Level 3, the only level that shows view 2, picks the second pair of marks in list_mark.
  int level = list_level(shared_state());
  int kind = btype(shared_state());
  char board[8];
  board_field(board, sizeof board, *item);
  char middle[16] = "";
  if (view == 1) {
    if (kind == 1) std::snprintf(middle, sizeof middle, "    ");
    if (kind == 2) std::snprintf(middle, sizeof middle, "%-5.5s ", f.date);
  } else {
    if (kind == 1) {
      if (f.msg_count == 0 && r == 0)
        std::snprintf(middle, sizeof middle, "    ");
      else
        std::snprintf(middle, sizeof middle, "%3d ", static_cast<int>(f.msg_count));
    }
    if (kind == 2) std::snprintf(middle, sizeof middle, "%-5.5s ", f.date);
  }
  char text[128];
  if (view == 1)
    std::snprintf(text, sizeof text, "%s%s%s%-46.46s", list_mark(item->flags, 0), board, middle,
                  f.board_title);
  else
    std::snprintf(text, sizeof text, "%s%s%s%-48.48s", list_mark(item->flags, level == 3 ? 1 : 0),
                  board, middle, f.board_title);
  // The text is laid over a blanked row, which removes a longer older text and a left-over tag or
  // cursor colour.
  blank_item_row(row);
  win_set_colour(window(), normal_colour());
  write_row(row, ITEM_PANE_FIRST, text);
  if (has_flag(*item, ITEM_TAGGED))
    win_paint(window(), ITEM_PANE_FIRST, row, ITEM_PANE_LAST, row, tagged_colour());
}

void draw_named_row(int r, const SectionRec& sec, int p) {
  int row = r + 1;
  int level = list_level(shared_state());
  // These sections show view 0 only, so at levels 2 and 3 their rows are blanked.
  const ItemRec* item = level <= 1 ? view_item(sec, 0, p) : nullptr;
  if (item == nullptr) {
    blank_item_row(row);
    return;
  }
  // Directory and titled items both keep their name at the start of the
  // payload.
  char text[80];
  std::snprintf(text, sizeof text, "%s%-50.50s", list_mark(item->flags, 0),
                item->payload.titled.name);
  blank_item_row(row);
  win_set_colour(window(), normal_colour());
  write_row(row, ITEM_PANE_FIRST, text);
  if (has_flag(*item, ITEM_TAGGED))
    win_paint(window(), ITEM_PANE_FIRST, row, ITEM_PANE_LAST, row, tagged_colour());
}

void draw_preview_row(int r, Preview& preview) {
  int row = r + 1;
  blank_item_row(row);
  // Takes the next line of the file, so rows must be drawn once each, from the top down. item_top
  // plays no part: the preview starts with the file's first line.
  const char* line = preview.next();
  if (line == nullptr) return;
  char text[64];
  std::snprintf(text, sizeof text, "%-53.53s", line);
  win_set_colour(window(), normal_colour());
  write_row(row, ITEM_PANE_FIRST, text);
}

}  // namespace

int list_rows() { return rows(); }
int list_window() { return window(); }

const char* list_mark(uint16_t flags, int variant) {
  // Variant 0 uses entries 0 and 1, variant 1 entries 2 and 3; a larger one would read past the
  // table. New wins over present, and ITEM_ALT alone gives entry 2 for either variant.
  static const text::SjisText* const MARKS[4] = {&text::MARK_PRESENT, &text::MARK_NEW,
                                                 &text::MARK_ALT, &text::MARK_NEW_ALT};
  if (flags & ITEM_NEW) return MARKS[2 * variant + 1]->c_str();
  if (flags & ITEM_PRESENT) return MARKS[2 * variant]->c_str();
  if (flags & ITEM_ALT) return MARKS[2]->c_str();
  return "  ";
}

int current_section() {
  const SharedState& st = shared_state();
  return st.section_top + st.section_row;
}

int shown_view() {
  int level = list_level(shared_state());
  return level == 0 ? 0 : level - 1;
}

int shown_view_length() {
  int s = current_section();
  if (!in_use(s)) return 0;
  const SectionRec& sec = list_sections()[s];
  int v = shown_view();
  return sec.view_first(v) < 0 ? 0 : sec.view_count(v);
}

int item_under_cursor() {
  int s = current_section();
  if (!in_use(s)) return -1;
  const SharedState& st = shared_state();
  int position = list_level(st) == 0 ? 0 : st.item_top + st.item_row;
  const SectionRec& sec = list_sections()[s];
  // current_item does not test the position against the view's count, so it is done here, on the
  // same position: the view's first item at level 0, item_top plus item_row otherwise.
  if (view_item(sec, shown_view(), position) == nullptr) return -1;
  return current_item(list_level(st));
}

void draw_title_line() {
  ScreenBatch batch;
  list_state().rows = screen_lines() - 4;
  draw_title_bar();
  win_set_colour(ROOT_WINDOW, ROOT_TEXT_COLOUR);
  fkey_line_draw(0);
}

int open_list_window() {
  ScreenBatch batch;
  const ColorEntry& c = list_colours();
  ListScreen& ls = list_state();
  ls.window = win_open(1, 2, screen_cols(), ls.rows + 2, c.body_color);
  if (ls.window < 0) {
    ls.window = -1;
    return -1;
  }
  win_set_flags(ls.window, WINDOW_OPTIONS);
  win_decorate(ls.window, c.frame_style, c.frame_color, c.title_color, shared_state().list_title,
               0);
  win_vline(ls.window, c.frame_style, c.frame_color, PANE_DIVIDER);
  win_show(ls.window, 1);
  return ls.window;
}

void close_list_window() {
  if (window() >= 0) win_close(window());
  list_state().window = -1;
}

namespace {

// A cursor row past the window's last row scrolls the list instead, so that
// the cursor stays on what it was on.
void keep_in_rows(le::I16& top, le::I16& row) {
  int r = row;
  if (r < rows()) return;
  // With 21 rows, top 0 and row 23 become top 3 and row 20; the sum, and with it the entry under
  // the cursor, stays 23.
  top = static_cast<int16_t>(top + (r - (rows() - 1)));
  row = static_cast<int16_t>(rows() - 1);
}

}  // namespace

void relayout_list_screen() {
  // The windows of the old layout are gone with it.
  list_state().window = -1;
  // Comes first because it measures the rows anew, and both keep_in_rows and the new window depend
  // on them.
  draw_title_line();
  SharedState& st = shared_state();
  keep_in_rows(st.section_top, st.section_row);
  keep_in_rows(st.item_top, st.item_row);
  if (open_list_window() < 0) return;
  // The new window is empty, so the section pane has to be drawn too, not only the items.
  st.view_flags = static_cast<uint16_t>(st.view_flags | VIEW_REFRESH);
  redraw_list();
}

void redraw_list() {
  if (window() < 0) return;
  ScreenBatch batch;
  SharedState& st = shared_state();
  bool sections = (st.view_flags & VIEW_REFRESH) != 0;
  // Cleared once taken; a call without a window returns before this and keeps the request for a
  // later one.
  st.view_flags = static_cast<uint16_t>(st.view_flags & ~VIEW_REFRESH);
  int s = current_section();
  const SectionRec* sec = in_use(s) ? &list_sections()[s] : nullptr;
  int level = list_level(st);
  int view = shown_view();
  Preview preview;
  if (sec != nullptr && sec->kind == SECT_FILE && level <= 1) preview.open(*sec);
  for (int r = 0, n = rows(); r < n; ++r) {
    if (sections) draw_section_row(r);
    int p = st.item_top + r;
    if (sec == nullptr) {
      blank_item_row(r + 1);
      continue;
    }
    switch (sec->kind) {
      case SECT_FILE:
        if (level <= 1)
          draw_preview_row(r, preview);
        else
          blank_item_row(r + 1);
        break;
      case SECT_DIR:
      case SECT_TITLED:
        draw_named_row(r, *sec, p);
        break;
      case SECT_FORUM:
        draw_forum_row(r, *sec, view, p);
        break;
      default:
        blank_item_row(r + 1);
        break;
    }
  }
  // A file with more lines than the pane has rows is still open here.
  preview.close();
}

void paint_cursor(Cursor on, Pane pane, int section, int position) {
  if (window() < 0) return;
  const SharedState& st = shared_state();
  if (pane == Pane::Sections) {
    if (section < st.section_top || section > st.section_top + rows() - 1) return;
    uint16_t colour = normal_colour();
    if (on == Cursor::On) {
      // A non-zero tag_count turns the section cursor to the tagged colour; the item cursor
      // further down has one colour whatever is tagged.
      colour = st.tag_count != 0 ? tagged_colour() : cursor_colour();
    } else if (in_use(section)) {
      // Taking the cursor off has to give back what draw_section_row used: the frame colour for a
      // rule, the tagged colour for a tagged file, else the normal one.
      const SectionRec& sec = list_sections()[section];
      if (sec.kind == SECT_RULE)
        colour = frame_colour();
      else if (file_item_tagged(sec))
        colour = tagged_colour();
    }
    int row = section - st.section_top + 1;
    win_paint(window(), SECTION_PANE_FIRST, row, SECTION_PANE_LAST, row, colour);
    return;
  }
  if (position < st.item_top || position > st.item_top + rows() - 1) return;
  uint16_t colour = normal_colour();
  if (on == Cursor::On) {
    colour = cursor_colour();
  } else {
    // The row is judged by the current section, not by the section argument, so a tagged row gets
    // its colour back only if this is called before the current section changes.
    int s = current_section();
    const ItemRec* item =
        in_use(s) ? view_item(list_sections()[s], shown_view(), position) : nullptr;
    if (item != nullptr && has_flag(*item, ITEM_TAGGED)) colour = tagged_colour();
  }
  int row = position - st.item_top + 1;
  win_paint(window(), ITEM_PANE_FIRST, row, ITEM_PANE_LAST, row, colour);
}
