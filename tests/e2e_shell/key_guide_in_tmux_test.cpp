// The real tova on the demo in a tmux pane of 80 x 20, the smallest screen
// it lays out: the key guide turns through all its pages with the key its
// own row names for the next page, each ends with its footer above the
// function-key line, and that line stays as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/demo_archive.h"
#include "support/temp_tree.h"
#include "support/tmux_session.h"

namespace {

constexpr int LINES = 20;
constexpr char FIRST_SECTION[] = "はじめにお読みください";
constexpr char QUIT_LABEL[] = "終了";  // the last function-key label
constexpr char FOOTER[] = "PgUp/PgDn : ページ切替";

class KeyGuideInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "no tmux";
    std::string run = demo_tova_script(tree);
    ASSERT_FALSE(run.empty());
    ASSERT_TRUE(tmux.start(run, 80, LINES));
    ASSERT_TRUE(tmux.wait_for(FIRST_SECTION)) << tmux.capture();
  }

  std::string row(int r) const { return tmux.rows(r, r).at(0); }

  // The tmux name of the first key the guide's own row names for the next
  // page (the demo's [KEY] decides which it is).
  std::string next_page_key() const {
    std::string text = line_with(tmux.capture(), "次頁");
    size_t end = text.rfind("│");
    if (end == std::string::npos) return "";
    text = text.substr(0, text.find_last_not_of(' ', end - 1) + 1);
    std::string keys = text.substr(text.rfind(' ') + 1);
    std::string first = keys.substr(0, keys.find(','));
    if (first == "[PgUp]") return "PPage";
    if (first == "[PgDn]") return "NPage";
    if (first.rfind("Ctrl+", 0) == 0 && first.size() == 6)
      return "C-" + std::string(1, static_cast<char>(first[5] - 'A' + 'a'));
    return first;
  }

  TempTree tree{"tova-guide20"};
  TmuxSession tmux{tree.root()};
};

TEST_F(KeyGuideInTmux, EveryPageShowsItsFooterAndLeavesTheFunctionKeyLine) {
  ASSERT_TRUE(tmux.wait_until([&] { return row(LINES - 1).find(QUIT_LABEL) != std::string::npos; }))
      << tmux.capture();
  const std::string fkeys = row(LINES - 1);
  // A row of each page: the first commands, the rest of them, GRPH+A on,
  // and the last page, which ends with GRPH+Z.
  const std::vector<std::string> pages = {"【基本操作】", "アイテム削除", "Alt+A :", "Alt+Z :"};
  tmux.key("End");
  ASSERT_TRUE(tmux.wait_for(pages[0])) << tmux.capture();
  const std::string next = next_page_key();
  ASSERT_FALSE(next.empty()) << tmux.capture();
  for (size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE(pages[p] + " after " + next);
    if (p > 0) tmux.key(next);
    ASSERT_TRUE(tmux.wait_for(pages[p])) << tmux.capture();
    EXPECT_NE(row(LINES - 2).find(FOOTER), std::string::npos) << tmux.capture();
    EXPECT_NE(row(LINES - 2).find("ESC:中断"), std::string::npos) << tmux.capture();
    EXPECT_EQ(row(LINES - 1), fkeys) << tmux.capture();
  }
  EXPECT_NE(row(LINES - 3).find("Alt+Z :"), std::string::npos) << tmux.capture();
  // The guide closes and the list is back, the function-key line with it.
  tmux.key("Escape");
  ASSERT_TRUE(tmux.wait_until([&] { return tmux.capture().find("ｶﾞｲﾄﾞ") == std::string::npos; }))
      << tmux.capture();
  EXPECT_NE(tmux.capture().find(FIRST_SECTION), std::string::npos) << tmux.capture();
  EXPECT_EQ(row(LINES - 1), fkeys);
  tmux.key("q");
  EXPECT_TRUE(tmux.wait_for("EXIT=0")) << tmux.capture();
}

}  // namespace
