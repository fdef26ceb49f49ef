// The text screen: putting the user interface up and taking it down, and
// the buzzer. With it come the screen's geometry and cell format
// (screen_cells.h) and the clock it shows (clock.h).
#pragma once

#include "common/ui/clock.h"
#include "common/ui/screen_cells.h"

// Puts the screen up; returns screen_lines(), or -1 without memory for the
// screen tables. A terminal smaller than 80 x 20 ends the program (exit code
// 0) with a message before anything is drawn.
int screen_start(int reserved_lines);
void screen_stop();
void screen_redraw();
// Main loops call it after each key poll. When the terminal's height has
// changed since the screen was laid out, the screen is laid out afresh for
// the new height (screen_lines(), 20 to 50): a blank root window and the
// function-key line, every other window closed. Then it returns 1 and the
// caller draws its screen again; otherwise 0.
int screen_follow_resize();
int screen_is_up(int query_only);
void screen_mark_up();

void beep(int ms, int hz);
