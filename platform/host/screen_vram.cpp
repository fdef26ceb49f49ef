/*
 * Holds the text screen as two planes of 16-bit cells and hands them to the chosen backend.
 * Callers change cells through the plane pointers, and flush passes both planes and the cursor on,
 * doing nothing until open has succeeded. Console output takes another path: while the screen is
 * open and not suspended, plain text is dropped and only the recognised escape sequences act;
 * otherwise the text goes to the backend's console.
 */
#include <algorithm>
#include <cstring>

#include "platform/dos.h"
#include "platform/screen.h"
#include "platform/screen_backend.h"

namespace vram {
namespace {

// Both planes, as on the PC-9801: the attribute plane 2000h bytes after the
// character plane.
uint16_t g_planes[2 * ATTR_PLANE_WORDS];
Backend g_backend = Backend::Terminal;
bool g_open = false;
int g_lines = 25;
CursorState g_cursor;
int g_fkey_line_shown = 0;  // Linux consoles have no system function-key line
uint16_t g_console_bit = 1;

ScreenBackend& current() {
  return g_backend == Backend::Terminal ? terminal_backend() : headless_backend();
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

// Ignored while the screen is open, so the backend that opened it is also the one that closes it.
void use_backend(Backend backend) {
  if (!g_open) g_backend = backend;
}
Backend backend() { return g_backend; }

uint16_t* chars() { return g_planes; }
uint16_t* attrs() { return g_planes + ATTR_PLANE_WORDS; }

Geometry probe() { return current().probe(); }
bool present() { return current().present(); }

int dos_fkey_line_shown() { return g_fkey_line_shown; }
void set_dos_fkey_line_shown(int shown) { g_fkey_line_shown = shown ? 1 : 0; }
// Counted from 0: 25 lines give 24, or 23 while the function-key line is shown.
int dos_scroll_last_line() {
  int lines = std::clamp(probe().lines, 1, MAX_LINES);
  return lines - 1 - g_fkey_line_shown;
}

bool open(int lines) {
  if (g_open) close();
  g_lines = std::clamp(lines, MIN_LINES, MAX_LINES);
  g_cursor = CursorState{};
  // On failure g_open stays false, so later flush and close calls do nothing.
  if (!current().open(g_lines)) return false;
  g_open = true;
  return true;
}

void close() {
  if (!g_open) return;
  current().close();
  g_open = false;
}

bool is_open() { return g_open; }
int lines() { return g_lines; }

bool size_may_have_changed() { return g_open && current().size_may_have_changed(); }

void set_lines(int lines) {
  lines = std::clamp(lines, MIN_LINES, MAX_LINES);
  if (!g_open || lines == g_lines) return;
  // Only the added rows are blanked, since they may hold old cells; shrinking leaves the cut rows'
  // cells in the planes.
  if (lines > g_lines) clear_lines(g_lines, lines);
  g_lines = lines;
  current().set_lines(lines);
}

void flush() {
  if (g_open) current().flush(chars(), attrs(), g_cursor);
}

void show_waiting() {
  if (g_open) current().show_waiting();
}

void catch_up() {
  if (g_open) current().catch_up();
}

namespace {
// A long directory read or copy keeps the terminal's output flowing.
struct LongWorkRegistration {
  LongWorkRegistration() { dos::set_long_work_hook(catch_up); }
} g_long_work_registration;
}  // namespace

void service() {
  if (g_open) current().service();
}

void invalidate() {
  if (g_open) current().invalidate();
}

void suspend() {
  if (g_open) current().suspend();
}

bool is_suspended() { return g_open && current().is_suspended(); }

void cursor_shape(int shape) { g_cursor.shape = (shape >= 0 && shape <= 2) ? shape : 0; }

void cursor_place(int col, int row) {
  g_cursor.col = col;
  g_cursor.row = row;
}

void tone(int ms, int hz) {
  flush();
  current().tone(ms, hz);
}

void console_write(const char* bytes, size_t count) {
  bool on_screen = g_open && !current().is_suspended();
  size_t text_start = 0;
  // Sends the text gathered since the last sequence; called before a sequence acts, to keep the
  // output in order.
  auto pass_text = [&](size_t end) {
    if (!on_screen && end > text_start)
      current().console_text(bytes + text_start, end - text_start);
  };
  // Off screen, "ab", ESC[2J, "cd" sends "ab" at i = 2, clears, moves text_start to 6, and sends
  // "cd" after the loop.
  for (size_t i = 0; i < count;) {
    const char* p = bytes + i;
    size_t left = count - i;
    size_t n = 0;
    if (starts_with(p, left, "\x1b[2J")) {
      pass_text(i);
      n = 4;
      if (on_screen) {
        clear_lines(0, g_lines);
        flush();
      } else {
        current().console_clear();
      }
    } else if (starts_with(p, left, "\x1b[1>h") || starts_with(p, left, "\x1b[1>l")) {
      pass_text(i);
      n = 5;
      // The final letter l shows the line and h hides it.
      g_fkey_line_shown = p[4] == 'l' ? 1 : 0;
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

// High byte 80h queries the stored bit: 8000h returns 0001h while it is set. Other values store
// their bit 0 and come back unchanged.
uint16_t console_control(uint16_t ax) {
  if ((ax >> 8) == 0x80) return static_cast<uint16_t>((ax & 0xFF) | g_console_bit);
  g_console_bit = ax & 1;
  return ax;
}

}  // namespace vram
