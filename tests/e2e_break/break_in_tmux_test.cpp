// A macro that loops without end, run in a real terminal (tmux) with and
// without tovarun: Ctrl-C ends it wherever it lands (in a command line's
// child, while tova starts again, at the key wait of a restart) and tova's
// list comes back; a hang-up of the terminal ends every process of the run.
#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_commands/tova_in_tmux.h"
#include "support/launcher_choice.h"
#include "support/temp_tree.h"
#include "support/tmux_session.h"

namespace {

// A process of the host, as /proc/PID/stat tells it.
struct HostProcess {
  int pid = 0;
  std::string name;
  char state = '?';
  int session = 0;
};

std::vector<HostProcess> host_processes() {
  std::vector<HostProcess> out;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return out;
  while (dirent* e = readdir(proc)) {
    int pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    // pid (name) state ppid pgrp session ...; the name may hold blanks.
    size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    HostProcess p;
    p.pid = pid;
    p.name = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 2));
    int ppid = 0, pgrp = 0;
    rest >> p.state >> ppid >> pgrp >> p.session;
    out.push_back(p);
  }
  closedir(proc);
  return out;
}

// The processes of the pane's session that have not ended (a zombie has).
std::vector<HostProcess> live_in_session(int session) {
  std::vector<HostProcess> out;
  for (const HostProcess& p : host_processes())
    if (p.session == session && p.state != 'Z' && p.state != 'X') out.push_back(p);
  return out;
}

std::string names(const std::vector<HostProcess>& processes) {
  std::string out;
  for (const HostProcess& p : processes)
    out += std::to_string(p.pid) + " " + p.name + " " + p.state + "\n";
  return out;
}

// The loop of the report, and one whose command takes a while, so that the
// break (or the hang-up) lands while a child runs.
const char FAST_LOOP[] = "!echo x >> D:\\CNT.TXT";
const char SLOW_LOOP[] = "!echo x >> D:\\CNT.TXT; sleep 0.3";
// "@": the program asks for a key after each command, at a restart before
// anything else.
const char PAUSING_LOOP[] = "@!echo x >> D:\\CNT.TXT";

class BreakInTerminal : public ::testing::TestWithParam<Launcher> {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    copy_demo(tree_);
    demo_cfg_ = tree_.read("d/TOVA.CFG");
  }
  void TearDown() override {
    // Whatever a failed test left running goes with it.
    if (session_ > 0)
      for (const HostProcess& p : live_in_session(session_)) kill(p.pid, SIGKILL);
  }

  // A fresh start of tova, F9 bound to the loop with the command line given.
  [[nodiscard]] bool start(const std::string& socket_dir, const std::string& command) {
    std::string cfg = demo_cfg_;
    cfg.replace(cfg.find("[FUNC]\r\n"), 8, "[FUNC]\r\n09 Loop\t(LOOP4\r\n");
    cfg += "(LOOP4\r\n:X\r\n" + command + "\r\n.J N X\r\n)\r\n";
    tree_.file("d/TOVA.CFG", cfg);
    tree_.dir(socket_dir);
    tmux_ = std::make_unique<TmuxSession>(tree_.path(socket_dir));
    std::string program = through(GetParam(), std::string(TOVA_BUILD_DIR) + "/tova");
    // The pane's shell stands for the user's: a Ctrl-C that reaches it, as
    // it reaches everything in the foreground, does not end it (its trap
    // is no part of the programs', which get SIGINT as usual).
    bool up = tmux_->start("trap : INT; " + tova_command(tree_.path("d"), program), 80, 25,
                           {{"TOVA_DRIVES", "C=" + tree_.path("c") + ";D=" + tree_.path("d")},
                            {"TOVA_DEMO", "D:"},
                            {"TMP", tree_.path("c/tmp")},
                            {"PATH", "/usr/bin:/bin"}}) &&
              tmux_->wait_for("TOVA  Ver") && settled(*tmux_, false);
    // The pane's command leads its session, and every process of the run
    // stays in that session.
    session_ = std::atoi(tmux_->display("#{pane_pid}").c_str());
    return up && session_ > 0;
  }

  std::string screen() const { return below_title(*tmux_, false); }
  size_t count() const {
    if (!tree_.exists("d/CNT.TXT")) return 0;
    std::string text = tree_.read("d/CNT.TXT");
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  }
  [[nodiscard]] ::testing::AssertionResult loop_runs(size_t lines) const {
    if (tmux_->wait_until([&] { return count() >= lines; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the loop did not run: " << count() << " lines\n"
                                         << tmux_->capture();
  }

  // The list is back as it was, takes keys, and the loop has stopped: the
  // counter stays the same from the cursor's move down to its move back.
  void list_back_and_loop_stopped(const std::string& before) const {
    ASSERT_TRUE(tmux_->wait_until([&] { return screen() == before; }))
        << "the list did not come back\n"
        << tmux_->capture();
    tmux_->key("Down");
    ASSERT_TRUE(tmux_->wait_until([&] { return screen() != before; }))
        << "the cursor does not move\n"
        << tmux_->capture();
    ASSERT_TRUE(settled(*tmux_, false, KEYS_ANSWERED));
    size_t at_down = count();
    tmux_->key("Up");
    ASSERT_TRUE(tmux_->wait_until([&] { return screen() == before; }))
        << "the cursor does not come back\n"
        << tmux_->capture();
    ASSERT_TRUE(settled(*tmux_, false, KEYS_ANSWERED));
    EXPECT_EQ(count(), at_down) << "the loop goes on";
  }

  // tovarun (when it is there) and tova still run, and end as the user
  // quits.
  void still_there_and_quits() const {
    std::vector<HostProcess> live = live_in_session(session_);
    bool tova = false, tovarun = false;
    for (const HostProcess& p : live) {
      tova = tova || p.name == "tova";
      tovarun = tovarun || p.name == "tovarun";
    }
    EXPECT_TRUE(tova) << names(live);
    EXPECT_EQ(tovarun, GetParam() == Launcher::With) << names(live);
    tmux_->key("q");
    EXPECT_TRUE(tmux_->wait_for("TOVA-ENDED rc=0")) << tmux_->capture();
  }

  TempTree tree_{"tova-brk"};
  std::string demo_cfg_;
  std::unique_ptr<TmuxSession> tmux_;
  int session_ = 0;
};

TEST_P(BreakInTerminal, CtrlCEndsARunawayLoopWhereverItLands) {
  struct Case {
    const char* what;
    const char* command;
  } const cases[] = {
      {"a loop of quick commands", FAST_LOOP},
      {"Ctrl-C while the command's child runs", SLOW_LOOP},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(tree_.path("d/CNT.TXT").c_str());
    ASSERT_TRUE(start("t" + std::to_string(++n), c.command)) << tmux_->capture();
    std::string before = screen();
    tmux_->key("F9");
    ASSERT_TRUE(loop_runs(3));
    tmux_->key("C-c");
    list_back_and_loop_stopped(before);
    still_there_and_quits();
  }
}

TEST_P(BreakInTerminal, CtrlCAtTheKeyWaitAfterACommandEndsTheLoopThere) {
  // Through the launcher tova asks for the key as it starts again.
  ASSERT_TRUE(start("t1", PAUSING_LOOP)) << tmux_->capture();
  std::string before = screen();
  tmux_->key("F9");
  ASSERT_TRUE(tmux_->wait_for("何かキーを押してください")) << tmux_->capture();
  ASSERT_EQ(count(), 1u);
  tmux_->key("C-c");
  // The key that the wait asked for; the loop ends before its next command.
  ASSERT_TRUE(settled(*tmux_, false));
  tmux_->key("Space");
  list_back_and_loop_stopped(before);
  EXPECT_EQ(count(), 1u);
  still_there_and_quits();
}

TEST_P(BreakInTerminal, AHangUpEndsEveryProcessOfTheRun) {
  struct Case {
    const char* what;
    const char* command;
  } const cases[] = {
      {"a loop of quick commands", FAST_LOOP},
      {"the hang-up while the command's child runs", SLOW_LOOP},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(tree_.path("d/CNT.TXT").c_str());
    ASSERT_TRUE(start("t" + std::to_string(++n), c.command)) << tmux_->capture();
    tmux_->key("F9");
    ASSERT_TRUE(loop_runs(3));
    ASSERT_FALSE(live_in_session(session_).empty());
    // The terminal goes: tmux closes the pane's pseudo-terminal.
    tmux_->run({"kill-server"});
    EXPECT_TRUE(tmux_->wait_until([&] { return live_in_session(session_).empty(); }))
        << "left running:\n"
        << names(live_in_session(session_));
    TearDown();
  }
}

INSTANTIATE_TEST_SUITE_P(Both, BreakInTerminal, both_launchers(), launcher_name);

}  // namespace
