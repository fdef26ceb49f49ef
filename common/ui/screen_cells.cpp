/*
 * Holds the screen's geometry in one per-run record and turns characters and colours into the
 * codes that the window layer draws with. The accessors hand out references, so a caller changes
 * the shared record by assigning through them. screen_echo reads the switch that echo_suspend
 * clears there and, while it is on, sends text to the listener between a begin and an end call.
 */
#include "common/ui/screen_cells.h"

#include "common/text/sjis.h"
#include "platform/listener.h"
#include "platform/run_state.h"

namespace {

struct Geometry {
  int16_t cols = 80;
  int16_t lines = 25;
  int16_t fkey_line_offset = 1;
  int16_t listener_present = 0;
  int16_t echo_enabled = 0;
  int16_t echo_saved = -1;  // what echo_suspend found, until echo_resume
};

Geometry& geometry() { return run::state<Geometry>(); }

constexpr uint8_t COLOR_TO_ATTR[8] = {0x01, 0x21, 0x81, 0xA1, 0x41, 0x61, 0xC1, 0xE1};

}  // namespace

int16_t& screen_cols() { return geometry().cols; }
int16_t& screen_lines() { return geometry().lines; }
int16_t& fkey_line_offset() { return geometry().fkey_line_offset; }
int16_t& listener_present() { return geometry().listener_present; }
int16_t& echo_enabled() { return geometry().echo_enabled; }

// Lead 88h, trail 9Fh: r is 30h and t becomes 40h, which gives cell 2110h.
uint16_t sjis_to_cell(uint8_t lead, uint8_t trail) {
  uint8_t r = static_cast<uint8_t>(((lead & ~0x40) - 0x70) * 2);
  uint8_t t = trail;
  if (t >= 0x80) t = static_cast<uint8_t>(t - 1);
  if (t >= 0x9E) {
    t = static_cast<uint8_t>(t - 0x5E);
  } else {
    r = static_cast<uint8_t>(r - 1);
  }
  return static_cast<uint16_t>((static_cast<uint8_t>(t - 0x1F) << 8) |
                               static_cast<uint8_t>(r - 0x20));
}

// Low bytes 09h to 0Bh count as neither half.
bool cell_is_left_half(uint16_t cell) {
  uint8_t low = cell & 0xFF;
  return cell >= 0x100 && !(low >= 0x09 && low <= 0x0B) && low < 0x80;
}

bool cell_is_right_half(uint16_t cell) {
  uint8_t low = cell & 0xFF;
  return cell >= 0x100 && low >= 0x80;
}

uint8_t colour_to_attr(uint16_t colour) {
  // Bit 3 is ignored: 20Fh gives E1h, then E5h with reverse.
  uint8_t a = COLOR_TO_ATTR[colour & 7];
  if (colour & 0x200) a |= 0x04;
  if (colour & 0x100) a |= 0x02;
  if (colour & 0x400) a |= 0x08;
  if (colour & 0x800) a |= 0x10;
  return a;
}

void sjis_copy(char* dst, const char* src, size_t n) { sjis::copy(dst, src, n); }

void echo_suspend() {
  geometry().echo_saved = echo_enabled();
  echo_enabled() = 0;
}

void screen_echo(const char* text, int count) {
  if (!echo_enabled()) return;
  listener::call(listener::ECHO_BEGIN);
  for (int i = 0; i < count; ++i) listener::put_byte(static_cast<uint8_t>(text[i]));
  listener::call(listener::ECHO_END);
}
