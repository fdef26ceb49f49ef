#include <algorithm>
#include <cstring>
#include <string>

#include "common/fileops/fileops.h"
#include "common/fileops/watched_copy.h"
#include "common/handoff/paths.h"
#include "common/text/messages.h"
#include "common/text/sjis.h"
#include "common/ui/colours.h"
#include "common/ui/dialogs.h"
#include "common/ui/keyboard.h"
#include "common/ui/line_input.h"
#include "common/ui/screen.h"
#include "common/ui/window.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/run_state.h"

namespace {

// What the file operations keep from one file to the next in a run.
struct FileOps {
  int conflict_mode = CONFLICT_ASK;
  int crit_error = 0;
  int progress_window = 0;
  bool filer_file_statements = false;
  // The file in progress: when it started, and where its percentage goes.
  int32_t file_started = 0;
  int percent_column = PERCENT_BESIDE_NAME;
  bool percent_shown = false;
  // Whether the last copy_file put a file in place.
  bool arrived = false;
};

FileOps& ops() { return run::state<FileOps>(); }

constexpr int CONFLICT_ENTRY = 5;
constexpr int NEW_NAME_ENTRY = 6;
// The path field of the shell and the filer: a whole path to edit.
constexpr int NEW_NAME_LIMIT = PATH_BUFFER_BYTES - 2;
constexpr int SCREEN_COLUMNS = 80;
// The conflict box, and the row of the file it is about: as wide as its
// path needs, moved left where that takes it past the screen's edge.
constexpr int CONFLICT_LEFT = 20;
constexpr int CONFLICT_TOP = 10;
constexpr int CONFLICT_WIDTH = 42;
constexpr int CONFLICT_HEIGHT = 9;
constexpr int CONFLICT_NAME_ROW = 6;
constexpr size_t CONFLICT_NAME_BYTES = SCREEN_COLUMNS - 4;
// The new-name box: a field of 40 cells in which a whole path scrolls.
constexpr int NEW_NAME_LEFT = 20;
constexpr int NEW_NAME_TOP = 10;
constexpr int NEW_NAME_WIDTH = 44;
constexpr int NEW_NAME_HEIGHT = 5;
constexpr int NEW_NAME_FIELD_COLUMN = 2;
constexpr int NEW_NAME_FIELD_ROW = 2;
constexpr int NEW_NAME_FIELD_CELLS = 40;
constexpr int SAME_NAME_BEEP_MS = 100;
constexpr int SAME_NAME_BEEP_HZ = 100;
constexpr int64_t DOS_TIME_STEP_NS = 2'000'000'000;

// A file that takes longer than this also shows how far it has got.
constexpr int32_t PERCENT_AFTER_MS = 500;

void show_percent(uint64_t done, uint64_t total) {
  if (progress_window() == 0 || total == 0) return;
  int32_t gone = dos::elapsed_ms() - ops().file_started;
  if (gone >= 0 && gone < PERCENT_AFTER_MS) return;
  double part = done >= total ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
  win_goto(progress_window(), ops().percent_column, 1);
  win_printf(progress_window(), "%3d%%", static_cast<int>(part * 100.0));
  ops().percent_shown = true;
}

enum class Answer { Skip, Newer, Overwrite, Rename };

// path: the file that is there.
Answer ask_conflict(const char* path) {
  screen_mark_up();
  const ColorEntry& c = ui_colour_table()[CONFLICT_ENTRY];
  const std::string name = sjis::tail(path, CONFLICT_NAME_BYTES);
  const int width = std::max(CONFLICT_WIDTH, static_cast<int>(name.size()) + 4);
  const int left = std::min(CONFLICT_LEFT, SCREEN_COLUMNS - width + 1);
  int id = win_open(left, CONFLICT_TOP, width, CONFLICT_HEIGHT, c.body_color);
  if (id < 0) return Answer::Skip;
  win_decorate(id, c.frame_style, c.frame_color, c.title_color, text::TITLE_SELECT, 1);
  win_set_colour(id, c.body_color);
  win_goto(id, 1, 2);
  win_center(id, text::TEXT_FILE_EXISTS);
  win_goto(id, 1, CONFLICT_NAME_ROW);
  win_center(id, name.c_str());
  win_goto(id, 3, 4);
  const struct {
    const char* key;
    const char* text;
  } choices[] = {{"U", text::TEXT_CONFLICT_NEWER},
                 {"O", text::TEXT_CONFLICT_OVERWRITE},
                 {"N", text::TEXT_CONFLICT_RENAME}};
  for (const auto& choice : choices) {
    win_set_colour(id, c.select_color);
    win_puts(id, choice.key);
    win_set_colour(id, c.body_color);
    win_puts(id, choice.text);
  }
  Answer answer = Answer::Skip;
  for (bool asking = true; asking;) {
    KeyCode key = key_wait();
    if (key >= 'a' && key <= 'z') key = static_cast<KeyCode>(key - 'a' + 'A');
    asking = false;
    if (key == KEY_ESC) {
      answer = Answer::Skip;
    } else if (key == 'U') {
      answer = Answer::Newer;
    } else if (key == 'O') {
      answer = Answer::Overwrite;
    } else if (key == 'N') {
      answer = Answer::Rename;
    } else {
      asking = true;
    }
  }
  win_close(id);
  return answer;
}

// 0 with the new full path in path, -1 after ESC.
int ask_new_name(char* path) {
  char old_name[PATH_BUFFER_BYTES];
  std::strcpy(old_name, path);
  const ColorEntry& c = ui_colour_table()[NEW_NAME_ENTRY];
  while (true) {
    int id = win_open(NEW_NAME_LEFT, NEW_NAME_TOP, NEW_NAME_WIDTH, NEW_NAME_HEIGHT, c.body_color);
    if (id < 0) return -1;
    win_decorate(id, c.frame_style, c.frame_color, c.title_color, text::TITLE_NEW_NAME, 1);
    win_goto(id, NEW_NAME_FIELD_COLUMN, NEW_NAME_FIELD_ROW);
    char edited[PATH_BUFFER_BYTES];
    sjis::copy(edited, path, NEW_NAME_LIMIT);
    int key = line_input(id, edited, NEW_NAME_LIMIT, c.body_color, NEW_NAME_FIELD_CELLS);
    win_close(id);
    if (key != KEY_RETURN) return -1;
    char full[PATH_BUFFER_BYTES] = "";
    make_path(full, nullptr, edited);
    if (full[0] != '\0' && std::strcmp(full, old_name) != 0) {
      std::strcpy(path, full);
      return 0;
    }
    beep(SAME_NAME_BEEP_MS, SAME_NAME_BEEP_HZ);
  }
}

bool is_directory(const char* path) {
  uint8_t attributes = 0;
  return dos::get_attributes(path, &attributes) == dos::OK &&
         (attributes & dos::ATTR_DIRECTORY) != 0;
}

// 0 when the directory is there (or was made), 1 when the user would not
// have it made, -1 when it cannot be. One that is there but takes nothing
// says so: it is not to be made.
int make_sure_directory(const char* directory) {
  if (is_directory(directory)) {
    if (dos::writable_directory(directory) != dos::ERR_ACCESS_DENIED) return 0;
    error_box(text::MSG_CANNOT_WRITE, directory);
    return -1;
  }
  if (crit_error() != 0) {
    crit_error() = 0;
    error_box(text::MSG_DRIVE_NOT_READY);
    return -1;
  }
  if (confirm_box(text::TITLE_SELECT, text::MSG_MAKE_DIRECTORY) != 0) return 1;
  return dos::make_dir(directory) == dos::OK ? 0 : -1;
}

// Compares device and inode, not names. If either file cannot be queried the answer is false.
bool same_file(const char* a, const char* b) {
  dos::FileInfo x, y;
  return dos::file_info(a, true, &x) == dos::OK && dos::file_info(b, true, &y) == dos::OK &&
         x.device == y.device && x.inode == y.inode;
}

// The source is older than the file there, at the DOS clock's two seconds.
bool source_older(const char* source, const char* destination) {
  dos::FileInfo s, d;
  if (dos::file_info(source, true, &s) != dos::OK) return false;
  if (dos::file_info(destination, true, &d) != dos::OK) return false;
  // Both times are cut to whole steps before comparing. Sources at 4.1 s and destinations at 5.9 s
  // both fall in step 2 and count as equally old; 3.9 s against 4.1 s gives 1 and 2, so the source
  // is older.
  return s.mtime_ns / DOS_TIME_STEP_NS < d.mtime_ns / DOS_TIME_STEP_NS;
}

// An entry from a directory search has them already.
void take_source_time(const char* source, dos::FindRecord* entry) {
  // A date of 0 marks an entry that was not filled by a search. If the lookup below fails, the
  // entry keeps its zero date.
  if (entry->date != 0) return;
  dos::FindRecord found;
  if (dos::find_first(source, 0x37 | dos::ATTR_LINK, &found) != dos::OK) return;
  entry->time = found.time;
  entry->date = found.date;
}

// What a copy that failed could not do, once: source the file it copied,
// where the path or directory it went to.
void report_failure(uint16_t e, const char* source, const char* where) {
  if (e == dos::ERR_DISK_FULL) {
    error_box(text::MSG_DISK_FULL);
  } else if (e == dos::ERR_FAIL_ON_INT24) {
    crit_error() = 0;
    error_box(text::MSG_DRIVE_NOT_READY);
  } else if (e == dos::ERR_READ_FAULT || e == dos::ERR_FILE_NOT_FOUND) {
    error_box(text::MSG_CANNOT_READ, source);
  } else {
    error_box(text::MSG_CANNOT_WRITE, where);
  }
}

}  // namespace

int& conflict_mode() { return ops().conflict_mode; }
int& crit_error() { return ops().crit_error; }
int& progress_window() { return ops().progress_window; }
bool& filer_file_statements() { return ops().filer_file_statements; }

WatchedCopy::WatchedCopy(int percent_column) {
  if (progress_window() == 0) return;
  ops().file_started = dos::elapsed_ms();
  ops().percent_column = percent_column;
  before_ = dos::set_copy_progress_hook(show_percent);
  watching_ = true;
}

WatchedCopy::~WatchedCopy() {
  if (watching_) dos::set_copy_progress_hook(before_);
}

bool join_or_report(char* out, const char* directory, const char* name) {
  // Cleared first because an empty out is the only sign of failure tested below.
  out[0] = '\0';
  make_path(out, directory, name);
  if (out[0] != '\0') return true;
  error_box(text::MSG_PATH_TOO_LONG);
  return false;
}

int copy_found_file(const char* source_dir, const char* destination_dir, dos::FindRecord* entry) {
  show_progress("%-13.13s", entry->name);
  uint16_t e = dos::ERR_FILE_NOT_FOUND;
  {
    WatchedCopy watched;
    e = dos::copy_found(entry, destination_dir);
  }
  // The same host name there: the questions decide.
  if (e == dos::ERR_FILE_EXISTS) return copy_file(source_dir, destination_dir, entry);
  if (e == dos::OK) return 0;
  char source[PATH_BUFFER_BYTES] = "";
  make_path(source, source_dir, entry->name);
  report_failure(e, source[0] != '\0' ? source : entry->name, destination_dir);
  return -1;
}

void crit_error_handler(int drive) { crit_error() = (drive & 0x0F) + 2; }

void install_crit_error_handler() { dos::set_critical_error_handler(crit_error_handler); }

bool copy_arrived() { return ops().arrived; }

void show_progress(const char* format, const char* name) {
  if (progress_window() == 0) return;
  // The last file's percentage is not this one's.
  if (ops().percent_shown) {
    win_goto(progress_window(), ops().percent_column, 1);
    win_puts(progress_window(), "    ");
    ops().percent_shown = false;
  }
  win_goto(progress_window(), 1, 1);
  win_printf(progress_window(), format, name);
}

namespace {

// What the steps of copy_file return when the copy goes on; else they give
// copy_file's own result.
constexpr int COPY_GOES_ON = 2;

// The file of the source's host name in the directory, if any (found OK),
// its path then in destination.
int look_there(const char* source, const char* directory, char* destination, uint16_t* found) {
  std::string there;
  *found = dos::same_host_name(source, directory, &there);
  if (*found != dos::OK && *found != dos::ERR_FILE_NOT_FOUND) {
    report_failure(*found, source, directory);
    return -1;
  }
  if (*found != dos::OK) return COPY_GOES_ON;
  if (there.size() >= PATH_BUFFER_BYTES) {
    error_box(text::MSG_PATH_TOO_LONG);
    return -1;
  }
  std::strcpy(destination, there.c_str());
  return COPY_GOES_ON;
}

// A file of that name is there: the same file, the question and the rule in
// force decide. renamed: the copy goes under the name the user gave instead.
int settle_conflict(const char* source, char* destination, dos::FindRecord* entry, bool* renamed) {
  // The same data under two names: replacing one would lose both.
  if (same_file(source, destination)) {
    error_box(text::MSG_SAME_FILE);
    return 1;
  }
  if (conflict_mode() == CONFLICT_ASK) {
    switch (ask_conflict(destination)) {
      case Answer::Skip:
        return 1;
      case Answer::Newer:
        conflict_mode() = CONFLICT_NEWER;
        break;
      case Answer::Overwrite:
        conflict_mode() = CONFLICT_OVERWRITE;
        break;
      case Answer::Rename:
        if (ask_new_name(destination) != 0) return -1;
        if (same_file(source, destination)) {
          error_box(text::MSG_SAME_FILE);
          return 1;
        }
        *renamed = true;
        break;
    }
  }
  if (!*renamed && conflict_mode() == CONFLICT_NEWER && source_older(source, destination)) {
    take_source_time(source, entry);
    return 0;
  }
  return COPY_GOES_ON;
}

}  // namespace

int copy_file(const char* source_dir, const char* destination_dir, dos::FindRecord* entry) {
  ops().arrived = false;
  char directory[PATH_BUFFER_BYTES];
  if (!join_or_report(directory, destination_dir, nullptr)) return -1;
  if (int made = make_sure_directory(directory)) return made;
  if (source_dir == nullptr) return 0;
  char source[PATH_BUFFER_BYTES];
  if (!join_or_report(source, source_dir, entry->name)) return -1;
  show_progress("%-13.13s", entry->name);
  // The copy goes under the source's host name: the file there is the one
  // of that name, whatever its DOS name, never another that shares an alias.
  char destination[PATH_BUFFER_BYTES] = "";
  bool renamed = false;
  uint16_t e = dos::OK;
  uint16_t found = dos::ERR_FILE_NOT_FOUND;
  // Once more when a file of that name arrives while this one is copied.
  for (int look = 0; look < 2; ++look) {
    if (int step = look_there(source, directory, destination, &found); step != COPY_GOES_ON)
      return step;
    if (found == dos::OK)
      if (int step = settle_conflict(source, destination, entry, &renamed); step != COPY_GOES_ON)
        return step;
    {
      WatchedCopy watched;
      // A name the user gave is that name, as DOS has it.
      e = renamed ? dos::copy_replacing(source, destination)
                  : dos::copy_into(source, directory, found == dos::OK);
    }
    if (e != dos::ERR_FILE_EXISTS || renamed || found == dos::OK) break;
  }
  if (e != dos::OK) {
    report_failure(e, source, renamed || found == dos::OK ? destination : directory);
    return -1;
  }
  take_source_time(source, entry);
  ops().arrived = true;
  return 0;
}
