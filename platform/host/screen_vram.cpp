#include <algorithm>
#include <cstring>

#include "platform/dos.h"
#include "platform/run_state.h"
#include "platform/screen.h"
#include "platform/screen_backend.h"

namespace vram {
namespace {

// The text screen as the platform keeps it, one for each run. It does not
// close the back end when the run ends: the terminal gives itself back at
// exit on its own.
struct Screen {
  // Both planes, as on the PC-9801: the attribute plane 2000h bytes after
  // the character plane.
  uint16_t planes[2 * ATTR_PLANE_WORDS] = {};
  Backend backend = Backend::Terminal;
  bool open = false;
  int lines = 25;
  CursorState cursor;
  int fkey_line_shown = 0;  // Linux consoles have no system function-key line
  uint16_t console_bit = 1;
};

Screen& screen() { return run::state<Screen>(); }

ScreenBackend& current() {
  return screen().backend == Backend::Terminal ? terminal_backend() : headless_backend();
}

// Blank white lines, as the console's clear leaves them.
void clear_lines(int first, int end) {
  std::fill(chars() + index(0, first), chars() + index(0, end), uint16_t{0x20});
  std::fill(attrs() + index(0, first), attrs() + index(0, end),
            uint16_t{ATTR_VISIBLE | ATTR_RED | ATTR_GREEN | ATTR_BLUE});
}

bool starts_with(const char* p, size_t left, const char* seq) {
  size_t n = std::strlen(seq);
  return left >= n && std::memcmp(p, seq, n) == 0;
}

}  // namespace

void use_backend(Backend backend) {
  if (!screen().open) screen().backend = backend;
}
Backend backend() { return screen().backend; }

uint16_t* chars() { return screen().planes; }
uint16_t* attrs() { return screen().planes + ATTR_PLANE_WORDS; }

Geometry probe() { return current().probe(); }
bool present() { return current().present(); }

int dos_fkey_line_shown() { return screen().fkey_line_shown; }
void set_dos_fkey_line_shown(int shown) { screen().fkey_line_shown = shown ? 1 : 0; }
int dos_scroll_last_line() {
  int lines = std::clamp(probe().lines, 1, MAX_LINES);
  return lines - 1 - screen().fkey_line_shown;
}

bool open(int lines) {
  if (screen().open) close();
  screen().lines = std::clamp(lines, MIN_LINES, MAX_LINES);
  screen().cursor = CursorState{};
  if (!current().open(screen().lines)) return false;
  screen().open = true;
  return true;
}

void close() {
  if (!screen().open) return;
  current().close();
  screen().open = false;
}

bool is_open() { return screen().open; }
int lines() { return screen().lines; }

bool size_may_have_changed() { return screen().open && current().size_may_have_changed(); }

void set_lines(int lines) {
  lines = std::clamp(lines, MIN_LINES, MAX_LINES);
  if (!screen().open || lines == screen().lines) return;
  if (lines > screen().lines) clear_lines(screen().lines, lines);
  screen().lines = lines;
  current().set_lines(lines);
}

void flush() {
  if (screen().open) current().flush(chars(), attrs(), screen().cursor);
}

void show_waiting() {
  if (screen().open) current().show_waiting();
}

void catch_up() {
  if (screen().open) current().catch_up();
}

namespace {
// A long directory read or copy keeps the terminal's output flowing.
// Registered by a function run at the start, which has no storage of its own.
[[gnu::constructor]] void register_long_work() { dos::set_long_work_hook(catch_up); }
}  // namespace

void service() {
  if (screen().open) current().service();
}

void invalidate() {
  if (screen().open) current().invalidate();
}

void suspend() {
  if (screen().open) current().suspend();
}

bool is_suspended() { return screen().open && current().is_suspended(); }

void cursor_shape(int shape) { screen().cursor.shape = (shape >= 0 && shape <= 2) ? shape : 0; }

void cursor_place(int col, int row) {
  screen().cursor.col = col;
  screen().cursor.row = row;
}

void tone(int ms, int hz) {
  flush();
  current().tone(ms, hz);
}

void console_write(const char* bytes, size_t count) {
  bool on_screen = screen().open && !current().is_suspended();
  size_t text_start = 0;
  auto pass_text = [&](size_t end) {
    if (!on_screen && end > text_start)
      current().console_text(bytes + text_start, end - text_start);
  };
  for (size_t i = 0; i < count;) {
    const char* p = bytes + i;
    size_t left = count - i;
    size_t n = 0;
    if (starts_with(p, left, "\x1b[2J")) {
      pass_text(i);
      n = 4;
      if (on_screen) {
        clear_lines(0, screen().lines);
        flush();
      } else {
        current().console_clear();
      }
    } else if (starts_with(p, left, "\x1b[1>h") || starts_with(p, left, "\x1b[1>l")) {
      pass_text(i);
      n = 5;
      screen().fkey_line_shown = p[4] == 'l' ? 1 : 0;
    }
    if (n == 0) {
      ++i;
      continue;
    }
    i += n;
    text_start = i;
  }
  pass_text(count);
}

void console_puts(const char* bytes) { console_write(bytes, std::strlen(bytes)); }

uint16_t console_control(uint16_t ax) {
  if ((ax >> 8) == 0x80) return static_cast<uint16_t>((ax & 0xFF) | screen().console_bit);
  screen().console_bit = ax & 1;
  return ax;
}

}  // namespace vram
