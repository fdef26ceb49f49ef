#include "common/ui/fkey_line.h"

#include "common/ui/colours.h"
#include "common/ui/screen.h"
#include "common/ui/window.h"
#include "platform/screen.h"

int16_t fkey_window = -1;
int16_t fkey_state = -1;

void fkey_line_open() {
  const ColorEntry& entry = ui_colour_table()[7];
  int id = win_open(1, screen_lines - fkey_line_offset, 80, 1, entry.body_color);
  fkey_window = static_cast<int16_t>(id < 0 ? -1 : id);
  fkey_state = -1;
  if (id >= 0) win_decorate(id, entry.frame_style, 0, 0, nullptr, 0);
}

// FIXME: the indicator and the labels come with the keyboard code.
void fkey_line_draw(int) {}

// FIXME: the console's key definitions come with the keyboard code.
void fkey_definitions(int) {}

void fkey_system_line(int show) { vram::console_puts(show ? "\x1b[1>l\r\n" : "\x1b[1>h\r\n"); }
