// The clock at the right end of a screen line: columns 72-79 of line
// clock_line(), drawn by every key poll (it registers itself as one of the
// poll's duties) while clock_line() is not 0.
#pragma once

#include <cstdint>

int16_t& clock_line();  // 1-based line of the clock, 0 = none

// Shows the time where it changed since the last call.
void clock_tick();
// Forgets the time shown, so that the next tick draws it whole (a new root
// window shows none).
void clock_forget_shown();
