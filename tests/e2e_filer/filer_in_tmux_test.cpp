// The real tovad in a tmux pane of 80 x 25, as a user meets it: it starts
// in the directory it was started in and shows it, Enter goes into a
// directory and BS back onto it, a tag and the delete key run the DEL
// macro of the TOVA.CFG, whose progress window goes when the run ends, and
// Q ends it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/encoding.h"
#include "support/temp_tree.h"
#include "support/tmux_session.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const char* const CONFIG =
    "[MSG]\r\nDELETE=Y\r\n[LIST]\r\nSMAX=20\r\nIMAX=100\r\n"
    "[KEY]\r\n01 [UP]\r\n02 [DN]\r\n03 [<-]\r\n04 [->]\r\n05 [RLDN]\r\n06 [RLUP]\r\n07 F\r\n"
    "08 E\r\n09 R\r\n10 L\r\n11 B\r\n12 [SPACE]\r\n13 [HOME]\r\n14 [DEL]\r\n15 C\r\n16 M\r\n"
    "17 X\r\n18 [HELP]\r\n19 Q\r\n"
    "[COLOR]\r\n2:3:E:F:20E:6\r\n2:3:E:F:20F:6\r\n2:3:E:F:20F:6\r\n2:3:E:F:F:0\r\n"
    "2:3:E:4:F:0\r\n2:3:E:F:20E:0\r\n2:3:E:F:20F:0\r\n0:3:0:F:20F:0\r\n0:3:0:F:20F:0\r\n"
    "[MCR]\r\n";

class FilerInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "no tmux";
    tree.file("c/WORK/NOTES.TXT", "notes\n");
    tree.file("c/WORK/OLD.LOG", "old\n");
    tree.file("c/WORK/LOGS/JUNE.LOG", "june\n");
    tree.dir("c/tmp");
    // The delete asks once, and then the macro asks a question of its own.
    tree.file("c/TOVA.CFG", std::string(CONFIG) + "(DEL\r\n.D $1\r\n" +
                                sjis::from_utf8(".Q 確認,つぎへ") + "\r\n)\r\n");
    std::string build = TOVA_BUILD_DIR;
    tree.file("run.sh", "cd " + tree.path("c/WORK") + "\nTOVA_DRIVES='C=" + tree.path("c") +
                            "' TMP='C:\\TMP' " + build + "/tovad '/CC:\\TOVA.CFG'\n" +
                            "echo TOVAD-ENDED rc=$?\nsleep 60\n");
    ASSERT_TRUE(tmux.start("sh " + tree.path("run.sh")));
    ASSERT_TRUE(tmux.wait_for("NOTES   .TXT")) << tmux.capture();
  }

  std::string screen() const { return tmux.capture(); }
  [[nodiscard]] bool shows(const std::string& text) const { return tmux.wait_for(text); }

  TempTree tree{"tova-e2e-filer"};
  TmuxSession tmux{tree.root()};
};

TEST_F(FilerInTmux, BrowseTagDeleteAndQuit) {
  std::string s = screen();
  EXPECT_THAT(s, HasSubstr(" TOVA  Ver1.01 "));
  EXPECT_THAT(s, HasSubstr("ﾊﾟｽ : C:\\WORK"));
  EXPECT_THAT(s, HasSubstr("親ディレクトリ  <DIR>"));
  EXPECT_THAT(s, HasSubstr("<LOGS    .   >  <DIR>"));
  EXPECT_THAT(s, HasSubstr(" OLD     .LOG       4"));

  // Into LOGS (the second entry) and back with BS, onto LOGS.
  tmux.key("Down");
  ASSERT_TRUE(shows("ﾌｧｲﾙ: LOGS")) << screen();
  tmux.key("Enter");
  ASSERT_TRUE(shows("JUNE    .LOG")) << screen();
  EXPECT_THAT(screen(), HasSubstr("C:\\WORK\\LOGS"));
  tmux.key("BSpace");
  ASSERT_TRUE(shows("NOTES   .TXT")) << screen();
  EXPECT_THAT(screen(), HasSubstr("ﾌｧｲﾙ: LOGS"));

  // Down to OLD.LOG, whichever place the system gives it, and tag it.
  // Each step waits for the cursor's name to move on.
  for (int i = 0; i < 4 && screen().find("ﾌｧｲﾙ: OLD.LOG") == std::string::npos; ++i) {
    std::string was = line_with(screen(), "ﾌｧｲﾙ:");
    tmux.key("Down");
    ASSERT_TRUE(tmux.wait_until([&] { return line_with(screen(), "ﾌｧｲﾙ:") != was; })) << screen();
  }
  ASSERT_THAT(screen(), HasSubstr("ﾌｧｲﾙ: OLD.LOG"));
  tmux.key("Space");
  ASSERT_TRUE(shows("   1個")) << screen();
  tmux.key("DC");  // DEL
  ASSERT_TRUE(shows("削除")) << screen();
  tmux.type("Y");
  // The macro's own question, over its progress window.
  ASSERT_TRUE(shows("つぎへ")) << screen();
  tmux.type("Y");
  ASSERT_TRUE(tmux.wait_until([&] { return screen().find("削除>>>") == std::string::npos; }))
      << screen();
  ASSERT_TRUE(tmux.wait_until([&] { return screen().find(" OLD     .LOG") == std::string::npos; }))
      << screen();
  EXPECT_FALSE(tree.exists("c/WORK/OLD.LOG"));
  EXPECT_TRUE(tree.exists("c/WORK/NOTES.TXT"));
  EXPECT_THAT(screen(), HasSubstr("   0個   ｿｰﾄ"));

  tmux.type("Q");
  ASSERT_TRUE(shows("TOVAD-ENDED rc=0")) << screen();
}

// A tag on ".." alone gives the delete key nothing to delete: the file
// under the cursor stays, and so do the tag and the listing.
TEST_F(FilerInTmux, DeleteWithOnlyTheParentTaggedLeavesTheCursorFile) {
  tmux.key("Down");
  ASSERT_TRUE(shows("ﾌｧｲﾙ: LOGS")) << screen();
  tmux.key("Enter");
  ASSERT_TRUE(shows("JUNE    .LOG")) << screen();
  tmux.key("Space");  // tags ".." and steps onto JUNE.LOG
  ASSERT_TRUE(shows("ﾌｧｲﾙ: JUNE.LOG")) << screen();
  ASSERT_THAT(screen(), HasSubstr("   1個"));
  std::vector<std::string> listing = tmux.rows(4, 22);

  tmux.key("DC");  // DEL
  tmux.type("Y");  // what would answer the delete's question
  // Up shows once the keys before it are done with.
  tmux.key("Up");
  ASSERT_TRUE(shows("ﾌｧｲﾙ: ..")) << screen();
  EXPECT_TRUE(tree.exists("c/WORK/LOGS/JUNE.LOG"));
  std::string s = screen();
  EXPECT_THAT(s, Not(HasSubstr("削除")));
  EXPECT_THAT(s, HasSubstr("C:\\WORK\\LOGS"));
  EXPECT_THAT(s, HasSubstr("   1個"));
  EXPECT_EQ(tmux.rows(4, 22), listing);

  tmux.type("Q");
  ASSERT_TRUE(shows("TOVAD-ENDED rc=0")) << screen();
}

TEST_F(FilerInTmux, TheListFollowsATallerAndAShorterTerminal) {
  for (int i = 0; i < 40; ++i) tree.file("c/WORK/F" + std::to_string(10 + i) + ".TXT", "f\n");
  // No sort in the sort dialog reads the directory again, in the system's
  // order: "..", LOGS, F10-F49, NOTES.TXT, OLD.LOG.
  tmux.type("R");
  ASSERT_TRUE(shows("ソートの種類")) << screen();
  for (int i = 0; i < 3; ++i) tmux.key("Up");
  tmux.key("Enter");
  ASSERT_TRUE(shows("F10     .TXT")) << screen();
  // Lines - 8 entries show, and the frame closes two lines above the
  // function-key line, the last.
  for (int lines : {35, 20, 25}) {
    SCOPED_TRACE(lines);
    tmux.resize(80, lines);
    int rows_shown = lines - 8;
    std::string last_shown = "F" + std::to_string(10 + rows_shown - 3) + "     .TXT";
    std::string first_hidden = "F" + std::to_string(10 + rows_shown - 2) + "     .TXT";
    EXPECT_TRUE(tmux.wait_until([&] {
      std::vector<std::string> rows = tmux.rows(0, lines - 1);
      std::string all = screen();
      return static_cast<int>(rows.size()) == lines &&
             rows[lines - 3].find("\xe2\x95\xb0") != std::string::npos &&
             all.find(last_shown) != std::string::npos &&
             all.find(first_hidden) == std::string::npos;
    })) << screen();
  }
  tmux.type("Q");
  ASSERT_TRUE(shows("TOVAD-ENDED rc=0")) << screen();
}

}  // namespace
