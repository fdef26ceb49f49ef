// A program that dies without giving the terminal back: tovarun restores it,
// seen in a real terminal (tmux).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/process_runner.h"
#include "support/temp_tree.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class Tmux {
 public:
  explicit Tmux(const std::string& socket) : socket_(socket) {}
  ~Tmux() { tmux({"kill-server"}); }
  ProcessResult tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {"/usr/bin/tmux", "-S", socket_, "-f", "/dev/null"});
    ProcessOptions options;
    options.set_env = {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
    return run_process(args, options);
  }
  std::string capture() const { return tmux({"capture-pane", "-p"}).out; }
  // Waits until the pane shows the text; false after a few seconds.
  bool wait_for(const std::string& text) const {
    for (int i = 0; i < 200; ++i) {
      if (capture().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  std::string socket_;
};

TEST(LauncherTerminal, AProgramKilledWithTheScreenUpLeavesASaneTerminal) {
  if (run_process({"/usr/bin/tmux", "-V"}).exit_code != 0) GTEST_SKIP() << "no tmux";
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
  Tmux tmux(tree.path("tmux.sock"));
  ASSERT_EQ(tmux.tmux({"new-session", "-d", "-x", "80", "-y", "25", "sh " + tree.path("run.sh")})
                .exit_code,
            0);
  ASSERT_TRUE(tmux.wait_for("END")) << tmux.capture();
  std::string screen = tmux.capture();
  EXPECT_THAT(screen, HasSubstr("tovarun: sh ended by signal 9"));
  EXPECT_THAT(screen, HasSubstr("rc=137"));
  EXPECT_THAT(screen, HasSubstr("icanon echo"));
  EXPECT_THAT(screen, Not(HasSubstr("FULL SCREEN")));
  EXPECT_EQ(tmux.tmux({"display", "-p", "#{alternate_on} #{cursor_flag}"}).out, "0 1\n");
}

}  // namespace
