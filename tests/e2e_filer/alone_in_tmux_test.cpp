// The real tovad started by itself in a tmux pane, on a copy of the demo
// archive: its one-column layout shows the real name of an alias beside it
// and the information line names the cursor entry by it; and its
// log-browser key says why it does nothing where neither toval nor tova is
// on PATH, and brings up the list shell where tova is. Through tovarun and
// without it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "support/demo_archive.h"
#include "support/launcher_choice.h"
#include "support/temp_tree.h"
#include "support/tmux_session.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const char NO_PROGRAM[] = "TOVAL.EXE（toval）も TOVA.EXE（tova）も PATH に見つかりません";
const char FILER_PATH[] = "ﾊﾟｽ : D:\\NAMES";

class FilerAlone : public ::testing::TestWithParam<Launcher> {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(copy_demo_archive(tree_, "d", false));
    tree_.dir("c/tmp");
    tree_.dir("c/bin");
    tree_.file("d/NAMES/name with spaces.txt", "real\n");
    tree_.file("d/NAMES/NOTES.TXT", "notes\n");
  }

  // tovad with the demo's TOVA.CFG (FILER=KYRA, three columns) in D:\NAMES,
  // PATH holding the directories given and nothing else.
  [[nodiscard]] bool start(const std::string& path) {
    std::string line = through(GetParam(), std::string(TOVA_BUILD_DIR) + "/tovad '/CD:\\TOVA.CFG'");
    std::string command = "cd " + host_process::shell_quote(tree_.path("d/NAMES")) + " && " + line +
                          "; echo TOVAD-ENDED rc=$?; sleep 60";
    std::vector<std::pair<std::string, std::string>> env = {
        {"TOVA_DRIVES", "C=" + tree_.path("c") + ";D=" + tree_.path("d") + ";Z=/"},
        {"TOVA_DEMO", "D:"},
        {"TMP", tree_.path("c/tmp")},
        {"PATH", path}};
    return tmux_.start(command, 80, 25, env) && tmux_.wait_for(FILER_PATH) &&
           tmux_.wait_for("NOTES   .TXT");
  }
  std::string screen() const { return tmux_.capture(); }
  void quit() const {
    tmux_.key("q");
    EXPECT_TRUE(tmux_.wait_for("TOVAD-ENDED rc=0")) << screen();
  }

  TempTree tree_{"tova-e2e-filer-alone"};
  TmuxSession tmux_{tree_.root()};
};

TEST_P(FilerAlone, TheOneColumnLayoutShowsTheRealNameOnItsRow) {
  ASSERT_TRUE(start("/usr/bin:/bin")) << screen();
  // Three columns have no room for it.
  EXPECT_THAT(line_with(screen(), "NAMEWI~1.TXT"), Not(HasSubstr("name with spaces.txt")));
  tmux_.type("1");
  ASSERT_TRUE(tmux_.wait_until([&] {
    return line_with(screen(), "NAMEWI~1.TXT").find("- A name with spaces.txt") !=
           std::string::npos;
  })) << screen();
  // On the alias, the information line names the file by its real name;
  // on a plain name, by that name alone.
  tmux_.key("Down");
  ASSERT_TRUE(tmux_.wait_for("ﾌｧｲﾙ: name with spaces.txt")) << screen();
  tmux_.key("Down");
  ASSERT_TRUE(tmux_.wait_for("ﾌｧｲﾙ: NOTES.TXT")) << screen();
  EXPECT_THAT(line_with(screen(), "ﾌｧｲﾙ:"), Not(HasSubstr("spaces")));
  quit();
}

TEST_P(FilerAlone, TheLogBrowserKeySaysWhyWhereNeitherTovalNorTovaIsOnPath) {
  ASSERT_TRUE(start("/usr/bin:/bin")) << screen();
  tmux_.key("Down");
  ASSERT_TRUE(tmux_.wait_for("ﾌｧｲﾙ: name with spaces.txt")) << screen();
  tmux_.type("f");
  ASSERT_TRUE(tmux_.wait_for(NO_PROGRAM)) << screen();
  tmux_.key("Escape");
  ASSERT_TRUE(tmux_.wait_until([&] { return screen().find(NO_PROGRAM) == std::string::npos; }))
      << screen();
  // The filer is still there, where it was.
  EXPECT_THAT(screen(), HasSubstr(FILER_PATH));
  EXPECT_THAT(screen(), HasSubstr("ﾌｧｲﾙ: name with spaces.txt"));
  quit();
}

TEST_P(FilerAlone, WithTovaOnPathTheLogBrowserKeyBringsUpTheListShell) {
  std::string tova = tree_.path("c/bin/tova");
  ASSERT_EQ(symlink((std::string(TOVA_BUILD_DIR) + "/tova").c_str(), tova.c_str()), 0);
  ASSERT_TRUE(start(tree_.path("c/bin") + ":/usr/bin:/bin")) << screen();
  tmux_.type("f");
  ASSERT_TRUE(tmux_.wait_for("デモ会議室")) << screen();
  EXPECT_THAT(screen(), Not(HasSubstr(NO_PROGRAM)));
  // The shell quits into the filer, which quits in turn.
  tmux_.type("q");
  ASSERT_TRUE(tmux_.wait_for("ﾊﾟｽ : D:\\")) << screen();
  quit();
}

INSTANTIATE_TEST_SUITE_P(ThroughTovarunAndAlone, FilerAlone, both_launchers(), launcher_name);

}  // namespace
