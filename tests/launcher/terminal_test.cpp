// A program that dies without giving the terminal back: tovarun restores it,
// seen in a real terminal (tmux).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_tree.h"
#include "support/tmux_session.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(LauncherTerminal, AProgramKilledWithTheScreenUpLeavesASaneTerminal) {
  if (!TmuxSession::available()) GTEST_SKIP() << "no tmux";
  TempTree tree("tova-term");
  // What a full-screen program does to the terminal, then a sudden death.
  tree.file("child.sh",
            "printf '\\033[?1049h\\033[?25l\\033[>4;2m\\033[=1uFULL SCREEN'\n"
            "stty raw -echo\n"
            "kill -KILL $$\n");
  tree.file("run.sh", std::string(TOVA_BUILD_DIR) + "/tovarun sh " + tree.path("child.sh") +
                          "\necho rc=$?\n"
                          "stty -a | tr ' ;' '\\n\\n' | grep -x -e echo -e -echo -e icanon "
                          "-e -icanon | tr '\\n' ' '\necho END\nsleep 30\n");
  TmuxSession tmux(tree.root());
  ASSERT_TRUE(tmux.start("sh " + tree.path("run.sh")));
  ASSERT_TRUE(tmux.wait_for("END")) << tmux.capture();
  std::string screen = tmux.capture();
  EXPECT_THAT(screen, HasSubstr("tovarun: sh ended by signal 9"));
  EXPECT_THAT(screen, HasSubstr("rc=137"));
  EXPECT_THAT(screen, HasSubstr("icanon echo"));
  EXPECT_THAT(screen, Not(HasSubstr("FULL SCREEN")));
  EXPECT_EQ(tmux.run({"display", "-p", "#{alternate_on} #{cursor_flag}"}), "0 1\n");
}

}  // namespace
