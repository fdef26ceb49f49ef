// From an archive on disk to browsing it: tova --new writes the files, and
// the real tova started in the archive's directory shows its sections, with
// the marks of old and new files, a forum's boards, and pages down on
// PageDown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/encoding.h"
#include "support/process_runner.h"
#include "support/temp_tree.h"
#include "support/tmux_session.h"

namespace {

using ::testing::HasSubstr;

namespace fs = std::filesystem;

TEST(GeneratedInTmux, BrowseTheNewList) {
  if (!TmuxSession::available()) GTEST_SKIP() << "no tmux";
  TempTree tree{"tova-new-tmux"};
  auto sjis_file = [&](const std::string& rel, const std::string& text, bool old) {
    tree.file("home/arc/" + rel, sjis::from_utf8(text));
    if (old)
      fs::last_write_time(tree.path("home/arc/" + rel),
                          fs::file_time_type::clock::now() - std::chrono::hours(24 * 10));
  };
  sjis_file("README.TXT", "はじめに\r\n", true);
  sjis_file("FCOOK_",
            "【料理フォーラム　会議室一覧】\r\n"
            " 1 WASHOKU ( 128)   06/15   和食の部屋\r\n"
            " 2 YOSHOKU (  57)   06/14   洋食\r\n",
            true);
  sjis_file("FCOOK_1", "today's log\r\n", false);
  sjis_file("FCOOK_2", "an old log\r\n", true);
  // Enough mail that PageDown has somewhere to go.
  for (int i = 0; i < 40; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "MAIL/M%04d.TXT", i);
    sjis_file(name, "mail\r\n", true);
  }

  std::string build = TOVA_BUILD_DIR;
  ProcessOptions options;
  options.cwd = tree.path("home");
  options.set_env = {{"HOME", tree.path("home")}};
  options.unset_env = {"TOVA_DRIVES"};
  ProcessResult made = run_process({build + "/tova", "--new", "Logs", "arc"}, options);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  // The start it tells of, typed as it says.
  ASSERT_THAT(made.out, HasSubstr("  cd " + tree.path("home/arc") + " && tovarun tova\n"));
  tree.file("run.sh", "unset TOVA_DRIVES\nexport HOME=" + tree.path("home") +
                          "\nexport PATH=" + build + ":$PATH\ncd " + tree.path("home/arc") +
                          " && tovarun tova\necho EXIT=$?\nsleep 60\n");
  TmuxSession tmux(tree.root());
  ASSERT_TRUE(tmux.start("sh " + tree.path("run.sh")));
  // The marks come once the idle scan has built every section.
  ASSERT_TRUE(tmux.wait_for("│◎ 料理フォーラム")) << tmux.capture();
  std::string screen = tmux.capture();
  EXPECT_THAT(screen, HasSubstr("╭─Logs─"));
  EXPECT_THAT(line_with(screen, "README.TXT"), HasSubstr("│○ README.TXT"));
  EXPECT_THAT(line_with(screen, "MAIL"), HasSubstr("│○ MAIL"));
  EXPECT_THAT(screen, HasSubstr("│──────────────────────────│"));

  // Into the forum, past the rule: its boards, the new log and the old one.
  tmux.keys({"Down", "Right"});
  ASSERT_TRUE(tmux.wait_for("和食の部屋")) << tmux.capture();
  EXPECT_THAT(line_with(tmux.capture(), "和食の部屋"), HasSubstr("│◎  1 和食の部屋"));
  EXPECT_THAT(line_with(tmux.capture(), "洋食"), HasSubstr("│○  2 洋食"));

  // The mail directory, and PageDown moves the list on, not back.
  tmux.keys({"Left", "Down", "Right"});
  ASSERT_TRUE(tmux.wait_for("M0000.TXT")) << tmux.capture();
  tmux.keys({"NPage", "NPage", "NPage"});
  ASSERT_TRUE(tmux.wait_until([&] {
    return tmux.capture().find("M0000.TXT") == std::string::npos;
  })) << tmux.capture();
  EXPECT_THAT(tmux.capture(), HasSubstr("M0030.TXT"));

  tmux.keys({"q"});
  ASSERT_TRUE(tmux.wait_for("EXIT=")) << tmux.capture();
  EXPECT_THAT(tmux.capture(), HasSubstr("EXIT=0"));
}

}  // namespace
