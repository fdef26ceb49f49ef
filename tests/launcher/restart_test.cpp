// The start-up with a launcher block attached to this process: a fresh start
// clears the launcher's SharedState, a restart keeps it and restores the
// work data.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/handoff/store.h"
#include "common/startup/startup.h"
#include "common/state/launcher_block.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/state/work_buffers.h"
#include "launcher/launcher.h"
#include "platform/dos.h"
#include "platform/ems.h"
#include "platform/keyboard.h"
#include "platform/launcher_link.h"
#include "support/program_state.h"
#include "support/temp_tree.h"
#include "support/test_launcher.h"

namespace {

using ::testing::HasSubstr;

class Restart : public ProgramStateTest {
 protected:
  void SetUp() override {
    // With a null buffer, getcwd allocates the string itself, so it must be freed here. If it
    // fails, the build directory serves as the place to go back to.
    char* cwd = getcwd(nullptr, 0);
    saved_cwd = cwd ? cwd : TOVA_BUILD_DIR;
    std::free(cwd);
    tree.dir("c/work");
    // These table sizes decide whether a handoff fits: leave_a_handoff(10, 20) agrees with them
    // and (12, 20) does not.
    tree.file("c/work/TOVA.CFG", "[LIST]\r\nSMAX=10\r\nIMAX=20\r\n");
    setenv("TOVA_DRIVES", tree.drive_spec({{'C', "c"}}).c_str(), 1);
    setenv("TMP", tree.path("c").c_str(), 1);
    ASSERT_EQ(chdir(tree.path("c/work").c_str()), 0);
    ASSERT_TRUE(tree.map({{'C', "c"}}));
    ASSERT_EQ(dos::change_dir("C:\\WORK"), dos::OK);
    ASSERT_TRUE(launcher.attach());
  }
  void TearDown() override {
    launcher.detach();
    unsetenv("TOVA_DRIVES");
    unsetenv("TMP");
    // Done here because TearDown runs before the members are destroyed, so the process has left
    // the tree's directory before the tree goes.
    if (chdir(saved_cwd.c_str()) != 0) ADD_FAILURE();
  }

  // A view into the attached block and not a copy: what a test writes through it is what the
  // start-up finds, and the other way round.
  SharedState& launcher_state() {
    return *reinterpret_cast<SharedState*>(block.base + SHARED_STATE_SEGMENT_OFFSET);
  }
  // What the program before us left: its SharedState and its saved work
  // data with these table sizes.
  void leave_a_handoff(int smax, int imax) {
    settings() = Settings{};
    settings().smax = static_cast<int16_t>(smax);
    settings().imax = static_cast<int16_t>(imax);
    ASSERT_EQ(work_buffers_allocate(), 0);
    std::memset(settings().buffers[BUFFER_HISTORY], 'h', work_buffer_size(BUFFER_HISTORY));
    ASSERT_EQ(save_work_data(), 0);
    work_buffers_release();
    SharedState& s = launcher_state();
    s = SharedState{};
    s.run_flags = RUN_QUIT_AFTER_AUTO;  // no screen and no main loop in this test
    s.run_flags2 = RUN2_USER_STARTED;
    std::strcpy(s.macro_name, "(NEXT");
    std::strcpy(s.pending_command, "less $@");
    std::strcpy(s.start_dir, "C:\\WORK");
    std::strcpy(s.cfg_path, "C:\\WORK\\TOVA.CFG");
    s.tag_count = 3;
    s.tag_run_active = 1;
    s.item_row = 4;
    // This marker is what makes the next program_main a restart; without it the start-up would
    // clear the state set above.
    handoff_area()->handoff_marker = MARKER_RESTARTED;
  }
  // The arguments go in without a program name in front, so run({"/Q"}) passes a count of 1 and
  // run({}) a count of 0. What the start-up prints is kept in output.
  int run(std::vector<const char*> args) {
    testing::internal::CaptureStdout();
    Program shell;  // no screen and no commands: the start-up sequence alone
    int code = program_main(&shell, static_cast<int>(args.size()), args.data());
    output = testing::internal::GetCapturedStdout();
    return code;
  }

  TempTree tree{"tova-restart"};
  TestLauncher launcher;
  // A reference into launcher, which therefore has to be declared before it.
  launcher_link::Block& block = launcher.block;
  std::string saved_cwd, output;
};

TEST_F(Restart, AFreshStartUnderTheLauncherClearsItsBlock) {
  // Filled with a byte that is not zero, so that each zero found afterwards must have been written
  // by the start-up.
  std::memset(block.base + SHARED_STATE_SEGMENT_OFFSET, 0xA5, sizeof(SharedState));
  ASSERT_EQ(run({"/Q"}), 0);
  SharedState& s = launcher_state();
  EXPECT_EQ(&shared_state(), &s);
  EXPECT_EQ(s.run_flags, RUN_QUIT_AFTER_AUTO);
  EXPECT_STREQ(s.macro_name, "");
  EXPECT_STREQ(s.pending_command, "");
  EXPECT_EQ(s.tag_count, 0);
  EXPECT_STREQ(s.start_dir, "C:\\WORK");
  EXPECT_STREQ(s.cfg_path, "C:\\WORK\\TOVA.CFG");
  for (uint8_t b : s.reserved_409) EXPECT_EQ(b, 0);
}

TEST_F(Restart, ARestartKeepsTheBlockAndRestoresTheWorkData) {
  leave_a_handoff(10, 20);
  // A restart never reads its command line: this would be an error.
  ASSERT_EQ(run({"/X"}), 0);
  SharedState& s = launcher_state();
  EXPECT_STREQ(s.macro_name, "(NEXT");
  EXPECT_STREQ(s.pending_command, "less $@");
  EXPECT_EQ(s.tag_count, 3);
  EXPECT_EQ(s.item_row, 4);
  // The handoff had this flag set, so the restart is what cleared it; the rest of the block
  // checked here is kept.
  EXPECT_EQ(s.run_flags2 & RUN2_USER_STARTED, 0);
  EXPECT_EQ(output, "");
  // The restore gave the store back.
  uint16_t handle = 0;
  EXPECT_EQ(ems::search_handle_name(STORE_NAME, &handle), ems::ERR_NAME_NOT_FOUND);
  EXPECT_EQ(saved_backing(), StoreBacking::None);
}

TEST_F(Restart, TheForumFormatAndFilerColumnsOfTheUserOutliveARestart) {
  tree.file("c/work/TOVA.CFG", "[MODE]\r\nBTYPE=1\r\nFTYPE=1\r\n[LIST]\r\nSMAX=10\r\nIMAX=20\r\n");
  ASSERT_EQ(run({"/Q"}), 0);
  // The configuration counts from 1 and the state from 0, so BTYPE=1 and FTYPE=1 become 0.
  EXPECT_EQ(btype(launcher_state()), 0) << "a fresh start takes the configuration's";
  EXPECT_EQ(column_mode(launcher_state()), 0);
  leave_a_handoff(10, 20);
  // Set after leave_a_handoff, which resets the state. The values differ from the configuration's
  // 0, so a restart that read them again from TOVA.CFG would show.
  set_btype(launcher_state(), 2);  // switched by the user before the command
  set_column_mode(launcher_state(), 3);
  ASSERT_EQ(run({}), 0);
  EXPECT_EQ(btype(launcher_state()), 2);
  EXPECT_EQ(column_mode(launcher_state()), 3);
}

TEST_F(Restart, ARestartWithWorkDataOfOtherTablesStartsOverAndSaysSo) {
  // Saved with SMAX 12 while TOVA.CFG says 10, so the data does not fit the tables. The tag count
  // of 3 and the row of 4 are dropped with it, as they would refer to lists that are gone.
  leave_a_handoff(12, 20);
  ASSERT_EQ(run({}), 0);
  SharedState& s = launcher_state();
  EXPECT_EQ(s.tag_count, 0);
  EXPECT_EQ(s.tag_run_active, 0);
  EXPECT_EQ(s.item_row, 0);
  EXPECT_NE(s.view_flags & VIEW_REFRESH, 0);
  EXPECT_THAT(output, HasSubstr("作業データを復元できませんでした"));
  uint16_t handle = 0;
  // The store is given back even though its data could not be used.
  EXPECT_EQ(ems::search_handle_name(STORE_NAME, &handle), ems::ERR_NAME_NOT_FOUND);
}

}  // namespace
