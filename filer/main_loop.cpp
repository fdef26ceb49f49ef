#include "filer/main_loop.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/command/command_hooks.h"
#include "common/command/run.h"
#include "common/fileops/fileops.h"
#include "common/handoff/execute.h"
#include "common/handoff/paths.h"
#include "common/startup/key_dispatch.h"
#include "common/startup/key_guide.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/text/messages.h"
#include "common/text/sjis.h"
#include "common/ui/dialogs.h"
#include "common/ui/keyboard.h"
#include "common/ui/screen.h"
#include "common/ui/window.h"
#include "filer/dialogs.h"
#include "filer/directory.h"
#include "filer/nearest_dir.h"
#include "filer/screen.h"
#include "platform/dos.h"

namespace {

constexpr int NOTHING_BEEP_MS = 50;
constexpr int NOTHING_BEEP_HZ = 80;
constexpr uint8_t ATTR_DIRECTORY = 0x10;

constexpr text::SjisText MSG_PATH_TOO_LONG{u8"パスが長すぎます"};
const char* const DELETE_COMMAND = "(DEL $@";
const char* const COPY_COMMAND = "(COPY $@";
const char* const MOVE_COMMAND = "(MOVE $@";

SharedState& st() { return shared_state(); }
int top() { return st().section_top; }
int cursor() { return st().section_row; }
// One more than the number of entries, or 0 when there are none, so cursor() + 2 < record_count()
// means that another entry follows. With 10 entries the count is 11: index 8 may move to 9, but 9
// stays.
int record_count() { return st().item_row; }
void set_top(int v) { st().section_top = static_cast<int16_t>(v); }
void set_cursor(int v) { st().section_row = static_cast<int16_t>(v); }
void set_tag_count(int n) { st().tag_count = static_cast<uint16_t>(n); }

// The entry a command is started on: the cursor entry, -1 when none.
int cursor_entry() { return record_count() != 0 ? cursor() : -1; }
bool is_directory(int i) { return (dir_entries()[i].attribute & ATTR_DIRECTORY) != 0; }
bool is_parent(int i) { return std::strcmp(dir_entries()[i].name, "..") == 0; }

// An empty directory needs a top of 0 or more here to get its empty state drawn, since
// draw_cursor_bar then renews only the information area.
void redraw_with_cursor() {
  ScreenBatch batch;
  // Without a page yet, the cursor bar finds it and draws the list.
  if (top() >= 0) draw_directory_list();
  draw_cursor_bar(BAR_ON);
}

// The bar is taken off before the index changes, because draw_cursor_bar finds the cell to repaint
// through the stored cursor.
void move_cursor_to(int index) {
  ScreenBatch batch;
  draw_cursor_bar(BAR_OFF);
  set_cursor(index);
  draw_cursor_bar(BAR_ON);
}

// The cursor keeps its place on the page even when the step is cut short at the first entry: page
// 20, top 8 and cursor 13 give top 0 and cursor 5.
void page_previous() {
  if (top() == 0) return;
  int page = filer_page_size();
  int from = top();
  int to = page > from ? 0 : from - page;
  set_top(to);
  set_cursor(cursor() - from + to);
  redraw_with_cursor();
}

void page_next() {
  int page = filer_page_size();
  // A page that would start past the last entry shows nothing.
  if (top() + page >= entry_count()) return;
  set_top(top() + page);
  // The last page may be short, so the cursor is held to the last entry: with 30 entries and a
  // page of 20, cursor 15 becomes 35 and then 29.
  int c = cursor() + page;
  if (c > entry_count() - 1) c = entry_count() - 1;
  set_cursor(c);
  redraw_with_cursor();
}

// The old top belongs to the old page size. Setting it to -1 makes draw_cursor_bar find the page
// again and draw the whole list.
void set_columns(int mode) {
  set_column_mode(st(), mode);
  set_top(-1);
  ScreenBatch batch;
  if (filer_window() >= 0) win_clear(filer_window());
  draw_cursor_bar(BAR_ON);
}

void next_columns() {
  // Steps through 0, 1, 2, 4 and back to 0. Mode 3 is skipped but leads on to 4, and a mode
  // outside the table counts as 0.
  static const int NEXT[5] = {1, 2, 4, 4, 0};
  int mode = column_mode(st());
  set_columns(NEXT[mode >= 0 && mode < 5 ? mode : 0]);
}

void switch_to_browser() {
  const char* tool = settings().filer_command;
  if (tool[0] != '\0') {
    run_command_string(tool, -1);
    return;
  }
  // As KYRA does: the view starts afresh, untagged, and the log browser
  // takes over.
  filer_command_hooks().builtin_word();
}

void start_editor() {
  int entry = cursor_entry();
  // With tags the editor starts wherever the cursor is; without them the cursor must be on a file.
  if (st().tag_count == 0 && (entry < 0 || is_directory(entry))) return;
  char command[TOOL_COMMAND_BYTES + 8];
  std::snprintf(command, sizeof command, text::TEXT_EDITOR_TAGGED_FORMAT,
                settings().editor_command);
  run_command_string(command, entry);
}

// Keeps tag_count in step with the tag, then moves down so that repeated presses tag neighbouring
// entries. On the last entry the cursor stays and its bar is drawn again.
void toggle_tag() {
  int entry = cursor_entry();
  if (entry < 0) return;
  DirEntry& e = dir_entries()[entry];
  e.tag = e.tag ? 0 : 1;
  set_tag_count(st().tag_count + (e.tag ? 1 : -1));
  if (cursor() + 2 < record_count())
    move_cursor_to(cursor() + 1);
  else
    draw_cursor_bar(BAR_ON);
}

void toggle_all() {
  toggle_all_entry_tags();
  redraw_with_cursor();
}

// DEL, COPY and MOVE never act on "..". Beside other tags its tag is taken
// off before the run, so that neither the run nor the count shown has it;
// alone, or with nothing tagged and the cursor on it, nothing runs: the
// cursor entry must not stand in for a tag the user did set.
void run_file_key(const char* command) {
  int entry = cursor_entry();
  int parent = -1;
  int others = 0;
  for (int i = 0; i < entry_count(); ++i) {
    if (!dir_entries()[i].tag) continue;
    if (is_parent(i))
      parent = i;
    else
      ++others;
  }
  bool nothing = entry < 0 || (others == 0 && (parent >= 0 || is_parent(entry)));
  if (nothing) {
    beep(NOTHING_BEEP_MS, NOTHING_BEEP_HZ);
    return;
  }
  if (parent >= 0) {
    dir_entries()[parent].tag = 0;
    if (st().tag_count != 0) set_tag_count(st().tag_count - 1);
    redraw_with_cursor();
  }
  run_command_string(command, entry);
}

// The progress window of the file statements stays open over the entries
// of one run; the run is over once the key's command has returned.
void close_progress_window() {
  if (progress_window() == 0) return;
  win_close(progress_window());
  progress_window() = 0;
}

// Reads the directory again with the cursor on the entry it was on, or as
// near its old place as the entries now allow: a command run from the
// filer, here or through the launcher, leaves the user where they were.
// A directory that went shows its nearest ancestor instead.
void read_keeping_cursor() {
  char name[sizeof DirEntry::name] = "";
  int old = cursor();
  if (old >= 0 && old < entry_count()) std::memcpy(name, dir_entries()[old].name, sizeof name);
  name[sizeof name - 1] = '\0';
  int climbed = read_nearest_directory();
  int n = entry_count();
  if (climbed >= 0) {
    set_cursor(climbed);
    set_top(n > 0 ? -1 : 0);
    return;
  }
  int at = old < 0 ? 0 : (old < n ? old : n - 1);
  for (int i = 0; name[0] != '\0' && i < n; ++i) {
    if (std::strcmp(dir_entries()[i].name, name) == 0) {
      at = i;
      break;
    }
  }
  set_cursor(at < 0 ? 0 : at);
  // The page is found again around the cursor.
  set_top(n > 0 ? -1 : 0);
}

void reread_when_asked() {
  SharedState& s = st();
  if (!(s.view_flags & VIEW_REFRESH)) return;
  read_keeping_cursor();
  s.view_flags = static_cast<uint16_t>(s.view_flags & ~VIEW_REFRESH);
  ScreenBatch batch;
  if (filer_window() >= 0) win_clear(filer_window());
  redraw_with_cursor();
}

// The list read again from its first page, the cursor on the entry given.
void show_read_directory(int at) {
  set_top(0);
  set_cursor(at < 0 ? 0 : at);
  ScreenBatch batch;
  if (filer_window() >= 0) win_clear(filer_window());
  redraw_with_cursor();
}

void cursor_up() {
  if (cursor() > 0) move_cursor_to(cursor() - 1);
}

void cursor_down() {
  if (cursor() + 2 < record_count()) move_cursor_to(cursor() + 1);
}

// With more than one column left and right move a column; in one column,
// or past the first or last column, they page.
void cursor_left() {
  int rows = filer_rows();
  if (column_mode(st()) != 0 && cursor() >= rows)
    move_cursor_to(cursor() - rows);
  else
    page_previous();
}

void cursor_right() {
  int rows = filer_rows();
  if (column_mode(st()) != 0 && cursor() + rows + 1 < record_count())
    move_cursor_to(cursor() + rows);
  else
    page_next();
}

void quit_filer() {
  close_progress_window();
  close_filer_window();
}

// Every key's command has returned by now: its progress window goes, and
// the directory is read again when the command asked for it.
KeyResult after_filer_key() {
  close_progress_window();
  if (quit_asked()) {
    close_filer_window();
    return KeyResult::Quit;
  }
  reread_when_asked();
  return KeyResult::Continue;
}

bool click_entry(const MouseEvent& mouse) {
  int entry = 0;
  if (!filer_entry_at(mouse.column, mouse.line, &entry)) return false;
  if (entry != cursor()) move_cursor_to(entry);
  return true;
}

// The filer's command slots, and the digits that choose as many columns
// (four is never chosen).
const KeyAction FILER_KEYS[] = {
    {CMD_CURSOR_UP, cursor_up},
    {CMD_CURSOR_DOWN, cursor_down},
    {CMD_CURSOR_LEFT, cursor_left},
    {CMD_CURSOR_RIGHT, cursor_right},
    {CMD_PAGE_PREV, page_previous},
    {CMD_PAGE_NEXT, page_next},
    {CMD_LOG_BROWSER, switch_to_browser},
    {CMD_EDITOR, start_editor},
    {CMD_SORT_KIND, sort_dialog},
    {CMD_DRIVE_SELECT, drive_dialog},
    {CMD_COLUMNS, next_columns},
    {CMD_TAG, toggle_tag},
    {CMD_TAG_ALL, toggle_all},
    {CMD_DELETE, [] { run_file_key(DELETE_COMMAND); }},
    {CMD_COPY, [] { run_file_key(COPY_COMMAND); }},
    {CMD_MOVE, [] { run_file_key(MOVE_COMMAND); }},
    {CMD_DOS, run_dos_key},
    {CMD_HELP, [] { show_key_guide(ProgramKind::Filer); }},
    {CMD_QUIT, quit_filer, KeyResult::Quit},
    {'1', [] { set_columns(0); }},
    {'2', [] { set_columns(1); }},
    {'3', [] { set_columns(2); }},
    {'5', [] { set_columns(4); }},
    {KEY_BS, [] { open_entry(OPEN_PARENT); }},
};

const KeyTable FILER_TABLE = {FILER_KEY_FILTER, FILER_KEYS,  cursor_entry,
                              open_entry,       click_entry, after_filer_key};

}  // namespace

void take_copy_answer(int answer) { conflict_mode() = answer; }

void open_entry(int mode) {
  if (record_count() == 0) {
    // An empty list may be a directory that went: its ancestor is shown.
    char came_from[sizeof DirEntry::name + 1] = "";
    if (climb_to_nearest_dir(came_from, sizeof came_from)) {
      read_directory();
      show_read_directory(entry_index(came_from));
      return;
    }
    beep(NOTHING_BEEP_MS, NOTHING_BEEP_HZ);
    return;
  }
  int entry = cursor();
  if (mode >= 0 && !is_directory(entry)) {
    run_item_command(mode, entry);
    return;
  }
  char* path = filer_path();
  char left[sizeof DirEntry::name + 1] = "";
  char next[PATH_BUFFER_BYTES] = "";
  bool up = mode < 0 || dir_entries()[entry].name[0] == '.';
  if (up) {
    std::strcpy(next, path);
    if (!cut_to_parent(next, left, sizeof left)) return;
  } else if (!join_path(next, sizeof next, path, dir_entries()[entry].name)) {
    error_box(MSG_PATH_TOO_LONG);
    return;
  }
  ScreenBatch batch;
  // The directory is read and shown in one look: each directory on its
  // path is looked at once.
  dos::OneLook look;
  // While the directory is read the bar is off; the information area shows
  // the entry it was on until the new one's is drawn.
  plain_cursor_cell();
  std::strcpy(path, next);
  int climbed = read_nearest_directory();
  show_read_directory(climbed >= 0 ? climbed : up ? entry_index(left) : 0);
}

void start_filer_loop() {
  ScreenBatch batch;
  dos::OneLook look;
  draw_filer_frame();
  read_keeping_cursor();
  st().view_flags = static_cast<uint16_t>(st().view_flags & ~VIEW_REFRESH);
  // A start macro's drawing, or a run resumed at the restart, left windows open.
  close_progress_window();
  close_filer_window();
  open_filer_window();
  redraw_with_cursor();
}

FilerKeyResult dispatch_filer_key(uint16_t key) { return dispatch_key(FILER_TABLE, key); }

void dispatch_filer_mouse(const MouseEvent& mouse) { dispatch_mouse(FILER_TABLE, mouse); }

int filer_main_loop() {
  start_filer_loop();
  if (st().run_flags & RUN_AUTO_MACRO) return 0;
  mouse_reporting(true);
  for (;;) {
    if (take_mouse(FILER_TABLE)) continue;
    uint16_t key = read_key(FILER_TABLE);
    if (screen_follow_resize()) relayout_filer_screen();
    if (dispatch_filer_key(key) == FilerKeyResult::Quit) return 0;
  }
}
