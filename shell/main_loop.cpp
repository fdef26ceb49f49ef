#include "shell/main_loop.h"

#include <cstdio>
#include <cstring>

#include "common/command/run_entry.h"
#include "common/handoff/execute.h"
#include "common/handoff/paths.h"
#include "common/startup/command_keys.h"
#include "common/startup/key_dispatch.h"
#include "common/startup/key_guide.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/state/work_buffers.h"
#include "common/text/messages.h"
#include "common/ui/dialogs.h"
#include "common/ui/keyboard.h"
#include "common/ui/screen.h"
#include "common/ui/window.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/run_state.h"
#include "platform/screen.h"
#include "shell/cursor.h"
#include "shell/list_file.h"
#include "shell/list_messages.h"
#include "shell/list_model.h"
#include "shell/list_screen.h"
#include "shell/list_select.h"
#include "shell/section_build.h"

namespace {

constexpr int REDRAW_EVERY_SCANS = 4;

SharedState& st() { return shared_state(); }
void set_refresh() { st().view_flags = static_cast<uint16_t>(st().view_flags | VIEW_REFRESH); }
int level() { return list_level(st()); }

struct LoopState {
  int scans = 0;  // sections the idle re-scan built since the start
};
LoopState& loop() { return run::state<LoopState>(); }

void paint_both_cursors() {
  paint_cursor(Cursor::On, Pane::Sections, current_section(), 0);
  if (level() != 0) paint_cursor(Cursor::On, Pane::Items, 0, st().item_top + st().item_row);
}

// The idle timer starts again. The keyboard's waits are told when the
// re-scan is due: the next poll sleeps before the loop looks at the timer.
int32_t restart_idle_timer() {
  int32_t now = dos::elapsed_ms();
  int32_t wait = board_warnings_pending() && st().rescan_section == -1 ? 0 : idle_step_wait_ms();
  if (wait >= 0) keyboard::wake_within_ms(wait);
  return now;
}

void redraw_with_cursors() {
  ScreenBatch batch;
  redraw_list();
  paint_both_cursors();
}

// The terminal's height changed: the list fills the new screen.
void follow_resize() {
  ScreenBatch batch;
  relayout_list_screen();
  paint_both_cursors();
}

void make_list_dir_current() {
  const char* dir = st().list_dir;
  if (dir[0] < 'A' || dir[0] > 'Z' || dir[1] != ':') return;
  dos::set_drive(dir[0] - 'A');
  if (dir[2] != '\0') dos::change_dir(dir + 2);
}

bool in_use(int s) { return s >= 0 && s < section_max() && list_sections()[s].kind != SECT_END; }

void set_tag_count(int n) { st().tag_count = static_cast<uint16_t>(n); }

// --- Keys -------------------------------------------------------------------

void move_by(int d) {
  if (level() == 0)
    move_section(d);
  else
    move_item(d);
}

void next_forum_format() {
  set_btype(st(), (btype(st()) + 1) % 3);
  ScreenBatch batch;
  redraw_list();
  if (level() != 0) paint_cursor(Cursor::On, Pane::Items, 0, st().item_top + st().item_row);
}

void start_filer() {
  int s = current_section();
  if (level() != 0 && in_use(s) && list_sections()[s].kind > SECT_FILE) {
    char joined[ITEM_NAME_BYTES] = "";
    if (join_path(joined, sizeof joined, st().list_dir, list_sections()[s].path)) {
      if (joined[0] != '\0' && joined[1] == ':') dos::change_dir(joined + 2);
      set_filer_path(joined);
    }
  }
  // KYRA gives the four position words to the filer; its quit brings the
  // list back to this place.
  keep_shell_view();
  run_command_string(settings().filer_command, -1);
  // Without the launcher the filer ran as a child: the sections are built
  // from the list directory, so that becomes current again.
  make_list_dir_current();
  take_back_shell_view();
  // The section rows too: the cursor was painted where KYRA had put it.
  st().view_flags = static_cast<uint16_t>(st().view_flags | VIEW_REFRESH);
  redraw_with_cursors();
}

void start_editor() {
  int it = item_under_cursor();
  if (it < 0) return;
  const ItemRec& item = list_items()[it];
  int kind = list_sections()[current_section()].kind;
  int tags = st().tag_count;
  if (tags == 0 && !has_flag(item, ITEM_PRESENT) && !has_flag(item, ITEM_ALT)) {
    if (level() != 0) return;
    if (kind < SECT_TITLED) return;
  }
  char command[COMMAND_BYTES + ITEM_NAME_BYTES + 8];
  if (tags != 0 && level() != 0) {
    std::snprintf(command, sizeof command, text::TEXT_EDITOR_TAGGED_FORMAT,
                  settings().editor_command);
    run_command_string(command, it);
    return;
  }
  char path[ITEM_NAME_BYTES] = "";
  item_file_name(NameForm::FullPath, it, path, level() != 0 ? UseFamily::Yes : UseFamily::No);
  std::snprintf(command, sizeof command, text::TEXT_EDITOR_FORMAT, settings().editor_command, path);
  set_run_mode(st(), 0);
  run_command_directly(command);
}

void research() {
  int cur = current_section();
  if (level() != 0) {
    clear_section_marks(cur, cur + 1);
    build_section(cur);
    // The re-search clears a forum's tags but keeps those of a directory or
    // titled section: count what is left.
    set_tag_count(count_tagged_items());
  } else {
    // The load warns again of what it still finds.
    drop_board_warnings();
    clear_lists();
    uint32_t saved = st().check_interval_ms;
    st().check_interval_ms = 0;
    load_list();
    set_tag_count(0);
    st().check_interval_ms = saved;
    set_refresh();
  }
  redraw_with_cursors();
}

void choose_list() {
  if (select_list(1) != 0) return;
  drop_board_warnings();
  clear_lists();
  load_list();
  set_tag_count(0);
  set_refresh();
  set_list_level(st(), 0);
  ScreenBatch batch;
  close_list_window();
  open_list_window();
  redraw_list();
  paint_cursor(Cursor::On, Pane::Sections, current_section(), 0);
}

void toggle_tag() {
  if (level() == 0) return;
  int it = item_under_cursor();
  if (it < 0) return;
  ItemRec& item = list_items()[it];
  if (!has_flag(item, ITEM_PRESENT)) return;
  set_flag(item, ITEM_TAGGED, !has_flag(item, ITEM_TAGGED));
  bool had_tags = st().tag_count != 0;
  set_tag_count(st().tag_count + (has_flag(item, ITEM_TAGGED) ? 1 : -1));
  ScreenBatch batch;
  // The section cursor's colour tells whether tags exist.
  if (had_tags != (st().tag_count != 0))
    paint_cursor(Cursor::On, Pane::Sections, current_section(), 0);
  move_item(+1);
}

void toggle_all() {
  int cur = current_section();
  if (level() == 0)
    toggle_all_tags(0, section_max());
  else
    toggle_all_tags(cur, cur + 1);
  set_refresh();
  redraw_with_cursors();
}

bool confirm_delete(const char* path) {
  return confirm_box(text::TITLE_CONFIRM, text::MSG_DELETE_CONFIRM, path) == 0;
}

void delete_item() {
  if (st().tag_count != 0) {
    list_error(text::MSG_DELETE_WITH_TAGS);
    return;
  }
  int it = item_under_cursor();
  if (it < 0) return;
  if (level() == 0 && list_sections()[current_section()].kind != SECT_FILE) return;
  ItemRec& item = list_items()[it];
  if (!has_flag(item, ITEM_PRESENT)) return;
  char path[ITEM_NAME_BYTES] = "";
  item_file_name(NameForm::FullPath, it, path, UseFamily::Yes);
  if ((settings().mode_flags & MODE_DELETE_CONFIRM) && !confirm_delete(path)) return;
  if (path[0] != '\0') dos::remove(path);
  set_flag(item, ITEM_PRESENT, false);
  set_flag(item, ITEM_NEW, false);
  set_refresh();
  redraw_with_cursors();
}

void back_to_sections() {
  if (level() == 0) return;
  ScreenBatch batch;
  paint_cursor(Cursor::Off, Pane::Items, 0, st().item_top + st().item_row);
  set_list_level(st(), 0);
  st().item_top = 0;
  st().item_row = 0;
  redraw_list();
  paint_cursor(Cursor::On, Pane::Items, 0, 0);
}

void enter_item(int mode) { run_item_command(mode, item_under_cursor()); }

bool click_list(const MouseEvent& mouse) {
  Pane pane = Pane::Sections;
  int row = 0;
  return list_cell_at(mouse.column, mouse.line, &pane, &row) && move_cursor_to_row(pane, row);
}

// The shell's command slots. The next-page and previous-page codes page the
// other way round from the filer's: 0x1005 moves down, 0x1006 up. The copy
// and move slots are the filer's; here they do nothing.
const KeyAction SHELL_KEYS[] = {
    {CMD_CURSOR_UP, [] { move_by(-1); }},
    {CMD_CURSOR_DOWN, [] { move_by(+1); }},
    {CMD_CURSOR_LEFT, [] { change_level(-1); }},
    {CMD_CURSOR_RIGHT, [] { change_level(+1); }},
    {CMD_PAGE_PREV, [] { move_by(+list_rows() / 2); }},
    {CMD_PAGE_NEXT, [] { move_by(-list_rows() / 2); }},
    {CMD_FILER, start_filer},
    {CMD_EDITOR, start_editor},
    {CMD_RESCAN, research},
    {CMD_LIST_SELECT, choose_list},
    {CMD_FORUM_FORMAT, next_forum_format},
    {CMD_TAG, toggle_tag},
    {CMD_TAG_ALL, toggle_all},
    {CMD_DELETE, delete_item},
    {CMD_DOS, run_dos_key},
    {CMD_HELP, [] { show_key_guide(ProgramKind::Shell); }},
    {CMD_QUIT, close_list_window, KeyResult::Quit},
    {KEY_BS, back_to_sections},
};

const KeyTable SHELL_TABLE = {SHELL_KEY_FILTER, SHELL_KEYS, item_under_cursor, enter_item,
                              click_list};

}  // namespace

void dispatch_shell_mouse(const MouseEvent& mouse) { dispatch_mouse(SHELL_TABLE, mouse); }

int idle_scan_count() { return loop().scans; }

int count_tagged_items() {
  int n = 0;
  for (int i = 0; i < item_max(); ++i) {
    const ItemRec& item = list_items()[i];
    if (has_flag(item, ITEM_USED) && has_flag(item, ITEM_TAGGED)) ++n;
  }
  return n;
}

void toggle_all_tags(int from, int to) {
  if (from < 0) from = 0;
  if (to > section_max()) to = section_max();
  bool rtn = (settings().mode_flags & MODE_RTN) != 0;
  bool untag = st().tag_count != 0;
  int added = 0;
  for (int s = from; s < to; ++s) {
    const SectionRec& sec = list_sections()[s];
    if (sec.kind == SECT_END) continue;
    for (int v = 0; v < VIEW_COUNT; ++v) {
      int first = sec.view_first(v);
      if (first < 0) continue;
      for (int j = 0; j < sec.view_count(v) && first + j < item_max(); ++j) {
        ItemRec& item = list_items()[first + j];
        if (untag) {
          set_flag(item, ITEM_TAGGED, false);
          continue;
        }
        if (!has_flag(item, ITEM_NEW)) continue;
        if (rtn && v == 2) {
          int first0 = sec.view_first(0);
          if (first0 >= 0 && j < sec.view_count(0) && first0 + j < item_max() &&
              has_flag(list_items()[first0 + j], ITEM_TAGGED))
            continue;
        }
        if (!has_flag(item, ITEM_TAGGED)) ++added;
        set_flag(item, ITEM_TAGGED, true);
      }
    }
  }
  // Untagging one section leaves the tags of the others: count what is left.
  set_tag_count(untag ? count_tagged_items() : st().tag_count + added);
}

namespace {

void draw_list_screen() {
  ScreenBatch batch;
  // A start macro's first drawing left its window open.
  close_list_window();
  open_list_window();
  set_refresh();
  redraw_list();
  paint_both_cursors();
}

}  // namespace

int start_list_shell() {
  loop().scans = 0;
  draw_title_line();
  if (st().list_dir[0] != '\0') {
    make_list_dir_current();
  } else {
    for (int force = 0;; force = 1) {
      int r = select_list(force);
      if (r != 0) return r;
      // Only the cursor's section, whose items the screen shows, is built
      // before the screen is drawn.
      if (load_list(1) == 0) break;
      clear_lists();
    }
  }
  draw_list_screen();
  // The rest are built before any key is read, with the screen already on
  // the terminal: first those of the screenful, whose marks are drawn as
  // soon as they are known, then those below it. A box they open puts back
  // what it covered.
  if (list_load_pending()) {
    vram::show_waiting();
    continue_list_load(list_rows());
    set_refresh();
    redraw_with_cursors();
    vram::show_waiting();
    finish_list_load();
  }
  return 0;
}

int32_t idle_step_wait_ms() {
  if (st().rescan_section == -1) return -1;
  return static_cast<int32_t>(static_cast<uint32_t>(st().check_interval_ms));
}

bool idle_rescan_due(int32_t idle_since) {
  int32_t interval = idle_step_wait_ms();
  if (interval < 0) return false;
  // Both as signed 32-bit counts, as the clock wraps.
  auto idle = static_cast<int32_t>(static_cast<uint32_t>(dos::elapsed_ms()) -
                                   static_cast<uint32_t>(idle_since));
  if (idle >= interval) return true;
  // The keyboard's waits cannot see the re-scan coming.
  keyboard::wake_within_ms(interval - idle);
  return false;
}

uint16_t idle_rescan() {
  uint16_t key = 0;
  bool more = true;
  do {
    rescan_next_section();
    int scans = ++loop().scans;
    set_refresh();
    more = st().rescan_section != -1;
    if (!more || scans % REDRAW_EVERY_SCANS == 0) redraw_with_cursors();
    // The next section, or a warning, is due at once: the poll only looks
    // for a key.
    if (more || board_warnings_pending()) keyboard::wake_within_ms(0);
    key = read_key(SHELL_TABLE);
  } while (key == 0 && more && !mouse_pending());
  return key;
}

KeyResult dispatch_shell_key(uint16_t key) { return dispatch_key(SHELL_TABLE, key); }

int list_shell_main() {
  int r = start_list_shell();
  if (r != 0) return r;
  if (st().run_flags & RUN_AUTO_MACRO) return 0;
  int32_t idle_since = restart_idle_timer();
  mouse_reporting(true);
  for (;;) {
    if (take_mouse(SHELL_TABLE)) {
      idle_since = restart_idle_timer();
      continue;
    }
    uint16_t key = read_key(SHELL_TABLE);
    if (key == 0 && idle_rescan_due(idle_since)) {
      key = idle_rescan();
      idle_since = restart_idle_timer();
    }
    // At rest, with every mark drawn: a warning of the builds can be read
    // and put away.
    if (key == 0 && board_warnings_pending() && st().rescan_section == -1 && !mouse_pending()) {
      show_board_warnings();
      idle_since = restart_idle_timer();
      continue;
    }
    if (screen_follow_resize()) follow_resize();
    if (dispatch_shell_key(key) == KeyResult::Quit) return 0;
    if (key != 0) idle_since = restart_idle_timer();
  }
}
