// One colour set: a frame style and five colour values.
#pragma once

#include <cstdint>

struct ColorEntry {
  uint16_t frame_style = 0;  // decimal number first on a [COLOR] line, 1-4
  uint16_t frame_color = 0;
  uint16_t title_color = 0;
  uint16_t body_color = 0;
  uint16_t select_color = 0;
  uint16_t extra_color = 0;  // tagged rows of the list screen
};
static_assert(sizeof(ColorEntry) == 12);
