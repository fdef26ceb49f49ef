// The shell's place while the filer has the four position words, and the
// filer's hand-back, through the start-up sequence with a launcher block
// attached to this process and a headless screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/handoff/execute.h"
#include "common/handoff/store.h"
#include "common/startup/startup.h"
#include "common/state/launcher_block.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/state/work_buffers.h"
#include "launcher/launcher.h"
#include "platform/dos.h"
#include "platform/headless_screen.h"
#include "platform/launcher_link.h"
#include "platform/screen.h"
#include "support/program_state.h"
#include "support/temp_tree.h"
#include "support/test_launcher.h"

namespace {

// What the main loop found when the start-up handed over to it.
SharedState g_seen;
bool g_ran = false;
// Serves as the main loop of every program run here. It copies the state by value, so the tests
// see what start-up left, even if the end of the program changes the live block afterwards.
int record_and_quit() {
  g_seen = shared_state();
  g_ran = true;
  return 0;
}

// Level 2 and btype 1 are both non-zero and differ, so a field that was cleared or mixed up with
// the other shows in the checks.
constexpr uint16_t SHELL_VIEW_FLAGS =
    (2 << VIEW_LIST_LEVEL_SHIFT) | (1 << VIEW_BTYPE_SHIFT) | VIEW_REFRESH;

class HandBack : public ProgramStateTest {
 protected:
  void SetUp() override {
    // With a null buffer getcwd allocates the string itself, hence the free below. If it fails,
    // the build directory gives TearDown somewhere to return to.
    char* cwd = getcwd(nullptr, 0);
    saved_cwd = cwd ? cwd : TOVA_BUILD_DIR;
    std::free(cwd);
    tree.dir("c/work");
    // The same two limits, 10 and 20, that filer_state sets by hand before it saves the work data.
    tree.file("c/work/TOVA.CFG", "[LIST]\r\nSMAX=10\r\nIMAX=20\r\n");
    setenv("TOVA_DRIVES", tree.drive_spec({{'C', "c"}}).c_str(), 1);
    setenv("TMP", tree.path("c").c_str(), 1);
    ASSERT_EQ(chdir(tree.path("c/work").c_str()), 0);
    ASSERT_TRUE(tree.map({{'C', "c"}}));
    // C: has to be mapped first. The host directory and the DOS directory then name the same
    // place, c/work.
    ASSERT_EQ(dos::change_dir("C:\\WORK"), dos::OK);
    vram::use_backend(vram::Backend::Headless);
    headless_screen::set_terminal_size(80, 25);
    // These globals outlive a test, so an earlier run must not pass for this one.
    g_ran = false;
    g_seen = SharedState{};
  }
  void TearDown() override {
    launcher.detach();
    unsetenv("TOVA_DRIVES");
    unsetenv("TMP");
    // Leaves the temporary tree before its member is destroyed, which happens after TearDown.
    if (chdir(saved_cwd.c_str()) != 0) ADD_FAILURE();
  }
  // The second check makes sure that the program's shared state is the one inside the block, so
  // that what launcher_state() writes is what start-up reads.
  void attach_launcher() {
    ASSERT_TRUE(launcher.attach());
    ASSERT_EQ(shared_state_acquire(), &launcher_state());
  }
  SharedState& launcher_state() {
    return *reinterpret_cast<SharedState*>(block.base + SHARED_STATE_SEGMENT_OFFSET);
  }
  // The block as the filer leaves it: the shell's place kept, the four words
  // and the counts the filer's own, and (save) the work data waiting.
  void filer_state(uint8_t opener, bool save) {
    // Drops whatever limits and buffer pointers an earlier case left behind.
    settings() = Settings{};
    settings().smax = 10;
    settings().imax = 20;
    ASSERT_EQ(work_buffers_allocate(), 0);
    std::memset(settings().buffers[BUFFER_HISTORY], 'h', work_buffer_size(BUFFER_HISTORY));
    // Saving has to come before the release below, while the buffers still exist; from then on
    // only the store holds the data, as between two programs.
    if (save) {
      ASSERT_EQ(save_work_data(), 0);
    }
    work_buffers_release();
    SharedState& s = launcher_state();
    s = SharedState{};
    std::strcpy(s.start_dir, "C:\\WORK");
    std::strcpy(s.list_dir, "C:\\WORK");
    std::strcpy(s.cfg_path, "C:\\WORK\\TOVA.CFG");
    // Tells a kept block from a cleared one: a fresh start leaves this name empty.
    std::strcpy(s.macro_name, "(KEEP");
    s.filer_opener = opener;
    // The kept place is 1, 2, 3, 4 and the filer's own words below are 30, 7, 0, 12, so each check
    // can tell which set it got.
    s.shell_view.section_top = 1;
    s.shell_view.section_row = 2;
    s.shell_view.item_top = 3;
    s.shell_view.item_row = 4;
    s.shell_view.view_flags = SHELL_VIEW_FLAGS;
    s.section_top = 30;
    s.section_row = 7;
    s.item_row = 12;
    s.tag_count = 3;
    s.tag_scan = 5;
    s.tag_run_active = 1;
  }
  int run(ProgramKind kind) {
    Program program;
    program.kind = kind;
    program.main_loop = record_and_quit;
    return program_main(&program, 0, nullptr);
  }

  TempTree tree{"tova-hand-back"};
  TestLauncher launcher;
  // Bound to a part of launcher, which therefore has to stay declared above it.
  launcher_link::Block& block = launcher.block;
  std::string saved_cwd;
};

TEST_F(HandBack, TheShellBroughtBackAfterTheFilerTakesItsWorkDataAndItsPlace) {
  attach_launcher();
  filer_state(FILER_OPENER_SHELL, true);
  // As the launcher brings back the program that switched: afresh, returning.
  handoff_area()->handoff_marker = MARKER_FIRST_START;
  // The launcher's record lies at the very start of the block, the shared state further in at its
  // own offset.
  reinterpret_cast<launcher_link::LauncherRecord*>(block.base)->returning = 1;
  ASSERT_EQ(run(ProgramKind::Shell), 0);
  ASSERT_TRUE(g_ran);
  EXPECT_STREQ(g_seen.macro_name, "(KEEP") << "the block was cleared as at a fresh start";
  // The kept place has replaced the filer's words: section_top is 1 and not 30, item_row 4 and not
  // 12.
  EXPECT_EQ(g_seen.section_top, 1);
  EXPECT_EQ(g_seen.section_row, 2);
  EXPECT_EQ(g_seen.item_top, 3);
  EXPECT_EQ(g_seen.item_row, 4);
  EXPECT_EQ(list_level(g_seen), 2);
  EXPECT_EQ(btype(g_seen), 1);
  EXPECT_EQ(g_seen.tag_count, 0);
  EXPECT_EQ(g_seen.tag_scan, 0);
  EXPECT_EQ(g_seen.tag_run_active, 0);
  EXPECT_EQ(g_seen.filer_opener, FILER_OPENER_NONE);
  EXPECT_STREQ(g_seen.list_dir, "C:\\WORK");
  EXPECT_EQ(saved_backing(), StoreBacking::None) << "the store was not given back";
}

// Marker and returning flag are as in the test above and only the saved work data is lacking. That
// alone makes the start a fresh one: section_row is 0, neither the filer's 7 nor the kept 2.
TEST_F(HandBack, AReturningStartWithNoWorkDataWaitingIsAFreshOne) {
  attach_launcher();
  filer_state(FILER_OPENER_SHELL, false);
  handoff_area()->handoff_marker = MARKER_FIRST_START;
  reinterpret_cast<launcher_link::LauncherRecord*>(block.base)->returning = 1;
  ASSERT_EQ(run(ProgramKind::Shell), 0);
  EXPECT_STREQ(g_seen.macro_name, "");
  EXPECT_EQ(g_seen.section_row, 0);
  EXPECT_STREQ(g_seen.list_dir, "");
}

TEST_F(HandBack, TheShellTakesBackWhatEachOpenerKept) {
  struct Case {
    uint8_t opener;
    int section_row;  // what the shell then shows
    int level;
    int tag_count;
    const char* list_dir;
  };
  // With no opener the live words stand: row 7, and level 0 because the kept flags are not taken.
  // SHELL_START takes the kept row 2 but not the kept level 2, and its list_dir is emptied.
  const Case cases[] = {
      {FILER_OPENER_NONE, 7, 0, 3, "C:\\WORK"},
      {FILER_OPENER_FILER_KEY, 2, 2, 3, "C:\\WORK"},  // its own tags stayed
      {FILER_OPENER_SHELL, 2, 2, 0, "C:\\WORK"},
      {FILER_OPENER_SHELL_START, 2, 0, 0, ""},  // no list yet: it loads one
  };
  attach_launcher();
  for (const Case& c : cases) {
    // Rebuilt for each case, since taking the view back resets the opener and changes the words.
    filer_state(c.opener, false);
    take_back_shell_view();
    const SharedState& s = launcher_state();
    SCOPED_TRACE(static_cast<int>(c.opener));
    EXPECT_EQ(s.section_row, c.section_row);
    EXPECT_EQ(list_level(s), c.level);
    EXPECT_EQ(s.tag_count, c.tag_count);
    EXPECT_STREQ(s.list_dir, c.list_dir);
    EXPECT_EQ(s.filer_opener, FILER_OPENER_NONE);
  }
}

TEST_F(HandBack, TheFilersQuitSavesTheWorkDataOnlyForTheShellThatOpenedIt) {
  struct Case {
    uint8_t opener;
    bool saved;
  };
  const Case cases[] = {
      {FILER_OPENER_NONE, false},
      {FILER_OPENER_FILER_KEY, false},
      {FILER_OPENER_SHELL, true},
      {FILER_OPENER_SHELL_START, true},
  };
  attach_launcher();
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.opener));
    // Work data is waiting in every case, so a difference in what is left after the quit comes
    // from the opener alone.
    filer_state(c.opener, true);
    handoff_area()->handoff_marker = MARKER_RESTARTED;
    ASSERT_EQ(run(ProgramKind::Filer), 0);
    ASSERT_TRUE(g_ran);
    EXPECT_EQ(saved_backing() != StoreBacking::None, c.saved);
    // No request: the launcher tells a plain end from a switch by this.
    EXPECT_EQ(handoff_area()->handoff_marker, MARKER_RESTARTED);
    // What the quit saved must also be readable: buffers of the same limits are allocated first,
    // then filled from the store.
    if (saved_backing() != StoreBacking::None) {
      settings().smax = 10;
      settings().imax = 20;
      ASSERT_EQ(work_buffers_allocate(), 0);
      EXPECT_EQ(restore_work_data(), 0);
      work_buffers_release();
    }
  }
}

// No block is attached here, so even an opener that would otherwise cause a save leaves the store
// empty, and a direct call to hand back reports false.
TEST_F(HandBack, WithoutTheLauncherTheFilersQuitSavesNothing) {
  Program filer;
  filer.kind = ProgramKind::Filer;
  filer.main_loop = record_and_quit;
  shared_state().filer_opener = FILER_OPENER_SHELL;  // cleared by the fresh start anyway
  ASSERT_EQ(program_main(&filer, 0, nullptr), 0);
  ASSERT_TRUE(g_ran);
  EXPECT_EQ(saved_backing(), StoreBacking::None);
  EXPECT_FALSE(hand_back_to_shell());
}

TEST(ShellView, ItsBytesLieAtTheirOffsets) {
  SharedState s;
  s.filer_opener = 0xA1;
  s.shell_view.section_top = 0x0102;
  s.shell_view.section_row = -2;
  s.shell_view.item_top = 0x0506;
  s.shell_view.item_row = 0x0708;
  s.shell_view.view_flags = 0x090A;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&s);
  EXPECT_EQ(b[74], 0xA1);
  // Five 16-bit fields, low byte first: 0x0102 is stored as 02 01, and -2, which is 0xFFFE, as FE
  // FF.
  const uint8_t expected[10] = {0x02, 0x01, 0xFE, 0xFF, 0x06, 0x05, 0x08, 0x07, 0x0A, 0x09};
  EXPECT_EQ(std::memcmp(b + 463, expected, sizeof expected), 0);
  // The 54 bytes just before the kept view, 409 to 462, must be zero in a newly made state.
  for (int i = 409; i < 463; ++i) EXPECT_EQ(b[i], 0) << i;
}

}  // namespace
