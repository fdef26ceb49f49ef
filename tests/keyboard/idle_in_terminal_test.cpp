// The real tova on a copy of the demo archive, idle in a tmux pane with its
// clock on: once its idle re-scan and idle tasks are done, it sleeps between
// the clock's seconds. Counted, not timed: its voluntary context switches
// over a few seconds (each wake-up is one; a loaded machine adds none),
// against about 150 a second of a poll that spins.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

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

// The clock at the right end of the title line.
std::string clock_of(const TmuxSession& tmux) {
  std::string first = tmux.rows(0, 0).front();
  std::smatch m;
  return std::regex_search(first, m, std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2}")) ? m.str() : "";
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
  // The demo's idle re-scan comes after a second without a key; the idle
  // tasks soon after the start.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));

  std::string clock_before = clock_of(tmux);
  long before = voluntary_switches(pid);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  long after = voluntary_switches(pid);
  ASSERT_GE(before, 0);
  ASSERT_GE(after, 0);
  // Three of the clock's seconds, with room to spare.
  EXPECT_LT(after - before, 20);
  // The clock went on meanwhile.
  ASSERT_FALSE(clock_before.empty()) << tmux.capture();
  EXPECT_NE(clock_of(tmux), clock_before);
}

}  // namespace
