// The text screen: geometry, cell codes and colour values, and putting the
// user interface up and taking it down.
#pragma once

#include <cstddef>
#include <cstdint>

extern int16_t screen_cols;       // always 80
extern int16_t screen_lines;      // text lines, set by screen_start
extern int16_t clock_line;        // 1-based line of the clock, 0 = none
extern int16_t fkey_line_offset;  // function-key line's distance from the bottom line
extern int16_t listener_present;
extern int16_t echo_enabled;

// Cell code of the left half of a two-byte Shift-JIS character; the right
// half is the same plus 80h.
uint16_t sjis_to_cell(uint8_t lead, uint8_t trail);
// Whether a cell code is one half of a two-byte character.
bool cell_is_left_half(uint16_t cell);
bool cell_is_right_half(uint16_t cell);

// Hardware attribute byte of a colour value.
uint8_t colour_to_attr(uint16_t colour);

// Copies at most n bytes of src without splitting a two-byte character and
// terminates dst (which holds n + 1 bytes).
void sjis_copy(char* dst, const char* src, size_t n);

// Puts the screen up; returns screen_lines, or -1 without memory for the
// screen tables. A terminal smaller than 80 x 20 ends the program (exit code
// 0) with a message before anything is drawn.
int screen_start(int reserved_lines);
void screen_stop();
void screen_redraw();
int screen_is_up(int query_only);
void screen_mark_up();

void beep(int ms, int hz);
void echo_suspend();
void clock_tick();

// The root window's text echo to the console listener (after a write).
void screen_echo(const char* text, int count);
