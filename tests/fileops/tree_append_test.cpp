/*
 * Runs tree_walk and append_file on real files below the two drives, then checks the host's own
 * view of the tree, where modes, links and leftover names show. The walk tests copy or delete a
 * directory T and look at what arrived, what stayed and the result, 0 or -1. The append tests
 * compare the target byte for byte. Keys for a box are pushed before the call, because the box
 * reads them while the call is still running.
 */
#include "fileops/fileops_fixture.h"

namespace {

using keyboard::headless::push_scan;

class TreeWalk : public FileOpsTest {
 protected:
  // C:\ARC\T: files, a hidden and a read-only one, an empty directory, a
  // nested one, and a link to a directory outside the tree.
  void fixture() {
    write("c/arc/T/A.TXT", "a");
    write("c/arc/T/.hidden", "h");
    write("c/arc/T/RO.TXT", "r");
    chmod(at("c/arc/T/RO.TXT").c_str(), 0444);
    tree_.dir("c/arc/T/EMPTY");
    write("c/arc/T/SUB/B.TXT", "b");
    write("c/arc/T/SUB/DEEP/C.TXT", "c");
    write("outside/KEEP.TXT", "keep");
    // The link holds an absolute host path, so a walk that followed it would reach KEEP.TXT.
    ASSERT_EQ(symlink(at("outside").c_str(), at("c/arc/T/SUB/OUT").c_str()), 0);
  }
};

TEST_F(TreeWalk, ACopyRecreatesTheTreeWithEveryFileAndLinksAsLinks) {
  fixture();
  tree_.dir("d/BACKUP");
  EXPECT_EQ(tree_walk(TREE_COPY, "C:\\ARC", "D:\\BACKUP", "T"), 0);
  for (const char* f : {"T/A.TXT", "T/.hidden", "T/RO.TXT", "T/SUB/B.TXT", "T/SUB/DEEP/C.TXT"})
    EXPECT_EQ(read(std::string("d/BACKUP/") + f), read(std::string("c/arc/") + f)) << f;
  EXPECT_TRUE(names("d/BACKUP/T/EMPTY").empty());
  EXPECT_TRUE(S_ISDIR(stat_of("d/BACKUP/T/EMPTY").st_mode));
  EXPECT_TRUE(S_ISLNK(stat_of("d/BACKUP/T/SUB/OUT").st_mode)) << "the link was followed";
  EXPECT_EQ(stat_of("d/BACKUP/T/RO.TXT").st_mode & 0777, 0444u);
}

TEST_F(TreeWalk, ADeleteLeavesOnlyTheReadOnlyFileItsParentsAndWhatALinkPointsTo) {
  fixture();
  // Without this the fixture's read-only file would stay directly in T, and the survivors would no
  // longer be the single chain SUB, DEEP, RO.TXT.
  chmod(at("c/arc/T/RO.TXT").c_str(), 0644);
  write("c/arc/T/SUB/DEEP/RO.TXT", "r");
  chmod(at("c/arc/T/SUB/DEEP/RO.TXT").c_str(), 0444);
  // A read-only file left behind does not count as a failure: the result is still 0.
  EXPECT_EQ(tree_walk(TREE_DELETE, "C:\\ARC\\T", nullptr, nullptr), 0);
  EXPECT_EQ(names("c/arc/T"), (std::vector<std::string>{"SUB"}));
  EXPECT_EQ(names("c/arc/T/SUB"), (std::vector<std::string>{"DEEP"}));
  EXPECT_EQ(names("c/arc/T/SUB/DEEP"), (std::vector<std::string>{"RO.TXT"}));
  EXPECT_EQ(read("outside/KEEP.TXT"), "keep");
}

TEST_F(TreeWalk, EscInTheConflictBoxEndsTheWholeCopy) {
  write("c/arc/T/A.TXT", "a");
  write("c/arc/T/B.TXT", "b");
  write("c/arc/T/C.TXT", "c");
  write("d/T/B.TXT", "there");
  push_scan(keys::SCAN_ESC);
  EXPECT_EQ(tree_walk(TREE_COPY, "C:\\ARC", "D:\\", "T"), -1);
  EXPECT_EQ(read("d/T/A.TXT"), "a") << "what was copied stays";
  EXPECT_EQ(read("d/T/B.TXT"), "there");
  EXPECT_FALSE(exists("d/T/C.TXT"));
}

TEST_F(TreeWalk, ATreeDeeperThanTheWalkGoesStopsWithABox) {
  std::string rel = "c/arc/T";
  // The bound is inclusive, so TREE_LEVELS_MAX + 1 directories lie below T.
  for (int i = 0; i <= TREE_LEVELS_MAX; ++i) rel += "/D";
  write(rel + "/F.TXT", "f");
  push_scan(keys::SCAN_ESC);
  EXPECT_EQ(tree_walk(TREE_DELETE, "C:\\ARC\\T", nullptr, nullptr), -1);
  EXPECT_TRUE(box_said("ディレクトリの階層が深すぎます"));
  EXPECT_TRUE(exists(rel + "/F.TXT"));
}

class AppendFile : public FileOpsTest {};

TEST_F(AppendFile, TheTargetLosesItsEndOfFileMarkAndGainsTheSource) {
  struct {
    const char* what;
    bool there;
    // One literal below is split after \x1a because a hex escape takes in all hex digits that
    // follow, B and C included.
    std::string target, source, result;
  } const cases[] = {
      {"a mark", true, "ABC\x1a", "DEF", "ABCDEF"},
      {"a mark and a line end", true, "ABC\x1a\r\n", "DEF", "ABCDEF"},
      {"a mark, a line end, a mark", true, "AB\x1a\r\n\x1a", "D", "ABD"},
      {"a mark inside stays", true,
       "A\x1a"
       "BC",
       "D",
       "A\x1a"
       "BCD"},
      {"no target", false, "", "DEF\x1a", "DEF\x1a"},
      {"an empty source", true, "ABC\x1a", "", "ABC"},
      {"an empty target", true, "", "X", "X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The case before left its result here, and "no target" needs the name free.
    std::remove(at("c/arc/T.TXT").c_str());
    if (c.there) write("c/arc/T.TXT", c.target);
    write("d/S.TXT", c.source);
    EXPECT_EQ(append_file("C:\\ARC\\T.TXT", "D:\\S.TXT"), 0);
    EXPECT_EQ(read("c/arc/T.TXT"), c.result);
    EXPECT_FALSE(exists("c/arc/T.BAK"));
  }
}

TEST_F(AppendFile, AMissingSourceLeavesTheTargetAsItWas) {
  write("c/arc/T.TXT", "ABC\x1a");
  EXPECT_EQ(append_file("C:\\ARC\\T.TXT", "D:\\NONE.TXT"), -1);
  EXPECT_EQ(read("c/arc/T.TXT"), "ABC\x1a");
}

TEST_F(AppendFile, AFullDiskPutsTheTargetBackToItsOldLength) {
  std::string before = std::string(1000, 'o') + "\x1a\r\n";
  write("c/arc/T.TXT", before);
  write("d/S.TXT", std::string(200 * 1024, 's'));
  // The box is noted in the child's memory, so the child must check it: -1 travels as exit code 9,
  // a missing box comes back as 50.
  int r = with_file_size_limit(64 * 1024, [] {
    int result = append_file("C:\\ARC\\T.TXT", "D:\\S.TXT");
    return box_said("ディスクがいっぱいです") ? result : 50;
  });
  EXPECT_EQ(r, -1);
  EXPECT_EQ(read("c/arc/T.TXT"), before);
}

}  // namespace
