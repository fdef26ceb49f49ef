// The text screen: putting the user interface up and taking it down, and
// the buzzer. With it come the screen's geometry and cell format
// (screen_cells.h) and the clock it shows (clock.h).
#pragma once

#include "common/ui/clock.h"
#include "common/ui/screen_cells.h"

// Puts the screen up; returns screen_lines, or -1 without memory for the
// screen tables. A terminal smaller than 80 x 20 ends the program (exit code
// 0) with a message before anything is drawn.
int screen_start(int reserved_lines);
void screen_stop();
void screen_redraw();
int screen_is_up(int query_only);
void screen_mark_up();

void beep(int ms, int hz);
