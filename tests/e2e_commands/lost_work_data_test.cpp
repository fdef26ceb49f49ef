// tova through a real tovarun without EMS, in tmux, whose work data is lost
// while a command runs: it says so and starts over with its list chosen and
// loaded again, as at a fresh start, instead of an empty list that no key
// can fill.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/process.h"
#include "support/temp_tree.h"
#include "support/tmux_session.h"
#include "tova_in_tmux.h"

namespace {

using ::testing::HasSubstr;

class LostWorkData : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    copy_demo(tree_);
    tmux_ = std::make_unique<TmuxSession>(tree_.root());
  }

  // The demo's viewer, less, stands in for a command that does away with the
  // saved work data while tova is gone.
  void viewer_does(const std::string& script) const {
    tree_.file("c/bin/less", "#!/bin/sh\n" + script + "\necho VIEWED\n");
    chmod(tree_.path("c/bin/less").c_str(), 0755);
  }

  [[nodiscard]] bool start() const {
    return start_tova(*tmux_, tree_.path("d"),
                      std::string(TOVA_BUILD_DIR) + "/tovarun -e 0 " + TOVA_BUILD_DIR + "/tova",
                      {{"TOVA_DRIVES", "C=" + tree_.path("c") + ";D=" + tree_.path("d")},
                       {"TOVA_DEMO", "D:"},
                       {"TMP", tree_.path("c/tmp")},
                       {"PATH", tree_.path("c/bin") + ":/usr/bin:/bin"}},
                      false);
  }
  // Everything below the title line (whose clock moves).
  std::string screen() const { return below_title(*tmux_, false); }
  // The keys typed are answered on the screen.
  [[nodiscard]] bool settled() const { return ::settled(*tmux_, false, KEYS_ANSWERED); }

  TempTree tree_{"tova-lost"};
  std::unique_ptr<TmuxSession> tmux_;
};

TEST_F(LostWorkData, TheListIsChosenAndLoadedAgainAfterTheMessage) {
  struct Case {
    const char* what;
    std::string script;
  };
  const std::string tmp = host_process::shell_quote(tree_.path("c/tmp"));
  for (const Case& c : {Case{"removed", "rm -f " + tmp + "/*"},
                        Case{"a changed byte", "for f in " + tmp +
                                                   "/*; do printf Z | dd of=\"$f\" bs=1 seek=700 "
                                                   "conv=notrunc 2>/dev/null; done"}}) {
    viewer_does(c.script);
    ASSERT_TRUE(start()) << c.what << tmux_->capture();
    std::string fresh = screen();
    // Into the first section's items and down, away from the fresh start.
    tmux_->keys({"Right", "Down"});
    ASSERT_TRUE(settled());
    ASSERT_NE(screen(), fresh) << c.what;
    tmux_->key("Enter");
    ASSERT_TRUE(tmux_->wait_for("作業データを復元できませんでした")) << c.what << tmux_->capture();
    EXPECT_THAT(tmux_->capture(), HasSubstr("VIEWED")) << c.what;
    tmux_->key("Space");
    ASSERT_TRUE(tmux_->wait_for("TOVA  Ver")) << c.what << tmux_->capture();
    auto fresh_again = [&] { return screen() == fresh; };
    EXPECT_TRUE(tmux_->wait_until(fresh_again)) << c.what << "\nfresh:\n"
                                                << fresh << "now:\n"
                                                << screen();
    // The list answers the keys again.
    tmux_->keys({"Right", "Down"});
    ASSERT_TRUE(settled());
    EXPECT_NE(screen(), fresh) << c.what;
    tmux_->key("q");
    EXPECT_TRUE(tmux_->wait_for("TOVA-ENDED rc=0")) << c.what << tmux_->capture();
    EXPECT_TRUE(std::filesystem::is_empty(tree_.path("c/tmp"))) << c.what;
    // A server of its own: the one just killed may still hold its socket.
    tmux_.reset();
    tree_.dir(std::string("tmux-") + c.what[0]);
    tmux_ = std::make_unique<TmuxSession>(tree_.path(std::string("tmux-") + c.what[0]));
  }
}

}  // namespace
