// The program's own function-key line: a one-line window at the bottom of
// the screen with the SHIFT/CTRL state and the labels of F1-F10, and the
// console's key definitions around the program's use of the screen.
#pragma once

#include <cstdint>

int16_t& fkey_window();  // id of the line's window; -1 until screen_start opened it
int16_t& fkey_state();   // the modifier state shown; -1: draw again at the next call

// Opens the line's window (screen start): column 1, line screen_lines() -
// fkey_line_offset(), the whole width, colour entry 7.
void fkey_line_open();
// Shows the indicator and labels for a modifier state (0, 200h, 400h,
// 600h); -1 draws the plain state again. Does nothing when the state shown
// is already this one and no label was set since it was drawn. Every key
// poll calls it with the modifiers in force (the line adds that to the
// poll's duties).
void fkey_line_draw(int state);

// Column (1-based) where the label of F(i + 1) starts, i = 0-9: a wider gap
// between F5 and F6.
constexpr int fkey_label_column(int i) { return i * 7 + (i / 5) * 3 + 5; }

enum : int {
  FKEY_DEFS_SAVE_AND_INSTALL = 0,
  FKEY_DEFS_INSTALL = 1,
  FKEY_DEFS_RESTORE = 2,
};
// 0: save the console's definitions and install the program's; 1: install
// the program's; 2: put the saved ones back (only if the program's were
// installed).
void fkey_definitions(int mode);
// Whether the program's definitions are in the console now.
bool fkey_definitions_installed();

// Shows (1) or hides (0) the console's own function-key line.
void fkey_system_line(int show);
