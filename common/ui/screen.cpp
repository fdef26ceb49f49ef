#include "common/ui/screen.h"

#include <algorithm>
#include <cstdlib>

#include "common/text/messages.h"
#include "common/ui/fkey_line.h"
#include "common/ui/window.h"
#include "platform/console.h"
#include "platform/ctrl_break.h"
#include "platform/listener.h"
#include "platform/run_state.h"
#include "platform/screen.h"

namespace {

// A start the host terminal refuses is none of the programs' own ends (0,
// 255): scripts must be able to tell it from them.
constexpr int EXIT_TERMINAL_REFUSED = 1;

struct ScreenUp {
  int16_t up = 0;
  int16_t fkey_line_shown_at_start = 0;
  int reserved_lines = 1;
  // What the start found, for the stop to give back.
  bool saved_break_checking = false;
  uint16_t saved_console_control = 0;
};
ScreenUp& up() { return run::state<ScreenUp>(); }

}  // namespace

int screen_start(int reserved_lines) {
  ScreenUp& s = up();
  windows_reset();
  // Without a terminal nothing can be shown or typed; drawing into a pipe
  // would only fill it with escape sequences.
  if (!vram::present()) {
    console::error(text::MSG_NO_TERMINAL);
    std::exit(EXIT_TERMINAL_REFUSED);
  }
  vram::Geometry terminal = vram::probe();
  if (terminal.columns < vram::COLUMNS || terminal.lines < vram::MIN_LINES) {
    console::error_printf(text::MSG_TERMINAL_TOO_SMALL, terminal.columns, terminal.lines);
    std::exit(EXIT_TERMINAL_REFUSED);
  }
  s.fkey_line_shown_at_start = static_cast<int16_t>(vram::dos_fkey_line_shown());
  screen_lines() =
      static_cast<int16_t>(vram::dos_scroll_last_line() + 1 + s.fkey_line_shown_at_start);
  screen_cols() = 80;
  s.reserved_lines = reserved_lines;
  if (windows_make_root(reserved_lines) != 0) return -1;
  // The time shown belongs to the root window just made.
  clock_forget_shown();

  if (!vram::open(screen_lines())) {
    windows_release();
    console::error_printf(text::MSG_TERMINAL_UNUSABLE,
                          std::getenv("TERM") ? std::getenv("TERM") : "");
    std::exit(EXIT_TERMINAL_REFUSED);
  }
  vram::console_puts("\x1b[2J");
  vram::console_puts("\x1b[1>h\r\n");
  listener_present() = 0;
  echo_enabled() = 0;
  if (listener::call(listener::QUERY) == 0) {
    listener_present() = 1;
    echo_enabled() = 1;
    listener::call(listener::ATTACH);
  }
  vram::cursor_shape(0);
  fkey_definitions(0);
  ctrl_break::install();
  s.saved_break_checking = ctrl_break::checking();
  ctrl_break::set_checking(false);
  s.saved_console_control = vram::console_control(0x8020);
  vram::console_control(0x0020);
  fkey_line_open();
  vram::flush();
  return screen_lines();
}

void screen_stop() {
  windows_release();
  // A screen that is not up has nothing to give back; the console (the
  // user's terminal) is left as it is.
  if (!vram::is_open()) return;
  const ScreenUp& s = up();
  vram::cursor_shape(1);
  if (listener_present()) listener::call(listener::DETACH);
  fkey_definitions(2);
  beep(0, 2000);
  vram::console_puts(s.fkey_line_shown_at_start ? "\x1b[1>l\r\n" : "\x1b[1>h\r\n");
  vram::console_puts("\x1b[2J\r\n");
  ctrl_break::set_checking(s.saved_break_checking);
  vram::console_control(static_cast<uint16_t>(0x0020 | (s.saved_console_control & 1)));
  vram::close();
}

void screen_redraw() {
  if (!vram::is_open()) return;
  fkey_state() = -1;
  vram::console_puts("\x1b[1>h\r\n");
  // The child program drew on the terminal too.
  vram::invalidate();
  screen_repaint_rows(0, screen_lines());
  for (int id = WINDOW_SLOTS - 1; id >= 0; --id) {
    const Window* w = win_get(id);
    if (w == nullptr || w->above != nullptr) continue;
    vram::cursor_shape(w->flags & 0xFF);
    vram::cursor_place(w->left + w->cur_col, w->top + w->cur_row);
    break;
  }
  vram::flush();
}

int screen_follow_resize() {
  if (!vram::is_open() || vram::is_suspended() || !vram::size_may_have_changed()) return 0;
  const ScreenUp& s = up();
  int lines = std::clamp(vram::dos_scroll_last_line() + 1 + s.fkey_line_shown_at_start,
                         vram::MIN_LINES, vram::MAX_LINES);
  if (lines == screen_lines()) return 0;
  int16_t before = screen_lines();
  windows_reset();
  screen_lines() = static_cast<int16_t>(lines);
  if (windows_make_root(s.reserved_lines) != 0) {
    // Without memory for the larger tables the old layout stays.
    screen_lines() = before;
    if (windows_make_root(s.reserved_lines) != 0) return 0;
    lines = before;
  }
  clock_forget_shown();
  vram::set_lines(lines);
  vram::console_puts("\x1b[2J");
  fkey_line_open();
  return 1;
}

int screen_is_up(int query_only) {
  int16_t& is_up = up().up;
  int was = is_up;
  if (query_only == 0) is_up = 1;
  return was;
}

void screen_mark_up() { up().up = 1; }

void beep(int ms, int hz) { vram::tone(ms, hz); }
