// The yes/no box, the line input and the key guide of both programs in a
// real terminal: the UI test driver runs in a private tmux server at
// 80 x 25 and gets its keys from tmux.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <vector>

#include "support/shell_commands.h"
#include "support/tmux_session.h"

#include "guide_config.h"
#include "platform/encoding.h"

namespace {

using test_support::eventually;
using test_support::exists;
using test_support::have_program;
using test_support::read_file;

const std::string DRIVER = std::string(TOVA_BUILD_DIR) + "/tests/uidriver/uidriver";

class DialogsInTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_program("tmux")) GTEST_SKIP() << "tmux is not installed";
    if (!have_program("bash")) GTEST_SKIP() << "bash is not installed";
    if (!exists(DRIVER)) GTEST_SKIP() << "the UI driver is not built";
    char pattern[] = "/tmp/tova-dialogs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    tmux_ = std::make_unique<TmuxSession>(dir_);
    ASSERT_TRUE(tmux_->start("exec bash --norc --noprofile"));
  }
  void TearDown() override {
    tmux_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  std::string screen() const { return tmux_->capture(false, TmuxSession::Blanks::Trimmed); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // Starts a driver subcommand in the pane and waits for its screen.
  void start(const std::string& arguments) {
    std::filesystem::remove(path("ready"));
    std::filesystem::remove(path("done"));
    std::filesystem::remove(path("quit"));
    tmux_->type_line("clear; " + DRIVER + " " + arguments + " --steps " + dir_);
    ASSERT_TRUE(eventually([&] { return exists(path("ready")); })) << screen();
  }
  // Waits until the screen shows the text and returns it; fails the test
  // (at the caller's line) when it never does.
  std::string shows(const std::string& utf8,
                    std::source_location at = std::source_location::current()) {
    std::string s;
    if (!eventually([&] {
          s = screen();
          return s.find(utf8) != std::string::npos;
        }))
      ADD_FAILURE_AT(at.file_name(), static_cast<int>(at.line()))
          << "the screen never showed \"" << utf8 << "\":\n"
          << s;
    return s;
  }
  // Waits until the driver is done; returns its last screen.
  std::string done(std::source_location at = std::source_location::current()) {
    EXPECT_TRUE(eventually([&] { return exists(path("done")); })) << screen();
    return shows("DONE", at);
  }
  // Lets the driver end and waits for the shell, which would otherwise see
  // the keys of the next start dropped by the driver.
  void finish() {
    if (!exists(path("done"))) done();
    std::ofstream(path("quit")).flush();
    EXPECT_TRUE(eventually([&] { return tmux_->display("#{pane_current_command}") == "bash"; }))
        << tmux_->display("#{pane_current_command}");
  }
  std::string dir_;
  std::unique_ptr<TmuxSession> tmux_;
};

TEST_F(DialogsInTerminal, YesNoBoxAnsweredWithKeys) {
  struct Run {
    std::vector<std::string> keys;
    std::string answer;
  };
  const Run runs[] = {{{"S-Right", "Right", "Enter"}, "1\n"}, {{"Escape"}, "-1\n"}, {{"y"}, "0\n"}};
  for (const Run& r : runs) {
    SCOPED_TRACE(r.keys.front());
    ASSERT_NO_FATAL_FAILURE(start("confirm"));
    std::string s = shows("N:いいえ");
    EXPECT_NE(line_with(s, "削除しますか？").find("│"), std::string::npos) << s;
    EXPECT_NE(line_with(s, ">確認").find("╭"), std::string::npos) << s;
    EXPECT_NE(line_with(s, "ESC:中断").find("╰"), std::string::npos) << s;
    tmux_->keys(r.keys);
    s = done();
    EXPECT_EQ(read_file(path("answer")), r.answer);
    EXPECT_NE(s.find("answer " + r.answer), std::string::npos) << s;
    finish();
  }
}

TEST_F(DialogsInTerminal, LineInputEditedWithKeys) {
  ASSERT_NO_FATAL_FAILURE(start("lineinput --text abc --limit 20"));
  std::string s = shows("abc");
  EXPECT_NE(line_with(s, ">ファイル名を入力して下さい").find("╭"), std::string::npos) << s;
  // BS, two two-byte characters, one back, an insert, to the start,
  // overwrite one character.
  tmux_->key("BSpace");
  tmux_->type("日本");
  tmux_->key("Left");
  tmux_->type("x");
  tmux_->key("S-Left");
  tmux_->key("Insert");
  tmux_->type("Z");
  shows("Zb日x本");
  tmux_->key("Enter");
  finish();
  EXPECT_EQ(read_file(path("key")), "00D\n");
  EXPECT_EQ(read_file(path("text")), sjis::from_utf8("Zb日x本"));

  // A key the editor does not use ends the edit with the text kept.
  ASSERT_NO_FATAL_FAILURE(start("lineinput --text abc --limit 20"));
  shows("abc");
  tmux_->type("d");
  tmux_->key("Up");
  finish();
  EXPECT_EQ(read_file(path("key")), "148\n");
  EXPECT_EQ(read_file(path("text")), "abcd");
}

class KeyGuideInTerminal : public DialogsInTerminal {
 protected:
  void SetUp() override {
    DialogsInTerminal::SetUp();
    if (IsSkipped()) return;
    std::filesystem::create_directories(path("cfg"));
    std::ofstream(path("cfg/TOVA.CFG"), std::ios::binary) << guide_test_config();
  }
  // Presses the keys and waits until the page with the text shows.
  std::string page_after(const std::vector<std::string>& keys, const std::string& text,
                         std::source_location at = std::source_location::current()) {
    tmux_->keys(keys);
    return shows(text, at);
  }
};

// The pages of the guide of the test's TOVA.CFG, each by a text that shows
// on it alone.
const char FIRST_PAGE[] = "【基本操作】";
const char GRPH_A_TO_P[] = "Alt+A : less $@";
const char GRPH_Q_TO_Z[] = "Alt+Z : exit";

// A key that must not turn the page is followed by one that does: the page
// that shows then tells whether the first key turned it too.
TEST_F(KeyGuideInTerminal, ShellGuidePagesWithItsBoundKeys) {
  ASSERT_NO_FATAL_FAILURE(start("keyguide --program tova --cfg-dir " + path("cfg")));
  std::string s = shows(FIRST_PAGE);
  // The configured bindings, the slots the shell has no command for left out.
  EXPECT_NE(line_with(s, "アイテム削除").find("[Del]"), std::string::npos) << s;
  EXPECT_NE(line_with(s, "ＤＯＳコマンド").find("Ctrl+F1"), std::string::npos) << s;
  EXPECT_NE(line_with(s, "リスト再検索").find("Shift+F5"), std::string::npos) << s;
  EXPECT_NE(line_with(s, "次頁").find(" N "), std::string::npos) << s;
  EXPECT_EQ(s.find("ファイルコピー"), std::string::npos) << s;
  // "※" is narrow in some terminals; every cell keeps its own column.
  EXPECT_NE(s.find("PgUp/PgDn : ページ切替"), std::string::npos) << s;
  s = page_after({"N"}, GRPH_A_TO_P);
  EXPECT_NE(s.find("【基本操作 グラフキー】"), std::string::npos) << s;
  // ROLL UP is not the shell's page key here: N and P are.
  page_after({"PageDown", "P"}, FIRST_PAGE);
  page_after({"N"}, GRPH_A_TO_P);
  s = page_after({"N"}, "Alt+Q : page two starts here");
  EXPECT_NE(s.find(GRPH_Q_TO_Z), std::string::npos) << s;
  page_after({"N", "P"}, GRPH_A_TO_P);  // no page after the last
  // ESC closes it, although [KEY] binds ESC to the quit slot.
  tmux_->key("Escape");
  s = shows("CLOSED");
  EXPECT_EQ(s.find("ｶﾞｲﾄﾞ"), std::string::npos) << s;
  finish();
}

TEST_F(KeyGuideInTerminal, FilerGuidePagesWithRollUpAndDown) {
  ASSERT_NO_FATAL_FAILURE(start("keyguide --program tovad --cfg-dir " + path("cfg")));
  std::string s = shows(FIRST_PAGE);
  EXPECT_NE(line_with(s, "ファイルコピー").find(" C "), std::string::npos) << s;
  EXPECT_NE(line_with(s, "ファイル移動").find(" M "), std::string::npos) << s;
  EXPECT_NE(line_with(s, "ログブラウザに切替え").find(" F "), std::string::npos) << s;
  EXPECT_NE(line_with(s, "ＤＯＳコマンド").find("Ctrl+F1"), std::string::npos) << s;
  page_after({"PageDown"}, GRPH_A_TO_P);
  // The filer ignores the shell's page keys and pages with ROLL UP/DOWN.
  page_after({"N", "PageUp"}, FIRST_PAGE);
  page_after({"PageDown"}, GRPH_A_TO_P);
  s = page_after({"PageDown"}, GRPH_Q_TO_Z);
  EXPECT_NE(s.find("Alt+Q : page two starts here"), std::string::npos) << s;
  page_after({"PageUp"}, "Alt+P : page one ends here");
  page_after({"PageUp"}, "ファイル移動");
  page_after({"PageUp", "PageDown"}, GRPH_A_TO_P);  // no page before the first
  tmux_->key("Escape");
  s = shows("CLOSED");
  EXPECT_EQ(s.find("ｶﾞｲﾄﾞ"), std::string::npos) << s;
  finish();
}

}  // namespace
