// The program's own function-key line: a one-line window at the bottom of
// the screen with the SHIFT/CTRL state and the labels of F1-F10, and the
// console's function-key definitions around the program's use of the screen.
#pragma once

#include <cstdint>

extern int16_t fkey_window;  // id of the line's window; -1 until screen_start opened it
extern int16_t fkey_state;   // the modifier state shown; -1: draw again at the next call

// Opens the line's window (screen start): column 1, line screen_lines -
// fkey_line_offset, the whole width, colour entry 7.
void fkey_line_open();
// Shows the indicator and labels for a modifier state (0, 200h, 400h,
// 600h); -1 draws the plain state again.
void fkey_line_draw(int state);
// 0: save the console's definitions and install the program's; 1: install
// the program's; 2: put the saved ones back (only if the program's were
// installed).
void fkey_definitions(int mode);
// Shows (1) or hides (0) the console's own function-key line.
void fkey_system_line(int show);
