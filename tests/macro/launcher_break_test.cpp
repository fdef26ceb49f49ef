// The user's breaks that the launcher saw (while a command line's child ran,
// while the program ended and started again), as a macro run sees them: a
// run resumed after the restart ends at its next statement, a new run does
// not end for a break that came before it.
#include <gtest/gtest.h>
#include <signal.h>

#include <csignal>
#include <cstring>

#include "macro/macro_fixture.h"
#include "platform/ctrl_break.h"
#include "support/test_launcher.h"

namespace {

class LauncherBreaks : public MacroTest {
 protected:
  void SetUp() override {
    MacroTest::SetUp();
    ASSERT_TRUE(launcher_.attach(0));
    mcr({"(M", "$A=one", "$B=two", ")"});
  }
  void TearDown() override {
    launcher_.detach();
    MacroTest::TearDown();
  }

  // As the start-up resumes the run after its first statement's command.
  static int resume_after_first_statement() {
    if (macro::load_macro("(M", -1) != 0) return -2;
    SharedState& s = shared_state();
    s.run_flags = static_cast<uint8_t>(s.run_flags | RUN_MACRO_RUNNING);
    std::strcpy(s.macro_name, "(M");
    s.macro_pos = sizeof "$A=one";
    variable_table()->slots[variable_index("$B")][0] = '\0';
    return macro::resume_macro();
  }

  TestLauncher launcher_;
};

TEST_F(LauncherBreaks, OneSeenWhileTheCommandRanEndsTheResumedRunOnly) {
  struct Step {
    const char* what;
    bool launcher_break;  // the launcher sees one before the step
    bool resumed;
    int result;
    const char* b;  // $B afterwards
  } const steps[] = {
      {"a new run", false, false, 0, "two"},
      {"resumed, no break", false, true, 0, "two"},
      {"resumed after a break at the command", true, true, -1, ""},
      {"a new run after that break", false, false, 0, "two"},
      {"a new run after a break before it", true, false, 0, "two"},
      {"resumed after that run", false, true, 0, "two"},
      {"resumed after a break at the command again", true, true, -1, ""},
  };
  for (const Step& step : steps) {
    if (step.launcher_break) launcher_link::note_break(launcher_.block);
    variable_table()->slots[variable_index("$B")][0] = '\0';
    int result = step.resumed ? resume_after_first_statement() : macro::call_macro("(M", -1);
    EXPECT_EQ(result, step.result) << step.what;
    EXPECT_EQ(var("$B"), step.b) << step.what;
    EXPECT_FALSE(running()) << step.what;
  }
}

TEST_F(LauncherBreaks, ABreakThatThisProgramHeldWhileItStartedEndsTheResumedRun) {
  // The launcher starts the program again with SIGINT blocked; the break
  // that came meanwhile arrives once the run can count it.
  sigset_t held, before;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigprocmask(SIG_BLOCK, &held, &before);
  std::raise(SIGINT);
  EXPECT_EQ(ctrl_break::count(), 0);
  EXPECT_EQ(resume_after_first_statement(), -1);
  EXPECT_EQ(var("$B"), "");
  sigprocmask(SIG_SETMASK, &before, nullptr);
  // A new run starts from there.
  EXPECT_EQ(macro::call_macro("(M", -1), 0);
  EXPECT_EQ(var("$B"), "two");
}

}  // namespace
