/*
 * Runs the statements .C, .D, .A and .M inside small macros, then checks the host files and the
 * boxes shown. mcr() supplies the macro's lines; run() calls it once, while run_command_string()
 * with $@ runs it over the tagged items. An assignment placed after a statement tells whether the
 * macro went on: it is set after success and stays empty after a failure. C: and D: normally share
 * one file system, so a move there is a rename; MoveAcrossFileSystems mounts a tmpfs on D: to
 * force copying and deleting.
 */
#include <sys/mount.h>

#include "common/command/run.h"
#include "fileops/fileops_fixture.h"

namespace {

using keyboard::headless::push_char;
using keyboard::headless::push_scan;

class FileStatements : public FileOpsTest {};

TEST_F(FileStatements, CopyOverThreeTaggedItemsPutsEachIntoTheDirectory) {
  mcr({"(CP", ".C $1,D:\\BACKUP", ")"});
  tag({0, 1, 2});
  for (int i = 0; i < 3; ++i)
    write("c/arc/MAIL/M" + std::to_string(i) + ".TXT", "m" + std::to_string(i));
  // One Y serves three items: the first makes the directory and the other two find it there.
  push_char('Y');  // make D:\BACKUP
  run_command_string("(CP $@", 1);
  EXPECT_EQ(names("d/BACKUP"), (std::vector<std::string>{"M0.TXT", "M1.TXT", "M2.TXT"}));
  EXPECT_EQ(read("d/BACKUP/M2.TXT"), "m2");
  EXPECT_EQ(count_boxes("ディレクトリを作成しますか"), 1);
}

TEST_F(FileStatements, CopyOfADirectoryCopiesTheTreeUnderItsName) {
  write("c/arc/DOC/A.TXT", "a");
  write("c/arc/DOC/SUB/B.TXT", "b");
  // The destination is there already, so no question comes up and no key is queued.
  tree_.dir("d/BACKUP");
  mcr({"(CP", ".C $1,D:\\BACKUP", "$A=done", ")"});
  EXPECT_EQ(run("(CP C:\\ARC\\DOC"), 0);
  EXPECT_EQ(read("d/BACKUP/DOC/A.TXT"), "a");
  EXPECT_EQ(read("d/BACKUP/DOC/SUB/B.TXT"), "b");
  EXPECT_EQ(var("$A"), "done");
}

TEST_F(FileStatements, ATreeIsNeverCopiedOrMovedIntoItself) {
  write("c/arc/T/A.TXT", "a");
  tree_.dir("c/arc/T/SUB");
  for (const char* statement : {".C", ".M"}) {
    // A directory inside the tree, one inside it that does not exist yet, and the tree itself.
    for (const char* destination : {"C:\\ARC\\T\\SUB", "C:\\ARC\\T\\NEW", "C:\\ARC\\T"}) {
      SCOPED_TRACE(std::string(statement) + " " + destination);
      mcr({"(CP", std::string(statement) + " C:\\ARC\\T," + destination, ")"});
      g_boxes.clear();
      push_scan(keys::SCAN_ESC);
      EXPECT_EQ(run("(CP"), -1);
      EXPECT_TRUE(box_said("ディレクトリをその中にはコピーできません"));
      // The unchanged list also shows that NEW was not made before the refusal.
      EXPECT_EQ(names("c/arc/T"), (std::vector<std::string>{"A.TXT", "SUB"}));
      EXPECT_TRUE(names("c/arc/T/SUB").empty());
    }
  }
}

TEST_F(FileStatements, DeleteAsksOnceForARunOverTaggedItems) {
  settings().mode_flags |= MODE_DELETE_CONFIRM;
  mcr({"(DL", ".D $1", ")"});
  tag({0, 1, 2});
  push_char('Y');
  run_command_string("(DL $@", 1);
  EXPECT_TRUE(names("c/arc/MAIL").empty());
  EXPECT_EQ(count_boxes("削除しますか？"), 1);
}

TEST_F(FileStatements, DeleteAnsweredNoKeepsTheFileAndEndsTheRun) {
  settings().mode_flags |= MODE_DELETE_CONFIRM;
  mcr({"(DL", ".D $1", ")"});
  tag({0, 1});
  // A single N for two tagged items: the run has to end there, and the second item is neither
  // asked about nor deleted.
  push_char('N');
  run_command_string("(DL $@", 1);
  EXPECT_EQ(names("c/arc/MAIL").size(), 3u);
}

TEST_F(FileStatements, DeleteTakesALinkAndATreeAndAMissingFileIsDone) {
  write("outside/KEEP.TXT", "keep");
  // The link leads to a directory with a file in it, so a delete that followed it would take
  // KEEP.TXT.
  ASSERT_EQ(symlink(at("outside").c_str(), at("c/arc/LINK").c_str()), 0);
  write("c/arc/T/A.TXT", "a");
  write("c/arc/T/SUB/B.TXT", "b");
  mcr({"(DL", ".D C:\\ARC\\LINK", ".D C:\\ARC\\T", ".D C:\\ARC\\GONE.TXT", "$A=done", ")"});
  EXPECT_EQ(run("(DL"), 0);
  // exists() uses lstat, so this looks at the link itself and not at the directory behind it.
  EXPECT_FALSE(exists("c/arc/LINK"));
  EXPECT_FALSE(exists("c/arc/T"));
  EXPECT_EQ(read("outside/KEEP.TXT"), "keep");
  EXPECT_EQ(var("$A"), "done");
}

TEST_F(FileStatements, AppendJoinsFilesAndRefusesADirectoryTarget) {
  // The trailing 0x1A is the DOS end-of-file mark. It has to go before the join, so "ABC" and
  // "DEF" give "ABCDEF" with nothing between them.
  write("c/arc/LOG", "ABC\x1a");
  write("d/NEW.TXT", "DEF");
  tree_.dir("c/arc/DIR");
  mcr({"(AP", ".A C:\\ARC\\LOG,D:\\NEW.TXT", "$A=after", ".A C:\\ARC\\DIR,D:\\NEW.TXT", "$B=after",
       ")"});
  // The first append succeeds and the second fails, which ends the macro: $A is set and $B is not.
  EXPECT_EQ(run("(AP"), -1);
  EXPECT_EQ(read("c/arc/LOG"), "ABCDEF");
  EXPECT_EQ(var("$A"), "after");
  EXPECT_EQ(var("$B"), "");
  EXPECT_TRUE(names("c/arc/DIR").empty());
}

TEST_F(FileStatements, MoveOnOneFileSystemRenamesAndLeavesNoSource) {
  write("c/arc/A.TXT", "a");
  write("c/arc/T/B.TXT", "b");
  // A rename keeps the inode, while a copy made beside the source would get another.
  ino_t inode = stat_of("c/arc/T/B.TXT").st_ino;
  tree_.dir("d/TO");
  mcr({"(MV", ".M C:\\ARC\\A.TXT,D:\\TO", ".M C:\\ARC\\T,D:\\TO", ")"});
  EXPECT_EQ(run("(MV"), 0);
  EXPECT_EQ(read("d/TO/A.TXT"), "a");
  EXPECT_EQ(stat_of("d/TO/T/B.TXT").st_ino, inode) << "not a rename";
  EXPECT_FALSE(exists("c/arc/A.TXT"));
  EXPECT_FALSE(exists("c/arc/T"));
}

// D: on a file system of its own, so that a move copies and deletes.
class MoveAcrossFileSystems : public FileStatements {
 protected:
  void SetUp() override {
    // The tree has to exist before its directory d can be mounted over.
    FileStatements::SetUp();
    mounted_ = mount("tova-test", at("d").c_str(), "tmpfs", 0, "size=4m") == 0;
    if (!mounted_) GTEST_SKIP() << "no tmpfs can be mounted here";
  }
  void TearDown() override {
    // Unmounted before the base class tears down, so that d is the plain directory again.
    // MNT_DETACH works even while something still uses the mount.
    if (mounted_) umount2(at("d").c_str(), MNT_DETACH);
    FileStatements::TearDown();
  }
  // Stays false when the mount fails; TearDown runs after a skip too and must then not unmount.
  bool mounted_ = false;
};

TEST_F(MoveAcrossFileSystems, AFileAndATreeArriveAndTheSourceGoes) {
  write("c/arc/A.TXT", "a");
  write("c/arc/T/B.TXT", "b");
  write("c/arc/T/SUB/C.TXT", "c");
  mcr({"(MV", ".M C:\\ARC\\A.TXT,D:\\", ".M C:\\ARC\\T,D:\\", ")"});
  EXPECT_EQ(run("(MV"), 0);
  EXPECT_EQ(read("d/A.TXT"), "a");
  EXPECT_EQ(read("d/T/SUB/C.TXT"), "c");
  EXPECT_FALSE(exists("c/arc/A.TXT"));
  EXPECT_FALSE(exists("c/arc/T"));
}

TEST_F(MoveAcrossFileSystems, WhatDidNotArriveIsNotDeleted) {
  write("c/arc/A.TXT", "older");
  set_mtime("c/arc/A.TXT", 1700000000);
  write("d/A.TXT", "newer");
  write("c/arc/T/B.TXT", "older");
  set_mtime("c/arc/T/B.TXT", 1700000000);
  write("c/arc/T/C.TXT", "moves");
  write("d/T/B.TXT", "newer");
  // Sources older than the file there are passed over without a box, which must not count as
  // having arrived.
  conflict_mode() = CONFLICT_NEWER;
  mcr({"(MV", ".M C:\\ARC\\A.TXT,D:\\", ".M C:\\ARC\\T,D:\\", ")"});
  run("(MV");
  EXPECT_EQ(read("c/arc/A.TXT"), "older");
  EXPECT_EQ(read("d/A.TXT"), "newer");
  // B.TXT was passed over and stays in T, while C.TXT beside it moves; the source tree therefore
  // cannot be deleted as a whole.
  EXPECT_EQ(read("c/arc/T/B.TXT"), "older");
  EXPECT_EQ(read("d/T/C.TXT"), "moves");
  EXPECT_FALSE(exists("c/arc/T/C.TXT"));
}

TEST_F(MoveAcrossFileSystems, AFullDiskKeepsTheSource) {
  // 6 MiB cannot fit on the 4 MiB file system, so the copy half of the move fails partway.
  write("c/arc/BIG.DAT", std::string(6 * 1024 * 1024, 'x'));
  mcr({"(MV", ".M C:\\ARC\\BIG.DAT,D:\\", ")"});
  push_scan(keys::SCAN_ESC);
  EXPECT_EQ(run("(MV"), -1);
  EXPECT_TRUE(box_said("ディスクがいっぱいです"));
  EXPECT_EQ(stat_of("c/arc/BIG.DAT").st_size, 6 * 1024 * 1024);
  EXPECT_TRUE(names("d").empty()) << "a partial file stayed";
}

TEST_F(FileStatements, TheShellTakesAnEnvironmentReferenceLiterallyInCopyButNotInMove) {
  tree_.dir("c/tmp");
  write("c/tmp/X.TXT", "x");
  // Copied into a string because setenv may invalidate the pointer from getenv. An unset and an
  // empty TMP both become "" and end up unset.
  std::string saved = std::getenv("TMP") ? std::getenv("TMP") : "";
  setenv("TMP", at("c/tmp").c_str(), 1);
  mcr({"(CP", ".C %TMP%\\X.TXT,D:\\", ")"});
  // Taken literally, %TMP% is a directory that does not exist, so the copy fails; the same path in
  // .M below is expanded and found.
  EXPECT_EQ(run("(CP"), -1);
  EXPECT_FALSE(exists("d/X.TXT"));
  mcr({"(MV", ".M %TMP%\\X.TXT,D:\\", ")"});
  EXPECT_EQ(run("(MV"), 0);
  EXPECT_EQ(read("d/X.TXT"), "x");
  EXPECT_FALSE(exists("c/tmp/X.TXT"));
  // The filer expands it everywhere.
  write("c/tmp/Y.TXT", "y");
  filer_file_statements() = true;
  mcr({"(CP", ".C %TMP%\\Y.TXT,D:\\", ")"});
  EXPECT_EQ(run("(CP"), 0);
  EXPECT_EQ(read("d/Y.TXT"), "y");
  if (progress_window() != 0) win_close(progress_window());
  // The window outlives the macro, so it is closed here and its handle zeroed, or later code would
  // take it for open.
  progress_window() = 0;
  if (saved.empty()) {
    unsetenv("TMP");
  } else {
    setenv("TMP", saved.c_str(), 1);
  }
}

TEST_F(FileStatements, TheFilersProgressWindowStaysOpenWithTheNames) {
  filer_file_statements() = true;
  write("c/arc/A.TXT", "a");
  tree_.dir("d/TO");
  mcr({"(CP", ".C C:\\ARC\\A.TXT,D:\\TO", ")"});
  EXPECT_EQ(run("(CP"), 0);
  ASSERT_NE(progress_window(), 0);
  std::string screen = headless_screen::screen_text();
  EXPECT_NE(screen.find("コピー>>"), std::string::npos);
  EXPECT_NE(screen.find("A.TXT"), std::string::npos);
  win_close(progress_window());
  progress_window() = 0;
}

}  // namespace

namespace {

TEST_F(FileStatements, AnEmptyArgumentNamesNothingAndFails) {
  write("c/arc/A.TXT", "a");
  // The source, the target of an append or the whole argument is empty.
  for (const char* statement : {".D $1", ".C $1,D:\\", ".M $1,D:\\", ".A $1,D:\\X.TXT", ".D"}) {
    SCOPED_TRACE(statement);
    mcr({"(M", statement, "$A=after", ")"});
    variable_table()->slots[11][0] = '\0';
    EXPECT_EQ(run("(M"), -1);
    EXPECT_EQ(var("$A"), "");
    // The current directory is C:\ARC, so an empty path taken to mean "here" would show up as a
    // loss in it or as new files on D:.
    EXPECT_EQ(read("c/arc/A.TXT"), "a");
    EXPECT_EQ(names("c/arc/MAIL").size(), 3u);
    EXPECT_TRUE(names("d").empty());
  }
}

}  // namespace
