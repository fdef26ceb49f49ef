// What an idle key poll waits for, with the scripted keyboard's waits
// letting simulated time pass: the clock's next second, a lone ESC's
// decision, the polls a tap needs; and an idle screen with the clock on
// wakes once a second, each time just after the second has turned.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/ui/keyboard.h"
#include "common/ui/screen.h"
#include "platform/clock.h"
#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "ui/ui_fixture.h"

namespace {

namespace headless = keyboard::headless;

// Simulated time: t ms after 12:34:56.37.
constexpr int32_t START_MS = ((12 * 60 + 34) * 60 + 56) * 1000 + 370;
int32_t g_t = 0;
std::vector<std::pair<int32_t, int32_t>> g_waits;  // when, how long

dos::Time time_at(int32_t t) {
  int32_t ms = START_MS + t;
  return dos::Time{ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000 / 10};
}
std::string clock_text_at(int32_t t) {
  dos::Time tm = time_at(t);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", tm.hour, tm.minute, tm.second);
  return text;
}
void set_time(int32_t t) {
  g_t = t;
  headless::set_time_ms(t);
  dos::FakeNow now{dos::Date{2024, 6, 15, 6}, time_at(t)};
  dos::set_fake_now(&now);
}
void sleep_through(int32_t ms) {
  g_waits.emplace_back(g_t, ms);
  set_time(g_t + ms);
}

class IdleWait : public HeadlessScreen {
 protected:
  void SetUp() override {
    HeadlessScreen::SetUp();
    key_lock_state() = {};
    start(headless::Shift::Scripted);
  }
  void TearDown() override {
    headless::reset();
    HeadlessScreen::TearDown();
  }
  void start(headless::Shift shift) {
    headless::reset(shift);
    headless::on_wait(sleep_through);
    g_waits.clear();
    set_time(0);
  }
  std::string shown_clock() { return line(0).substr(71, 8); }
};

struct Case {
  const char* name;
  std::function<void()> before;
  std::function<void()> poll;
  int32_t expected_wait_ms;
};

const Case CASES[] = {
    {"the clock: its next second", [] { clock_line() = 1; }, [] { key_poll(); }, 630},
    {"no clock: a second at most", [] {}, [] { key_poll(); }, keys::LONGEST_WAIT_MS},
    {"a lone ESC: its decision",
     [] {
       headless::push_terminal_bytes("\x1b");
       set_time(10);
     },
     [] { key_poll(); }, keys::ESC_WAIT_MS - 10},
    {"a tap of SHIFT: the next poll soon",
     [] {
       headless::reset(headless::Shift::HeadOfInput);
       headless::on_wait(sleep_through);
       headless::push_char(' ', keyboard::SHIFT_SHIFT);
     },
     [] { key_poll(); }, keys::POLLING_WAIT_MS},
    {"the key sense polled on its own: soon, for a loop that times itself", [] {},
     [] { keyboard::bios_key_sense(); }, keys::UNTOLD_WAIT_MS},
};

TEST_F(IdleWait, AnIdlePollWaitsForTheNextTimedEvent) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.name);
    clock_line() = 0;
    start(headless::Shift::Scripted);
    c.before();
    c.poll();
    ASSERT_EQ(g_waits.size(), 1u);
    EXPECT_EQ(g_waits[0].second, c.expected_wait_ms);
  }
}

TEST_F(IdleWait, WithTheClockOnAnIdleScreenWakesOnceASecondJustAfterItTurns) {
  clock_line() = 1;
  constexpr int32_t SECONDS = 10;
  while (g_t < SECONDS * 1000) {
    // The poll draws the clock, then waits.
    int32_t polled_at = g_t;
    ASSERT_EQ(key_poll(), 0);
    ASSERT_EQ(shown_clock(), clock_text_at(polled_at)) << "at " << polled_at << " ms";
  }
  EXPECT_LE(g_waits.size(), static_cast<size_t>(SECONDS + 1));
  // Every second turns at 630 ms past a whole one of the simulation; a poll
  // (which draws the clock) comes within 10 ms of it.
  for (int32_t turn = 630; turn < SECONDS * 1000; turn += 1000) {
    bool drawn = false;
    for (const auto& [at, ms] : g_waits) drawn = drawn || (at >= turn && at <= turn + 10);
    EXPECT_TRUE(drawn) << "the second that turned at " << turn << " ms";
  }
}

TEST_F(IdleWait, AKeyWaitingIsReadWithoutWaiting) {
  clock_line() = 1;
  headless::push_char('a');
  EXPECT_EQ(key_wait(), 'A');
  EXPECT_TRUE(g_waits.empty());
}

}  // namespace
