// The real tova in tmux under the TERM a user is likely to leave as it was
// (xterm-256color, from the terminal outside), with and without $TMUX to
// tell it where it runs: every screen (the list, a box over it, the filer
// and its sort box) is the one it shows under tmux's own TERM, row for row.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "support/demo_archive.h"
#include "support/temp_tree.h"
#include "support/tmux_session.h"

namespace {

using ::testing::HasSubstr;

// A screen the user gets to by keys, what shows once it is there and what
// has gone by then.
struct Stop {
  const char* what;
  std::vector<std::string> keys;
  std::string shows;
  std::string gone;
};

const std::vector<Stop>& stops() {
  static const std::vector<Stop> s = {
      {"the list", {}, "はじめにお読みください", ""},
      {"the list-select box", {"l"}, "《リスト選択》", ""},
      {"the list again", {"Escape"}, "はじめにお読みください", "《リスト選択》"},
      {"the filer", {"f"}, "ﾊﾟｽ : D:\\", ""},
      {"the filer's sort box", {"r"}, "ソートの種類", ""},
  };
  return s;
}

// The screen without what goes on changing: the free space of the disk,
// and the marks that come as the sections are built while the keyboard is
// idle.
std::string masked(std::string screen) {
  const std::string free_space = "空き:";
  for (size_t at = screen.find(free_space); at != std::string::npos;
       at = screen.find(free_space, at + 1)) {
    size_t digits = at + free_space.size();
    while (digits < screen.size() && (screen[digits] == ' ' || std::isdigit(screen[digits])))
      screen[digits++] = '#';
  }
  for (const std::string mark : {"○", "◎"})
    for (size_t at = screen.find(mark); at != std::string::npos; at = screen.find(mark, at))
      screen.replace(at, mark.size(), "@");
  return screen;
}

class TerminalTypesInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "no tmux";
    ASSERT_TRUE(copy_demo_archive(tree, "demo", true));
    tree.dir("home");
  }

  // The screens of the stops under the TERM given (rows 1-24: the clock of
  // the first row goes on). With the screens of another TERM to match, each
  // is taken once it matches (or the wait is over); without, once it has
  // not changed for a while.
  std::vector<std::string> screens(const std::string& name, const std::string& term,
                                   bool tmux_variable,
                                   const std::vector<std::string>* expected = nullptr) {
    tree.dir(name);
    TmuxSession pane{tree.path(name)};
    std::string command =
        std::string(tmux_variable ? "" : "unset TMUX; ") + "cd " +
        host_process::shell_quote(tree.path("demo")) + " && TOVA_DRIVES=" +
        host_process::shell_quote("D=" + tree.path("demo") + ";C=" + tree.path("home") + ";Z=/") +
        " TOVA_DEMO=D: PATH=" +
        host_process::shell_quote(std::string(TOVA_BUILD_DIR) + ":/usr/bin:/bin") + " " +
        host_process::shell_quote(std::string(TOVA_BUILD_DIR) + "/tova") + "; sleep 60";
    std::vector<std::string> out;
    if (!pane.start(command, 80, 25, {{"TERM", term}, {"TOVA_AMBIGUOUS_WIDTH", "1"}})) return out;
    for (const Stop& stop : stops()) {
      pane.keys(stop.keys);
      bool there = pane.wait_until([&] {
        std::string now = pane.capture();
        return now.find(stop.shows) != std::string::npos &&
               (stop.gone.empty() || now.find(stop.gone) == std::string::npos);
      });
      if (!there) {
        ADD_FAILURE() << stop.what << " under " << name << ":\n" << pane.capture();
        return out;
      }
      std::string rows;
      int same = 0;
      bool taken = pane.wait_until([&] {
        std::vector<std::string> now = pane.rows(1, 24);
        std::string joined;
        for (const std::string& r : now) joined += r + "\n";
        joined = masked(joined);
        same = joined == rows ? same + 1 : 0;
        rows = joined;
        if (expected != nullptr) return rows == (*expected)[out.size()];
        return same >= 8;
      });
      EXPECT_TRUE(taken) << stop.what << " under " << name << ":\n" << pane.capture();
      out.push_back(rows);
    }
    return out;
  }

  TempTree tree{"tova-terminal-types"};
};

TEST_F(TerminalTypesInTmux, EveryRowIsWholeWhateverTermSays) {
  std::vector<std::string> reference = screens("reference", "tmux-256color", true);
  ASSERT_EQ(reference.size(), stops().size());
  EXPECT_THAT(reference[0], HasSubstr("╰──────────────────────────┴"));
  struct Case {
    const char* name;
    const char* term;
    bool tmux_variable;
  };
  for (const Case& c : {Case{"xterm-256color", "xterm-256color", true},
                        Case{"xterm-256color-without-TMUX", "xterm-256color", false}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> got = screens(c.name, c.term, c.tmux_variable, &reference);
    ASSERT_EQ(got.size(), stops().size());
    for (size_t i = 0; i < stops().size(); ++i) EXPECT_EQ(got[i], reference[i]) << stops()[i].what;
  }
}

// The attributes the first character of the text is shown in, from
// capture-pane -e: the SGR sequences before it on its line, in order.
struct Look {
  bool bold = false;
  bool underline = false;
  bool reverse = false;
  bool operator==(const Look&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Look& l) {
  return os << (l.bold ? "bold " : "") << (l.underline ? "underlined " : "")
            << (l.reverse ? "reversed" : "plain");
}
Look look_of(const std::string& escaped, const std::string& text) {
  size_t at = escaped.find(text);
  Look look;
  if (at == std::string::npos) return Look{true, true, true};
  size_t line = escaped.rfind('\n', at);
  for (size_t i = line == std::string::npos ? 0 : line + 1; i < at; ++i) {
    if (escaped[i] != '\x1b' || escaped[i + 1] != '[') continue;
    size_t end = escaped.find_first_not_of("0123456789;", i + 2);
    if (end == std::string::npos || end > at || escaped[end] != 'm') continue;
    std::string params = escaped.substr(i + 2, end - i - 2) + ";";
    for (size_t k = 0, semi; (semi = params.find(';', k)) != std::string::npos; k = semi + 1) {
      int p = semi > k ? std::stoi(params.substr(k, semi - k)) : 0;
      if (p == 0) look = Look{};
      if (p == 1) look.bold = true;
      if (p == 22) look.bold = false;
      if (p == 4) look.underline = true;
      if (p == 24) look.underline = false;
      if (p == 7) look.reverse = true;
      if (p == 27) look.reverse = false;
    }
    i = end;
  }
  return look;
}

// On a terminal without colours (vt220) a tagged item and the cursor bar
// still stand apart from the rest: the tag's colour becomes bold.
TEST_F(TerminalTypesInTmux, WithoutColoursTagsAndTheCursorBarStandApart) {
  tree.dir("vt220");
  TmuxSession pane{tree.path("vt220")};
  std::string command =
      "cd " + host_process::shell_quote(tree.path("demo")) + " && TOVA_DRIVES=" +
      host_process::shell_quote("D=" + tree.path("demo") + ";C=" + tree.path("home") + ";Z=/") +
      " TOVA_DEMO=D: " + host_process::shell_quote(std::string(TOVA_BUILD_DIR) + "/tova") +
      "; sleep 60";
  ASSERT_TRUE(pane.start(command, 80, 25, {{"TERM", "vt220"}}));
  ASSERT_TRUE(pane.wait_for("はじめにお読みください")) << pane.capture();
  // Into the mail directory's items, and a tag on the first.
  pane.keys({"Down", "Down"});
  ASSERT_TRUE(pane.wait_for("M0615.TXT")) << pane.capture();
  pane.keys({"Right"});
  ASSERT_TRUE(pane.wait_until([&] { return look_of(pane.capture(true), "M0601.TXT").reverse; }));
  pane.keys({"Space"});
  ASSERT_TRUE(pane.wait_until([&] { return look_of(pane.capture(true), "M0605.TXT").reverse; }));
  std::string escaped = pane.capture(true);
  Look plain = look_of(escaped, "M0615.TXT");
  Look tagged = look_of(escaped, "M0601.TXT");
  Look cursor = look_of(escaped, "M0605.TXT");
  EXPECT_EQ(plain, Look{});
  EXPECT_EQ(tagged, (Look{true, false, false}));
  EXPECT_TRUE(cursor.reverse) << cursor;
  EXPECT_FALSE(tagged == plain);
  EXPECT_FALSE(cursor == tagged);
}

}  // namespace
