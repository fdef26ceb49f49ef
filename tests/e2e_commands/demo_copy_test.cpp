// The README's demo command in a real terminal: the demo runs on a copy of
// the archive of its own and leaves the checkout as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/temp_tree.h"
#include "support/tmux_session.h"
#include "tova_in_tmux.h"

namespace {

namespace fs = std::filesystem;

// Every file of the checkout's demo/ with its size and time of change.
std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> demo_files() {
  std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> out;
  const fs::path top = fs::path(TOVA_SOURCE_DIR) / "demo";
  for (const auto& e : fs::recursive_directory_iterator(top))
    if (e.is_regular_file())
      out[fs::relative(e.path(), top).string()] = {e.file_size(), e.last_write_time()};
  return out;
}

TEST(DemoCopy, TheDemoRunsOnACopyAndLeavesTheCheckoutAsItWas) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  if (!fs::exists(fs::path(TOVA_SOURCE_DIR) / "build" / "tova"))
    GTEST_SKIP() << "the demo starts the build in build/, which is not there";
  TempTree tree{"tova-demo-copy"};
  const auto before = demo_files();
  const std::string work = tree.path("work");
  TmuxSession tmux(tree.root());
  ASSERT_TRUE(tmux.start(tova_command(TOVA_SOURCE_DIR, "./scripts/demo.sh"), 80, 25,
                         {{"TOVA_DEMO_DIR", work}, {"TMP", tree.root()}}));
  ASSERT_TRUE(tmux.wait_for("TOVA  Ver", 60000)) << tmux.capture();
  // The whole list searched again.
  tmux.key("r");
  ASSERT_TRUE(tmux.wait_for("はじめにお読みください")) << tmux.capture();
  tmux.key("q");
  ASSERT_TRUE(tmux.wait_for("TOVA-ENDED rc=0")) << tmux.capture();
  EXPECT_TRUE(fs::exists(work + "/TOVA.CFG"));
  EXPECT_TRUE(fs::exists(work + "/LOG/README.TXT"));
  EXPECT_EQ(demo_files(), before) << "the checkout's demo/ changed";
}

}  // namespace
