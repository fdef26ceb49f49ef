// The real tova in a tmux pane, at the edges of its life in the terminal:
// starts the terminal refuses, deaths by a crash, a suspend where nobody
// could continue it, and a list that fails to load.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "support/demo_archive.h"
#include "support/process_runner.h"
#include "support/temp_tree.h"
#include "support/tmux_session.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::string FIRST_ITEM = "はじめにお読みください";

class TovaInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "no tmux";
    ASSERT_TRUE(copy_demo_archive(tree, "demo", true));
    tree.dir("home");
  }

  // The shell command that starts tova on the demo (with the redirection
  // given), after a snapshot of the tty modes; no core file is left behind.
  std::string tova(const std::string& redirect = "") const {
    return "ulimit -c 0; cd " + host_process::shell_quote(tree.path("demo")) + " && stty -g > " +
           host_process::shell_quote(tree.path("before")) + " && TOVA_DRIVES=" +
           host_process::shell_quote("D=" + tree.path("demo") + ";C=" + tree.path("home") +
                                     ";Z=/") +
           " TOVA_DEMO=D: " + host_process::shell_quote(std::string(TOVA_BUILD_DIR) + "/tova") +
           redirect;
  }
  // Afterwards: the exit status shown, the modes snapshot again.
  std::string then_report() const {
    return "; echo EXIT=$?; stty -g > " + host_process::shell_quote(tree.path("after")) +
           "; sleep 60";
  }

  // The process the pane's shell runs.
  static std::string child_of_pane(const TmuxSession& pane) {
    std::string leader = pane.display("#{pane_pid}");
    std::ifstream children("/proc/" + leader + "/task/" + leader + "/children");
    std::string pid;
    children >> pid;
    return pid;
  }

  void expect_terminal_given_back(const TmuxSession& pane) {
    EXPECT_EQ(pane.display("#{alternate_on} #{cursor_flag}"), "0 1");
    ASSERT_TRUE(pane.wait_until([&] { return !tree.read("after").empty(); }));
    EXPECT_EQ(tree.read("after"), tree.read("before"));
  }

  TempTree tree{"tova-ways-out"};
};

TEST_F(TovaInTmux, RefusedStartsSayWhyAndEndWith1) {
  struct Case {
    const char* name;
    std::string redirect;
    int columns;
    std::vector<std::pair<std::string, std::string>> env;
    const char* message;
  };
  const Case cases[] = {
      {"no cursor addressing", "", 80, {{"TERM", "dumb"}}, "この端末は使えません（TERM=dumb）"},
      {"unknown terminal",
       "",
       80,
       {{"TERM", "no-such-terminal"}},
       "この端末は使えません（TERM=no-such-terminal）"},
      {"too small", "", 79, {}, "端末の大きさが足りません"},
      {"no terminal", " < /dev/null", 80, {}, "端末から起動してください"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree.dir(c.name);
    TmuxSession pane{tree.path(c.name)};
    ASSERT_TRUE(pane.start(tova(c.redirect) + then_report(), c.columns, 25, c.env));
    ASSERT_TRUE(pane.wait_for("EXIT=")) << pane.capture();
    EXPECT_THAT(pane.capture(), HasSubstr("EXIT=1"));
    EXPECT_THAT(pane.capture(), HasSubstr(c.message));
    EXPECT_EQ(pane.display("#{alternate_on}"), "0");
  }
}

TEST_F(TovaInTmux, ACrashGivesTheTerminalBackAndStillDiesOfTheSignal) {
  struct Case {
    const char* signal;
    int status;
    bool sanitizer_reports;  // a sanitizer's own handler has the last word
  };
#if defined(__SANITIZE_ADDRESS__)
  constexpr bool ASAN = true;
#else
  constexpr bool ASAN = false;
#endif
  const Case cases[] = {{"SEGV", 139, ASAN}, {"BUS", 135, ASAN}, {"ABRT", 134, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    std::remove(tree.path("after").c_str());
    tree.dir(c.signal);
    TmuxSession pane{tree.path(c.signal)};
    ASSERT_TRUE(pane.start(tova() + then_report()));
    ASSERT_TRUE(pane.wait_for(FIRST_ITEM)) << pane.capture();
    std::string pid = child_of_pane(pane);
    ASSERT_FALSE(pid.empty());
    ASSERT_EQ(run_process({"/bin/kill", std::string("-") + c.signal, pid}).exit_code, 0);
    ASSERT_TRUE(pane.wait_for("EXIT=")) << pane.capture();
    std::string screen = pane.capture();
    if (c.sanitizer_reports) {
      EXPECT_THAT(screen, HasSubstr("AddressSanitizer"));
      EXPECT_THAT(screen, Not(HasSubstr("EXIT=0")));
    } else {
      EXPECT_THAT(screen, HasSubstr("EXIT=" + std::to_string(c.status)));
    }
    EXPECT_THAT(screen, Not(HasSubstr(FIRST_ITEM)));
    expect_terminal_given_back(pane);
  }
}

// Started by a shell without job control, tova's process group is orphaned:
// the kernel discards the stop, so Ctrl-Z must leave it on its screen with
// its keys working, not give the terminal to a shell that is not waiting.
TEST_F(TovaInTmux, CtrlZWithoutJobControlStaysOnTheScreen) {
  TmuxSession tmux{tree.path("")};
  ASSERT_TRUE(tmux.start(tova() + then_report()));
  ASSERT_TRUE(tmux.wait_for(FIRST_ITEM)) << tmux.capture();
  tmux.key("C-z");
  // Down twice passes the rule to the mail directory and builds it.
  tmux.keys({"Down", "Down"});
  ASSERT_TRUE(tmux.wait_for("M0615.TXT")) << tmux.capture();
  EXPECT_EQ(tmux.display("#{alternate_on} #{cursor_flag}"), "1 0");
  std::string screen = tmux.capture();
  EXPECT_THAT(screen, HasSubstr(FIRST_ITEM));
  EXPECT_THAT(screen, Not(HasSubstr("^[")));
  EXPECT_THAT(screen, Not(HasSubstr("EXIT=")));
  tmux.key("q");
  ASSERT_TRUE(tmux.wait_for("EXIT=0")) << tmux.capture();
  expect_terminal_given_back(tmux);
}

// The error box of a list that fails to load stands alone: the loading box
// it interrupts does not show beside its frame.
TEST_F(TovaInTmux, TheErrorOfABadListShowsOneFrame) {
  TmuxSession tmux{tree.path("")};
  tree.file("demo/DEMO.LST", "BADLINE\r\n");
  ASSERT_TRUE(tmux.start(tova() + then_report()));
  ASSERT_TRUE(tmux.wait_for("タイプ指定未定義の行があります")) << tmux.capture();
  std::vector<std::string> box = tmux.rows(9, 11);
  EXPECT_THAT(box[0], HasSubstr("╭─>ｴﾗｰﾒｯｾｰｼﾞ─"));
  EXPECT_THAT(box[0], HasSubstr("─╮ "));
  EXPECT_THAT(box[1], HasSubstr("│      タイプ指定未定義の行があります      │ "));
  EXPECT_THAT(box[2], HasSubstr("ESC:中断─╯ "));
  tmux.key("Escape");
  ASSERT_TRUE(tmux.wait_for("《リスト選択》")) << tmux.capture();
  tmux.key("Escape");
  ASSERT_TRUE(tmux.wait_for("EXIT=0")) << tmux.capture();
}

}  // namespace
