#include "common/ui/clock.h"

#include <cstdio>
#include <cstring>

#include "common/ui/colours.h"
#include "common/ui/keyboard.h"
#include "common/ui/window.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/run_state.h"

namespace {

struct Clock {
  int16_t line = 0;
  char text[9] = "";  // the time shown
};

Clock& clock_state() { return run::state<Clock>(); }

int32_t next_second_in_ms() {
  if (clock_line() == 0) return keyboard::NOTHING_TIMED;
  // Read before the clock is drawn, so that a second that turns in between
  // wakes the wait early rather than late.
  dos::Time now = dos::get_time();
  return 1000 - now.hundredths * 10;
}

void tick_if_shown() {
  if (clock_line() != 0) clock_tick();
}

// Registered by a function run at the start, which has no storage of its own.
[[gnu::constructor]] void register_duty() {
  key_poll_add_duty(PollDuty{next_second_in_ms, tick_if_shown, nullptr});
}

}  // namespace

int16_t& clock_line() { return clock_state().line; }

void clock_forget_shown() { clock_state().text[0] = '\0'; }

void clock_tick() {
  Window* root = win_record(ROOT_WINDOW);
  if (root == nullptr || root->chars == nullptr || clock_line() < 1 || clock_line() > root->height)
    return;
  dos::Time now = dos::get_time();
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.hour % 100, now.minute % 100,
                now.second % 100);
  char* was = clock_state().text;
  if (std::strcmp(text, was) == 0) return;
  uint16_t colour = ui_colour_table()[8].select_color;
  int row = clock_line() - 1;
  int first = -1;
  size_t shown = std::strlen(was);
  for (int i = 0; i < 8; ++i) {
    if (static_cast<size_t>(i) < shown && was[i] == text[i]) continue;
    int col = 71 + i;
    root->chars[row * root->width + col] = static_cast<uint8_t>(text[i]);
    root->attrs[row * root->width + col] = colour;
    if (first < 0) first = col;
  }
  win_refresh_span(ROOT_WINDOW, first, 78 - first + 1, row);
  std::memcpy(was, text, 9);
}
