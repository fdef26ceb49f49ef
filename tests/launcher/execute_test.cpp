// execute_command and the program switches in this process: the kind of a
// command word, and the bytes they leave in the handoff area.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/handoff/execute.h"
#include "common/handoff/store.h"
#include "common/state/launcher_block.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/state/work_buffers.h"
#include "common/ui/screen.h"
#include "common/ui/window.h"
#include "launcher/launcher.h"
#include "platform/dos.h"
#include "platform/headless_screen.h"
#include "platform/keyboard.h"
#include "platform/launcher_link.h"
#include "platform/screen.h"
#include "support/program_state.h"
#include "support/temp_tree.h"
#include "support/test_launcher.h"

namespace {

using ::testing::HasSubstr;

// Thrown in place of ending the process. A handoff normally ends the requesting program, but here
// the test must live on to read what was left in the handoff area, so the hook installed in SetUp
// unwinds back to hands_over or to a test's own try block.
struct HandedOver {
  int exit_code;
};
[[noreturn]] void hand_over(int exit_code) { throw HandedOver{exit_code}; }

// The programs are spread over five PATH directories so that the search order shows in the result:
// BOTH.COM lies in bin2, ahead of both.bat in bin5, and bin1 stays empty.
class Execute : public ProgramStateTest {
 protected:
  void SetUp() override {
    tree.dir("c/work/sub");
    for (const char* d : {"c/bin1", "c/bin2", "c/bin3", "c/bin4", "c/bin5"}) tree.dir(d);
    tree.file("c/bin3/TOOL.EXE", "");
    tree.file("c/bin2/BOTH.COM", "");
    tree.file("c/bin5/both.bat", "");
    tree.file("c/bin4/hosttool", "");
    chmod(tree.path("c/bin4/hosttool").c_str(), 0755);
    tree.file("c/work/LOCAL.COM", "");
    std::string path;
    for (const char* d : {"c/bin1", "c/bin2", "c/bin3", "c/bin4", "c/bin5"})
      path += (path.empty() ? "" : ":") + tree.path(d);
    saved_path = std::getenv("PATH");
    // PATH is replaced, not extended, so a bare word can match nothing outside the tree. Tests
    // that need a real tool name it in full, as with /bin/rm.
    setenv("PATH", path.c_str(), 1);
    // A store file would appear in the root of C:, which is where the last test looks for TOV.TMP.
    setenv("TMP", tree.path("c").c_str(), 1);
    ASSERT_TRUE(tree.map({{'C', "c"}}));
    ASSERT_EQ(dos::change_dir("C:\\WORK"), dos::OK);
    set_program_end_for_test(hand_over);
  }
  void TearDown() override {
    setenv("PATH", saved_path.c_str(), 1);
    unsetenv("TMP");
    launcher.detach();
  }

  // Not part of SetUp, because the planning test and the last test need to run with no launcher
  // attached.
  void attach_launcher() {
    ASSERT_TRUE(launcher.attach());
    SharedState* state = shared_state_acquire();
    *state = SharedState{};
    // The switch test relies on this value: a program found nowhere is named in this directory.
    std::strcpy(state->start_dir, "C:\\WORK");
    settings() = Settings{};
    settings().smax = 10;
    settings().imax = 20;
    ASSERT_EQ(work_buffers_allocate(), 0);
  }
  // Runs the command with the launcher; true when it handed over.
  bool hands_over(const char* text) {
    // A normal return from execute_command means that no handoff took place: the command ran as a
    // child or was not found.
    try {
      execute_command(text);
    } catch (const HandedOver& h) {
      EXPECT_EQ(h.exit_code, 0);
      return true;
    }
    return false;
  }
  // tail_length leaves out the closing carriage return, so one more byte is taken to let the tests
  // see it. For "/C prog.bat x" the length is 13 and the string returned has 14 bytes.
  std::string tail() const {
    const HandoffArea* a = handoff_area();
    return std::string(a->tail_text, a->tail_length + 1);
  }

  TempTree tree{"tova-exec"};
  std::string saved_path;
  TestLauncher launcher;
  // Bound to a member of launcher, so it has to be declared after it: members are initialised in
  // the order of their declaration.
  launcher_link::Block& block = launcher.block;
};

// Calls plan_command alone, so nothing is run or handed over and no launcher is needed.
TEST_F(Execute, TheWordChoosesTheKindAndTheProgram) {
  struct Case {
    const char* text;
    int result;
    uint8_t kind;
    const char* program;
    bool pause;
  };
  // A leading "@" asks for the pause and "!" picks the interpreter without a search. So "@!dir"
  // succeeds, while "@dir" looks for a program called dir and fails, still with the pause noted.
  // "C:TOOL" fails because the current directory of C: is C:\WORK, which holds LOCAL.COM but no
  // tool.
  const Case cases[] = {
      {"prog.bat x", 0, REQUEST_INTERPRETER, "", false},
      {"tool x", 0, REQUEST_PROGRAM, "C:\\BIN3\\TOOL.EXE", false},
      // A batch file anywhere on PATH wins over a program earlier on it.
      {"both", 0, REQUEST_INTERPRETER, "", false},
      // A host program without extension counts as NAME.EXE.
      {"hosttool", 0, REQUEST_PROGRAM, "C:\\BIN4\\HOSTTOOL.EXE", false},
      // A word with a drive is only tested where it points.
      {"C:TOOL", -1, REQUEST_PROGRAM, "", false},
      {"C:LOCAL arg", 0, REQUEST_PROGRAM, "C:\\WORK\\LOCAL.COM", false},
      {"c:\\bin3\\tool", 0, REQUEST_PROGRAM, "C:\\BIN3\\TOOL.EXE", false},
      {"local", 0, REQUEST_PROGRAM, "C:\\WORK\\LOCAL.COM", false},
      // A word with an extension is not tested for existence.
      {"missing.exe", 0, REQUEST_PROGRAM, "", false},
      {"tool.exe", 0, REQUEST_PROGRAM, "C:\\BIN3\\TOOL.EXE", false},
      {"@!dir", 0, REQUEST_INTERPRETER, "", true},
      {"@dir", -1, REQUEST_PROGRAM, "", true},
      {"", -1, REQUEST_PROGRAM, "", false},
  };
  for (const Case& c : cases) {
    CommandPlan plan;
    EXPECT_EQ(plan_command(c.text, &plan), c.result) << c.text;
    EXPECT_EQ(plan.pause_after, c.pause) << c.text;
    // A failed plan is checked for its pause flag but not for kind or program, so those two
    // columns carry no meaning in the rows with -1.
    if (c.result != 0) continue;
    EXPECT_EQ(plan.kind, c.kind) << c.text;
    EXPECT_EQ(plan.program_path, c.program) << c.text;
  }
}

TEST_F(Execute, KindOneLeavesTheTextAfterTheMarkersAsTheTail) {
  attach_launcher();
  ASSERT_TRUE(hands_over("prog.bat x"));
  const HandoffArea* a = handoff_area();
  EXPECT_EQ(a->handoff_marker, MARKER_REQUEST);
  EXPECT_EQ(a->request_kind, REQUEST_INTERPRETER);
  EXPECT_EQ(tail(), "/C prog.bat x\r");
  // The work data must be put away before the program ends, or there would be nothing to restore
  // on its return.
  EXPECT_EQ(saved_backing(), StoreBacking::Ems);

  // Takes the area back to its first-start state, so that the next tail can come from the second
  // command alone.
  init_segment(block.base);
  ASSERT_TRUE(hands_over("@!echo a  b"));
  EXPECT_EQ(tail(), "/C echo a  b\r");
  EXPECT_NE(shared_state().run_flags & RUN_PAUSE_AFTER, 0);
}

// The handoff area gets the DOS path of the program, while the host path travels separately in the
// launcher's block.
TEST_F(Execute, KindZeroLeavesTheProgramAndItsArguments) {
  attach_launcher();
  ASSERT_TRUE(hands_over("tool  x y"));
  const HandoffArea* a = handoff_area();
  EXPECT_EQ(a->request_kind, REQUEST_PROGRAM);
  EXPECT_STREQ(a->program_path, "C:\\BIN3\\TOOL.EXE");
  // The arguments begin after the one blank that ends the word.
  EXPECT_EQ(tail(), " x y\r");
  EXPECT_EQ(shared_state().run_flags & RUN_PAUSE_AFTER, 0);
  // The launcher runs the command where the program was.
  EXPECT_EQ(launcher_link::take_working_directory(block), tree.path("c/work"));
  // The host program the search found goes with the request, for its DOS
  // path only, and once.
  EXPECT_EQ(launcher_link::take_program_host_path(block, "C:\\BIN2\\TOOL.EXE"), "");
  // A fresh request, so that the two takes below start from an unused entry: the first gets the
  // path and the second finds it gone.
  ASSERT_TRUE(hands_over("tool  x y"));
  EXPECT_EQ(launcher_link::take_program_host_path(block, a->program_path),
            tree.path("c/bin3/TOOL.EXE"));
  EXPECT_EQ(launcher_link::take_program_host_path(block, a->program_path), "");
}

TEST_F(Execute, ATailOf126CharactersIsHandedOverALongerOneRunsAsAChild) {
  attach_launcher();
  // The "!" is dropped and "/C " adds 3 characters, so 123 letters make a tail of exactly 126, the
  // most that a DOS command tail holds before its carriage return.
  std::string text = "!" + std::string(123, 'a');
  ASSERT_TRUE(hands_over(text.c_str()));
  EXPECT_EQ(handoff_area()->tail_length, 126);
  EXPECT_EQ(tail(), "/C " + std::string(123, 'a') + "\r");

  // Cut short it would be another command.
  init_segment(block.base);
  tree.file("c/work/ran", "");
  // 12 characters up to the b's, 130 b's and 3 for "/C " make 145, well over 126. The missing file
  // "ran" and rm's exit code 1 together show that both arguments reached rm.
  text = "!/bin/rm ran " + std::string(130, 'b');
  EXPECT_FALSE(hands_over(text.c_str()));
  EXPECT_EQ(handoff_area()->handoff_marker, MARKER_FIRST_START);
  EXPECT_FALSE(tree.exists("c/work/ran"));
  EXPECT_EQ(last_exit_code(), 1);  // rm found no file b...b
}

TEST_F(Execute, ACommandNotFoundLeavesNoRequest) {
  attach_launcher();
  testing::internal::CaptureStdout();
  EXPECT_FALSE(hands_over("nothing here"));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, HasSubstr("実行するコマンドが見つかりません"));
  // The search comes before any saving: neither a request nor a saved store is left behind, so the
  // caller can simply carry on.
  EXPECT_EQ(handoff_area()->handoff_marker, MARKER_FIRST_START);
  EXPECT_EQ(saved_backing(), StoreBacking::None);
}

TEST_F(Execute, SwitchesNameTheOtherProgramOrTheStartDirectoryFallback) {
  // A host file without extension counts as NAME.EXE if it is executable, hence the chmod and the
  // DOS name TOVAD.EXE expected below.
  tree.file("c/bin2/tovad", "");
  chmod(tree.path("c/bin2/tovad").c_str(), 0755);
  attach_launcher();
  SharedState& state = shared_state();
  // Set beforehand to show how the two switches differ: the one to the filer keeps the flag, the
  // one to the log browser clears it.
  state.run_flags |= RUN_PAUSE_AFTER;
  try {
    switch_to_filer();
    // Reached only if the switch returns, which it must not do while a launcher is attached.
    FAIL() << "no handoff";
  } catch (const HandedOver&) {
  }
  const HandoffArea* a = handoff_area();
  EXPECT_EQ(a->handoff_marker, MARKER_REQUEST);
  EXPECT_EQ(a->request_kind, REQUEST_SWITCH);
  EXPECT_STREQ(a->next_program, "C:\\BIN2\\TOVAD.EXE");
  EXPECT_NE(state.view_flags & VIEW_REFRESH, 0);
  EXPECT_NE(state.run_flags & RUN_PAUSE_AFTER, 0);
  EXPECT_EQ(saved_backing(), StoreBacking::Ems);

  // A filer that the shell did not open: with no log browser anywhere the
  // list shell stands in for it.
  init_segment(block.base);
  // Cleared so that the VIEW_REFRESH found at the end must come from the second switch.
  state.view_flags = 0;
  state.filer_opener = FILER_OPENER_NONE;
  try {
    switch_to_log_browser();
    FAIL() << "no handoff";
  } catch (const HandedOver&) {
  }
  // No TOVA.EXE exists in the tree. The fallback name is built from start_dir without a test for
  // the file.
  EXPECT_STREQ(a->next_program, "C:\\WORK\\TOVA.EXE");
  EXPECT_EQ(state.run_flags & RUN_PAUSE_AFTER, 0);
  EXPECT_NE(state.view_flags & VIEW_REFRESH, 0);
}

// No launcher is attached, so the command runs as a child and execute_command returns. The text of
// the screen is taken before and after to prove the repaint.
TEST_F(Execute, WithoutTheLauncherTheScreenGivesWayAndIsRepainted) {
  settings().smax = 10;
  settings().imax = 20;
  ASSERT_EQ(work_buffers_allocate(), 0);
  vram::use_backend(vram::Backend::Headless);
  headless_screen::set_terminal_size(80, 25);
  clock_line() = 0;
  fkey_line_offset() = 1;
  ASSERT_EQ(screen_start(1), 25);
  win_puts(ROOT_WINDOW, "where the user was");
  std::string before = headless_screen::screen_text();
  ASSERT_NE(before.find("where the user was"), std::string::npos);

  tree.file("c/work/gone", "");
  testing::internal::CaptureStdout();
  EXPECT_EQ(execute_command("@!/bin/rm gone"), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(tree.exists("c/work/gone"));
  EXPECT_THAT(out, HasSubstr("何かキーを押してください"));
  // The pause asked for by "@" is used up by this command and must not carry over to the next one.
  EXPECT_EQ(shared_state().run_flags & RUN_PAUSE_AFTER, 0);
  EXPECT_EQ(headless_screen::screen_text(), before);
  EXPECT_FALSE(tree.exists("c/TOV.TMP"));
  screen_stop();
}

}  // namespace
