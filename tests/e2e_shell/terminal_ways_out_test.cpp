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
#include "support/launcher_choice.h"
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
  std::string tova(const std::string& redirect = "",
                   const std::string& program = std::string(TOVA_BUILD_DIR) + "/tova") const {
    return "ulimit -c 0; cd " + host_process::shell_quote(tree.path("demo")) + " && stty -g > " +
           host_process::shell_quote(tree.path("before")) + " && TOVA_DRIVES=" +
           host_process::shell_quote("D=" + tree.path("demo") + ";C=" + tree.path("home") +
                                     ";Z=/") +
           " TOVA_DEMO=D: " + preload + program + redirect;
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

  // Where the tests say so, the program finds no pseudo-terminal to have.
  std::string preload;
  void no_pseudo_terminals(bool none) {
    preload = none ? "LD_PRELOAD=" + std::string(TOVA_BUILD_DIR) +
                         "/test_helpers/libtova_no_ptmx.so "
                         "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 "
                   : "";
  }

  TempTree tree{"tova-ways-out"};
};

// Both ways: with pseudo-terminals to be had, and without any.
const bool WITH_AND_WITHOUT_PSEUDO_TERMINALS[] = {false, true};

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

// Quitting and being ended by a signal give the terminal back in exactly
// the modes it had, whether or not the system has pseudo-terminals to give.
TEST_F(TovaInTmux, EveryEndGivesTheModesBackExactly) {
  struct Case {
    const char* name;
    const char* signal;  // null: the quit key
    int status;
    bool child = false;  // the signal comes while a command has the terminal
  };
  for (bool none : WITH_AND_WITHOUT_PSEUDO_TERMINALS)
    for (const Case& c : {Case{"quit", nullptr, 0}, Case{"TERM", "TERM", 143},
                          Case{"HUP", "HUP", 129}, Case{"TERM-child", "TERM", 143, true}}) {
      SCOPED_TRACE(std::string(c.name) + (none ? ", no pseudo-terminals" : ""));
      no_pseudo_terminals(none);
      std::string dir = std::string(c.name) + (none ? "-none" : "");
      std::remove(tree.path("after").c_str());
      tree.dir(dir);
      TmuxSession pane{tree.path(dir)};
      ASSERT_TRUE(pane.start(tova() + then_report()));
      ASSERT_TRUE(pane.wait_for(FIRST_ITEM)) << pane.capture();
      std::string pid = child_of_pane(pane);
      if (c.child) {
        pane.key("x");
        ASSERT_TRUE(pane.wait_for("ＤＯＳコマンド")) << pane.capture();
        pane.type_line("!sleep 5");
        ASSERT_TRUE(pane.wait_until([&] { return pane.display("#{alternate_on}") == "0"; }))
            << pane.capture();
      }
      if (c.signal == nullptr) {
        pane.key("q");
      } else {
        ASSERT_FALSE(pid.empty());
        ASSERT_EQ(run_process({"/bin/kill", std::string("-") + c.signal, pid}).exit_code, 0);
      }
      ASSERT_TRUE(pane.wait_for("EXIT=")) << pane.capture();
      EXPECT_THAT(pane.capture(), HasSubstr("EXIT=" + std::to_string(c.status)));
      expect_terminal_given_back(pane);
    }
}

// A command run from the screen, through tovarun and without it, finds the
// terminal in the user's modes, and tova takes it back afterwards; the same
// where no pseudo-terminal can be had.
TEST_F(TovaInTmux, ACommandGetsTheUsersModes) {
  for (bool none : WITH_AND_WITHOUT_PSEUDO_TERMINALS)
    for (Launcher launcher : {Launcher::Without, Launcher::With}) {
      std::string name =
          std::string(launcher == Launcher::With ? "tovarun" : "alone") + (none ? "-none" : "");
      SCOPED_TRACE(name);
      no_pseudo_terminals(none);
      std::remove(tree.path("after").c_str());
      std::remove(tree.path("during").c_str());
      tree.dir(name);
      TmuxSession pane{tree.path(name)};
      ASSERT_TRUE(pane.start(tova("", through(launcher, std::string(TOVA_BUILD_DIR) + "/tova")) +
                             then_report()));
      ASSERT_TRUE(pane.wait_for(FIRST_ITEM)) << pane.capture();
      pane.key("x");
      ASSERT_TRUE(pane.wait_for("ＤＯＳコマンド")) << pane.capture();
      // "!": through the shell, for the redirection.
      pane.type_line("!stty -g > " + host_process::shell_quote(tree.path("during")));
      ASSERT_TRUE(pane.wait_for("何かキーを押してください")) << pane.capture();
      EXPECT_EQ(tree.read("during"), tree.read("before"));
      pane.key("Space");
      ASSERT_TRUE(pane.wait_for(FIRST_ITEM)) << pane.capture();
      EXPECT_EQ(pane.display("#{alternate_on} #{cursor_flag}"), "1 0");
      pane.key("q");
      ASSERT_TRUE(pane.wait_for("EXIT=0")) << pane.capture();
      expect_terminal_given_back(pane);
    }
}

// Ctrl-Z under a shell with job control gives the shell the terminal in its
// own modes; fg brings the screen back; quitting then gives the modes back.
TEST_F(TovaInTmux, CtrlZAndFgGiveTheModesBackAndTakeThemAgain) {
  for (bool none : WITH_AND_WITHOUT_PSEUDO_TERMINALS) {
    SCOPED_TRACE(none ? "no pseudo-terminals" : "pseudo-terminals");
    no_pseudo_terminals(none);
    std::string dir = none ? "none" : "some";
    for (const char* file : {"stopped", "after"}) std::remove(tree.path(file).c_str());
    tree.dir(dir);
    TmuxSession pane{tree.path(dir)};
    ASSERT_TRUE(pane.start("PS1='READY> ' exec bash --norc --noprofile -i"));
    ASSERT_TRUE(pane.wait_for("READY>")) << pane.capture();
    pane.type_line(tova());
    ASSERT_TRUE(pane.wait_for(FIRST_ITEM)) << pane.capture();
    pane.key("C-z");
    ASSERT_TRUE(pane.wait_until([&] { return pane.display("#{alternate_on}") == "0"; }))
        << pane.capture();
    pane.type_line("stty -g > " + host_process::shell_quote(tree.path("stopped")));
    ASSERT_TRUE(pane.wait_until([&] { return !tree.read("stopped").empty(); })) << pane.capture();
    EXPECT_EQ(tree.read("stopped"), tree.read("before"));
    EXPECT_EQ(pane.display("#{cursor_flag}"), "1");
    pane.type_line("fg");
    ASSERT_TRUE(pane.wait_until([&] {
      return pane.display("#{alternate_on}") == "1" &&
             pane.capture().find(FIRST_ITEM) != std::string::npos;
    })) << pane.capture();
    pane.key("q");
    ASSERT_TRUE(pane.wait_until([&] { return pane.display("#{alternate_on}") == "0"; }))
        << pane.capture();
    pane.type_line("stty -g > " + host_process::shell_quote(tree.path("after")));
    ASSERT_TRUE(pane.wait_until([&] { return !tree.read("after").empty(); })) << pane.capture();
    EXPECT_EQ(tree.read("after"), tree.read("before"));
  }
}

}  // namespace
