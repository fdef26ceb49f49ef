// What the file statements refuse, ask and report so that a macro never
// touches a file the user did not name.
#include "common/command/run.h"
#include "fileops/fileops_fixture.h"
#include "shell/section_build.h"

namespace {

using keyboard::headless::push_char;

// Each test builds a small DOS tree on the host, loads a macro with mcr and starts it with run or
// run_command_string, then judges it by the files left and the boxes collected in g_boxes. One
// test calls append_file directly instead. Keys that answer a box are queued before the run, since
// the box comes up inside it. Loops that check boxes clear g_boxes first, so that a box from one
// case cannot satisfy the next.
class RunSafety : public FileOpsTest {
 protected:
  // C:\FS holds SUB (where the program stands) with a file, and a file of its own.
  void standing_in_sub() {
    write("c/FS/TOP.TXT", "top");
    write("c/FS/SUB/LOW.TXT", "low");
    tree_.dir("d/DST");
    // The files above must exist first, since writing them creates the directory entered here. A
    // failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(dos::change_dir("C:\\FS\\SUB"), dos::OK);
  }
  void all_still_there() {
    EXPECT_EQ(read("c/FS/TOP.TXT"), "top");
    EXPECT_EQ(read("c/FS/SUB/LOW.TXT"), "low");
  }
};

TEST_F(RunSafety, DotDotTheCurrentDirectoryAndItsParentsAreNeverDeletedOrMoved) {
  struct {
    const char* statement;
    const char* path;
    const char* box;
  } const cases[] = {
      {".D", "C:\\FS\\SUB\\..", "「..」は"},
      {".D", "C:\\FS\\SUB\\..\\", "「..」は"},
      {".D", "C:\\FS\\SUB\\.", "「..」は"},
      {".D", "C:\\FS\\SUB", "カレントディレクトリとその親は"},
      {".D", "C:\\FS", "カレントディレクトリとその親は"},
      {".D", "C:\\", "カレントディレクトリとその親は"},
      {".M", "C:\\FS\\SUB\\..", "「..」は"},
      {".M", "C:\\FS", "カレントディレクトリとその親は"},
      {".C", "C:\\FS\\SUB\\..", "「..」は"},
  };
  standing_in_sub();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.statement) + " " + c.path);
    // $1 takes the path given on the run line. The assignment after the statement is reached only
    // if the macro carries on past the refusal, so $A shows whether it stopped.
    mcr({"(X", std::string(c.statement) + " $1,D:\\DST", "$A=went on", ")"});
    g_boxes.clear();
    esc();  // the error box
    EXPECT_EQ(run(std::string("(X ") + c.path), -1);
    EXPECT_TRUE(box_said(c.box));
    EXPECT_NE(var("$A"), "went on");
    all_still_there();
    EXPECT_TRUE(names("d/DST").empty());
  }
}

// The counterpart of the refusals above: OTHER shares its parent with the current directory but
// does not contain it, so the delete must go through without a box.
TEST_F(RunSafety, ADirectoryBesideTheCurrentOneIsStillDeleted) {
  standing_in_sub();
  write("c/FS/OTHER/X.TXT", "x");
  mcr({"(X", ".D C:\\FS\\OTHER", ")"});
  EXPECT_EQ(run("(X"), 0);
  EXPECT_FALSE(exists("c/FS/OTHER"));
  all_still_there();
}

TEST_F(RunSafety, TheFirstDeleteOfARunAsksOnceWhateverRunsBeforeItAndNamesThePath) {
  const std::vector<std::vector<std::string>> bodies = {
      {"(DL", ".D $1", ")"},
      {"(DL", "$X=1", ".D $1", ")"},
      {"(DL", ":TOP", "{", "}", ".D $1", ")"},
  };
  settings().mode_flags |= MODE_DELETE_CONFIRM;
  for (const auto& body : bodies) {
    SCOPED_TRACE(body[1]);
    // The previous body deleted these files, so each round writes them again.
    for (int i = 0; i < 3; ++i) write("c/arc/MAIL/M" + std::to_string(i) + ".TXT", "");
    mcr(body);
    tag({0, 1, 2});
    g_boxes.clear();
    // One answer for three tagged items: a second question would find no key queued and would
    // raise the count below.
    push_char('Y');
    run_command_string("(DL $@", 1);
    EXPECT_TRUE(names("c/arc/MAIL").empty());
    EXPECT_EQ(count_boxes("削除しますか？"), 1);
    // The first tagged item's path on a row of its own, and the two after it.
    EXPECT_TRUE(box_said("C:\\ARC\\MAIL\\M0.TXT  ほか2個"));
  }
}

TEST_F(RunSafety, NoToTheDeleteQuestionKeepsEveryFileAndTheNextRunAsksAgain) {
  settings().mode_flags |= MODE_DELETE_CONFIRM;
  mcr({"(DL", "$X=1", ".D $1", ")"});
  tag({0, 1});
  push_char('N');
  run_command_string("(DL $@", 0);
  EXPECT_EQ(names("c/arc/MAIL").size(), 3u);
  EXPECT_EQ(count_boxes("削除しますか？"), 1);
  g_boxes.clear();
  push_char('Y');
  // This run is for item 2. The listing below holds only if it takes M2.TXT and leaves the two
  // items tagged for the refused run.
  run_command_string("(DL $@", 2);
  EXPECT_EQ(count_boxes("削除しますか？"), 1);
  EXPECT_TRUE(box_said("C:\\ARC\\MAIL\\M2.TXT"));
  EXPECT_EQ(names("c/arc/MAIL"), (std::vector<std::string>{"M0.TXT", "M1.TXT"}));
}

TEST_F(RunSafety, AFailedAppendEndsTheMacroAndSaysWhy) {
  write("c/NEW.TXT", "only copy");
  // C:\NODIR does not exist, so the append cannot create its target. If the macro went on, .D
  // would delete the only copy of the text.
  mcr({"(AP", ".A C:\\NODIR\\LOG.TXT,C:\\NEW.TXT", ".D C:\\NEW.TXT", ")"});
  esc();
  EXPECT_EQ(run("(AP"), -1);
  EXPECT_EQ(read("c/NEW.TXT"), "only copy");
  EXPECT_TRUE(box_said("ファイルが作成できません"));
  EXPECT_TRUE(box_said("C:\\NODIR\\LOG.TXT"));
}

TEST_F(RunSafety, AppendingAFileOntoItselfIsRefusedAndLeavesItAsItWas) {
  // The bytes after the 1Ah, the DOS end-of-file mark, would be lost if the target were trimmed
  // before the refusal.
  const std::string bytes = "ABC\x1a\r\n";
  write("c/arc/T.TXT", bytes);
  ASSERT_EQ(symlink(at("c/arc/T.TXT").c_str(), at("c/arc/SELF.TXT").c_str()), 0);
  // The second source is a symbolic link to the target, so comparing the two paths as text would
  // not catch it.
  for (const char* source : {"C:\\ARC\\T.TXT", "C:\\ARC\\SELF.TXT"}) {
    SCOPED_TRACE(source);
    g_boxes.clear();
    esc();
    EXPECT_EQ(append_file("C:\\ARC\\T.TXT", source), -1);
    EXPECT_EQ(read("c/arc/T.TXT"), bytes);
    EXPECT_TRUE(box_said("同じファイルには追加できません"));
  }
}

TEST_F(RunSafety, EveryFileStatementThatDidItsWorkAsksForARereadAndNoFailedOne) {
  struct {
    const char* statement;
    bool done;
  } const cases[] = {
      {".C C:\\ARC\\A.TXT,D:\\", true},     {".A C:\\ARC\\B.TXT,C:\\ARC\\A.TXT", true},
      {".D C:\\ARC\\B.TXT", true},          {".M C:\\ARC\\A.TXT,D:\\M", true},
      {".C C:\\ARC\\NONE.TXT,D:\\", false}, {".A C:\\ARC\\X.TXT,C:\\ARC\\NONE.TXT", false},
  };
  // The cases share one tree and their order counts: B.TXT is appended before it is deleted. A.TXT
  // is written anew each time because the move takes it away.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    write("c/arc/A.TXT", "a");
    tree_.dir("d/M");
    mcr({"(F", c.statement, ")"});
    // Cleared before each run, so that the bit found afterwards is this statement's doing.
    shared_state().view_flags = static_cast<uint16_t>(shared_state().view_flags & ~VIEW_REFRESH);
    esc();  // an error box, where there is one
    EXPECT_EQ(run("(F"), c.done ? 0 : -1);
    EXPECT_EQ((shared_state().view_flags & VIEW_REFRESH) != 0, c.done);
  }
}

TEST_F(RunSafety, AMacroWithALineLongerThanALineIsRefusedBeforeAnyOfItRuns) {
  const std::string at_limit = "$B=" + std::string(124, 'b');          // 127 bytes
  const std::string over = ".> C:\\OUT.TXT," + std::string(114, 'x');  // 128 bytes
  ASSERT_EQ(at_limit.size(), 127u);
  ASSERT_EQ(over.size(), 128u);
  // $A=ran stands before the long line, so it stays unset only if the whole macro is measured
  // before its first statement runs. (OK, in the same text, still runs.
  mcr({"(OK", at_limit, ")", "(LONG", "$A=ran", over, ")"});
  EXPECT_EQ(run("(OK"), 0);
  EXPECT_EQ(var("$B"), at_limit.substr(3));
  esc();
  EXPECT_EQ(run("(LONG"), -1);
  EXPECT_TRUE(box_said("マクロの行が長過ぎます"));
  EXPECT_TRUE(box_said("(LONG : .> C:\\OUT.TXT,"));
  EXPECT_NE(var("$A"), "ran");
  EXPECT_FALSE(exists("c/OUT.TXT"));
}

// "$A=1 ;" is 6 bytes and the c's are 121, so .D begins right after byte 127, where a cut at the
// longest allowed line would fall. The run still returns 0: a line too long only by its comment is
// not refused.
TEST_F(RunSafety, TheTailOfALongCommentNeverBecomesAStatement) {
  // Cut where a line of the reader ends, the tail would be a line of its own.
  mcr({"(C", "$A=1 ;" + std::string(121, 'c') + ".D C:\\ARC\\KEEP.TXT", ")"});
  write("c/arc/KEEP.TXT", "k");
  EXPECT_EQ(run("(C"), 0);
  // The value runs up to the semicolon, so the space before it is kept.
  EXPECT_EQ(var("$A"), "1 ");
  EXPECT_TRUE(exists("c/arc/KEEP.TXT"));
}

// The shell's items of a directory: three long names, whose aliases are
// numbered in that directory, and a run over two of them that deletes.
TEST_F(RunSafety, ARunOverTaggedItemsTakesTheirFilesWhenTheAliasesAreNumberedAnew) {
  for (const char* name : {"LONGNAME1.TXT", "LONGNAME2.TXT", "LONGNAME3.TXT"})
    write(std::string("c/arc/LONG/") + name, name);
  SectionRec& sec = section(1, SECT_DIR, "LONG");
  sec.set_view_first(0, -1);
  ASSERT_EQ(scan_directory(1), 0);
  ASSERT_EQ(sec.view_count(0), 3);
  const int first = sec.view_first(0);
  ASSERT_STREQ(item(first).payload.dir.name, "LONGNA~1.TXT");
  // With the first two tagged, deleting LONGNAME1.TXT renumbers the rest: LONGNAME2.TXT becomes
  // LONGNA~1.TXT and LONGNAME3.TXT becomes LONGNA~2.TXT. A run that trusted the second item's old
  // alias, LONGNA~2.TXT, would then delete LONGNAME3.TXT, the file that must stay.
  struct {
    const char* what;
    std::vector<int> tagged;  // of the three items, in their order
    std::vector<std::string> left;
  } const cases[] = {
      {"the first two", {0, 1}, {"LONGNAME3.TXT"}},
      {"the first and the last", {0, 2}, {"LONGNAME2.TXT"}},
      {"the last two", {1, 2}, {"LONGNAME1.TXT"}},
  };
  mcr({"(DL", ".D $1", ")"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"LONGNAME1.TXT", "LONGNAME2.TXT", "LONGNAME3.TXT"})
      write(std::string("c/arc/LONG/") + name, name);
    // The files are back after the last case's deletes, so the items are read again. The index in
    // first is kept from the first scan.
    ASSERT_EQ(scan_directory(1), 0);
    for (int i = 0; i < item_max(); ++i) set_flag(item(i), ITEM_TAGGED, false);
    for (int i : c.tagged) set_flag(item(first + i), ITEM_TAGGED, true);
    // The flags are set directly here, so the count is set to match them.
    shared_state().tag_count = static_cast<uint16_t>(c.tagged.size());
    run_command_string("(DL $@", first);
    EXPECT_EQ(names("c/arc/LONG"), c.left);
  }
}

TEST_F(RunSafety, ATaggedItemWhoseFileWentIsPassedOverNotTakenForAnother) {
  for (const char* name : {"LONGNAME1.TXT", "LONGNAME2.TXT"})
    write(std::string("c/arc/LONG/") + name, name);
  SectionRec& sec = section(1, SECT_DIR, "LONG");
  sec.set_view_first(0, -1);
  ASSERT_EQ(scan_directory(1), 0);
  const int first = sec.view_first(0);
  set_flag(item(first), ITEM_TAGGED, true);  // LONGNA~1.TXT, LONGNAME1.TXT
  shared_state().tag_count = 1;
  // Another program deletes it: LONGNAME2.TXT is LONGNA~1.TXT now.
  ASSERT_EQ(std::remove(at("c/arc/LONG/LONGNAME1.TXT").c_str()), 0);
  mcr({"(DL", ".D $1", ")"});
  // No scan has run since the file went, so the item still carries LONGNA~1.TXT, which now leads
  // to LONGNAME2.TXT.
  run_command_string("(DL $@", first);
  EXPECT_EQ(names("c/arc/LONG"), std::vector<std::string>{"LONGNAME2.TXT"});
  // The tag goes even though nothing was deleted for the item.
  EXPECT_FALSE(has_flag(item(first), ITEM_TAGGED));
}

}  // namespace
