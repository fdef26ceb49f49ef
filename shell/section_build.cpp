#include "shell/section_build.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/handoff/paths.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/text/messages.h"
#include "common/text/sjis.h"
#include "common/text/text_utils.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "shell/list_messages.h"

namespace {

// Ordinary, read-only and archived files; no directories, hidden or system
// files.
constexpr uint8_t SEARCH_MASK = dos::ATTR_READONLY | dos::ATTR_ARCHIVE;

using Path = char[ITEM_NAME_BYTES];

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The section's path followed by one suffix character (none when 0).
void stem_with(char* out, const SectionRec& sec, char suffix) {
  size_t n = strnlen(sec.path, SECTION_PATH_BYTES - 1);
  std::memcpy(out, sec.path, n);
  if (suffix) out[n++] = suffix;
  out[n] = '\0';
}

const char* list_dir() { return shared_state().list_dir; }

// A file of the list directory, or of a section's directory.
bool list_path(char* out, const char* name) {
  return join_path(out, ITEM_NAME_BYTES, list_dir(), name);
}
bool section_path(char* out, const SectionRec& sec, const char* name) {
  Path dir;
  return list_path(dir, sec.path) && join_path(out, ITEM_NAME_BYTES, dir, name);
}

// The text of a whole file. False when it cannot be opened.
bool read_whole_file(const char* path, std::string* out) {
  int handle = -1;
  if (dos::open(path, dos::OPEN_READ, &handle) != dos::OK) return false;
  out->clear();
  char buffer[32768];
  size_t done = 0;
  // A read short of the buffer has reached the end: no read more to learn it.
  while (dos::read(handle, buffer, sizeof buffer, &done) == dos::OK && done > 0) {
    out->append(buffer, done);
    if (done < sizeof buffer) break;
  }
  dos::close(handle);
  return true;
}

// Copies at most width bytes of text (cut on a whole character) into out and
// pads it with blanks to exactly width bytes.
void copy_padded(char* out, const char* text, size_t length, size_t width) {
  size_t n = sjis::cut_length(text, length, width);
  std::memcpy(out, text, n);
  std::memset(out + n, ' ', width - n);
  out[width] = '\0';
}

// A number over a fixed run of columns; a column that is missing or not a
// digit counts as 0.
int column_number(const char* line, size_t length, size_t from, size_t to) {
  int value = 0;
  for (size_t c = from; c <= to; ++c)
    value = value * 10 + ((c < length && is_digit(line[c])) ? line[c] - '0' : 0);
  return value;
}

bool column_is(const char* line, size_t length, size_t c, char want) {
  return c < length && line[c] == want;
}
bool column_blank(const char* line, size_t length, size_t c) {
  return c < length && is_blank(line[c]);
}

void mark_section(SectionRec& sec, bool is_new_file) {
  sec.flags |= SECT_PRESENT;
  if (is_new_file) sec.flags |= SECT_NEW;
}

void mark_item(ItemRec& item, bool is_new_file) {
  set_flag(item, ITEM_PRESENT, true);
  set_flag(item, ITEM_NEW, is_new_file);
}

void items_full() { list_error(text::MSG_ITEMS_FULL); }

void clear_payload(ItemRec& item) { item.payload = ItemPayload{}; }

// Reads the clock the way a file's date is compared: today and the hour,
// taken again when midnight passed between the two readings.
void clock_now(dos::Date* date, int* hour) {
  dos::Date before = dos::get_date();
  dos::Time time = dos::get_time();
  dos::Date after = dos::get_date();
  if (after.year != before.year || after.month != before.month || after.day != before.day)
    time = dos::get_time();
  *date = after;
  *hour = time.hour;
}

}  // namespace

// --- The new-file rule ------------------------------------------------------

ReferenceDay reference_day(int delay_hour) {
  dos::Date today;
  int hour = 0;
  clock_now(&today, &hour);
  ReferenceDay ref{today.year, today.month, today.day};
  if (hour < delay_hour) {
    if (--ref.day < 1) {
      if (--ref.month < 1) {
        ref.month = 12;
        --ref.year;
      }
      ref.day = dos::days_in_month(ref.year, ref.month);
    }
  }
  return ref;
}

bool is_new_since(uint16_t date, const ReferenceDay& ref) {
  int year = 1980 + (date >> 9);
  int month = (date >> 5) & 0x0F;
  int day = date & 0x1F;
  if (year != ref.year) return year > ref.year;
  if (month != ref.month) return month > ref.month;
  return day >= ref.day;
}

int is_new(uint16_t date) {
  return is_new_since(date, reference_day(delay_hour(settings()))) ? 1 : 0;
}

uint16_t file_state(const char* name) {
  // What opening it would tell, without the open: a list of many file
  // sections asks this of every one.
  uint16_t time = 0;
  uint16_t date = 0;
  if (dos::readable_file_time(name, &time, &date) != dos::OK) return 0;
  uint16_t flags = ITEM_PRESENT;
  if (is_new(date)) flags |= ITEM_NEW;
  return flags;
}

// --- Line parsers -----------------------------------------------------------

bool parse_board_line(const char* line, size_t length, int list, BoardLine* out) {
  int board = 0;
  int count = 0;
  if (list == 0) {
    if (!(length > 1 && is_digit(line[1])) || !column_blank(line, length, 2) ||
        !column_blank(line, length, 10) || !column_is(line, length, 11, '('))
      return false;
    board = column_number(line, length, 0, 1);
    count = column_number(line, length, 12, 15);
  } else {
    if (!(length > 3 && is_digit(line[3])) || !column_blank(line, length, 1) ||
        !column_blank(line, length, 11) || !column_is(line, length, 12, '('))
      return false;
    board = column_number(line, length, 2, 3);
    count = column_number(line, length, 6, 9) - column_number(line, length, 13, 16);
  }
  if (board > MAX_BOARD) return false;
  *out = BoardLine{};
  out->board = board;
  out->msg_count = count;
  if (length > 20) {
    size_t n = std::min<size_t>(length - 20, 5);
    n = sjis::cut_length(line + 20, n, 5);
    std::memcpy(out->date, line + 20, n);
    out->date[n] = '\0';
  }
  if (length > 28)
    copy_padded(out->title, line + 28, length - 28, BOARD_TITLE_WIDTH);
  else
    copy_padded(out->title, "", 0, BOARD_TITLE_WIDTH);
  return true;
}

size_t line_content_length(const char* line, size_t length) {
  auto is_end = [](char c) { return c == ';' || c == '\r' || c == '\n'; };
  size_t i = 0;
  bool after_other = false;
  while (i < length && line[i] != '\0') {
    if (is_end(line[i]) && after_other) return i;
    after_other = !is_end(line[i]);
    i += sjis::char_length(line, i, length);
  }
  return std::min(i, length);
}

bool parse_title_line(const char* line, size_t length, TitleLine* out, bool* end_of_file) {
  *end_of_file = false;
  if (length == 0) return false;
  if (line[0] == 0x1A) {
    *end_of_file = true;
    return false;
  }
  if (line[0] == '\r') return false;
  size_t n = line_content_length(line, length);
  // Only a CR opening the line skips it: an empty LF-ended line is a blank
  // item, so the items after it keep the positions the title file gives them.
  while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) --n;
  std::string text(line, n);
  char* start = text.data();
  const char* end = start + text.size();
  char* file = next_tab_field(start, end);
  *out = TitleLine{};
  copy_padded(out->name, start, std::strlen(start), TITLED_TITLE_WIDTH);
  if (file) {
    file = skip_blanks(file);
    next_word(file, end);
    // A name cut to fit would name another file.
    if (std::strlen(file) > TITLED_FILE_BYTES - 1) return false;
    std::strcpy(out->file, file);
    sjis::upper_in_place(out->file);
  }
  return true;
}

// --- Builders ---------------------------------------------------------------

int scan_directory(int s) {
  SectionRec& sec = list_sections()[s];
  ItemRec* items = list_items();
  Path pattern;
  if (!section_path(pattern, sec, "*.*")) return 0;
  dos::FindRecord found;
  uint16_t result = dos::find_first(pattern, SEARCH_MASK, &found);
  bool reuse = sec.view_first(0) != -1;
  int count = reuse ? sec.view_count(0) : 0;
  int i = 0;
  if (result == dos::OK) {
    ReferenceDay ref = reference_day(delay_hour(settings()));
    do {
      int index;
      if (reuse) {
        if (i >= count) break;
        index = sec.view_first(0) + i;
        if (index >= item_max()) break;
      } else {
        index = allocate_item();
        if (index < 0) {
          sec.set_view_count(0, static_cast<int16_t>(i));
          items_full();
          return -1;
        }
        if (i == 0) sec.set_view_first(0, static_cast<int16_t>(index));
      }
      ItemRec& item = items[index];
      std::memset(item.payload.dir.name, 0, DIR_NAME_BYTES);
      std::memcpy(item.payload.dir.name, found.name, strnlen(found.name, sizeof found.name - 1));
      static_assert(HOST_IDENTITY_BYTES == dos::FIND_IDENTITY_BYTES);
      std::memcpy(item.payload.dir.host_identity, found.reserved + dos::FIND_IDENTITY_AT,
                  HOST_IDENTITY_BYTES);
      bool fresh = is_new_since(found.date, ref);
      mark_item(item, fresh);
      item.section = static_cast<int16_t>(s);
      set_item_family(item, 1);
      mark_section(sec, fresh);
      ++i;
    } while (dos::find_next(&found) == dos::OK);
  } else if (!reuse || result != dos::ERR_NO_MORE_FILES) {
    // A missing directory (or drive) changes nothing.
    return 0;
  }
  if (!reuse) {
    sec.set_view_count(0, static_cast<int16_t>(i));
    return 0;
  }
  // The files that are gone leave placeholders; so does every file of a
  // directory that still exists but has been emptied.
  for (int j = i; j < count && sec.view_first(0) + j < item_max(); ++j) {
    ItemRec& item = items[sec.view_first(0) + j];
    std::memset(item.payload.dir.name, 0, DIR_NAME_BYTES);
    std::strcpy(item.payload.dir.name, text::TEXT_DELETED_ITEM);
    std::memset(item.payload.dir.host_identity, 0, HOST_IDENTITY_BYTES);
    // A placeholder stands for no file: nothing to mark, tag or run on.
    set_flag(item, ITEM_PRESENT | ITEM_NEW | ITEM_ALT | ITEM_TAGGED, false);
  }
  return 0;
}

int read_title_file(int s) {
  SectionRec& sec = list_sections()[s];
  ItemRec* items = list_items();
  Path name;
  char stem[SECTION_PATH_BYTES + 1];
  stem_with(stem, sec, '_');
  std::string data;
  if (!list_path(name, stem) || !read_whole_file(name, &data)) return 0;
  bool reuse = sec.view_first(0) != -1;
  int count = reuse ? sec.view_count(0) : 0;
  int taken = 0;
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    size_t length = (end == std::string::npos ? data.size() : end + 1) - start;
    TitleLine line;
    bool end_of_file = false;
    bool take = parse_title_line(data.data() + start, length, &line, &end_of_file);
    if (end_of_file) break;
    start += length;
    if (!take) continue;
    int index;
    if (reuse) {
      if (taken >= count) break;
      index = sec.view_first(0) + taken;
      if (index >= item_max()) break;
    } else {
      index = allocate_item();
      if (index < 0) {
        sec.set_view_count(0, static_cast<int16_t>(taken));
        items_full();
        return -1;
      }
      if (taken == 0) sec.set_view_first(0, static_cast<int16_t>(index));
    }
    ItemRec& item = items[index];
    clear_payload(item);
    std::memcpy(item.payload.titled.name, line.name, sizeof line.name);
    std::memcpy(item.payload.titled.file, line.file, sizeof line.file);
    set_item_family(item, 1);
    item.section = static_cast<int16_t>(s);
    ++taken;
  }
  if (!reuse) sec.set_view_count(0, static_cast<int16_t>(taken));
  return 0;
}

namespace {

void store_board(ItemRec& item, int s, int family, const BoardLine& line) {
  clear_payload(item);
  item.payload.forum.msg_count = static_cast<int16_t>(line.msg_count);
  std::memcpy(item.payload.forum.date, line.date, sizeof line.date);
  std::memcpy(item.payload.forum.board_title, line.title, sizeof line.title);
  set_item_family(item, family);
  set_item_board(item, line.board);
  item.section = static_cast<int16_t>(s);
}

// View 2 of a forum: a copy of view 0 standing for the third log family.
int copy_third_view(SectionRec& sec, int count) {
  ItemRec* items = list_items();
  int first0 = sec.view_first(0);
  if (sec.view_first(2) == -1) {
    for (int j = 0; j < count; ++j) {
      int index = allocate_item();
      if (index < 0) {
        sec.set_view_count(2, static_cast<int16_t>(j));
        items_full();
        return -1;
      }
      if (j == 0) sec.set_view_first(2, static_cast<int16_t>(index));
      items[index] = items[first0 + j];
      set_item_family(items[index], 3);
      // A view made on a later build takes the count it was made with.
      sec.set_view_count(2, static_cast<int16_t>(j + 1));
    }
    return 0;
  }
  int first2 = sec.view_first(2);
  int n = std::min<int>(count, sec.view_count(2));
  for (int j = 0; j < n && first2 + j < item_max() && first0 + j < item_max(); ++j) {
    items[first2 + j] = items[first0 + j];
    set_item_family(items[first2 + j], 3);
  }
  return 0;
}

}  // namespace

namespace {

// View 0 of a forum opens with its banner, in the record it had or a new one.
bool store_banner(SectionRec& sec, int s, bool reuse) {
  int banner = sec.view_first(0);
  if (!reuse) {
    banner = allocate_item();
    if (banner < 0) return false;
    sec.set_view_first(0, static_cast<int16_t>(banner));
  }
  ItemRec& item = list_items()[banner];
  clear_payload(item);
  std::strcpy(item.payload.forum.board_title, text::TEXT_FORUM_BANNER);
  set_item_family(item, 1);
  set_item_board(item, 0);
  item.section = static_cast<int16_t>(s);
  return true;
}

// The boards of a board file into the records of a view after the *count it
// has: those it had on a rebuild, as many as it had, or new ones. False when
// the item table filled; *count is then how many the view got.
bool store_board_lines(SectionRec& sec, int s, int list, const std::string& data, bool reuse,
                       int* count) {
  ItemRec* items = list_items();
  const int view = list == 0 ? 0 : 1;
  const int family = list == 0 ? 1 : 2;
  const int limit = reuse ? sec.view_count(view) : 0;
  bool full = false;
  bool stop = false;
  for_each_board_line(data.data(), data.size(), [&](const char* line, size_t length) {
    if (stop) return;
    BoardLine board;
    if (!parse_board_line(line, length, list, &board)) return;
    int index;
    if (reuse) {
      index = sec.view_first(view) + *count;
      if (*count >= limit || index >= item_max()) {
        stop = true;
        return;
      }
    } else {
      index = allocate_item();
      if (index < 0) {
        full = stop = true;
        return;
      }
      if (list == 1 && *count == 0) sec.set_view_first(1, static_cast<int16_t>(index));
    }
    store_board(items[index], s, family, board);
    ++*count;
  });
  return !full;
}

}  // namespace

int read_board_file(int s, int list) {
  SectionRec& sec = list_sections()[s];
  const int view = list == 0 ? 0 : 1;
  bool reuse = sec.view_first(view) >= 0;
  int count = 0;
  if (list == 0) {
    if (!store_banner(sec, s, reuse)) {
      items_full();
      return -1;
    }
    count = 1;
  }

  Path name;
  char stem[SECTION_PATH_BYTES + 1];
  stem_with(stem, sec, list == 0 ? '_' : '#');
  std::string data;
  if (!list_path(name, stem) || !read_whole_file(name, &data)) return 0;

  if (!store_board_lines(sec, s, list, data, reuse, &count)) {
    sec.set_view_count(view, static_cast<int16_t>(count));
    items_full();
    return -1;
  }
  if (list == 1) {
    if (!reuse) sec.set_view_count(1, static_cast<int16_t>(count));
    return 0;
  }
  if (!reuse) {
    sec.set_view_count(0, static_cast<int16_t>(count));
    sec.set_view_count(2, static_cast<int16_t>(count));
  }
  return copy_third_view(sec, count);
}

namespace {

// Each titled item's file is searched for by its own name: that finds the
// same entry a walk over the whole directory would, without reading a large
// collection's directory for the few names its title file gives. The
// marks wait until the scan knows the directory has files.
struct TitledFile {
  int item;
  bool fresh;
};

std::vector<TitledFile> find_titled_files(const SectionRec& sec, const ReferenceDay& ref) {
  std::vector<TitledFile> found_files;
  const ItemRec* items = list_items();
  const int first = sec.view_first(0);
  if (first < 0) return found_files;
  for (int j = 0; j < sec.view_count(0) && first + j < item_max(); ++j) {
    const char* file = items[first + j].payload.titled.file;
    if (file[0] == '\0' || std::strpbrk(file, "*?")) continue;
    Path path;
    dos::FindRecord found;
    if (!section_path(path, sec, file) || dos::find_first(path, SEARCH_MASK, &found) != dos::OK)
      continue;
    char name[sizeof found.name];
    std::memcpy(name, found.name, sizeof name);
    name[sizeof name - 1] = '\0';
    sjis::upper_in_place(name);
    if (std::strcmp(name, file) != 0) continue;
    found_files.push_back(TitledFile{first + j, is_new_since(found.date, ref)});
  }
  return found_files;
}

}  // namespace

namespace {

// The section's stem as a search returns names: in upper case, and only its
// path's last component, as the names are bare.
void search_stem(const SectionRec& sec, char* out) {
  char stem[SECTION_PATH_BYTES + 1];
  stem_with(stem, sec, 0);
  sjis::upper_in_place(stem);
  const char* name = stem;
  for (size_t i = 0; stem[i] != '\0'; i += sjis::char_length(stem, i, std::strlen(stem)))
    if (stem[i] == '\\' || stem[i] == '/' || stem[i] == ':') name = stem + i + 1;
  std::strcpy(out, name);
}

// What the search for a section's log files looks for: a directory's every
// file, a forum's files without an extension, in the section's directory
// or, without list_flag, beside the list with the stem before them.
bool log_search_pattern(const SectionRec& sec, char* pattern) {
  if (sec.kind != SECT_FORUM) return section_path(pattern, sec, "*.*");
  if (list_flag()) return section_path(pattern, sec, "*.");
  char name[SECTION_PATH_BYTES + 2];
  stem_with(name, sec, '*');
  std::strcat(name, ".");
  return list_path(pattern, name);
}

void scan_titled_files(SectionRec& sec, const char* pattern, const ReferenceDay& ref) {
  // A titled file found is a file of the directory; only when none is does
  // the directory's search tell whether it has any.
  std::vector<TitledFile> titled = find_titled_files(sec, ref);
  dos::FindRecord found;
  if (titled.empty() && dos::find_first(pattern, SEARCH_MASK, &found) != dos::OK) return;
  sec.flags = static_cast<uint8_t>(sec.flags & ~(SECT_NEW | SECT_PRESENT));
  ItemRec* items = list_items();
  for (const TitledFile& t : titled) {
    mark_item(items[t.item], t.fresh);
    mark_section(sec, t.fresh);
  }
}

// One search over a forum's logs, marking the board each log file is for.
class BoardLogScan {
 public:
  BoardLogScan(SectionRec& sec, const ReferenceDay& ref)
      : sec_(sec), ref_(ref), warning_((settings().mode_flags & MODE_WARNING) != 0) {
    search_stem(sec, stem_);
    stem_length_ = std::strlen(stem_);
  }

  void mark(const dos::FindRecord& found) {
    char name[sizeof found.name];
    std::memcpy(name, found.name, sizeof name);
    name[sizeof name - 1] = '\0';
    sjis::upper_in_place(name);
    // Only the names the boards' logs are given count: the stem and two
    // suffix characters.
    size_t length = std::strlen(name);
    if (length != stem_length_ + 2 || std::memcmp(name, stem_, stem_length_) != 0) return;
    int family = 0;
    int board = 0;
    if (!decode_board_suffix(name[length - 2], name[length - 1], &family, &board)) return;
    int view = family - 1;
    int match = board_position(view, board);
    if (match < 0) {
      if (warning_ && !warned_) {
        // One box per scan is enough to send the user to the board file.
        list_board_warning(found.name, text::MSG_UPDATE_BOARD_FILE);
        warned_ = true;
      }
      return;
    }
    ItemRec* items = list_items();
    ItemRec& item = items[sec_.view_first(view) + match];
    bool fresh = is_new_since(found.date, ref_);
    mark_item(item, fresh);
    if (view == 2) {
      set_flag(item, ITEM_ALT, true);
      int first0 = sec_.view_first(0);
      if (first0 >= 0 && match < sec_.view_count(0) && first0 + match < item_max())
        set_flag(items[first0 + match], ITEM_ALT, true);
    }
    mark_section(sec_, fresh);
  }

 private:
  // Where a board is in a view, -1 when the view has no such board.
  int board_position(int view, int board) const {
    const ItemRec* items = list_items();
    int first = sec_.view_first(view);
    for (int j = 0; first >= 0 && j < sec_.view_count(view) && first + j < item_max(); ++j)
      if (item_board(items[first + j]) == board) return j;
    return -1;
  }

  SectionRec& sec_;
  const ReferenceDay ref_;
  const bool warning_;
  bool warned_ = false;
  char stem_[SECTION_PATH_BYTES + 1];
  size_t stem_length_ = 0;
};

}  // namespace

int scan_log_files(int s) {
  SectionRec& sec = list_sections()[s];
  Path pattern;
  if (!log_search_pattern(sec, pattern)) return 0;
  ReferenceDay ref = reference_day(delay_hour(settings()));
  if (sec.kind != SECT_FORUM) {
    scan_titled_files(sec, pattern, ref);
    return 0;
  }
  dos::FindRecord found;
  if (dos::find_first(pattern, SEARCH_MASK, &found) != dos::OK) return 0;
  sec.flags = static_cast<uint8_t>(sec.flags & ~(SECT_NEW | SECT_PRESENT));
  BoardLogScan scan(sec, ref);
  do {
    scan.mark(found);
  } while (dos::find_next(&found) == dos::OK);
  return 0;
}

namespace {

// What identifies an item's file within its view: the name a directory
// lists, the file a title line names, or the board of a forum item. Empty
// for a placeholder, which stands for no file.
std::string item_key(const SectionRec& sec, const ItemRec& item) {
  switch (sec.kind) {
    case SECT_DIR: {
      std::string name(item.payload.dir.name, strnlen(item.payload.dir.name, DIR_NAME_BYTES));
      return name == text::TEXT_DELETED_ITEM.c_str() ? std::string() : name;
    }
    case SECT_TITLED:
      return std::string(item.payload.titled.file,
                         strnlen(item.payload.titled.file, TITLED_FILE_BYTES));
    case SECT_FORUM:
      return std::to_string(item_board(item));
    default:
      return std::string();
  }
}

// The tagged files of each view of a section, taken before a rebuild
// rewrites its records in place.
struct TaggedFiles {
  std::vector<std::string> keys[VIEW_COUNT];
  int count = 0;
};

TaggedFiles tagged_files(const SectionRec& sec) {
  TaggedFiles tagged;
  const ItemRec* items = list_items();
  for (int v = 0; v < VIEW_COUNT; ++v) {
    const int first = sec.view_first(v);
    for (int j = 0; first >= 0 && j < sec.view_count(v) && first + j < item_max(); ++j) {
      if (!has_flag(items[first + j], ITEM_TAGGED)) continue;
      tagged.keys[v].push_back(item_key(sec, items[first + j]));
      ++tagged.count;
    }
  }
  return tagged;
}

// A tag belongs to the file the user tagged: it follows that file to
// whichever record now lists it and leaves a record that now lists another.
void retag_files(const SectionRec& sec, const TaggedFiles& before) {
  ItemRec* items = list_items();
  int after = 0;
  for (int v = 0; v < VIEW_COUNT; ++v) {
    const int first = sec.view_first(v);
    const auto& keys = before.keys[v];
    for (int j = 0; first >= 0 && j < sec.view_count(v) && first + j < item_max(); ++j) {
      ItemRec& item = items[first + j];
      std::string key = item_key(sec, item);
      bool tag = !key.empty() && std::find(keys.begin(), keys.end(), key) != keys.end();
      set_flag(item, ITEM_TAGGED, tag);
      if (tag) ++after;
    }
  }
  SharedState& state = shared_state();
  int count = static_cast<int>(state.tag_count) - before.count + after;
  state.tag_count = static_cast<uint16_t>(std::max(count, 0));
}

int build_by_kind(int s);

}  // namespace

int build_section(int s) {
  if (s < 0 || s >= section_max()) return -1;
  const SectionRec& sec = list_sections()[s];
  TaggedFiles before = tagged_files(sec);
  // A build takes the disk as it stands at one moment: the list directory
  // and the drive are looked at once, not again for every file.
  dos::OneLook look;
  ItemTakingRun taking;
  int result = build_by_kind(s);
  if (before.count != 0) retag_files(sec, before);
  return result;
}

namespace {

int build_by_kind(int s) {
  SectionRec& sec = list_sections()[s];
  switch (sec.kind) {
    case SECT_FILE: {
      int index = sec.view_first(0);
      if (index == -1) {
        index = allocate_item();
        if (index < 0) {
          items_full();
          return -1;
        }
        sec.set_view_first(0, static_cast<int16_t>(index));
      }
      if (index < 0 || index >= item_max()) return -1;
      Path name;
      uint16_t state = list_path(name, sec.path) ? file_state(name) : 0;
      sec.flags = static_cast<uint8_t>((sec.flags & ~(SECT_NEW | SECT_PRESENT)) |
                                       (state & (SECT_NEW | SECT_PRESENT)));
      sec.set_view_count(0, 1);
      ItemRec& item = list_items()[index];
      item.flags = static_cast<uint16_t>(sec.flags | (sec.reserved_2 << 8) | ITEM_USED);
      clear_payload(item);
      std::memcpy(item.payload.file.name, sec.path, SECTION_PATH_BYTES);
      item.payload.file.name[SECTION_PATH_BYTES - 1] = '\0';
      item.section = static_cast<int16_t>(s);
      return 0;
    }
    case SECT_DIR:
      return scan_directory(s);
    case SECT_TITLED:
      if (read_title_file(s) != 0) return -1;
      return scan_log_files(s);
    case SECT_FORUM:
      if (read_board_file(s, 0) != 0 || read_board_file(s, 1) != 0) return -1;
      return scan_log_files(s);
    case SECT_RULE:
      return 0;
    default:
      return -1;
  }
}

}  // namespace
