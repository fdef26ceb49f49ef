// tova in a real terminal (tmux), through a real tovarun and without it, on
// a copy of the demo archive: commands started by Enter, function keys and
// the filer key reach host programs with host paths, the screen gives way
// to them, and tova comes back exactly where the user was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/encoding.h"
#include "support/launcher_choice.h"
#include "support/temp_tree.h"
#include "support/tmux_session.h"
#include "tova_in_tmux.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The keys of the demo, without its comments, and its colours.
const char KEYS_AND_COLOURS[] =
    "[KEY]\n01 [UP]\n02 [DN]\n03 [<-]\n04 [->]\n05 [RLDN]\n06 [RLUP]\n07 F\n08 E\n09 R\n"
    "10 L\n11 B\n12 [SPACE]\n13 [HOME]\n14 [DEL]\n15 C\n16 M\n17 X\n18 [HELP]\n19 Q\n"
    "[COLOR]\n2:3:E:F:20E:6\n2:3:E:F:20F:6\n2:3:E:F:20F:6\n2:3:E:F:F:0\n2:3:E:4:F:0\n"
    "2:3:E:F:20E:0\n2:3:E:F:20F:0\n0:3:0:F:20F:0\n0:3:0:F:20F:0\n";

// A viewer that says what it was given and waits until the test lets it end.
const char VIEW[] =
    "#!/bin/sh\n"
    "echo \"$*\" >> \"$REC\"\n"
    "[ -f \"$1\" ] && cat \"$1\" >> \"$REC.content\"\n"
    "printf 'VIEWING %s\\n' \"$*\"\n"
    "while [ ! -e \"$GO\" ]; do sleep 0.05; done\n"
    "rm -f \"$GO\"\n";

class ShellInTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    copy_demo(tree_);
    tree_.file("c/bin/view", VIEW);
    // The filer: says that it ran, then runs.
    tree_.file("c/bin/tovad", "#!/bin/sh\necho filer >> \"$REC.filer\"\nexec " +
                                  std::string(TOVA_BUILD_DIR) + "/tovad \"$@\"\n");
    chmod(tree_.path("c/bin/view").c_str(), 0755);
    chmod(tree_.path("c/bin/tovad").c_str(), 0755);
    tmux_ = std::make_unique<TmuxSession>(tree_.root());
  }

  // A configuration of the demo's lists (the forums first) with the viewer
  // bound to Enter, F2 and F7.
  void test_config(const std::string& tools = "FILER=KYRA\n") {
    std::string text = "[MODE]\nCHECK=0\nBTYPE=1\n[TOOL]\n" + tools +
                       "[LIST]\nSMAX=100\nIMAX=600\n"
                       "MENU=Forums\tFORUM.LST\t%TOVA_DEMO%\\FORUM\tD\n"
                       "MENU=Logs\tDEMO.LST\t%TOVA_DEMO%\\LOG\tN\n"
                       "[BROWSE1]\nview $@\n=*\n"
                       "[FUNC]\n02 View\tview $@\n07 Plain\tview plain\n" +
                       KEYS_AND_COLOURS;
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    tree_.file("d/TOVA.CFG", crlf);
  }

  // Starts tova in the archive, through tovarun or alone, and waits for its
  // list.
  [[nodiscard]] bool start(Launcher launcher, const std::string& options = "") {
    std::string program = through(launcher, std::string(TOVA_BUILD_DIR) + "/tova" + options);
    return start_tova(*tmux_, tree_.path("d"), program,
                      {{"TOVA_DRIVES", "C=" + tree_.path("c") + ";D=" + tree_.path("d") + ";Z=/"},
                       {"TOVA_DEMO", "D:"},
                       {"TMP", tree_.path("c/tmp")},
                       {"PATH", tree_.path("c/bin") + ":/usr/bin:/bin"},
                       {"REC", tree_.path("rec")},
                       {"GO", tree_.path("go")}},
                      true);
  }

  // Everything below the title line (whose clock moves), with colours.
  std::string screen() const { return below_title(*tmux_, true); }
  // The filer has no idle time to wait for: its screen is whole once it
  // stands still as long as a key's answer takes.
  [[nodiscard]] bool filer_settled() const { return ::settled(*tmux_, true, KEYS_ANSWERED); }
  // Types the keys and waits until their answer is on the screen.
  void press(const std::vector<std::string>& keys) const {
    for (const std::string& k : keys) tmux_->key(k);
    EXPECT_TRUE(::settled(*tmux_, true, KEYS_ANSWERED)) << tmux_->capture();
  }
  // The list takes a key: the cursor goes down and back up.
  [[nodiscard]] bool list_answers() const {
    if (!::settled(*tmux_, true, KEYS_ANSWERED)) return false;
    std::string was = screen();
    tmux_->key("Down");
    if (!tmux_->wait_until([&] { return screen() != was; })) return false;
    tmux_->key("Up");
    return tmux_->wait_until([&] { return screen() == was; });
  }
  // The viewer is running with these arguments: the screen gave way to it.
  [[nodiscard]] bool viewing(const std::string& arguments) const {
    return tmux_->wait_for("VIEWING " + arguments) &&
           tmux_->capture().find("TOVA  Ver") == std::string::npos;
  }
  void let_the_viewer_end() const {
    tree_.file("go");
    EXPECT_TRUE(tmux_->wait_until([&] { return !tree_.exists("go"); })) << tmux_->capture();
  }
  // tova is back and shows what it showed before.
  [[nodiscard]] ::testing::AssertionResult back_to(const std::string& before) const {
    if (tmux_->wait_for("TOVA  Ver") && tmux_->wait_until([&] { return screen() == before; }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "before:\n" << before << "now:\n" << screen();
  }
  std::vector<std::string> lines(const std::string& rel) const {
    std::vector<std::string> out;
    std::string text = tree_.read(rel);
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
      out.push_back(text.substr(start, nl - start));
    return out;
  }
  std::string host(const std::string& rel) const { return tree_.path("d/" + rel); }
  // Quits tova and waits for the end of the session's command.
  void quit() const {
    tmux_->key("q");
    EXPECT_TRUE(tmux_->wait_for("TOVA-ENDED rc=0")) << tmux_->capture();
  }

  TempTree tree_{"tova-term"};
  std::unique_ptr<TmuxSession> tmux_;
};

class ShellInTerminalBoth : public ShellInTerminal,
                            public ::testing::WithParamInterface<Launcher> {};

using Keys = std::vector<std::string>;
Keys operator+(Keys keys, const Keys& more) {
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

// The forums list: section 3 is the PC forum; its items are the banner and
// boards 1 to 4, of which boards 1 and 2 have logs.
const std::vector<std::string> TO_PC_FORUM = {"Down", "Down", "Right"};
// Section 2 is the sports forum, whose banner and boards 1 and 2 have logs.
const std::vector<std::string> TO_SPORTS_FORUM = {"Down", "Right"};

TEST_P(ShellInTerminalBoth, EnterOnABoardLogRunsTheViewerOnItsHostFileAndComesBack) {
  test_config();
  ASSERT_TRUE(start(GetParam())) << tmux_->capture();
  press(TO_PC_FORUM + Keys{"Down", "Down"});
  std::string before = screen();
  ASSERT_THAT(before, HasSubstr("ＭＳ－ＤＯＳ"));
  tmux_->key("Enter");
  ASSERT_TRUE(viewing(host("FORUM/FPC/FPC_2"))) << tmux_->capture();
  EXPECT_EQ(tree_.read("rec.content"), tree_.read("d/FORUM/FPC/FPC_2"));
  let_the_viewer_end();
  EXPECT_TRUE(back_to(before));
  EXPECT_EQ(lines("rec"), std::vector<std::string>{host("FORUM/FPC/FPC_2")});
  quit();
}

TEST_P(ShellInTerminalBoth, AFunctionKeyOverTwoTaggedItemsRunsTwiceAndTakesTheTags) {
  test_config();
  ASSERT_TRUE(start(GetParam())) << tmux_->capture();
  // Where the cursor will be after tagging boards 1 and 2, without tags.
  press(TO_PC_FORUM + Keys{"Down", "Down", "Down"});
  std::string untagged = screen();
  press({"Up", "Up", "Space", "Space"});
  ASSERT_NE(screen(), untagged) << "the tags show";
  tmux_->key("F2");
  ASSERT_TRUE(viewing(host("FORUM/FPC/FPC_1"))) << tmux_->capture();
  let_the_viewer_end();
  ASSERT_TRUE(viewing(host("FORUM/FPC/FPC_2"))) << tmux_->capture();
  let_the_viewer_end();
  EXPECT_TRUE(back_to(untagged));
  EXPECT_EQ(lines("rec"),
            (std::vector<std::string>{host("FORUM/FPC/FPC_1"), host("FORUM/FPC/FPC_2")}));
  quit();
}

INSTANTIATE_TEST_SUITE_P(Both, ShellInTerminalBoth, both_launchers(), launcher_name);

TEST_F(ShellInTerminal, AShiftKeyWaitingAtTheRestartAbandonsTheRun) {
  // This terminal reports no held keys: a SHIFT key typed while the first
  // command runs stands for SHIFT held at the restart.
  test_config();
  ASSERT_TRUE(start(Launcher::With)) << tmux_->capture();
  press(TO_SPORTS_FORUM + Keys{"Space", "Space", "Space"});  // the banner and boards 1 and 2
  tmux_->key("F2");
  ASSERT_TRUE(viewing(host("FORUM/FSPORT/FSPORT~B"))) << tmux_->capture();
  tmux_->key("BTab");
  let_the_viewer_end();
  ASSERT_TRUE(tmux_->wait_for("TOVA  Ver")) << tmux_->capture();
  // The cursor moves: no further run holds the terminal.
  ASSERT_TRUE(list_answers()) << tmux_->capture();
  EXPECT_EQ(lines("rec"), std::vector<std::string>{host("FORUM/FSPORT/FSPORT~B")});
  // The other two kept their tags (and the count): the same key now runs
  // for them.
  tmux_->key("F2");
  ASSERT_TRUE(viewing(host("FORUM/FSPORT/FSPORT_1"))) << tmux_->capture();
  let_the_viewer_end();
  ASSERT_TRUE(viewing(host("FORUM/FSPORT/FSPORT_2"))) << tmux_->capture();
  let_the_viewer_end();
  ASSERT_TRUE(tmux_->wait_for("TOVA  Ver"));
  // A further run would keep the terminal, and the quit with it.
  quit();
  EXPECT_EQ(lines("rec").size(), 3u);
}

TEST_F(ShellInTerminal, TheFilerKeyWithKyraStartsTovadAndTheShellComesBackAfterIt) {
  test_config();
  ASSERT_TRUE(start(Launcher::With)) << tmux_->capture();
  press(TO_PC_FORUM + Keys{"Down"});
  std::string before = screen();
  tmux_->key("f");
  ASSERT_TRUE(tmux_->wait_until([&] { return tree_.exists("rec.filer"); })) << tmux_->capture();
  ASSERT_TRUE(tmux_->wait_for("ﾊﾟｽ :")) << tmux_->capture();
  ASSERT_TRUE(filer_settled()) << tmux_->capture();
  // The filer's quit: the launcher brings the shell back where it was.
  tmux_->key("q");
  EXPECT_TRUE(back_to(before)) << tmux_->capture();
  EXPECT_THAT(tmux_->capture(), Not(HasSubstr("cannot")));
  EXPECT_EQ(lines("rec.filer").size(), 1u);
  EXPECT_FALSE(tree_.exists("c/tmp/TOV.TMP")) << "tovad took the work data over";
  quit();
}

TEST_F(ShellInTerminal, StartedWithSlashFTheShellComesBackOnceTheFilerEnds) {
  test_config();
  // /F hands over to the filer at once; coming back must not do it again.
  ASSERT_TRUE(start(Launcher::With, " /F")) << tmux_->capture();
  ASSERT_TRUE(tmux_->wait_for("ﾊﾟｽ :")) << tmux_->capture();
  ASSERT_TRUE(filer_settled()) << tmux_->capture();
  tmux_->key("q");
  ASSERT_TRUE(tmux_->wait_until([&] {
    return tmux_->capture().find("ﾊﾟｽ :") == std::string::npos;
  })) << tmux_->capture();
  // A second hand-over would take the quit that follows.
  quit();
  EXPECT_EQ(lines("rec.filer").size(), 1u);
}

TEST_F(ShellInTerminal, WithoutTheLauncherTheFilerKeyRunsTovadAndTheListComesBackWhereItWas) {
  test_config();
  ASSERT_TRUE(start(Launcher::Without)) << tmux_->capture();
  std::string first = screen();
  press(TO_PC_FORUM + Keys{"Down", "B"});
  std::string before = screen();
  ASSERT_NE(before, first);
  tmux_->key("f");
  ASSERT_TRUE(tmux_->wait_until([&] { return tree_.exists("rec.filer"); })) << tmux_->capture();
  ASSERT_TRUE(tmux_->wait_for("ﾊﾟｽ :")) << tmux_->capture();
  ASSERT_TRUE(filer_settled()) << tmux_->capture();
  tmux_->key("q");
  // The same row, the same level and forum format.
  EXPECT_TRUE(back_to(before));
  quit();
}

// --- The demo archive with its own configuration -------------------------

// The demo's first list: section 5 is the cooking forum, whose boards 1-3
// have logs in the list directory itself.
const std::vector<std::string> TO_COOKING_FORUM = {"Down", "Down", "Down", "Down", "Right"};

// Whether the screen shows the first line of a Shift-JIS file, as UTF-8.
std::string first_line_utf8(const std::string& sjis_text) {
  std::string line = sjis_text.substr(0, sjis_text.find('\r'));
  return sjis::to_utf8(line);
}

TEST_P(ShellInTerminalBoth, TheDemoComesBackFromACommandWithItsCursorLevelTagsAndForumFormat) {
  ASSERT_TRUE(start(GetParam())) << tmux_->capture();
  // Board 1 tagged, another forum format.
  press(TO_COOKING_FORUM + Keys{"Down", "Space", "b"});
  std::string before = screen();
  // F7 is "@ls -l": the listing of the list directory, then a key.
  tmux_->key("F7");
  ASSERT_TRUE(tmux_->wait_for("何かキーを押してください")) << tmux_->capture();
  std::string shown = tmux_->capture();
  EXPECT_THAT(shown, HasSubstr("README.TXT"));
  EXPECT_THAT(shown, HasSubstr("FCOOK_1"));
  EXPECT_THAT(shown, Not(HasSubstr("TOVA  Ver")));
  tmux_->key("Space");
  EXPECT_TRUE(back_to(before));
  quit();
}

TEST_F(ShellInTerminal, TheDemoShowsABoardLogThroughIconvAndLess) {
  ASSERT_TRUE(start(Launcher::With)) << tmux_->capture();
  press(TO_COOKING_FORUM + Keys{"Down"});
  std::string before = screen();
  tmux_->key("Enter");
  std::string first = first_line_utf8(tree_.read("d/LOG/FCOOK_1"));
  ASSERT_FALSE(first.empty());
  ASSERT_TRUE(tmux_->wait_for(first)) << tmux_->capture();
  EXPECT_THAT(tmux_->capture(), Not(HasSubstr("TOVA  Ver")));
  tmux_->key("q");
  EXPECT_TRUE(back_to(before));
  quit();
}

TEST_F(ShellInTerminal, TheDemoEditsABoardLogInItsDirectory) {
  ASSERT_TRUE(start(Launcher::With)) << tmux_->capture();
  press(TO_COOKING_FORUM + Keys{"Down"});
  std::string before = screen();
  std::string first = first_line_utf8(tree_.read("d/LOG/FCOOK_1"));
  // SHIFT+Enter: vi on the bare name, in the log's directory; then the
  // editor key: vi on the full path.
  for (const char* key : {"S-Enter", "e"}) {
    SCOPED_TRACE(key);
    tmux_->key(key);
    ASSERT_TRUE(tmux_->wait_for(first)) << tmux_->capture();
    EXPECT_THAT(tmux_->capture(), HasSubstr("[converted]"));
    // vi starts in its command mode (an ESC first could run into the ':').
    tmux_->type(":q!");
    tmux_->key("Enter");
    EXPECT_TRUE(back_to(before));
  }
  quit();
}

}  // namespace
