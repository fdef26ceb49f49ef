// The real tova on a copy of the demo archive, idle in a tmux pane with its
// clock on: once its idle re-scan and idle tasks are done, it sleeps between
// the clock's seconds. Counted, not timed: its voluntary context switches
// over three turns of its clock (each wake-up is one; a loaded machine adds
// none), against about 150 a second of a poll that spins.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/process.h"
#include "support/temp_tree.h"
#include "support/tmux_session.h"

namespace {

long voluntary_switches(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
      return std::stol(line.substr(line.find(':') + 1));
  return -1;
}

std::string comm(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// The clock at the right end of the title line ("" when none shows).
std::string clock_of(const TmuxSession& tmux) {
  std::string first = tmux.rows(0, 0).front();
  auto at = [&](size_t i) {
    static constexpr char SHAPE[] = "00:00:00";
    for (size_t k = 0; k + 1 < sizeof SHAPE; ++k) {
      auto c = static_cast<unsigned char>(first[i + k]);
      if (SHAPE[k] == ':' ? c != ':' : !std::isdigit(c)) return false;
    }
    return true;
  };
  for (size_t i = first.size() >= 8 ? first.size() - 7 : 0; i-- > 0;)
    if (at(i)) return first.substr(i, 8);
  return "";
}

// Waits for the clock to show a second other than the one it showed: the
// second it shows then, "" when it does not turn.
std::string next_second(const TmuxSession& tmux, const std::string& shown) {
  std::string now;
  bool turned = tmux.wait_until(
      [&] {
        now = clock_of(tmux);
        return !now.empty() && now != shown;
      },
      3000);
  return turned ? now : "";
}

TEST(IdleInTerminal, TheIdleShellWakesForItsClockAlone) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempTree tree;
  std::filesystem::copy(std::string(TOVA_SOURCE_DIR) + "/demo", tree.path("d"),
                        std::filesystem::copy_options::recursive);
  tree.dir("c");
  TmuxSession tmux(tree.root());
  ASSERT_TRUE(tmux.start("cd " + host_process::shell_quote(tree.path("d")) + " && exec " +
                             std::string(TOVA_BUILD_DIR) + "/tova",
                         80, 25,
                         {{"TOVA_DRIVES", "C=" + tree.path("c") + ";D=" + tree.path("d") + ";Z=/"},
                          {"TOVA_DEMO", "D:"},
                          {"HOME", tree.path("c")},
                          {"TMPDIR", tree.path("c")}}));
  ASSERT_TRUE(tmux.wait_for("TOVA  Ver1.01")) << tmux.capture();
  std::string pid = tmux.display("#{pane_pid}");
  while (!pid.empty() && pid.back() == '\n') pid.pop_back();
  ASSERT_EQ(comm(pid), "tova");
  // The demo's idle re-scan comes after a second without a key, the idle
  // tasks soon after the start: both are done by the clock's third turn.
  std::string second = clock_of(tmux);
  ASSERT_FALSE(second.empty()) << tmux.capture();
  for (int turn = 0; turn < 3; ++turn) {
    second = next_second(tmux, second);
    ASSERT_FALSE(second.empty()) << "the clock stopped\n" << tmux.capture();
  }

  long before = voluntary_switches(pid);
  for (int turn = 0; turn < 3; ++turn) {
    second = next_second(tmux, second);
    ASSERT_FALSE(second.empty()) << "the clock stopped\n" << tmux.capture();
  }
  long after = voluntary_switches(pid);
  ASSERT_GE(before, 0);
  ASSERT_GE(after, 0);
  // Three of the clock's seconds, with room to spare.
  EXPECT_LT(after - before, 20);
}

}  // namespace
