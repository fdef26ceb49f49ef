// The key poll's duties: the work other parts of the UI add to every poll,
// asked and run in their order, the soonest time they name told to the
// keyboard's wait, and the modifiers in force handed to them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ui/clock.h"
#include "common/ui/keyboard.h"
#include "platform/clock.h"
#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "tests/ui/ui_fixture.h"

namespace {

namespace headless = keyboard::headless;

// The duties added here stay for the whole test program; they do something
// only while a test of this file runs.
bool g_on = false;
std::vector<std::string> g_log;
std::vector<int32_t> g_waits;
int32_t g_first_due_ms = keyboard::NOTHING_TIMED;

int32_t first_due() {
  if (g_on) g_log.push_back("due 1");
  return g_on ? g_first_due_ms : keyboard::NOTHING_TIMED;
}
void first_before() {
  if (g_on) g_log.push_back("before 1");
}
void first_with(KeyCode modifiers) {
  if (g_on) g_log.push_back("with 1: " + std::to_string(modifiers));
}
int32_t second_due() {
  if (g_on) g_log.push_back("due 2");
  return keyboard::NOTHING_TIMED;
}
void second_with(KeyCode modifiers) {
  if (g_on) g_log.push_back("with 2: " + std::to_string(modifiers));
}

const bool g_added = key_poll_add_duty(PollDuty{first_due, first_before, first_with}) == 0 &&
                     key_poll_add_duty(PollDuty{second_due, nullptr, second_with}) == 0;

class PollDuties : public HeadlessScreen {
 protected:
  void SetUp() override {
    key_lock_state() = {};
    headless::reset(headless::Shift::Scripted);
    HeadlessScreen::SetUp();
    headless::on_wait([](int32_t ms) { g_waits.push_back(ms); });
    // 12:00:00.37: the clock's next second is 630 ms away.
    now_ = dos::FakeNow{dos::Date{2024, 6, 15, 6}, dos::Time{12, 0, 0, 37}};
    dos::set_fake_now(&now_);
    g_log.clear();
    g_waits.clear();
    g_first_due_ms = keyboard::NOTHING_TIMED;
    g_on = true;
  }
  void TearDown() override {
    g_on = false;
    headless::reset();
    HeadlessScreen::TearDown();
  }

  dos::FakeNow now_{};
};

TEST_F(PollDuties, EveryPollAsksThenRunsEachStepInTheOrderAdded) {
  ASSERT_TRUE(g_added);
  headless::set_shift_state(keyboard::SHIFT_SHIFT);
  EXPECT_EQ(key_poll(), 0);
  EXPECT_EQ(g_log,
            (std::vector<std::string>{"due 1", "due 2", "before 1", "with 1: 512", "with 2: 512"}));
}

TEST_F(PollDuties, TheModifiersHandedOnAreTheLockedOnesWithFuncOn) {
  key_lock_state().fkey_lock_mode = true;
  key_lock_state().lock_flags = KEY_CTRL;
  EXPECT_EQ(key_poll(), 0);
  EXPECT_EQ(g_log.back(), "with 2: 1024");
}

TEST_F(PollDuties, TheWaitIsToldTheSoonestTimeAnyDutyNames) {
  struct {
    const char* name;
    int16_t clock;
    int32_t first_due_ms;
    int32_t expected_wait_ms;
  } const cases[] = {
      {"nothing timed: a second at most", 0, keyboard::NOTHING_TIMED, keys::LONGEST_WAIT_MS},
      {"the clock alone", 1, keyboard::NOTHING_TIMED, 630},
      {"a duty due before the clock", 1, 250, 250},
      {"a duty due after the clock", 1, 800, 630},
      {"a duty due without the clock", 0, 800, 800},
      {"a duty due now", 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A time told holds until it has passed: each case starts afresh.
    headless::reset(headless::Shift::Scripted);
    headless::on_wait([](int32_t ms) { g_waits.push_back(ms); });
    g_waits.clear();
    clock_line() = c.clock;
    g_first_due_ms = c.first_due_ms;
    EXPECT_EQ(key_poll(), 0);
    ASSERT_EQ(g_waits.size(), 1u);
    EXPECT_EQ(g_waits[0], c.expected_wait_ms);
  }
}

TEST_F(PollDuties, TheListTakesNoMoreThanItsSlots) {
  auto inert = [] { return key_poll_add_duty(PollDuty{}); };
  int added = 0;
  while (added <= POLL_DUTY_SLOTS && inert() == 0) ++added;
  EXPECT_LT(added, POLL_DUTY_SLOTS);  // the clock's, the line's and this file's came first
  EXPECT_EQ(inert(), -1);
  EXPECT_EQ(key_poll(), 0);  // inert duties do nothing
}

}  // namespace
