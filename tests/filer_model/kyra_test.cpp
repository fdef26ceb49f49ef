// KYRA in the filer: the view goes back to its first state and the log
// browser takes over, through the launcher or as a child.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/command/expand.h"
#include "common/handoff/execute.h"
#include "common/state/launcher_block.h"
#include "filer_model/filer_model_fixture.h"
#include "launcher/launcher.h"
#include "platform/launcher_link.h"
#include "support/test_launcher.h"

namespace {

// Runs the KYRA command on a directory with tags and a moved cursor, then checks the shared state
// it leaves behind. With a launcher attached the command ends in a handoff, so the program-end
// hook throws HandedOver and the test catches it; without one, expand_command returns after the
// browser has run as a child. attach_launcher has to come before browse, because it blanks the
// shared state and reallocates the work buffers that browse fills.
struct HandedOver {
  int exit_code;
};
// Throwing keeps the noreturn promise and still unwinds out of expand_command, so the test can
// look at the state left at the handoff.
[[noreturn]] void hand_over(int exit_code) { throw HandedOver{exit_code}; }

class Kyra : public FilerModelTest {
 protected:
  void SetUp() override {
    FilerModelTest::SetUp();
    tree.dir("a/BIN");
    saved_path = std::getenv("PATH");
    // With a/BIN as the whole search path, only the toval a test puts there can be found.
    setenv("PATH", tree.path("a/BIN").c_str(), 1);
    setenv("TMP", tree.path("a").c_str(), 1);
    set_program_end_for_test(hand_over);
  }
  void TearDown() override {
    set_program_end_for_test(nullptr);
    setenv("PATH", saved_path.c_str(), 1);
    unsetenv("TMP");
    launcher.detach();
    FilerModelTest::TearDown();
  }

  void attach_launcher() {
    ASSERT_TRUE(launcher.attach());
    *shared_state_acquire() = SharedState{};
    // The assignment above blanks the whole block, so the start directory has to be written after
    // it.
    std::strcpy(shared_state().start_dir, "A:\\");
    work_buffers_release();
    ASSERT_EQ(work_buffers_allocate(), 0);
    work_buffers_clear();
  }

  // A:\DOC read, two files tagged, the cursor further down.
  void browse() {
    tree.file("a/DOC/ONE.TXT");
    tree.file("a/DOC/TWO.TXT");
    ASSERT_TRUE(set_filer_path("A:\\DOC"));
    ASSERT_EQ(read_directory(), 0);
    toggle_all_entry_tags();
    SharedState& s = shared_state();
    // Non-zero values here make the zeros in expect_first_state prove a reset and not an untouched
    // field.
    s.section_top = 1;
    s.section_row = 2;
    s.item_top = 7;
    s.view_flags = static_cast<uint16_t>(s.view_flags | VIEW_START_FILER);
    s.run_flags2 = static_cast<uint8_t>(s.run_flags2 | RUN2_TAG_RUN);
    tagged_at = {dir_entries()[1].tag, dir_entries()[2].tag};
  }

  static void expect_first_state() {
    const SharedState& s = shared_state();
    EXPECT_EQ(s.section_top, 0);
    EXPECT_EQ(s.section_row, 0);
    EXPECT_EQ(s.item_top, 0);
    EXPECT_EQ(s.item_row, 0);
    EXPECT_EQ(s.view_flags & VIEW_START_FILER, 0);
    EXPECT_EQ(s.run_flags2 & RUN2_TAG_RUN, 0);
    EXPECT_EQ(s.tag_count, 0);
    EXPECT_EQ(dir_entries()[1].tag, 0);
    EXPECT_EQ(dir_entries()[2].tag, 0);
  }

  std::string saved_path;
  TestLauncher launcher;
  std::pair<int, int> tagged_at;
};

TEST_F(Kyra, ThroughTheLauncherTheFilerLeavesItsFirstStateAndAnEmptyPath) {
  tree.file("a/BIN/toval", "#!/bin/sh\n");
  chmod(tree.path("a/BIN/toval").c_str(), 0755);
  attach_launcher();
  set_command_hooks(&filer_command_hooks());
  browse();
  ASSERT_EQ(tagged_at, std::make_pair(1, 1));
  try {
    expand_command("kyra and the rest", 1);
    FAIL() << "no handoff";
  } catch (const HandedOver&) {
  }
  expect_first_state();
  EXPECT_STREQ(filer_path(), "");
  const HandoffArea* a = handoff_area();
  EXPECT_EQ(a->request_kind, REQUEST_SWITCH);
  EXPECT_STREQ(a->next_program, "A:\\BIN\\TOVAL.EXE");
}

TEST_F(Kyra, WithoutTheLauncherTheBrowserRunsAndTheFilerComesBackToItsDirectory) {
  // The script leaves the file RAN behind, which is how the test knows that the child really ran.
  tree.file("a/BIN/toval", "#!/bin/sh\necho ran > \"" + tree.path("a/RAN") + "\"\n");
  chmod(tree.path("a/BIN/toval").c_str(), 0755);
  browse();
  expand_command("KYRA", -1);
  EXPECT_TRUE(tree.exists("a/RAN"));
  expect_first_state();
  EXPECT_STREQ(filer_path(), "A:\\DOC");
  EXPECT_NE(shared_state().view_flags & VIEW_REFRESH, 0);
}

}  // namespace
