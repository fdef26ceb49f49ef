// The shell and the filer as partners, in a real terminal (tmux) on a copy
// of the demo archive with its own TOVA.CFG: the filer key opens tovad in
// the section's directory, the demo's DEL and COPY macros work on tagged
// files, the filer's quit brings the shell back where it was, and the
// log-browser key always leads somewhere. Through tovarun and without it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_commands/tova_in_tmux.h"
#include "support/launcher_choice.h"
#include "support/temp_tree.h"
#include "support/tmux_session.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// From the first row of the demo's first list to the second episode of the
// serial novel, a titled section whose files lie in LOG\NOVEL.
const std::vector<std::string> TO_THE_NOVEL = {"Down", "Down", "Down", "Right", "Down"};
const char NOVEL_PATH[] = "ﾊﾟｽ : D:\\LOG\\NOVEL";

class Partners : public ::testing::TestWithParam<Launcher> {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    copy_demo(tree_);
    // The sections are all built at the start, so that the screen the shell
    // comes back to is the one it showed.
    std::string cfg = tree_.read("d/TOVA.CFG");
    size_t check = cfg.find("CHECK=1\t");
    ASSERT_NE(check, std::string::npos);
    tree_.file("d/TOVA.CFG", cfg.replace(check, 7, "CHECK=0"));
    tree_.dir("e");
    tree_.dir("c/bin");
    tmux_ = std::make_unique<TmuxSession>(tree_.root());
  }

  // A log browser on PATH that says it ran.
  void give_a_log_browser() const {
    tree_.file("c/bin/toval", "#!/bin/sh\necho \"$@\" >> \"$REC.toval\"\n");
    chmod(tree_.path("c/bin/toval").c_str(), 0755);
  }

  // Starts a program of the build (tova, or tovad with the demo's TOVA.CFG)
  // in the host directory d/dir, through tovarun or alone, and waits for its
  // screen.
  [[nodiscard]] bool start(Launcher launcher, const std::string& program = "tova",
                           const std::string& dir = "") {
    std::string line = std::string(TOVA_BUILD_DIR) + "/" + program;
    if (program == "tovad") line += " '/CD:\\TOVA.CFG'";
    line = through(launcher, line);
    return start_tova(*tmux_, tree_.path("d" + dir), line,
                      {{"TOVA_DRIVES", "C=" + tree_.path("c") + ";D=" + tree_.path("d") +
                                           ";E=" + tree_.path("e") + ";Z=/"},
                       {"TOVA_DEMO", "D:"},
                       {"TMP", tree_.path("c/tmp")},
                       {"PATH", tree_.path("c/bin") + ":" + TOVA_BUILD_DIR + ":/usr/bin:/bin"},
                       {"REC", tree_.path("rec")}},
                      true);
  }

  std::string screen() const { return below_title(*tmux_, true); }
  std::string text() const { return below_title(*tmux_, false); }
  [[nodiscard]] bool settled() const { return ::settled(*tmux_, true); }
  // Types the keys and waits until their answer is on the screen.
  void press(const std::vector<std::string>& keys) const {
    for (const std::string& k : keys) tmux_->key(k);
    EXPECT_TRUE(::settled(*tmux_, true, KEYS_ANSWERED)) << tmux_->capture();
  }
  // Waits until the screen below the title line no longer shows the text.
  [[nodiscard]] bool gone(const std::string& utf8) const {
    return tmux_->wait_until([&] { return text().find(utf8) == std::string::npos; });
  }
  [[nodiscard]] bool filer_shows(const std::string& path_line) const {
    // The filer has no idle time to wait for: its screen is whole once it
    // stands still as long as a key's answer takes.
    return tmux_->wait_for(path_line) && ::settled(*tmux_, true, KEYS_ANSWERED);
  }
  // The screen below the title line is again what it was.
  [[nodiscard]] ::testing::AssertionResult back_to(const std::string& before) const {
    if (tmux_->wait_until([&] { return screen() == before; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "before:\n" << before << "now:\n" << screen();
  }
  // The shell with the cursor on the novel's second episode, and what it shows.
  std::string shell_on_the_novel() const {
    press(TO_THE_NOVEL);
    return screen();
  }
  void quit_the_shell() const {
    tmux_->key("q");
    EXPECT_TRUE(tmux_->wait_for("TOVA-ENDED rc=0")) << tmux_->capture();
  }
  std::string novel(const std::string& name) const { return tree_.read("d/LOG/NOVEL/" + name); }

  TempTree tree_{"tova-partners"};
  std::unique_ptr<TmuxSession> tmux_;
};

TEST_P(Partners, TheFilerKeyOpensTheSectionsDirectoryAndQuitBringsTheShellBackWhereItWas) {
  ASSERT_TRUE(start(GetParam())) << tmux_->capture();
  std::string before = shell_on_the_novel();
  tmux_->key("f");
  ASSERT_TRUE(filer_shows(NOVEL_PATH)) << tmux_->capture();
  EXPECT_THAT(text(), HasSubstr("EP01    .TXT"));
  // Moving about in the filer uses the words that hold the shell's place.
  press({"Down", "Down", "3"});
  tmux_->key("q");
  EXPECT_TRUE(back_to(before));
  quit_the_shell();
}

TEST_P(Partners, TheLogBrowserKeyWithoutTovalBringsBackTheShellThatOpenedTheFiler) {
  ASSERT_TRUE(start(GetParam())) << tmux_->capture();
  std::string before = shell_on_the_novel();
  tmux_->key("f");
  ASSERT_TRUE(filer_shows(NOVEL_PATH)) << tmux_->capture();
  // Through the launcher the filer hands the shell its work back; alone,
  // the filer is the shell's child and ends into it.
  tmux_->key("f");
  EXPECT_TRUE(back_to(before));
  quit_the_shell();
}

TEST_P(Partners, TheLogBrowserKeyRunsTovalFromPathAndTheFilerComesBack) {
  give_a_log_browser();
  ASSERT_TRUE(start(GetParam(), "tovad", "/LOG/NOVEL")) << tmux_->capture();
  ASSERT_TRUE(filer_shows(NOVEL_PATH)) << tmux_->capture();
  tmux_->key("f");
  ASSERT_TRUE(tmux_->wait_until([&] { return tree_.exists("rec.toval"); })) << tmux_->capture();
  // The filer is back once the browser has ended; KYRA left it no path, so
  // it shows the directory it was started in.
  ASSERT_TRUE(filer_shows(NOVEL_PATH)) << tmux_->capture();
  tmux_->key("q");
  EXPECT_TRUE(tmux_->wait_for("TOVA-ENDED rc=0")) << tmux_->capture();
}

TEST_P(Partners, AFilerStartedAloneBringsUpTheShellWithItsListWhenThereIsNoToval) {
  ASSERT_TRUE(start(GetParam(), "tovad", "/LOG/NOVEL")) << tmux_->capture();
  ASSERT_TRUE(filer_shows(NOVEL_PATH)) << tmux_->capture();
  tmux_->key("f");
  // A shell as on a fresh start: the first list chosen and loaded, not the
  // filer's empty tables.
  ASSERT_TRUE(tmux_->wait_for("デモ会議室")) << tmux_->capture();
  ASSERT_TRUE(tmux_->wait_for("はじめにお読みください")) << tmux_->capture();
  ASSERT_TRUE(settled()) << tmux_->capture();
  EXPECT_THAT(tmux_->capture(), Not(HasSubstr("cannot")));
  // Where the log browser would have ended, the filer comes back.
  tmux_->key("q");
  ASSERT_TRUE(filer_shows("ﾊﾟｽ : D:\\LOG")) << tmux_->capture();
  tmux_->key("q");
  EXPECT_TRUE(tmux_->wait_for("TOVA-ENDED rc=0")) << tmux_->capture();
}

INSTANTIATE_TEST_SUITE_P(ThroughTovarunAndAlone, Partners, both_launchers(), launcher_name);

// --- The demo's file macros from the filer --------------------------------

using FilerMacros = Partners;

TEST_P(FilerMacros, CopyAsksOnceAndCopiesThreeTaggedFilesIntoAnotherDrive) {
  tree_.file("e/EP02.TXT", "an older copy\r\n");
  ASSERT_TRUE(start(GetParam())) << tmux_->capture();
  std::string before = shell_on_the_novel();
  tmux_->key("f");
  ASSERT_TRUE(filer_shows(NOVEL_PATH)) << tmux_->capture();
  // By name, descending: "..", EP03, EP02, EP01, AFTER.
  press({"r", "Down", "Enter", "Right", "Enter"});
  ASSERT_THAT(text(), HasSubstr("ｿｰﾄ : 名前"));
  press({"Down", "Space", "Space", "Space", "c"});
  ASSERT_TRUE(tmux_->wait_for("コピー先")) << tmux_->capture();
  tmux_->type("E:\\");
  tmux_->key("Enter");
  // EP02 is there already: the conflict box asks, and "O" overwrites.
  ASSERT_TRUE(tmux_->wait_for("ファイルが存在します")) << tmux_->capture();
  tmux_->key("o");
  ASSERT_TRUE(tmux_->wait_until([&] { return tree_.exists("e/EP01.TXT"); })) << tmux_->capture();
  EXPECT_TRUE(gone("コピー>>")) << "the progress window stays after the run\n" << text();
  ASSERT_TRUE(::settled(*tmux_, true, KEYS_ANSWERED)) << tmux_->capture();
  EXPECT_THAT(text(), Not(HasSubstr("コピー先"))) << "asked again for a later file";
  for (const char* name : {"EP01.TXT", "EP02.TXT", "EP03.TXT"})
    EXPECT_EQ(tree_.read(std::string("e/") + name), novel(name)) << name;
  EXPECT_FALSE(tree_.exists("e/AFTER.TXT"));
  // The filer is back in its directory with its sort, the tags taken.
  EXPECT_THAT(text(), HasSubstr(NOVEL_PATH));
  EXPECT_THAT(text(), HasSubstr("ｿｰﾄ : 名前"));
  std::string list = text();
  EXPECT_LT(list.find("EP03"), list.find("EP01"));
  EXPECT_THAT(list, HasSubstr("ﾀｸﾞ : 0 "));
  tmux_->key("q");
  EXPECT_TRUE(back_to(before));
  quit_the_shell();
}

TEST_P(FilerMacros, TheCopyShowsItsProgressWindowUntilTheRunEnds) {
  // Files that take a moment to copy: written out, as a sparse file's holes
  // are copied as holes, at once.
  const std::string data(48 << 20, 'x');
  for (const char* name : {"ONE.DAT", "TWO.DAT", "THREE.DAT"})
    tree_.file(std::string("d/BIG/") + name, data);
  ASSERT_TRUE(start(GetParam(), "tovad", "/BIG")) << tmux_->capture();
  ASSERT_TRUE(filer_shows("ﾊﾟｽ : D:\\BIG")) << tmux_->capture();
  // What the pane is sent from here on: on a quick machine the window may
  // be up for less time than a look at the screen takes.
  tmux_->run(
      {"pipe-pane", "-t", "t", "-o", "cat >> " + host_process::shell_quote(tree_.path("sent"))});
  press({"Home", "c"});
  ASSERT_TRUE(tmux_->wait_for("コピー先")) << tmux_->capture();
  tmux_->type("E:\\");
  tmux_->key("Enter");
  EXPECT_TRUE(tmux_->wait_until([&] {
    return tree_.exists("sent") && tree_.read("sent").find("コピー>>") != std::string::npos;
  })) << tmux_->capture();
  ASSERT_TRUE(tmux_->wait_until([&] {
    return !tree_.exists("e/THREE.DAT")
               ? false
               : std::filesystem::file_size(tree_.path("e/THREE.DAT")) == (48u << 20);
  })) << tmux_->capture();
  EXPECT_TRUE(gone("コピー>>")) << text();
  EXPECT_THAT(text(), Not(HasSubstr("コピー先")));
  for (const char* name : {"ONE.DAT", "TWO.DAT"})
    EXPECT_EQ(std::filesystem::file_size(tree_.path(std::string("e/") + name)), 48u << 20);
  tmux_->key("q");
  EXPECT_TRUE(tmux_->wait_for("TOVA-ENDED rc=0")) << tmux_->capture();
}

TEST_P(FilerMacros, DeleteOfTwoTaggedFilesAsksOnceWithDeleteY) {
  ASSERT_TRUE(start(GetParam())) << tmux_->capture();
  std::string before = shell_on_the_novel();
  tmux_->key("f");
  ASSERT_TRUE(filer_shows(NOVEL_PATH)) << tmux_->capture();
  // In the order of the directory: "..", AFTER, EP01, EP02, EP03.
  press({"Down", "Down", "Down", "Space", "Space", "DC"});
  ASSERT_TRUE(tmux_->wait_for("削除しますか")) << tmux_->capture();
  tmux_->key("y");
  ASSERT_TRUE(tmux_->wait_until([&] {
    return !tree_.exists("d/LOG/NOVEL/EP02.TXT") && !tree_.exists("d/LOG/NOVEL/EP03.TXT");
  })) << tmux_->capture();
  // The listing read again after the run, without the deleted files.
  EXPECT_TRUE(gone("EP03    .TXT")) << text();
  ASSERT_TRUE(::settled(*tmux_, true, KEYS_ANSWERED)) << tmux_->capture();
  EXPECT_THAT(text(), Not(HasSubstr("削除しますか"))) << "asked again for the second file";
  EXPECT_TRUE(tree_.exists("d/LOG/NOVEL/EP01.TXT"));
  EXPECT_TRUE(tree_.exists("d/LOG/NOVEL/AFTER.TXT"));
  EXPECT_THAT(text(), HasSubstr(NOVEL_PATH));
  tmux_->key("q");
  // The shell shows the episodes it found before; its re-search would mark
  // them missing.
  EXPECT_TRUE(back_to(before));
  quit_the_shell();
}

INSTANTIATE_TEST_SUITE_P(ThroughTovarunAndAlone, FilerMacros, both_launchers(), launcher_name);

}  // namespace
