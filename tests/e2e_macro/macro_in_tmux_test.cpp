// The demo's macros in a real terminal (tmux), typed and answered with real
// keys: the DOS key's command line and its history picker, the viewer menu
// chosen with the cursor keys, and Ctrl-C ending a macro that loops.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e_commands/tova_in_tmux.h"
#include "support/launcher_choice.h"
#include "support/temp_tree.h"
#include "support/tmux_session.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Records what it was given and waits until the test lets it end, so that
// the screen it leaves can be read.
const char RECORDER[] =
    "#!/bin/sh\n"
    "echo \"$*\" >> \"$REC\"\n"
    "printf 'RAN %s\\n' \"$*\"\n"
    "while [ ! -e \"$GO\" ]; do sleep 0.05; done\n"
    "rm -f \"$GO\"\n";

class MacrosInTerminal : public ::testing::TestWithParam<Launcher> {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    copy_demo(tree_);
    for (const char* tool : {"rec", "less"}) {
      tree_.file(std::string("c/bin/") + tool, RECORDER);
      chmod(tree_.path(std::string("c/bin/") + tool).c_str(), 0755);
    }
  }

  // A fresh start of tova in a tmux server of its own.
  [[nodiscard]] bool start(const std::string& socket_dir) {
    tree_.dir(socket_dir);
    tmux_ = std::make_unique<TmuxSession>(tree_.path(socket_dir));
    std::string program = through(GetParam(), std::string(TOVA_BUILD_DIR) + "/tova");
    return start_tova(*tmux_, tree_.path("d"), program,
                      {{"TOVA_DRIVES", "C=" + tree_.path("c") + ";D=" + tree_.path("d")},
                       {"TOVA_DEMO", "D:"},
                       {"TMP", tree_.path("c/tmp")},
                       {"PATH", tree_.path("c/bin") + ":/usr/bin:/bin"},
                       {"REC", tree_.path("rec.log")},
                       {"GO", tree_.path("go")}},
                      false);
  }
  std::string screen() const { return below_title(*tmux_, false); }
  // Types the keys and waits until their answer is on the screen.
  void press(const std::vector<std::string>& keys) const {
    for (const std::string& k : keys) tmux_->key(k);
    EXPECT_TRUE(::settled(*tmux_, false, KEYS_ANSWERED)) << tmux_->capture();
  }
  // The recorder ran with these arguments; it ends, and tova is back.
  [[nodiscard]] ::testing::AssertionResult ran(const std::string& arguments) const {
    if (!tmux_->wait_for("RAN " + arguments))
      return ::testing::AssertionFailure() << "did not run: " << arguments << "\n"
                                           << tmux_->capture();
    tree_.file("go");
    if (!tmux_->wait_until([&] { return !tree_.exists("go"); }))
      return ::testing::AssertionFailure() << "did not end: " << arguments << "\n"
                                           << tmux_->capture();
    return ::testing::AssertionSuccess();
  }
  // The DOS key asks for a key before tova comes back (the keys after it
  // wait in the terminal until tova reads them).
  void answer_the_pause() const {
    ASSERT_TRUE(tmux_->wait_for("何かキーを押してください")) << tmux_->capture();
    tmux_->key("Space");
    ASSERT_TRUE(tmux_->wait_for("TOVA  Ver")) << tmux_->capture();
  }
  std::vector<std::string> recorded() const {
    std::vector<std::string> out;
    std::string text = tree_.exists("rec.log") ? tree_.read("rec.log") : "";
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
      out.push_back(text.substr(start, nl - start));
    return out;
  }
  // A lone ESC is told from a sequence only after a short wait, so the
  // screen may look settled before it is taken.
  [[nodiscard]] bool gone(const std::string& text) const {
    return tmux_->wait_until([&] { return tmux_->capture().find(text) == std::string::npos; });
  }
  void quit() const {
    tmux_->key("q");
    EXPECT_TRUE(tmux_->wait_for("TOVA-ENDED rc=0")) << tmux_->capture();
  }

  TempTree tree_{"tova-mcr"};
  std::unique_ptr<TmuxSession> tmux_;
};

const char DOS_TITLE[] = "ＤＯＳコマンド";
const char PICKER_TITLE[] = "ﾋｽﾄﾘ選択";

TEST_P(MacrosInTerminal, TheDosKeyRunsTheLineTypedAndOffersTheEarlierLines) {
  ASSERT_TRUE(start("t1")) << tmux_->capture();
  // Two lines typed; the box starts empty each time, so the second is typed
  // afresh rather than onto the end of the first.
  tmux_->key("x");
  ASSERT_TRUE(tmux_->wait_for(DOS_TITLE)) << tmux_->capture();
  tmux_->type_line("rec one");
  ASSERT_TRUE(ran("one"));
  answer_the_pause();
  tmux_->key("x");
  ASSERT_TRUE(tmux_->wait_for(DOS_TITLE)) << tmux_->capture();
  EXPECT_THAT(tmux_->capture(), Not(HasSubstr("rec one")));
  tmux_->type_line("rec two");
  ASSERT_TRUE(ran("two"));
  answer_the_pause();

  // Cursor up opens the picker on the newest line; one more up and Enter
  // take the older one into the box, Enter runs it.
  tmux_->key("x");
  ASSERT_TRUE(tmux_->wait_for(DOS_TITLE)) << tmux_->capture();
  tmux_->key("Up");
  ASSERT_TRUE(tmux_->wait_for(PICKER_TITLE)) << tmux_->capture();
  std::string picker = tmux_->capture();
  EXPECT_THAT(picker, HasSubstr("rec one"));
  EXPECT_THAT(picker, HasSubstr("rec two"));
  tmux_->keys({"Up", "Enter"});
  EXPECT_TRUE(gone(PICKER_TITLE)) << tmux_->capture();
  tmux_->key("Enter");
  ASSERT_TRUE(ran("one"));
  answer_the_pause();
  EXPECT_EQ(recorded(), (std::vector<std::string>{"one", "two", "one"}));

  // ESC in the box ends the macro: nothing runs and the list goes on.
  tmux_->key("x");
  ASSERT_TRUE(tmux_->wait_for(DOS_TITLE)) << tmux_->capture();
  tmux_->key("Escape");
  EXPECT_TRUE(gone(DOS_TITLE)) << tmux_->capture();
  quit();

  // A fresh start has no history: the picker opens on empty lines.
  ASSERT_TRUE(start("t2")) << tmux_->capture();
  tmux_->key("x");
  ASSERT_TRUE(tmux_->wait_for(DOS_TITLE)) << tmux_->capture();
  tmux_->key("Up");
  ASSERT_TRUE(tmux_->wait_for(PICKER_TITLE)) << tmux_->capture();
  EXPECT_THAT(tmux_->capture(), Not(HasSubstr("rec ")));
  tmux_->key("Enter");
  EXPECT_TRUE(gone(PICKER_TITLE)) << tmux_->capture();
  tmux_->key("Escape");
  EXPECT_TRUE(gone(DOS_TITLE)) << tmux_->capture();
  EXPECT_EQ(recorded().size(), 3u);
  quit();
}

TEST_P(MacrosInTerminal, EscClosesTheHistoryPickerWhereEscIsAlsoAKeyOfTheList) {
  // The demo binds ESC to quitting the list; in the picker it still cancels.
  ASSERT_TRUE(start("t1")) << tmux_->capture();
  tmux_->key("x");
  ASSERT_TRUE(tmux_->wait_for(DOS_TITLE)) << tmux_->capture();
  tmux_->key("Up");
  ASSERT_TRUE(tmux_->wait_for(PICKER_TITLE)) << tmux_->capture();
  tmux_->key("Escape");
  EXPECT_TRUE(gone(PICKER_TITLE)) << tmux_->capture();
  tmux_->key("Escape");
  EXPECT_TRUE(gone(DOS_TITLE)) << tmux_->capture();
  quit();
}

// The cooking forum's first board log.
const std::vector<std::string> TO_A_BOARD_LOG = {"Down", "Down", "Down", "Down", "Right", "Down"};

TEST_P(MacrosInTerminal, TheViewerMenuIsChosenWithTheCursorKeys) {
  ASSERT_TRUE(start("t1")) << tmux_->capture();
  press(TO_A_BOARD_LOG);
  std::string before = screen();
  tmux_->key("F8");
  ASSERT_TRUE(tmux_->wait_for("ビューア選択")) << tmux_->capture();
  std::string menu = tmux_->capture();
  for (const char* entry : {"UTF-8に変換してless", "そのままless", "16進ダンプ"})
    EXPECT_THAT(menu, HasSubstr(entry));
  // Down twice reaches the dump, up once comes back to the plain viewer.
  press({"Down", "Down", "Up", "Enter"});
  ASSERT_TRUE(ran(tree_.path("d/LOG/FCOOK_1")));
  ASSERT_TRUE(tmux_->wait_for("TOVA  Ver")) << tmux_->capture();
  EXPECT_TRUE(tmux_->wait_until([&] { return screen() == before; })) << screen();

  // ESC in the menu runs nothing.
  tmux_->key("F8");
  ASSERT_TRUE(tmux_->wait_for("ビューア選択")) << tmux_->capture();
  tmux_->key("Escape");
  EXPECT_TRUE(gone("ビューア選択")) << tmux_->capture();
  EXPECT_TRUE(tmux_->wait_until([&] { return screen() == before; })) << screen();
  // A viewer started by ESC would keep the terminal, and the quit with it.
  quit();
  EXPECT_EQ(recorded(), (std::vector<std::string>{tree_.path("d/LOG/FCOOK_1")}));
}

TEST_P(MacrosInTerminal, CtrlCEndsALoopingMacroAndTheShellGoesOn) {
  // A macro that waits for RETURN without end, and one that runs after it.
  std::string cfg = tree_.read("d/TOVA.CFG");
  cfg.replace(cfg.find("[FUNC]\r\n"), 8, "[FUNC]\r\n09 Loop\t(LOOP\r\n");
  cfg.replace(cfg.find("[GRPH]\r\n"), 8, "[GRPH]\r\nZ=(AFTER\r\n");
  cfg +=
      "(LOOP\r\n:L\r\n.J R OUT\r\n.J N L\r\n:OUT\r\nrec out\r\n)\r\n"
      "(AFTER\r\nrec after\r\n)\r\n";
  tree_.file("d/TOVA.CFG", cfg);
  ASSERT_TRUE(start("t1")) << tmux_->capture();
  std::string before = screen();
  press({"F9"});
  // The loop shows nothing; Ctrl-C ends it without the command after it.
  // The cursor moves only once the loop is over, and comes back to a
  // screen that Ctrl-C left as it was.
  press({"C-c"});
  tmux_->key("Down");
  ASSERT_TRUE(tmux_->wait_until([&] { return screen() != before; })) << "the cursor does not move";
  tmux_->key("Up");
  EXPECT_TRUE(tmux_->wait_until([&] { return screen() == before; })) << screen();
  tmux_->key("M-z");
  ASSERT_TRUE(ran("after"));
  EXPECT_EQ(recorded(), (std::vector<std::string>{"after"}));
  quit();
}

INSTANTIATE_TEST_SUITE_P(Both, MacrosInTerminal, both_launchers(), launcher_name);

}  // namespace
