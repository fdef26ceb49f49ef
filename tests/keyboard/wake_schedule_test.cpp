// How long a wait for a key may sleep: until the earliest of the times its
// caller told, a lone ESC's decision and the host's own time, a second at
// most; briefly while polls count, for a caller at work and for one that
// told nothing.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "platform/key_decoder.h"
#include "platform/keyboard.h"

namespace {

using keys::LONGEST_WAIT_MS;
using keys::POLLING_WAIT_MS;
using keys::UNTOLD_WAIT_MS;

// Plays short histories of told times, waits and keys against a real wake schedule, key decoder
// and keyboard state, and checks how long the next wait may last. Clock readings are plain
// millisecond numbers passed in by the case, so nothing here sleeps. For each case a fresh Waiting
// is prepared by the case's function and then asked for its timeout at the case's time. The order
// of calls inside a case matters: a wait that ends on a told time uses it up, while one that ends
// earlier leaves it standing.
struct Waiting {
  keys::WakeSchedule wake;
  keys::KeyDecoder decoder;
  keys::KeyboardState state;
  int32_t host_due = 0;
  // Says whether host_due counts, since 0 is itself a possible clock reading; while this is false,
  // timeout passes a null pointer.
  bool has_host_due = false;

  int32_t timeout(int32_t now) const {
    return wake.timeout_ms(now, decoder, state, has_host_due ? &host_due : nullptr);
  }
  // A wait from begin to end, as the keyboard's.
  void waited(int32_t begin, int32_t end) {
    wake.begin_wait(begin);
    wake.end_wait(end);
  }
};

struct Case {
  const char* name;
  std::function<void(Waiting&)> before;
  int32_t now;
  int32_t expected;
};

keys::KeyEvent shift_space() {
  keys::KeyEvent e;
  e.scan = keys::SCAN_SPACE;
  e.mods = keyboard::SHIFT_SHIFT;
  e.length = 1;
  e.text[0] = ' ';
  return e;
}

const Case CASES[] = {
    {"nothing told: a loop that times itself goes on soon", [](Waiting&) {}, 1000, UNTOLD_WAIT_MS},
    {"told that nothing is timed: a second at most", [](Waiting& w) { w.wake.tell(0, -1); }, 0,
     LONGEST_WAIT_MS},
    {"the told time", [](Waiting& w) { w.wake.tell(0, 300); }, 100, 200},
    {"the earliest told time counts",
     [](Waiting& w) {
       // The second argument is a delay counted from the first, and the smallest wins even when it
       // is told neither first nor last.
       w.wake.tell(0, 700);
       w.wake.tell(0, 300);
       w.wake.tell(0, 500);
     },
     0, 300},
    {"a told time holds over the waits before it and later tells of nothing",
     [](Waiting& w) {
       w.wake.tell(0, 700);
       w.waited(0, 400);
       w.wake.tell(400, -1);
     },
     400, 300},
    {"a told time that has come ends the wait at once", [](Waiting& w) { w.wake.tell(0, 300); },
     350, 0},
    {"a told time is forgotten by the wait it has come for",
     [](Waiting& w) {
       w.wake.tell(0, 300);
       // A wait of no length still uses up the time, because it ends at 300, when that time is
       // due; otherwise the result would be 0.
       w.waited(300, 300);
       w.wake.tell(300, -1);
     },
     300, LONGEST_WAIT_MS},
    {"a time due now holds over a later one told at once",
     [](Waiting& w) {
       w.wake.tell(100, 0);
       w.wake.tell(100, 900);
     },
     100, 0},
    {"a time told after the wait that a time came for replaces it",
     [](Waiting& w) {
       w.wake.tell(0, 300);
       w.waited(0, 300);
       // Due at 1100. Had the old time of 300 survived the wait, the result would be 0 instead of
       // 800.
       w.wake.tell(300, 800);
     },
     300, 800},
    {"a time more than a second ahead: a second at most", [](Waiting& w) { w.wake.tell(0, 5000); },
     0, LONGEST_WAIT_MS},
    {"a time more than a second ahead holds over the waits before it",
     [](Waiting& w) {
       w.wake.tell(0, 5000);
       w.waited(0, 4500);
       w.wake.tell(4500, -1);
     },
     4500, 500},
    {"a lone ESC is decided when its wait is over",
     [](Waiting& w) {
       std::vector<keys::KeyEvent> events;
       w.decoder.feed("\x1b", 100, &events);
       // Due at 800, later than the ESC decision, which has used up 10 ms of its wait by 110.
       w.wake.tell(100, 700);
     },
     110, keys::ESC_WAIT_MS - 10},
    {"the host's own time",
     [](Waiting& w) {
       w.has_host_due = true;
       w.host_due = 500;
       w.wake.tell(0, -1);
     },
     400, 100},
    {"a tap of SHIFT waiting: its polls are counted",
     [](Waiting& w) {
       w.state.push(shift_space());
       w.wake.tell(0, -1);
     },
     0, POLLING_WAIT_MS},
    {"SHIFT held: the function-key lock counts the polls",
     [](Waiting& w) {
       w.state.set_shift_source(keys::ShiftSource::HeldKeys);
       w.state.set_held(keyboard::SHIFT_SHIFT);
       w.wake.tell(0, -1);
     },
     0, POLLING_WAIT_MS},
    {"a caller at work since its last wait polls between pieces of work",
     [](Waiting& w) {
       w.waited(0, 0);
       // The 10 ms since the last wait ended mark the caller as busy; in the next case the gap is
       // 1 ms.
       w.wake.tell(10, -1);
     },
     10, POLLING_WAIT_MS},
    {"a caller straight back from its wait sleeps on",
     [](Waiting& w) {
       w.waited(0, 10);
       w.wake.tell(11, -1);
     },
     11, LONGEST_WAIT_MS},
    {"at work, a time due sooner still counts",
     [](Waiting& w) {
       w.waited(0, 0);
       w.wake.tell(10, 2);
     },
     10, 2},
};

class WakeScheduleCase : public ::testing::TestWithParam<Case> {};

TEST_P(WakeScheduleCase, WaitsAsLongAsTheEarliestTimedEvent) {
  Waiting w;
  GetParam().before(w);
  EXPECT_EQ(w.timeout(GetParam().now), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, WakeScheduleCase, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           // GoogleTest accepts only letters, digits and underscores here, and the
                           // names must still differ from each other after the replacement.
                           for (const char* p = info.param.name; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

}  // namespace
