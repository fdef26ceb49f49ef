// The demo's marks in a real terminal: the sections that the loader leaves
// to the idle re-scan (the demo has CHECK=1) show their marks within the
// first frames, on the list tova starts with and on one chosen from the
// list-select box; the board warning of the forum list (WARNING=Y) stays
// until a key, which it takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_commands/tova_in_tmux.h"

namespace {

class MarksInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "no tmux";
    ASSERT_TRUE(copy_demo_archive(tree, "demo", true));
    tree.dir("home");
    std::string build = TOVA_BUILD_DIR;
    ASSERT_TRUE(
        start_tova(tmux, tree.path("demo"), build + "/tova",
                   {{"TOVA_DRIVES", "D=" + tree.path("demo") + ";C=" + tree.path("home") + ";Z=/"},
                    {"TOVA_DEMO", "D:"}},
                   false))
        << tmux.capture();
  }

  // Once the list is up and the screen has come to rest, every row holds
  // its mark: the marks are in the first frames, not after an idle time.
  void expect_marks_at_rest(const std::string& first_row, const std::vector<std::string>& rows) {
    ASSERT_TRUE(tmux.wait_for(first_row)) << tmux.capture();
    ASSERT_TRUE(settled(tmux, false)) << tmux.capture();
    std::string screen = tmux.capture();
    for (const std::string& row : rows)
      EXPECT_NE(screen.find(row), std::string::npos) << row << "\n" << screen;
  }

  TempTree tree{"tova-e2e-marks"};
  TmuxSession tmux{tree.root()};
};

TEST_F(MarksInTmux, TheStartListShowsEverySectionsMark) {
  expect_marks_at_rest("はじめにお読みください",
                       {"│○ はじめにお読みください", "│○ 自分用メモ", "│◎ メール保存箱",
                        "│◎ 連載小説「風の谷の旅人」", "│◎ 料理フォーラム", "│○ 古いログの置き場"});
  // The demo list's forum names every board it keeps logs of.
  EXPECT_EQ(tmux.capture().find("看板ファイル"), std::string::npos);
}

TEST_F(MarksInTmux, AChosenListShowsItsMarksAndItsWarningWaitsForAKey) {
  ASSERT_TRUE(tmux.wait_for("│○ 古いログの置き場")) << tmux.capture();
  tmux.key("l");
  ASSERT_TRUE(tmux.wait_for("《リスト選択》")) << tmux.capture();
  tmux.keys({"Down", "Enter"});
  expect_marks_at_rest("今月のお知らせ",
                       {"│○ 今月のお知らせ", "│◎ スポーツフォーラム", "│◎ パソコンフォーラム",
                        "│○ ライブラリ紹介", "│○ アップロード待ち"});

  // FPC keeps a log of a board that its lists do not name.
  ASSERT_TRUE(tmux.wait_for("看板ファイルを更新してください")) << tmux.capture();
  EXPECT_NE(tmux.capture().find("─FPC$3─"), std::string::npos) << tmux.capture();
  // Well past any moment a box might give itself (the idle re-scan's
  // among them), with the clock drawn all the while, it is still there.
  ASSERT_TRUE(clock_moves_on(tmux, 3)) << tmux.capture();
  EXPECT_NE(tmux.capture().find("看板ファイルを更新してください"), std::string::npos)
      << tmux.capture();

  // A key puts it away and does nothing else: the cursor stays on the news,
  // whose text the item pane still shows.
  tmux.key("Down");
  ASSERT_TRUE(tmux.wait_until([&] {
    return tmux.capture().find("看板ファイル") == std::string::npos;
  })) << tmux.capture();
  EXPECT_NE(tmux.capture().find("│六月のお知らせ"), std::string::npos) << tmux.capture();
  tmux.key("Down");
  ASSERT_TRUE(tmux.wait_for("《《《  掲示板  》》》")) << tmux.capture();
  // The warning is not shown again for the same scan.
  EXPECT_EQ(tmux.capture().find("看板ファイル"), std::string::npos);
}

}  // namespace
