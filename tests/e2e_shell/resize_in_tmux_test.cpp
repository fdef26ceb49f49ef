// The real tova in a tmux pane that is made taller and shorter while it
// runs: the list window follows the new height, with the function-key line
// on the last line and no rows of the old layout left over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/demo_archive.h"
#include "support/temp_tree.h"
#include "support/tmux_session.h"

namespace {

constexpr char BOTTOM_LEFT[] = "\xe2\x95\xb0";             // ╰, the frame's bottom left corner
constexpr char QUIT_LABEL[] = "\xe7\xb5\x82\xe4\xba\x86";  // 終了, the last function-key label
constexpr char FIRST_SECTION[] = "\xe3\x81\xaf\xe3\x81\x98\xe3\x82\x81\xe3\x81\xab";  // はじめに

class ResizeInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "no tmux";
    std::string run = demo_tova_script(tree);
    ASSERT_FALSE(run.empty());
    ASSERT_TRUE(tmux.start(run));
    ASSERT_TRUE(tmux.wait_for(FIRST_SECTION)) << tmux.capture();
  }

  // Whether the screen is laid out for `lines` lines: the frame closes on
  // the line above the last, the function-key line is the last, and neither
  // shows anywhere else.
  [[nodiscard]] bool laid_out_for(int lines) const {
    std::vector<std::string> rows = tmux.rows(0, lines - 1);
    if (static_cast<int>(rows.size()) != lines) return false;
    for (int r = 0; r < lines; ++r) {
      bool bottom = rows[r].find(BOTTOM_LEFT) != std::string::npos;
      bool fkeys = rows[r].find(QUIT_LABEL) != std::string::npos;
      if (bottom != (r == lines - 2) || fkeys != (r == lines - 1)) return false;
    }
    return rows[2].find(FIRST_SECTION) != std::string::npos;
  }

  TempTree tree{"tova-resize"};
  TmuxSession tmux{tree.root()};
};

TEST_F(ResizeInTmux, TheListFollowsATallerAndAShorterTerminal) {
  ASSERT_TRUE(tmux.wait_until([&] { return laid_out_for(25); })) << tmux.capture();
  for (int lines : {30, 20, 50, 25}) {
    SCOPED_TRACE(lines);
    tmux.resize(80, lines);
    EXPECT_TRUE(tmux.wait_until([&] { return laid_out_for(lines); })) << tmux.capture();
  }
  // The shell still answers keys in its new layout: down to the next
  // section and back into the first one's preview.
  std::vector<std::string> first = tmux.rows(1, 24);
  tmux.key("Down");
  EXPECT_TRUE(tmux.wait_until([&] { return tmux.rows(1, 24) != first; })) << tmux.capture();
  tmux.key("Up");
  EXPECT_TRUE(tmux.wait_until([&] { return tmux.rows(1, 24) == first && laid_out_for(25); }))
      << tmux.capture();
  tmux.key("q");
}

}  // namespace
