// tova through tovarun in tmux, as a user meets it: the answer to "何かキー
// を押してください" after a command, or a key typed while the command ran,
// stops a run over tagged items; the mouse moves the list's cursor and a
// double click runs the item's command.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e_commands/tova_in_tmux.h"
#include "support/temp_tree.h"
#include "support/tmux_session.h"

namespace {

// Says what it was given, and waits until the test lets it end.
const char VIEW[] =
    "#!/bin/sh\n"
    "echo \"$*\" >> \"$REC\"\n"
    "printf 'VIEWING %s\\n' \"$*\"\n"
    "while [ ! -e \"$GO\" ]; do sleep 0.05; done\n"
    "rm -f \"$GO\"\n";

const char KEYS[] =
    "[KEY]\n01 [UP]\n02 [DN]\n03 [<-]\n04 [->]\n05 [RLDN]\n06 [RLUP]\n07 F\n08 E\n09 R\n"
    "10 L\n11 B\n12 [SPACE]\n13 [HOME]\n14 [DEL]\n17 X\n18 [HELP]\n19 Q\n"
    "[COLOR]\n2:3:E:F:20E:6\n2:3:E:F:20F:6\n2:3:E:F:20F:6\n2:3:E:F:F:0\n2:3:E:4:F:0\n"
    "2:3:E:F:20E:0\n2:3:E:F:20F:0\n0:3:0:F:20F:0\n0:3:0:F:20F:0\n";

class KeysInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    copy_demo(tree_);
    tree_.file("c/bin/view", VIEW);
    chmod(tree_.path("c/bin/view").c_str(), 0755);
    // F2 views and asks for a key afterwards; Enter views at once.
    std::string text =
        "[MODE]\nCHECK=0\nBTYPE=1\n[LIST]\nSMAX=100\nIMAX=600\n"
        "MENU=Forums\tFORUM.LST\t%TOVA_DEMO%\\FORUM\tD\n"
        "[BROWSE1]\nview $@\n=*\n[FUNC]\n02 View\t@view $@\n" +
        std::string(KEYS);
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    tree_.file("d/TOVA.CFG", crlf);
    tmux_ = std::make_unique<TmuxSession>(tree_.root());
    ASSERT_TRUE(start_tova(
        *tmux_, tree_.path("d"),
        std::string(TOVA_BUILD_DIR) + "/tovarun " + std::string(TOVA_BUILD_DIR) + "/tova",
        {{"TOVA_DRIVES", "C=" + tree_.path("c") + ";D=" + tree_.path("d") + ";Z=/"},
         {"TOVA_DEMO", "D:"},
         {"TMP", tree_.path("c/tmp")},
         {"PATH", tree_.path("c/bin") + ":/usr/bin:/bin"},
         {"REC", tree_.path("rec")},
         {"GO", tree_.path("go")}},
        true))
        << tmux_->capture();
  }

  [[nodiscard]] bool settled() const { return ::settled(*tmux_, true); }
  // Types the keys and waits until their answer is on the screen.
  void press(const std::vector<std::string>& keys) const {
    for (const std::string& k : keys) tmux_->key(k);
    EXPECT_TRUE(::settled(*tmux_, true, KEYS_ANSWERED)) << tmux_->capture();
  }
  [[nodiscard]] bool viewing(const std::string& name) const {
    return tmux_->wait_for("VIEWING " + tree_.path("d/FORUM/FSPORT/" + name));
  }
  void let_the_viewer_end() const {
    tree_.file("go");
    EXPECT_TRUE(tmux_->wait_until([&] { return !tree_.exists("go"); })) << tmux_->capture();
  }
  size_t runs() const {
    std::string text = tree_.exists("rec") ? tree_.read("rec") : "";
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
  }
  // Tags the sports forum's banner and boards 1 and 2 and runs F2 over them.
  void tag_three_and_run() const {
    tmux_->keys({"Down", "Right", "Space", "Space", "Space", "F2"});
    ASSERT_TRUE(viewing("FSPORT~B")) << tmux_->capture();
  }
  [[nodiscard]] bool asked_for_the_mouse() const {
    return tmux_->wait_until([&] { return tmux_->display("#{mouse_sgr_flag}") == "1"; });
  }

  TempTree tree_{"tova-keys"};
  std::unique_ptr<TmuxSession> tmux_;
};

struct Answer {
  const char* what;
  std::vector<std::string> keys;  // typed while the viewer runs, then at the prompt
  bool before_prompt;
  size_t runs;
};

TEST_F(KeysInTmux, TheAnswerToThePromptOrAKeyTypedAheadCarriesTheAbandon) {
  const Answer answers[] = {
      {"SHIFT+Space at the prompt", {"S-Space"}, false, 1},
      {"ESC at the prompt", {"Escape"}, false, 1},
      {"SHIFT+TAB typed while the command ran", {"BTab"}, true, 1},
  };
  const std::string at_start = below_title(*tmux_, true);
  for (const Answer& a : answers) {
    SCOPED_TRACE(a.what);
    std::remove(tree_.path("rec").c_str());
    tag_three_and_run();
    if (a.before_prompt) press(a.keys);
    let_the_viewer_end();
    // A key typed ahead answers the prompt at once.
    if (!a.before_prompt) {
      ASSERT_TRUE(tmux_->wait_for("何かキーを押してください")) << tmux_->capture();
      tmux_->keys(a.keys);
    }
    ASSERT_TRUE(tmux_->wait_for("TOVA  Ver")) << tmux_->capture();
    // The other two kept their tags: untagged, the list is back where the
    // round began, which a run that went on would not let it be.
    tmux_->keys({"Home", "Left", "Up"});
    ASSERT_TRUE(tmux_->wait_until([&] { return below_title(*tmux_, true) == at_start; }))
        << "before:\n"
        << at_start << "now:\n"
        << tmux_->capture();
    EXPECT_EQ(runs(), a.runs) << tree_.read("rec");
  }
}

TEST_F(KeysInTmux, APlainAnswerGoesOnWithTheNextItem) {
  tag_three_and_run();
  let_the_viewer_end();
  ASSERT_TRUE(tmux_->wait_for("何かキーを押してください")) << tmux_->capture();
  tmux_->key("x");
  ASSERT_TRUE(viewing("FSPORT_1")) << tmux_->capture();
  // RETURN typed while the command has the terminal in its line mode
  // arrives as LF, the code of CTRL+J: it still answers as RETURN.
  tmux_->key("Enter");
  let_the_viewer_end();
  ASSERT_TRUE(viewing("FSPORT_2")) << tmux_->capture();
  let_the_viewer_end();
  ASSERT_TRUE(tmux_->wait_for("何かキーを押してください")) << tmux_->capture();
  tmux_->key("Space");
  ASSERT_TRUE(tmux_->wait_for("TOVA  Ver")) << tmux_->capture();
  EXPECT_EQ(runs(), 3u);
}

TEST_F(KeysInTmux, TheMouseMovesTheCursorAndADoubleClickRunsTheItem) {
  ASSERT_TRUE(asked_for_the_mouse()) << "the program did not ask for mouse reporting";
  // List row r is screen line r + 3 (1-based); the sports forum is row 2,
  // under a rule.
  tmux_->send_bytes("\x1b[<0;5;5M\x1b[<0;5;5m");
  // The item pane shows the sports forum's boards now.
  ASSERT_TRUE(tmux_->wait_for("野球")) << tmux_->capture();
  ASSERT_TRUE(settled()) << tmux_->capture();
  // Below the title line, whose clock moves.
  std::string s = below_title(*tmux_, false);
  // The wheel moves the section cursor down one row and back.
  tmux_->send_bytes("\x1b[<65;5;5M");
  EXPECT_TRUE(tmux_->wait_until([&] { return below_title(*tmux_, false) != s; })) << s;
  ASSERT_TRUE(settled()) << tmux_->capture();
  tmux_->send_bytes("\x1b[<64;5;5M");
  EXPECT_TRUE(tmux_->wait_until([&] { return below_title(*tmux_, false) == s; }))
      << "before:\n"
      << s << "now:\n"
      << below_title(*tmux_, false);
  // A double click on board 1 (item row 1) runs its command.
  tmux_->send_bytes("\x1b[<0;40;4M\x1b[<0;40;4m\x1b[<0;40;4M\x1b[<0;40;4m");
  ASSERT_TRUE(viewing("FSPORT_1")) << tmux_->capture();
  // Reporting is off while the command has the terminal, on again after.
  EXPECT_EQ(tmux_->display("#{mouse_sgr_flag}"), "0");
  let_the_viewer_end();
  ASSERT_TRUE(tmux_->wait_for("TOVA  Ver")) << tmux_->capture();
  EXPECT_TRUE(asked_for_the_mouse());
  tmux_->key("q");
  ASSERT_TRUE(tmux_->wait_for("TOVA-ENDED rc=0")) << tmux_->capture();
  EXPECT_EQ(tmux_->display("#{mouse_sgr_flag}"), "0");
  EXPECT_EQ(tmux_->display("#{mouse_standard_flag}"), "0");
}

}  // namespace
