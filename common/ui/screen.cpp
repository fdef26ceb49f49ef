#include "common/ui/screen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/text/messages.h"
#include "common/text/sjis.h"
#include "common/ui/colours.h"
#include "common/ui/fkey_line.h"
#include "common/ui/window.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/ctrl_break.h"
#include "platform/listener.h"
#include "platform/screen.h"

int16_t screen_cols = 80;
int16_t screen_lines = 25;
int16_t clock_line = 0;
int16_t fkey_line_offset = 1;
int16_t listener_present = 0;
int16_t echo_enabled = 0;

namespace {

constexpr uint8_t COLOR_TO_ATTR[8] = {0x01, 0x21, 0x81, 0xA1, 0x41, 0x61, 0xC1, 0xE1};
// A start the host terminal refuses is none of the programs' own ends (0,
// 255): scripts must be able to tell it from them.
constexpr int EXIT_TERMINAL_REFUSED = 1;

int16_t g_screen_up = 0;
int16_t g_echo_saved = -1;
int16_t g_fkey_line_shown_at_start = 0;
bool g_saved_break_checking = false;
uint16_t g_saved_console_control = 0;
char g_clock_text[9] = "";

}  // namespace

uint16_t sjis_to_cell(uint8_t lead, uint8_t trail) {
  uint8_t r = static_cast<uint8_t>(((lead & ~0x40) - 0x70) * 2);
  uint8_t t = trail;
  if (t >= 0x80) t = static_cast<uint8_t>(t - 1);
  if (t >= 0x9E) {
    t = static_cast<uint8_t>(t - 0x5E);
  } else {
    r = static_cast<uint8_t>(r - 1);
  }
  return static_cast<uint16_t>((static_cast<uint8_t>(t - 0x1F) << 8) |
                               static_cast<uint8_t>(r - 0x20));
}

bool cell_is_left_half(uint16_t cell) {
  uint8_t low = cell & 0xFF;
  return cell >= 0x100 && !(low >= 0x09 && low <= 0x0B) && low < 0x80;
}

bool cell_is_right_half(uint16_t cell) {
  uint8_t low = cell & 0xFF;
  return cell >= 0x100 && low >= 0x80;
}

uint8_t colour_to_attr(uint16_t colour) {
  uint8_t a = COLOR_TO_ATTR[colour & 7];
  if (colour & 0x200) a |= 0x04;
  if (colour & 0x100) a |= 0x02;
  if (colour & 0x400) a |= 0x08;
  if (colour & 0x800) a |= 0x10;
  return a;
}

void sjis_copy(char* dst, const char* src, size_t n) { sjis::copy(dst, src, n); }

int screen_start(int reserved_lines) {
  windows_reset();
  // Without a terminal nothing can be shown or typed; drawing into a pipe
  // would only fill it with escape sequences.
  if (!vram::present()) {
    console::puts(text::MSG_NO_TERMINAL);
    std::exit(EXIT_TERMINAL_REFUSED);
  }
  vram::Geometry terminal = vram::probe();
  if (terminal.columns < vram::COLUMNS || terminal.lines < vram::MIN_LINES) {
    console::printf(text::MSG_TERMINAL_TOO_SMALL, terminal.columns, terminal.lines);
    std::exit(EXIT_TERMINAL_REFUSED);
  }
  g_fkey_line_shown_at_start = static_cast<int16_t>(vram::dos_fkey_line_shown());
  screen_lines =
      static_cast<int16_t>(vram::dos_scroll_last_line() + 1 + g_fkey_line_shown_at_start);
  screen_cols = 80;
  if (windows_make_root(reserved_lines) != 0) return -1;
  // The time shown belongs to the root window just made.
  g_clock_text[0] = '\0';

  if (!vram::open(screen_lines)) {
    windows_release();
    console::printf(text::MSG_TERMINAL_UNUSABLE, std::getenv("TERM") ? std::getenv("TERM") : "");
    std::exit(EXIT_TERMINAL_REFUSED);
  }
  vram::console_puts("\x1b[2J");
  vram::console_puts("\x1b[1>h\r\n");
  listener_present = 0;
  echo_enabled = 0;
  if (listener::call(listener::QUERY) == 0) {
    listener_present = 1;
    echo_enabled = 1;
    listener::call(listener::ATTACH);
  }
  vram::cursor_shape(0);
  fkey_definitions(0);
  ctrl_break::install();
  g_saved_break_checking = ctrl_break::checking();
  ctrl_break::set_checking(false);
  g_saved_console_control = vram::console_control(0x8020);
  vram::console_control(0x0020);
  fkey_line_open();
  vram::flush();
  return screen_lines;
}

void screen_stop() {
  windows_release();
  // A screen that is not up has nothing to give back; the console (the
  // user's terminal) is left as it is.
  if (!vram::is_open()) return;
  vram::cursor_shape(1);
  if (listener_present) listener::call(listener::DETACH);
  fkey_definitions(2);
  beep(0, 2000);
  vram::console_puts(g_fkey_line_shown_at_start ? "\x1b[1>l\r\n" : "\x1b[1>h\r\n");
  vram::console_puts("\x1b[2J\r\n");
  ctrl_break::set_checking(g_saved_break_checking);
  vram::console_control(static_cast<uint16_t>(0x0020 | (g_saved_console_control & 1)));
  vram::close();
}

void screen_redraw() {
  if (!vram::is_open()) return;
  fkey_state = -1;
  vram::console_puts("\x1b[1>h\r\n");
  // The child program drew on the terminal too.
  vram::invalidate();
  screen_repaint_rows(0, screen_lines);
  for (int id = WINDOW_SLOTS - 1; id >= 0; --id) {
    const Window* w = win_get(id);
    if (w == nullptr || w->above != nullptr) continue;
    vram::cursor_shape(w->flags & 0xFF);
    vram::cursor_place(w->left + w->cur_col, w->top + w->cur_row);
    break;
  }
  vram::flush();
}

int screen_is_up(int query_only) {
  int was = g_screen_up;
  if (query_only == 0) g_screen_up = 1;
  return was;
}

void screen_mark_up() { g_screen_up = 1; }

void beep(int ms, int hz) { vram::tone(ms, hz); }

void echo_suspend() {
  g_echo_saved = echo_enabled;
  echo_enabled = 0;
}

void screen_echo(const char* text, int count) {
  if (!echo_enabled) return;
  listener::call(listener::ECHO_BEGIN);
  for (int i = 0; i < count; ++i) listener::put_byte(static_cast<uint8_t>(text[i]));
  listener::call(listener::ECHO_END);
}

void clock_tick() {
  Window* root = win_record(ROOT_WINDOW);
  if (root == nullptr || root->chars == nullptr || clock_line < 1 || clock_line > root->height)
    return;
  dos::Time now = dos::get_time();
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.hour % 100, now.minute % 100,
                now.second % 100);
  if (std::strcmp(text, g_clock_text) == 0) return;
  uint16_t colour = ui_colour_table()[8].select_color;
  int row = clock_line - 1;
  int first = -1;
  size_t shown = std::strlen(g_clock_text);
  for (int i = 0; i < 8; ++i) {
    if (static_cast<size_t>(i) < shown && g_clock_text[i] == text[i]) continue;
    int col = 71 + i;
    root->chars[row * root->width + col] = static_cast<uint8_t>(text[i]);
    root->attrs[row * root->width + col] = colour;
    if (first < 0) first = col;
  }
  win_refresh_span(ROOT_WINDOW, first, 78 - first + 1, row);
  std::memcpy(g_clock_text, text, 9);
}
