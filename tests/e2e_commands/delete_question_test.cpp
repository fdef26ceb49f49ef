// The delete question of a macro run over tagged items, in a real terminal
// (tmux), through a real tovarun and without it: a command line before the
// delete hands over to the launcher for every item, and still the run asks
// once, before its first delete, naming the file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/launcher_choice.h"
#include "support/temp_tree.h"
#include "support/tmux_session.h"
#include "tova_in_tmux.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class DeleteQuestion : public ::testing::TestWithParam<Launcher> {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"})
      tree_.file(std::string("c/arc/DL/") + name, "x");
    tree_.file("c/DL.LST", "DL\tThree files\tD\r\n");
    tree_.file("c/TOVA.CFG",
               "[MSG]\r\nDELETE=Y\r\n[MODE]\r\nCHECK=0\r\n[LIST]\r\nSMAX=10\r\nIMAX=100\r\n"
               "MENU=Files\tDL.LST\tC:\\ARC\tN\r\n"
               "[GRPH]\r\nD=(DL $@\r\n"
               "[KEY]\r\n01 [UP]\r\n02 [DN]\r\n13 [HOME]\r\n19 Q\r\n"
               "[MCR]\r\n(DL\r\n!true\r\n.D $1\r\n)\r\n");
    tree_.dir("c/tmp");
    tmux_ = std::make_unique<TmuxSession>(tree_.root());
    std::string program = through(GetParam(), std::string(TOVA_BUILD_DIR) + "/tova");
    ASSERT_TRUE(tmux_->start(tova_command(tree_.path("c"), program), 80, 25,
                             {{"TOVA_DRIVES", "C=" + tree_.path("c")},
                              {"TMP", tree_.path("c/tmp")},
                              {"PATH", "/usr/bin:/bin"}}));
    ASSERT_TRUE(tmux_->wait_for("Three files")) << tmux_->capture();
  }
  bool any_left() const {
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"})
      if (tree_.exists(std::string("c/arc/DL/") + name)) return true;
    return false;
  }

  TempTree tree_{"tova-delq"};
  std::unique_ptr<TmuxSession> tmux_;
};

TEST_P(DeleteQuestion, ARunOverThreeTaggedFilesAsksOnceAcrossItsHandOffs) {
  tmux_->key("Home");  // every file is new: all three tagged
  tmux_->key("M-d");
  ASSERT_TRUE(tmux_->wait_for("削除しますか")) << tmux_->capture();
  EXPECT_THAT(tmux_->capture(), HasSubstr("C:\\ARC\\DL\\A.TXT  ほか2個"));
  EXPECT_TRUE(tree_.exists("c/arc/DL/A.TXT")) << "deleted before the answer";
  tmux_->key("y");
  // A second question would wait for its answer and keep the files.
  ASSERT_TRUE(tmux_->wait_until([&] { return !any_left(); }, 20000)) << tmux_->capture();
  ASSERT_TRUE(tmux_->wait_for("TOVA  Ver")) << tmux_->capture();
  EXPECT_THAT(tmux_->capture(), Not(HasSubstr("削除しますか")));
  tmux_->key("q");
  EXPECT_TRUE(tmux_->wait_for("TOVA-ENDED rc=0")) << tmux_->capture();
}

INSTANTIATE_TEST_SUITE_P(ThroughTovarunAndAlone, DeleteQuestion, both_launchers(), launcher_name);

}  // namespace

// The start macro the user named with /A may run unattended: its deletes
// ask nothing, as ever.
TEST(StartMacroDelete, DeletesWithoutAQuestion) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempTree tree{"tova-delq-a"};
  tree.file("c/arc/X.TXT", "x");
  tree.file("c/L.LST", "ARC\tArchive\tD\r\n");
  tree.file("c/TOVA.CFG",
            "[MSG]\r\nDELETE=Y\r\n[LIST]\r\nSMAX=10\r\nIMAX=20\r\nMENU=L\tL.LST\tC:\\\tN\r\n"
            "[MCR]\r\n(DL\r\n.D C:\\ARC\\X.TXT\r\n)\r\n");
  tree.dir("c/tmp");
  TmuxSession tmux(tree.root());
  std::string program = std::string(TOVA_BUILD_DIR) + "/tova /ADL /S /Q";
  ASSERT_TRUE(tmux.start(tova_command(tree.path("c"), program), 80, 25,
                         {{"TOVA_DRIVES", "C=" + tree.path("c")}, {"TMP", tree.path("c/tmp")}}));
  ASSERT_TRUE(tmux.wait_for("TOVA-ENDED rc=0")) << tmux.capture();
  EXPECT_FALSE(tree.exists("c/arc/X.TXT"));
}
