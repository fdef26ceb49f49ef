// The programs in a real terminal (tmux): the colour of the option error,
// and the demo's configuration and list files saved in UTF-8 giving the
// screens their Shift-JIS originals give.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "e2e_commands/tova_in_tmux.h"
#include "platform/encoding.h"
#include "platform/process.h"
#include "support/temp_tree.h"
#include "support/tmux_session.h"

namespace {

std::string build(const std::string& name) { return std::string(TOVA_BUILD_DIR) + "/" + name; }

// The escapes are held back from pipes only: a terminal still shows the
// option error in green, which goes to standard error.
TEST(Terminal, OptionErrorIsGreenOnATerminal) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempTree tree;
  tree.dir("c/work");
  TmuxSession tmux(tree.root());
  ASSERT_TRUE(tmux.start(tova_command(tree.path("c/work"), build("tova") + " /X >/dev/null"), 80,
                         25, {{"TOVA_DRIVES", tree.drive_spec({{'C', "c"}})}}));
  ASSERT_TRUE(tmux.wait_for("TOVA-ENDED rc=2")) << tmux.capture();
  std::string error = line_with(tmux.capture(true), "起動ｵﾌﾟｼｮﾝの指定ﾐｽです");
  EXPECT_NE(error.find("\x1b[32m起動ｵﾌﾟｼｮﾝの指定ﾐｽです"), std::string::npos) << error;
}

enum class Form { ShiftJis, Utf8, Utf8Bom };

// The list screen of the demo's first list and its list-selection box, with
// the demo's configuration and list files in the form given.
std::string demo_screens(Form form) {
  TempTree tree("tova-cli");
  copy_demo(tree);
  for (const char* name : {"d/TOVA.CFG", "d/DEMO.LST", "d/FORUM.LST"}) {
    std::string utf8;
    EXPECT_TRUE(sjis::to_utf8(tree.read(name), &utf8, true)) << name;
    if (form == Form::Utf8) tree.file(name, utf8);
    if (form == Form::Utf8Bom) tree.file(name, "\xEF\xBB\xBF" + utf8);
  }
  TmuxSession tmux(tree.root());
  if (!start_tova(tmux, tree.path("d"), build("tova"),
                  {{"TOVA_DRIVES", "C=" + tree.path("c") + ";D=" + tree.path("d")},
                   {"TOVA_DEMO", "D:"},
                   {"TMP", tree.path("c/tmp")},
                   {"PATH", "/usr/bin:/bin"}},
                  true)) {
    ADD_FAILURE() << "tova did not start:\n" << tmux.capture();
    return "";
  }
  std::string screens = below_title(tmux, true);
  tmux.key("l");  // the demo's list selection
  if (!tmux.wait_for("フォーラム")) ADD_FAILURE() << "no list box:\n" << tmux.capture();
  if (!settled(tmux, true))
    ADD_FAILURE() << "the list box did not come to rest:\n" << tmux.capture();
  return screens + "----\n" + below_title(tmux, true);
}

// The first row where two captures differ, both ways ("" when they are the same).
std::string first_difference(const std::string& a, const std::string& b) {
  size_t start = 0;
  while (start < a.size() || start < b.size()) {
    size_t end_a = a.find('\n', start), end_b = b.find('\n', start);
    std::string row_a = a.substr(start, end_a - start), row_b = b.substr(start, end_b - start);
    if (row_a != row_b) return row_a + "\n  instead of\n" + row_b;
    if (end_a == std::string::npos) break;
    start = end_a + 1;
  }
  return "";
}

TEST(Terminal, TheDemoInUtf8ShowsWhatItsShiftJisFilesShow) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  const std::string original = demo_screens(Form::ShiftJis);
  // The Shift-JIS files are read as they always were.
  EXPECT_NE(original.find("はじめにお読みください"), std::string::npos) << original;
  EXPECT_NE(original.find("デモ会議室"), std::string::npos) << original;
  EXPECT_EQ(first_difference(demo_screens(Form::Utf8), original), "");
  EXPECT_EQ(first_difference(demo_screens(Form::Utf8Bom), original), "");
}

}  // namespace
