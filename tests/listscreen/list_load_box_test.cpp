// The boxes of a list that fails to load, on the headless screen: the error
// box over the loading box, as the user is shown it while it waits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/ui/dialogs.h"
#include "shell/list_file.h"
#include "shell_fixture.h"

namespace {

class ListLoadBoxes : public ShellScreen {
 protected:
  void SetUp() override {
    ShellScreen::SetUp();
    use_config_dir();
  }
  void TearDown() override {
    dialogs_set_wait_hook(nullptr);
    ShellScreen::TearDown();
  }
};

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string g_shown;
std::string g_shown_colours;

TEST_F(ListLoadBoxes, TheErrorBoxStandsAloneAndClosingBothUncoversTheScreen) {
  win_fill(ROOT_WINDOW, 1, 1, 80, 24, '.', 0x0007);
  std::string bare = headless_screen::screen_text(0, 24);
  std::string bare_colours = headless_screen::screen_colours(0, 24);
  tree_.file("c/cfg/DEMO.LST", "BADLINE\r\n");
  g_shown.clear();
  dialogs_set_wait_hook([](int) {
    g_shown = headless_screen::screen_text(9, 11);
    g_shown_colours = headless_screen::screen_colours(9, 11);
  });
  press(keys::SCAN_ESC);
  EXPECT_EQ(load_list(), -1);

  // The error box alone, on what lay under both boxes.
  const std::string left(16, '.');
  const std::string right(20, '.');
  EXPECT_EQ(g_shown, left + "╭─>ｴﾗｰﾒｯｾｰｼﾞ" + repeat("─", 31) + "╮" + right + "\n" + left +
                         "│      タイプ指定未定義の行があります      │" + right + "\n" + left +
                         "╰" + repeat("─", 33) + "ESC:中断─╯" + right + "\n");
  EXPECT_EQ(g_shown_colours.substr(60, 20), bare_colours.substr(9 * 81 + 60, 20));
  EXPECT_EQ(headless_screen::screen_text(0, 24), bare);
  EXPECT_EQ(headless_screen::screen_colours(0, 24), bare_colours);
}

}  // namespace
