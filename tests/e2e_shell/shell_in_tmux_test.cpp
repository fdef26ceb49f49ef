// The real tova, started through tovarun on a copy of the demo archive in a
// tmux pane of 80 x 25, as a user sees and types it: the title line and the
// list window with the colours of the cursor bar, moving through sections
// and a forum's three views, the forum formats, tags, the key guide, another
// list, and quitting with the terminal given back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/demo_archive.h"
#include "support/process_runner.h"
#include "support/temp_tree.h"
#include "support/tmux_session.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// How a stretch of text is drawn: its foreground colour (30-37, 39 for the
// default) and whether it is reversed.
struct Look {
  int fg = 39;
  bool reverse = false;
  bool operator==(const Look&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Look& l) {
  return os << "fg " << l.fg << (l.reverse ? " reversed" : "");
}
constexpr Look CURSOR_BAR{33, true};  // 20Eh: reverse yellow
constexpr Look TAGGED{33, false};     // 6: yellow
constexpr Look NORMAL{37, false};     // Fh: white

// The look of the first character of `text` on the pane, from capture-pane
// -e: the SGR sequences before it, applied in order.
Look look_of(const std::string& escaped, const std::string& text) {
  size_t at = escaped.find(text);
  Look look;
  if (at == std::string::npos) return Look{-1, false};
  size_t line_start = escaped.rfind('\n', at);
  line_start = line_start == std::string::npos ? 0 : line_start + 1;
  // tmux starts every line of its output afresh, so the line is enough.
  for (size_t i = line_start; i < at;) {
    if (escaped[i] != '\x1b' || i + 1 >= at || escaped[i + 1] != '[') {
      ++i;
      continue;
    }
    size_t end = escaped.find('m', i);
    if (end == std::string::npos || end > at) break;
    std::string params = escaped.substr(i + 2, end - i - 2);
    std::istringstream in(params);
    for (std::string p; std::getline(in, p, ';');) {
      int n = p.empty() ? 0 : std::stoi(p);
      if (n == 0) look = Look{};
      if (n == 7) look.reverse = true;
      if (n == 27) look.reverse = false;
      if ((n >= 30 && n <= 37) || n == 39) look.fg = n;
    }
    i = end + 1;
  }
  return look;
}

// The ESC key as a terminal that reports keys by their codes sends it.
const char ESC_KEY[] = "\x1b[27u";

class ShellInTmux : public ::testing::Test {
 protected:
  // Waits until the first character of the text shows with the look.
  [[nodiscard]] bool looks(const Look& look, const std::string& text) const {
    return tmux.wait_until([&] { return look_of(tmux.capture(true), text) == look; });
  }
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "no tmux";
    ASSERT_TRUE(copy_demo_archive(tree, "demo", true));
    tree.dir("home");
    std::string build = TOVA_BUILD_DIR;
    tree.file("run.sh", "cd " + tree.path("demo") + "\n" +
                            "echo BEFORE TOVA\n"
                            "TOVA_DRIVES='D=" +
                            tree.path("demo") + ";C=" + tree.path("home") + ";Z=/' TOVA_DEMO=D: " +
                            build + "/tovarun " + build + "/tova\n" + "echo EXIT=$?\nsleep 60\n");
    ASSERT_TRUE(tmux.start("sh " + tree.path("run.sh")));
    ASSERT_TRUE(tmux.wait_for("はじめにお読みください")) << tmux.capture();
  }

  TempTree tree{"tova-e2e"};
  TmuxSession tmux{tree.root()};
};

TEST_F(ShellInTmux, BrowseTheDemo) {
  // The title line and the list window as they come up.
  std::string screen = tmux.capture();
  std::istringstream lines(screen);
  std::string title, frame, first;
  std::getline(lines, title);
  std::getline(lines, frame);
  std::getline(lines, first);
  EXPECT_THAT(title, HasSubstr(" TOVA  Ver1.01 "));
  EXPECT_THAT(title, HasSubstr("for Linux terminals"));
  EXPECT_THAT(frame, HasSubstr("╭─デモ会議室─"));
  EXPECT_THAT(
      first,
      HasSubstr("│○ はじめにお読みください  │このディレクトリは TOVA のデモ用アーカイブです。"));
  // The sections the loader left to the idle re-scan get their marks at once.
  ASSERT_TRUE(tmux.wait_for("│◎ メール保存箱")) << tmux.capture();
  EXPECT_THAT(screen, HasSubstr("│──────────────────────────│"));
  EXPECT_THAT(screen, HasSubstr("╰──────────────────────────┴"));
  EXPECT_EQ(look_of(tmux.capture(true), "はじめにお読みください"), CURSOR_BAR);
  EXPECT_EQ(look_of(tmux.capture(true), "このディレクトリは"), NORMAL);

  // Down twice passes the rule to the mail directory.
  tmux.keys({"Down", "Down"});
  ASSERT_TRUE(tmux.wait_for("◎ M0615.TXT")) << tmux.capture();
  EXPECT_THAT(line_with(tmux.capture(), "メール保存箱"), HasSubstr("│◎ メール保存箱"));
  EXPECT_THAT(line_with(tmux.capture(), "自分用メモ"), HasSubstr("│○ 自分用メモ"));
  std::string colours = tmux.capture(true);
  EXPECT_EQ(look_of(colours, "メール保存箱"), CURSOR_BAR);
  EXPECT_EQ(look_of(colours, "はじめにお読みください"), NORMAL);

  // Into the items; a tag turns the row and the section cursor yellow.
  tmux.keys({"Right"});
  EXPECT_TRUE(looks(CURSOR_BAR, "M0601.TXT")) << look_of(tmux.capture(true), "M0601.TXT");
  tmux.keys({"Space"});
  EXPECT_TRUE(looks(CURSOR_BAR, "M0605.TXT")) << look_of(tmux.capture(true), "M0605.TXT");
  colours = tmux.capture(true);
  EXPECT_EQ(look_of(colours, "M0601.TXT"), TAGGED);
  EXPECT_EQ(look_of(colours, "M0605.TXT"), CURSOR_BAR);
  EXPECT_EQ(look_of(colours, "メール保存箱"), TAGGED);
  // Home untags the section again.
  tmux.keys({"Home"});
  EXPECT_TRUE(looks(NORMAL, "M0601.TXT")) << look_of(tmux.capture(true), "M0601.TXT");

  // Back to the section list and down to the forum: its boards, titles
  // only as BTYPE=1 asks.
  tmux.keys({"Left", "Down", "Down"});
  ASSERT_TRUE(tmux.wait_for("和食の部屋")) << tmux.capture();
  EXPECT_THAT(line_with(tmux.capture(), "掲示板"), HasSubstr("│○     《《《  掲示板  》》》"));
  EXPECT_THAT(line_with(tmux.capture(), "和食の部屋"), HasSubstr("│◎  1 和食の部屋"));
  EXPECT_THAT(line_with(tmux.capture(), "洋食"), HasSubstr("│○  2 洋食・イタリアン"));
  // The three views: the board list, the second list, the third family.
  tmux.keys({"Right", "Right"});
  ASSERT_TRUE(tmux.wait_for("パン焼き同好会")) << tmux.capture();
  EXPECT_THAT(line_with(tmux.capture(), "パン焼き同好会"), HasSubstr("│◎  1 パン焼き同好会"));
  EXPECT_EQ(look_of(tmux.capture(true), "パン焼き同好会"), CURSOR_BAR);
  tmux.keys({"Right"});
  ASSERT_TRUE(tmux.wait_for("お菓子")) << tmux.capture();
  EXPECT_THAT(line_with(tmux.capture(), "お菓子"), HasSubstr("│◇  3 お菓子とパン"));
  EXPECT_THAT(line_with(tmux.capture(), "和食の部屋"), HasSubstr("│   1 和食の部屋"));
  // The forum formats: counts (none on the banner row), dates, titles.
  tmux.keys({"b"});
  ASSERT_TRUE(tmux.wait_for("│◇  3 211 お菓子")) << tmux.capture();
  EXPECT_THAT(line_with(tmux.capture(), "掲示板"),
              HasSubstr("│" + std::string(10, ' ') + "《《《  掲示板  》》》"));
  EXPECT_THAT(line_with(tmux.capture(), "事務局"), HasSubstr("│  11   1 事務局"));
  tmux.keys({"b"});
  ASSERT_TRUE(tmux.wait_for("│◇  3 06/15 お菓子")) << tmux.capture();
  tmux.keys({"b"});
  ASSERT_TRUE(tmux.wait_for("│◇  3 お菓子")) << tmux.capture();

  // The key guide over the list, and back.
  tmux.keys({"End"});
  ASSERT_TRUE(tmux.wait_for("【基本操作】")) << tmux.capture();
  EXPECT_THAT(tmux.capture(), HasSubstr("ｶﾞｲﾄﾞ"));
  tmux.keys({"Escape"});
  ASSERT_TRUE(tmux.wait_until([&] {
    return tmux.capture().find("【基本操作】") == std::string::npos;
  })) << tmux.capture();
  EXPECT_THAT(tmux.capture(), HasSubstr("│◇  3 お菓子"));

  // Another list: the select box, then the forum list.
  tmux.keys({"l"});
  ASSERT_TRUE(tmux.wait_for("《リスト選択》")) << tmux.capture();
  EXPECT_THAT(tmux.capture(), HasSubstr("1.デモ会議室"));
  tmux.keys({"Down", "Enter"});
  ASSERT_TRUE(tmux.wait_for("今月のお知らせ")) << tmux.capture();
  EXPECT_THAT(tmux.capture(), HasSubstr("╭─フォーラム─"));
  EXPECT_THAT(tmux.capture(), Not(HasSubstr("《リスト選択》")));
  EXPECT_EQ(look_of(tmux.capture(true), "今月のお知らせ"), CURSOR_BAR);
  // FPC keeps a log of a board its lists do not name: the warning stays
  // until a key puts it away.
  ASSERT_TRUE(tmux.wait_for("看板ファイルを更新してください")) << tmux.capture();
  tmux.keys({"Escape"});
  ASSERT_TRUE(tmux.wait_until([&] {
    return tmux.capture().find("看板ファイル") == std::string::npos;
  })) << tmux.capture();

  // Quit: the terminal is given back and the exit code is 0.
  tmux.keys({"q"});
  ASSERT_TRUE(tmux.wait_for("EXIT=")) << tmux.capture();
  screen = tmux.capture();
  EXPECT_THAT(screen, HasSubstr("EXIT=0"));
  EXPECT_THAT(screen, HasSubstr("BEFORE TOVA"));
  EXPECT_THAT(screen, Not(HasSubstr("今月のお知らせ")));
  EXPECT_EQ(tmux.run({"display", "-p", "#{alternate_on} #{cursor_flag}"}), "0 1\n");
}

TEST_F(ShellInTmux, OptionLStartsWithTheListSelectBox) {
  tmux.keys({"q"});
  ASSERT_TRUE(tmux.wait_for("EXIT=0")) << tmux.capture();
  std::string build = TOVA_BUILD_DIR;
  tree.file("run2.sh", "cd " + tree.path("demo") + "\nTOVA_DRIVES='D=" + tree.path("demo") +
                           ";C=" + tree.path("home") + ";Z=/' TOVA_DEMO=D: " + build + "/tovarun " +
                           build + "/tova /L\necho EXIT2=$?\nsleep 60\n");
  tmux.run({"respawn-pane", "-k", "-t", "t", "sh " + tree.path("run2.sh")});
  ASSERT_TRUE(tmux.wait_for("《リスト選択》")) << tmux.capture();
  EXPECT_THAT(tmux.capture(), HasSubstr("2.フォーラム"));
  // The box of the start ignores ESC: the 2 after it still chooses the
  // forum list. (ESC as a terminal sends it that tells it from the start
  // of a sequence, so that the 2 cannot join it as ALT+2.)
  tmux.send_bytes(ESC_KEY);
  tmux.keys({"2"});
  ASSERT_TRUE(tmux.wait_for("スポーツフォーラム")) << tmux.capture();
  EXPECT_THAT(tmux.capture(), HasSubstr("╭─フォーラム─"));
  // The forum list's board warning, once every section is built, closes
  // with ESC; in the list ESC does nothing, so a second ESC after a box
  // never ends the program. Q quits.
  ASSERT_TRUE(tmux.wait_for("看板ファイルを更新してください")) << tmux.capture();
  tmux.keys({"Escape"});
  ASSERT_TRUE(tmux.wait_until([&] {
    return tmux.capture().find("看板ファイル") == std::string::npos;
  })) << tmux.capture();
  // The list is still there after it: the cursor moves down onto the
  // sports forum, whose boards the item pane shows.
  ASSERT_THAT(tmux.capture(), Not(HasSubstr("野球")));
  tmux.send_bytes(ESC_KEY);
  tmux.keys({"Down"});
  EXPECT_TRUE(tmux.wait_for("野球")) << tmux.capture();
  EXPECT_THAT(tmux.capture(), HasSubstr("╭─フォーラム─"));
  tmux.keys({"q"});
  ASSERT_TRUE(tmux.wait_for("EXIT2=0")) << tmux.capture();
}

// What the terminal is sent at the start: one whole first frame, the clock
// in it, with the cursor hidden afterwards and the screen in its colours;
// where the terminal has colours of its own, the alternate screen entered
// once (not left and entered again on the way); without them (rxvt), or
// without colours at all (vt220), ncurses' own way.
TEST_F(ShellInTmux, TheStartSendsOneWholeFrame) {
  tmux.keys({"q"});
  ASSERT_TRUE(tmux.wait_for("EXIT=0")) << tmux.capture();
  std::string build = TOVA_BUILD_DIR;
  struct Case {
    const char* term;
    bool colours;
    bool entered_once;
  };
  for (const Case& c : {Case{"tmux-256color", true, true}, Case{"rxvt", true, false},
                        Case{"vt220", false, false}}) {
    SCOPED_TRACE(c.term);
    std::string out = tree.path(std::string("start-") + c.term + ".out");
    tree.file("run4.sh", "cd " + tree.path("demo") + "\nTERM=" + c.term +
                             " TOVA_DRIVES='D=" + tree.path("demo") + ";C=" + tree.path("home") +
                             ";Z=/' TOVA_DEMO=D: " + build + "/tova\necho END-" + c.term +
                             "=$?\nsleep 60\n");
    tmux.run({"pipe-pane", "-t", "t"});
    tmux.run({"pipe-pane", "-t", "t", "cat > " + out});
    tmux.run({"respawn-pane", "-k", "-t", "t", "sh " + tree.path("run4.sh")});
    ASSERT_TRUE(tmux.wait_for("はじめにお読みください")) << tmux.capture();
    EXPECT_TRUE(tmux.wait_until([&] { return tmux.display("#{cursor_flag}") == "0"; }, 5000))
        << "the cursor stays on";
    EXPECT_EQ(look_of(tmux.capture(true), "自分用メモ"), c.colours ? NORMAL : Look{});
    // The pipe may lag behind the pane a little.
    std::string sent;
    EXPECT_TRUE(tmux.wait_until(
        [&] {
          std::ifstream file(out, std::ios::binary);
          sent.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
          return sent.find("はじめにお読みください") != std::string::npos;
        },
        5000))
        << sent;
    auto count = [&](const std::string& what) {
      int n = 0;
      for (size_t at = sent.find(what); at != std::string::npos; at = sent.find(what, at + 1)) ++n;
      return n;
    };
    EXPECT_EQ(count("TOVA  Ver1.01"), 1);
    if (c.entered_once) {
      EXPECT_EQ(count("\x1b[?1049h"), 1);
      EXPECT_EQ(count("\x1b[?1049l"), 0);
    }
    // The clock is drawn before the list, in the same frame.
    size_t list = sent.find("はじめにお読みください");
    ASSERT_NE(list, std::string::npos);
    std::smatch clock;
    std::string before_list = sent.substr(0, list);
    EXPECT_TRUE(
        std::regex_search(before_list, clock, std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]")))
        << "no clock before the list";
    tmux.keys({"q"});
    ASSERT_TRUE(tmux.wait_for(std::string("END-") + c.term + "=0")) << tmux.capture();
    EXPECT_EQ(tmux.run({"display-message", "-p", "-t", "t", "#{alternate_on}"}), "0\n");
  }
}

// A session leader that ignores hang-ups (a tracer, a wrapper started with
// nohup) passes no SIGHUP on: tova learns of the lost terminal only from its
// input, and must end instead of polling a dead terminal for ever.
TEST_F(ShellInTmux, EndsWhenItsTerminalHangsUp) {
  tmux.keys({"q"});
  ASSERT_TRUE(tmux.wait_for("EXIT=0")) << tmux.capture();
  std::string build = TOVA_BUILD_DIR;
  tree.file("run3.sh", "trap '' HUP\ncd " + tree.path("demo") +
                           "\nTOVA_DRIVES='D=" + tree.path("demo") + ";C=" + tree.path("home") +
                           ";Z=/' TOVA_DEMO=D: " + build + "/tova\n");
  tmux.run({"respawn-pane", "-k", "-t", "t", "sh " + tree.path("run3.sh")});
  ASSERT_TRUE(tmux.wait_for("はじめにお読みください")) << tmux.capture();
  std::string leader = tmux.run({"display-message", "-p", "-t", "t", "#{pane_pid}"});
  leader.erase(leader.find_last_not_of("\n") + 1);
  std::ifstream children("/proc/" + leader + "/task/" + leader + "/children");
  std::string program;
  ASSERT_TRUE(children >> program) << "no child of the pane's shell";

  tmux.run({"kill-server"});
  auto state = [&] {
    std::ifstream stat("/proc/" + program + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 'X';
    size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? 'X' : line[close + 2];
  };
  EXPECT_TRUE(tmux.wait_until([&] { return state() == 'X' || state() == 'Z'; }, 5000))
      << "tova is still there: " << state();
}

}  // namespace
