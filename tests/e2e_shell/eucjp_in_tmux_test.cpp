// The real tova in a ja_JP.eucJP locale (made for the test with localedef):
// everything it sends the terminal is EUC-JP that a terminal of that
// encoding shows as the list, and EUC-JP typed into a line input arrives as
// that text, never as GRPH keys. tmux itself reads UTF-8, so the bytes are
// taken from the pane as they are sent and read by a terminal of our own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "platform/process.h"
#include "support/demo_archive.h"
#include "support/process_runner.h"
#include "support/temp_tree.h"
#include "support/terminal_emulator.h"
#include "support/tmux_session.h"

namespace {

using ::testing::HasSubstr;

// Whether the bytes are EUC-JP throughout.
bool valid_euc_jp(const std::string& bytes) {
  iconv_t cd = iconv_open("UTF-8", "EUC-JP");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string out(bytes.size() * 3 + 16, '\0');
  char* src = const_cast<char*>(bytes.data());
  size_t left = bytes.size();
  char* dst = out.data();
  size_t room = out.size();
  bool ok = iconv(cd, &src, &left, &dst, &room) != static_cast<size_t>(-1) && left == 0;
  iconv_close(cd);
  return ok;
}

class EucJpInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "no tmux";
    tree.dir("locales");
    ProcessResult made = run_process(
        {"/usr/bin/localedef", "-i", "ja_JP", "-f", "EUC-JP", tree.path("locales/ja_JP.eucJP")});
    if (made.exit_code != 0)
      GTEST_SKIP() << "the ja_JP.eucJP locale cannot be made here (localedef -i ja_JP -f EUC-JP: "
                   << made.out << made.err << ")";
    ASSERT_TRUE(copy_demo_archive(tree, "demo", true));
    tree.dir("home");
  }

  // What the pane was sent, as a terminal of EUC-JP shows it.
  TerminalEmulator shown() const {
    TerminalEmulator terminal(25, 80, "EUC-JP");
    terminal.feed(tree.read("sent"));
    return terminal;
  }
  [[nodiscard]] bool shows(const std::string& text) const {
    return pane.wait_until([&] {
      TerminalEmulator t = shown();
      for (int r = 0; r < 25; ++r)
        if (t.row(r).find(text) != std::string::npos) return true;
      return false;
    });
  }
  std::string screen() const {
    TerminalEmulator t = shown();
    std::string out;
    for (int r = 0; r < 25; ++r) out += t.row(r) + "\n";
    return out;
  }

  TempTree tree{"tova-euc-jp"};
  TmuxSession pane{tree.root()};
};

TEST_F(EucJpInTmux, TheScreenIsEucJpAndTypedEucJpIsText) {
  // tova starts once the pane's output is being kept.
  std::string command =
      "while [ ! -e " + host_process::shell_quote(tree.path("go")) + " ]; do sleep 0.05; done; " +
      "cd " + host_process::shell_quote(tree.path("demo")) + " && stty -g > " +
      host_process::shell_quote(tree.path("before")) + " && TOVA_DRIVES=" +
      host_process::shell_quote("D=" + tree.path("demo") + ";C=" + tree.path("home") + ";Z=/") +
      " TOVA_DEMO=D: " + host_process::shell_quote(std::string(TOVA_BUILD_DIR) + "/tova") +
      "; stty -g > " + host_process::shell_quote(tree.path("after")) + "; sleep 60";
  ASSERT_TRUE(pane.start(
      command, 80, 25,
      {{"LOCPATH", tree.path("locales")}, {"LANG", "ja_JP.eucJP"}, {"LC_ALL", "ja_JP.eucJP"}}));
  pane.run(
      {"pipe-pane", "-t", "t", "-o", "cat >> " + host_process::shell_quote(tree.path("sent"))});
  tree.file("go");
  ASSERT_TRUE(shows("はじめにお読みください")) << screen();
  // EUC-JP has no rounded corners: the frame is drawn with stand-ins, every
  // cell in its column.
  TerminalEmulator t = shown();
  EXPECT_EQ(t.row(1), "+-デモ会議室" + std::string(15, '-') + "+" + std::string(51, '-') + "+")
      << screen();
  EXPECT_THAT(t.row(2), HasSubstr("はじめにお読みください  |このディレクトリは"));
  EXPECT_EQ(t.row(23), "+" + std::string(26, '-') + "+" + std::string(51, '-') + "+");

  // 漢字 typed into the DOS command's line input, as an EUC-JP terminal
  // sends it.
  pane.key("x");
  ASSERT_TRUE(shows("ＤＯＳコマンド")) << screen();
  pane.run({"send-keys", "-t", "t", "-H", "b4", "c1", "bb", "fa"});
  ASSERT_TRUE(shows("漢字")) << screen();
  pane.key("Escape");
  ASSERT_TRUE(pane.wait_until([&] { return screen().find("ＤＯＳコマンド") == std::string::npos; }))
      << screen();
  pane.key("q");
  ASSERT_TRUE(pane.wait_until([&] { return !tree.read("after").empty(); })) << screen();
  EXPECT_EQ(tree.read("after"), tree.read("before"));
  std::string sent = tree.read("sent");
  EXPECT_TRUE(valid_euc_jp(sent));
  EXPECT_FALSE(shown().out_of_bounds());
}

}  // namespace
