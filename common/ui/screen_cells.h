// The text screen's geometry and the format of what it shows: cell codes,
// colour values turned into attribute bytes, and the root window's echo to
// the console listener. The lowest part of the UI: the windows draw with it,
// and screen.h, which puts the UI up and takes it down, sets it.
#pragma once

#include <cstddef>
#include <cstdint>

// The geometry of this run's screen.
int16_t& screen_cols();       // always 80
int16_t& screen_lines();      // text lines, set by screen_start
int16_t& fkey_line_offset();  // function-key line's distance from the bottom line
int16_t& listener_present();
int16_t& echo_enabled();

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

void echo_suspend();
// The root window's text echo to the console listener (after a write).
void screen_echo(const char* text, int count);
