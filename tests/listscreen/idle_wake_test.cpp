// The idle shell in simulated time, its clock on and sections waiting for the
// idle re-scan (CHECK=20, and CHECK=5, due before the clock's next second):
// the scripted keyboard's waits let the time pass
// that the real ones would sleep. The shell sleeps through to the clock's
// seconds, wakes when the re-scan is due, and the re-scan's own polls only
// look for a key.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/list_file.h"
#include "shell_fixture.h"

namespace {

struct Wait {
  int32_t at;
  int32_t ms;
  int16_t rescan_section;
};

// Simulated time: t ms after noon of the fixture's frozen day.
int32_t g_t = 0;
std::vector<Wait> g_waits;
constexpr int32_t QUIT_AT = 6000;

void set_time(int32_t t) {
  g_t = t;
  keyboard::headless::set_time_ms(t);
  dos::FakeNow now{dos::Date{2024, 6, 15, 0},
                   dos::Time{12, t / 60000, t / 1000 % 60, t % 1000 / 10}};
  dos::set_fake_now(&now);
}
void sleep_through(int32_t ms) {
  g_waits.push_back(Wait{g_t, ms, shared_state().rescan_section});
  set_time(g_t + ms);
  if (g_t >= QUIT_AT && g_t - ms < QUIT_AT) keyboard::headless::push_char('Q');
}
int32_t simulated_clock() { return g_t; }

class IdleWake : public ShellScreen, public ::testing::WithParamInterface<uint32_t> {
 protected:
  void SetUp() override {
    ShellScreen::SetUp();
    use_config_dir();
    std::string lst;
    for (const char* d : {"D0", "D1", "D2", "D3", "D4", "D5"}) {
      lst += std::string(d) + "\t" + d + "\tD\r\n";
      file(std::string(d) + "/A.TXT");
    }
    tree_.file("c/cfg/DEMO.LST", lst);
    shared_state().check_interval_ms = GetParam();
    ASSERT_EQ(load_list(), 0);
    ASSERT_EQ(shared_state().rescan_section, 1);
    g_waits.clear();
    set_time(0);
    keyboard::headless::on_wait(sleep_through);
    dos::set_elapsed_clock(simulated_clock);
  }
  void TearDown() override {
    keyboard::headless::on_wait(nullptr);
    ShellScreen::TearDown();
  }
};

TEST_P(IdleWake, SleepsToTheClocksSecondsAndWakesWhenTheRescanIsDue) {
  const auto due = static_cast<int32_t>(GetParam());
  ASSERT_EQ(list_shell_main(), 0);
  EXPECT_EQ(shared_state().rescan_section, -1);
  EXPECT_EQ(idle_scan_count(), 5);

  size_t first_scan = 0;
  while (first_scan < g_waits.size() && g_waits[first_scan].rescan_section == 1) ++first_scan;
  ASSERT_LT(first_scan, g_waits.size());
  EXPECT_GE(g_waits[first_scan].at, due);
  EXPECT_LE(g_waits[first_scan].at, due + 10);
  int sleeping = 0;
  for (const Wait& w : g_waits) {
    EXPECT_LE(w.ms, 1000) << "at " << w.at;
    if (w.rescan_section != 1 && w.rescan_section != -1) {
      EXPECT_EQ(w.ms, 0) << "a re-scan poll at " << w.at;
    }
    if (w.ms > 0) ++sleeping;
  }
  // Six seconds: the clock's six, and the re-scan's.
  EXPECT_LE(sleeping, QUIT_AT / 1000 + 2);
  // The clock shows the time of the last look.
  EXPECT_NE(headless_screen::screen_text(0, 0).find("12:00:06"), std::string::npos)
      << headless_screen::screen_text(0, 0);
}

INSTANTIATE_TEST_SUITE_P(Check, IdleWake, ::testing::Values(2000u, 500u));

}  // namespace
