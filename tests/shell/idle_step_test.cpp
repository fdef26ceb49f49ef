// The board warnings that the builds leave: shown only once the list screen
// is at rest with every section built, each until a key.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "common/text/messages.h"
#include "common/ui/keyboard.h"
#include "common/ui/window.h"
#include "listscreen/shell_fixture.h"
#include "platform/clock.h"
#include "platform/headless_screen.h"
#include "shell/list_file.h"
#include "shell/list_messages.h"
#include "shell/main_loop.h"
#include "shell/section_build.h"

namespace {

// The main loop over a list with a forum whose logs name a board its lists
// do not: CHECK set, WARNING=Y.
class BoardWarningLoop : public ShellScreen {
 protected:
  void SetUp() override {
    ShellScreen::SetUp();
    use_config_dir();
    settings().mode_flags = MODE_WARNING;
    tree_.file("c/cfg/DEMO.LST", "MEMO.TXT\tM\tN\r\nFX\tF\tF\r\nD1\tD\tD\r\nD2\tD\tD\r\n");
    file("MEMO.TXT", "memo\r\n");
    file("FX_", " 1 BASE    (0010)   06/15   Baseball\r\n");
    file("FX_1");
    file("FX_9");
    file("D1/A.TXT");
    file("D2/A.TXT");
    shared_state().check_interval_ms = 100;  // CHECK=1
    std::strcpy(shared_state().list_dir, "C:\\ARC");
    ASSERT_EQ(load_list(), 0);
    ASSERT_EQ(shared_state().rescan_section, 1);
    // Each look at the clock is 50 ms after the one before.
    g_now = 0;
    dos::set_elapsed_clock([] { return g_now += 50; });
    g_screens.clear();
    g_answer = 0;
    keyboard::headless::on_wait(look);
  }
  void TearDown() override {
    keyboard::headless::on_wait(nullptr);
    dos::set_elapsed_clock(nullptr);
    ShellScreen::TearDown();
  }

  static bool box_up() {
    return headless_screen::screen_text().find("看板ファイルを更新してください") !=
           std::string::npos;
  }
  // Each wait of the keyboard: whether the box is up and how many sections
  // show a mark; with the box up the test's answer is typed.
  struct Seen {
    bool box;
    int marks;
  };
  static inline std::vector<Seen> g_screens;
  static inline int32_t g_now = 0;
  static inline char g_answer = 0;
  static void look(int32_t) {
    int marks = 0;
    for (int r = 0; r < 4; ++r) {
      std::string mark = section_text(r).substr(0, 3);
      marks += mark == "○" || mark == "◎" ? 1 : 0;
    }
    g_screens.push_back(Seen{box_up(), marks});
    if (g_screens.size() > 200) {
      type('Q');  // the loop never came to rest
      return;
    }
    if (g_screens.back().box && g_answer != 0) {
      type(g_answer);
      g_answer = 0;
    }
  }
};

TEST_F(BoardWarningLoop, TheBoxComesAfterEveryMarkAndStaysUntilAKeyWhichItTakes) {
  // The box is answered with '1' (a digit, which the list ignores), then Q.
  g_answer = '1';
  keyboard::headless::on_wait([](int32_t ms) {
    look(ms);
    if (!g_screens.back().box && g_answer == 0 && list_message_log().warnings_shown == 1) type('Q');
  });
  ASSERT_EQ(list_shell_main(), 0);
  EXPECT_EQ(list_message_log().warnings, 1);
  EXPECT_EQ(list_message_log().warnings_shown, 1);
  EXPECT_STREQ(list_message_log().last_warning_title, "FX_9");
  // The box never came up before every section had its mark.
  size_t first_box = 0;
  while (first_box < g_screens.size() && !g_screens[first_box].box) ++first_box;
  ASSERT_LT(first_box, g_screens.size());
  for (size_t i = first_box; i < g_screens.size(); ++i) EXPECT_EQ(g_screens[i].marks, 4) << i;
  EXPECT_FALSE(board_warnings_pending());
  EXPECT_FALSE(box_up());
}

TEST_F(BoardWarningLoop, AKeyTypedAheadOfTheScanGoesToTheListAndTheBoxWaits) {
  // Down is typed before the loop looks: the catching-up of the cursor
  // builds the forum, the key moves the cursor, and the box follows at rest.
  ASSERT_EQ(start_list_shell(), 0);
  press(keys::SCAN_DOWN);
  EXPECT_EQ(dispatch_shell_key(read_command_key(SHELL_KEY_FILTER)), KeyResult::Continue);
  EXPECT_EQ(current_section(), 1);
  EXPECT_EQ(list_message_log().warnings, 1);
  EXPECT_EQ(list_message_log().warnings_shown, 0);
  EXPECT_TRUE(board_warnings_pending());
  EXPECT_FALSE(box_up());

  // Put away with DOWN: the cursor does not move for it.
  g_answer = 0;
  keyboard::headless::on_wait([](int32_t ms) {
    look(ms);
    if (g_screens.back().box && list_message_log().warnings_shown == 1 && g_screens.size() < 150)
      press(keys::SCAN_DOWN), g_answer = 'x';
    else if (!g_screens.back().box && g_answer == 'x')
      type('Q'), g_answer = 0;
  });
  for (;;) {
    uint16_t key = read_command_key(SHELL_KEY_FILTER);
    if (key == 0 && idle_rescan_due(0)) key = idle_rescan();
    if (key == 0 && board_warnings_pending()) {
      show_board_warnings();
      continue;
    }
    if (dispatch_shell_key(key) == KeyResult::Quit) break;
  }
  EXPECT_EQ(list_message_log().warnings_shown, 1);
  EXPECT_EQ(current_section(), 1);
}

TEST_F(BoardWarningLoop, TheSameWarningWaitsOnceAndAChosenListDropsIt) {
  ASSERT_EQ(build_section(1), 0);
  clear_section_marks(1, 2);
  ASSERT_EQ(build_section(1), 0);
  EXPECT_EQ(list_message_log().warnings, 2);
  ASSERT_TRUE(board_warnings_pending());
  // One box for both scans.
  keyboard::headless::push_char('1');
  show_board_warnings();
  EXPECT_EQ(list_message_log().warnings_shown, 1);
  EXPECT_FALSE(board_warnings_pending());
  EXPECT_EQ(key_poll(), 0);  // the box took the key

  ASSERT_EQ(build_section(1), 0);
  ASSERT_TRUE(board_warnings_pending());
  drop_board_warnings();
  EXPECT_FALSE(board_warnings_pending());
}

}  // namespace
