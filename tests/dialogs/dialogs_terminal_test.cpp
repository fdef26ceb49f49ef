// The yes/no box, the line input and the key guide of both programs in a
// real terminal: the UI test driver runs in a private tmux server at
// 80 x 25 and gets its keys from tmux.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/shell_commands.h"

#include "guide_config.h"
#include "platform/encoding.h"

namespace {

using test_support::eventually;
using test_support::exists;
using test_support::have_program;
using test_support::read_file;
using test_support::run;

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
    socket_ = dir_ + "/tmux.sock";
    run("env LANG=C.UTF-8 LC_ALL=C.UTF-8 tmux -S '" + socket_ +
        "' -f /dev/null start-server \\; set -g default-terminal tmux-256color \\; "
        "set -g extended-keys on \\; new-session -d -x 80 -y 25 -s t "
        "'bash --norc --noprofile' 2>&1");
    ASSERT_TRUE(eventually([&] { return !tmux("display -p -t t '#{pane_pid}'").empty(); }));
  }
  void TearDown() override {
    if (!socket_.empty()) tmux("kill-server");
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  std::string tmux(const std::string& args) {
    return run("tmux -S '" + socket_ + "' " + args + " 2>/dev/null");
  }
  void keys(const std::string& keys) { tmux("send-keys -t t " + keys); }
  void literal(const std::string& text) { tmux("send-keys -t t -l '" + text + "'"); }
  std::string screen() { return tmux("capture-pane -p -t t"); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // Starts a driver subcommand in the pane and waits for its screen.
  void start(const std::string& arguments) {
    std::filesystem::remove(path("ready"));
    std::filesystem::remove(path("done"));
    std::filesystem::remove(path("quit"));
    literal("clear; " + DRIVER + " " + arguments + " --steps " + dir_);
    keys("Enter");
    ASSERT_TRUE(eventually([&] { return exists(path("ready")); })) << screen();
  }
  // Waits until the screen shows the text; returns the screen.
  std::string shows(const std::string& utf8) {
    std::string s;
    eventually([&] {
      s = screen();
      return s.find(utf8) != std::string::npos;
    });
    return s;
  }
  bool stays_without(const std::string& utf8) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return screen().find(utf8) == std::string::npos;
  }
  // Waits until the driver is done; returns its last screen.
  std::string done() {
    EXPECT_TRUE(eventually([&] { return exists(path("done")); })) << screen();
    return shows("DONE");
  }
  // Lets the driver end and waits for the shell, which would otherwise see
  // the keys of the next start dropped by the driver.
  void finish() {
    if (!exists(path("done"))) done();
    std::ofstream(path("quit")).flush();
    EXPECT_TRUE(eventually([&] {
      return tmux("display -p -t t '#{pane_current_command}'") == "bash\n";
    })) << tmux("display -p -t t '#{pane_current_command}'");
  }
  // The screen line that contains the text, or "".
  static std::string line_with(const std::string& s, const std::string& text) {
    size_t at = s.find(text);
    if (at == std::string::npos) return "";
    size_t begin = s.rfind('\n', at);
    begin = begin == std::string::npos ? 0 : begin + 1;
    return s.substr(begin, s.find('\n', at) - begin);
  }

  std::string dir_;
  std::string socket_;
};

TEST_F(DialogsInTerminal, YesNoBoxAnsweredWithKeys) {
  struct Run {
    std::vector<std::string> keys;
    std::string answer;
  };
  const Run runs[] = {{{"S-Right", "Right", "Enter"}, "1\n"}, {{"Escape"}, "-1\n"}, {{"y"}, "0\n"}};
  for (const Run& r : runs) {
    SCOPED_TRACE(r.keys.front());
    start("confirm");
    std::string s = shows("N:いいえ");
    EXPECT_NE(line_with(s, "削除しますか？").find("│"), std::string::npos) << s;
    EXPECT_NE(line_with(s, ">確認").find("╭"), std::string::npos) << s;
    EXPECT_NE(line_with(s, "ESC:中断").find("╰"), std::string::npos) << s;
    for (const std::string& k : r.keys) {
      keys(k);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    s = done();
    EXPECT_EQ(read_file(path("answer")), r.answer);
    EXPECT_NE(s.find("answer " + r.answer), std::string::npos) << s;
    finish();
  }
}

TEST_F(DialogsInTerminal, LineInputEditedWithKeys) {
  start("lineinput --text abc --limit 20");
  std::string s = shows("abc");
  EXPECT_NE(line_with(s, ">ファイル名を入力して下さい").find("╭"), std::string::npos) << s;
  // BS, two two-byte characters, one back, an insert, to the start,
  // overwrite one character.
  keys("BSpace");
  literal("日本");
  keys("Left");
  literal("x");
  keys("S-Left");
  keys("Insert");
  literal("Z");
  EXPECT_NE(shows("Zb日x本").find("Zb日x本"), std::string::npos) << screen();
  keys("Enter");
  finish();
  EXPECT_EQ(read_file(path("key")), "00D\n");
  EXPECT_EQ(read_file(path("text")), sjis::from_utf8("Zb日x本"));

  // A key the editor does not use ends the edit with the text kept.
  start("lineinput --text abc --limit 20");
  shows("abc");
  literal("d");
  keys("Up");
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
  // Presses a key and waits until the page with the text shows.
  std::string page_after(const std::string& key, const std::string& text) {
    keys(key);
    return shows(text);
  }
};

TEST_F(KeyGuideInTerminal, ShellGuidePagesWithItsBoundKeys) {
  start("keyguide --program tova --cfg-dir " + path("cfg"));
  std::string s = shows("【基本操作】");
  // The configured bindings, the slots the shell has no command for left out.
  EXPECT_NE(line_with(s, "アイテム削除").find("[DEL]"), std::string::npos) << s;
  EXPECT_NE(line_with(s, "ＤＯＳコマンド").find("CTRL+F01"), std::string::npos) << s;
  EXPECT_NE(line_with(s, "リスト再検索").find("SHIFT+F05"), std::string::npos) << s;
  EXPECT_NE(line_with(s, "次頁").find(" N "), std::string::npos) << s;
  EXPECT_EQ(s.find("ファイルコピー"), std::string::npos) << s;
  // "※" is narrow in some terminals; every cell keeps its own column.
  EXPECT_NE(s.find("ROLL UP/DOWN : ページ切替"), std::string::npos) << s;
  // ROLL UP is not the shell's page key here: N and P are.
  keys("PageDown");
  EXPECT_TRUE(stays_without("グラフキー")) << screen();
  s = page_after("N", "*A : less $@");
  EXPECT_NE(s.find("【基本操作 グラフキー】"), std::string::npos) << s;
  page_after("N", "*Q : page two starts here");
  keys("N");  // no page after the last
  EXPECT_TRUE(stays_without("【基本操作】")) << screen();
  EXPECT_NE(screen().find("*Q : page two starts here"), std::string::npos);
  page_after("P", "*A : less $@");
  // ESC closes it, although [KEY] binds ESC to the quit slot.
  keys("Escape");
  s = shows("CLOSED");
  EXPECT_EQ(s.find("ｶﾞｲﾄﾞ"), std::string::npos) << s;
  finish();
}

TEST_F(KeyGuideInTerminal, FilerGuidePagesWithRollUpAndDown) {
  start("keyguide --program tovad --cfg-dir " + path("cfg"));
  std::string s = shows("【基本操作】");
  EXPECT_NE(line_with(s, "ファイルコピー").find(" C "), std::string::npos) << s;
  EXPECT_NE(line_with(s, "ファイル移動").find(" M "), std::string::npos) << s;
  EXPECT_NE(line_with(s, "ログブラウザに切替え").find(" F "), std::string::npos) << s;
  EXPECT_NE(line_with(s, "ＤＯＳコマンド").find("CTRL+F01"), std::string::npos) << s;
  // The filer ignores the shell's page keys and pages with ROLL UP/DOWN.
  keys("N");
  EXPECT_TRUE(stays_without("グラフキー")) << screen();
  page_after("PageDown", "*A : less $@");
  page_after("PageDown", "*Z : exit");
  page_after("PageUp", "*P : page one ends here");
  page_after("PageUp", "ファイル移動");
  keys("PageUp");  // no page before the first
  EXPECT_TRUE(stays_without("グラフキー")) << screen();
  keys("Escape");
  s = shows("CLOSED");
  EXPECT_EQ(s.find("ｶﾞｲﾄﾞ"), std::string::npos) << s;
  finish();
}

}  // namespace
