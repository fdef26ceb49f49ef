// The headless back end of the text VRAM, for tests: no terminal; the tests
// read the planes as pictures and see what else the screen was asked to do.
#pragma once

#include <string>
#include <vector>

#include "platform/screen_backend.h"

namespace headless_screen {

// Size of the make-believe terminal (80 x 25 unless set).
void set_terminal_size(int columns, int lines);

// One VRAM row as text: a two-byte character is its Unicode character (for
// both its cells), a cell that shows nothing a blank.
std::string row_text(int row);
// Rows first..last (last -1: the last VRAM line) as text, one line each,
// without trailing blanks.
std::string screen_text(int first = 0, int last = -1);
// One letter per cell for the colour of the attribute byte, "kbgcrmyw" in
// the order of the colour index (black, blue, green, cyan, red, magenta,
// yellow, white), upper case when reversed, '.' when not visible.
std::string row_colours(int row);
std::string screen_colours(int first = 0, int last = -1);

struct Tone {
  int ms = 0;
  int hz = 0;
  bool operator==(const Tone&) const = default;
};
const std::vector<Tone>& tones();
// Console output made while the screen was down ("\e[2J" shows as "<CLS>").
const std::string& console_log();
// The cursor as the last flush showed it.
vram::CursorState cursor();
int flush_count();
// Forgets the tones, the console log and the flush count.
void reset_logs();

}  // namespace headless_screen
