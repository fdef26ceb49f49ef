/*
 * Checks path building, splitting, searching and joining against tables of inputs and exact
 * expected strings. The fixture maps a host tree as drives C and D and moves to C:\CUR, so
 * relative results and the search order rest on that directory. Some output buffers are filled
 * with a marker before the call, which tells a buffer left alone from one that was emptied or
 * written. The joining test works on strings alone and needs no tree.
 */
#include "common/handoff/paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/encoding.h"
#include "platform/host_tree.h"

namespace {

std::string sj(const char* utf8) { return sjis::from_utf8(utf8); }

class Paths : public ::testing::Test {
 protected:
  void SetUp() override {
    t.map("c", "d");
    t.dir("c/net/log");
    t.file("c/net/log.txt");
    t.dir("c/cur");
    ASSERT_EQ(dos::change_dir("C:\\CUR"), dos::OK);
  }
  HostTree t;
};

TEST_F(Paths, MakePath) {
  // A null or empty directory means the current one, and a null name gives the directory alone.
  // Climbing stops at the root: a and b are two levels, the third .. has nothing left to leave,
  // and y lands in C:\Y.
  struct Case {
    const char* directory;
    const char* name;
    // Owns its bytes because sj() returns a temporary, and a plain pointer into it would dangle.
    std::string expected;
  } cases[] = {
      {"c:\\net", "log.txt", "C:\\NET\\LOG.TXT"},
      {"c:", "x", "C:\\CUR\\X"},
      {"d:\\", nullptr, "D:\\"},
      {"d:\\net\\", nullptr, "D:\\NET"},
      {"c:\\net\\", "log.txt", "C:\\NET\\LOG.TXT"},
      {"", "x", "C:\\CUR\\X"},
      {nullptr, "sub\\x", "C:\\CUR\\SUB\\X"},
      {"c:\\a\\.\\b\\..\\..\\..", "y", "C:\\Y"},
      {"\\top", nullptr, "C:\\TOP"},
      {nullptr, nullptr, "C:\\CUR"},
      {"c:/net/", "log.txt", "C:\\NET\\LOG.TXT"},
      // Full-width small letters become capitals; 表 (95h 5Ch) and ｓ-like
      // trail bytes are never taken for letters or separators.
      {"c:\\", "ａｂｃ", sj("C:\\ＡＢＣ")},
      {"c:\\表", "x", sj("C:\\表\\X")},
  };
  for (const auto& c : cases) {
    // A std::string can't hold null, so the call below looks at the row's own pointer to keep null
    // and empty apart.
    std::string dir = c.directory ? sj(c.directory) : "";
    std::string name = c.name ? sj(c.name) : "";
    char out[PATH_BUFFER_BYTES] = "untouched";
    make_path(out, c.directory ? dir.c_str() : nullptr, c.name ? name.c_str() : nullptr);
    EXPECT_EQ(std::string(out), c.expected)
        << (c.directory ? c.directory : "null") << " + " << (c.name ? c.name : "null");
  }
}

TEST_F(Paths, MakePathNeverTakesATrailByteForALetter) {
  char out[PATH_BUFFER_BYTES];
  // Upper-casing byte by byte would make these trail bytes 41h and 5Ah, and so other characters.
  make_path(out, "c:\\", "\x83\x61\x83\x7A");  // katakana with trail bytes 61h and 7Ah
  EXPECT_STREQ(out, "C:\\\x83\x61\x83\x7A");
}

TEST_F(Paths, MakePathLeavesOutputAloneWhenTooLong) {
  char out[PATH_BUFFER_BYTES] = "untouched";
  std::string name(76, 'X');  // "C:\" + 76 = 79 characters fits
  make_path(out, "C:\\", name.c_str());
  EXPECT_EQ(std::strlen(out), 79u);
  std::strcpy(out, "untouched");
  // Now 3 + 77 = 80 characters, one too many.
  name += "X";
  make_path(out, "C:\\", name.c_str());
  EXPECT_STREQ(out, "untouched");
  std::string huge(500, 'Y');
  make_path(out, huge.c_str(), huge.c_str());
  EXPECT_STREQ(out, "untouched");
}

TEST_F(Paths, SplitPath) {
  struct Case {
    const char* path;
    // 1 for an existing directory, 0 for a file or a missing name; the path is split in either
    // case.
    int result;
    const char* parent;
    const char* last;
  } cases[] = {
      {"C:\\NET\\LOG", 1, "C:\\NET", "LOG"},
      {"C:\\NET\\LOG.TXT", 0, "C:\\NET", "LOG.TXT"},
      {"c:\\net\\missing", 0, "C:\\NET", "MISSING"},
      {"C:\\NET", 1, "C:\\", "NET"},
      {"D:\\", 1, "D:\\", ""},
  };
  for (const auto& c : cases) {
    char path[PATH_BUFFER_BYTES];
    char name[PATH_BUFFER_BYTES];
    // split_path cuts the path down to its parent in place, so it needs a writable copy.
    std::strcpy(path, c.path);
    EXPECT_EQ(split_path(path, name), c.result) << c.path;
    EXPECT_STREQ(path, c.parent) << c.path;
    EXPECT_STREQ(name, c.last) << c.path;
  }
  std::string dir;
  // Drive 0 is the current one and 4 is D. The text has no drive or leading backslash, so a root
  // reads as empty.
  dos::get_current_dir(0, &dir);
  EXPECT_EQ(dir, "CUR") << "the current directory is put back";
  t.dir("d/deep");
  char path[PATH_BUFFER_BYTES] = "D:\\DEEP";
  char name[PATH_BUFFER_BYTES];
  EXPECT_EQ(split_path(path, name), 1);
  dos::get_current_dir(4, &dir);
  EXPECT_EQ(dir, "") << "the other drive's directory is put back too";
}

TEST_F(Paths, FindOnPath) {
  t.file("c/cur/here.bat");
  t.file("c/bin/tool.com");
  t.file("c/bin2/tool.com");
  t.file("c/rootonly.exe");
  t.file("c/bin/less");
  // The execute bit sets less apart from noexec, which must not be found as NOEXEC.EXE.
  chmod(t.path("c/bin/less").c_str(), 0755);
  t.file("c/bin/noexec");
  setenv("TOVA_TEST_PATH", "C:\\BIN;C:\\BIN2;", 1);
  unsetenv("TOVA_TEST_UNSET");
  struct Case {
    const char* name;
    const char* variable;
    int result;
    const char* found;
  } cases[] = {
      {"HERE.BAT", "TOVA_TEST_PATH", 0, "C:\\CUR\\HERE.BAT"},
      {"TOOL.COM", "TOVA_TEST_PATH", 0, "C:\\BIN\\TOOL.COM"},
      // The empty entry after the last ";" is the root of the current drive.
      {"ROOTONLY.EXE", "TOVA_TEST_PATH", 0, "\\ROOTONLY.EXE"},
      // A host program without extension counts as NAME.EXE.
      {"LESS.EXE", "TOVA_TEST_PATH", 0, "C:\\BIN\\LESS.EXE"},
      {"NOEXEC.EXE", "TOVA_TEST_PATH", 1, ""},
      {"NONE.EXE", "TOVA_TEST_PATH", 1, ""},
      {"TOOL.COM", "TOVA_TEST_UNSET", 1, ""},
  };
  for (const auto& c : cases) {
    char out[PATH_BUFFER_BYTES] = "junk";
    EXPECT_EQ(find_on_path(c.name, c.variable, out) == 0 ? 0 : 1, c.result) << c.name;
    EXPECT_STREQ(out, c.found) << c.name;
  }
  // A directory of that name counts as found.
  char out[PATH_BUFFER_BYTES];
  // With the variable unset only the current directory is searched: BIN is not in C:\CUR but is in
  // the root.
  EXPECT_EQ(find_on_path("BIN", "TOVA_TEST_UNSET", out), 1);
  ASSERT_EQ(dos::change_dir("C:\\"), dos::OK);
  EXPECT_EQ(find_on_path("BIN", "TOVA_TEST_UNSET", out), 0);
  EXPECT_STREQ(out, "C:\\BIN") << "no doubled backslash after a root";
}

TEST(JoinPath, SeparatorRules) {
  struct Case {
    const char* dir;
    const char* name;
    const char* want;
  };
  const Case cases[] = {
      {"C:\\A", "B", "C:\\A\\B"},
      {"C:\\", "B", "C:\\B"},
      {"C:", "B", "C:B"},
      {"", "B", "B"},
      {"C:\\A", "", "C:\\A\\"},
      // A two-byte character whose trail byte is 5Ch does not end in '\'.
      {"C:\\\x95\x5c", "B", "C:\\\x95\x5c\\B"},
  };
  for (const auto& c : cases) {
    char out[PATH_BUFFER_BYTES];
    EXPECT_TRUE(join_path(out, sizeof out, c.dir, c.name));
    EXPECT_STREQ(out, c.want);
  }
  char small[5] = "xxxx";
  // C:\A\B needs 7 bytes with its terminator. Unlike make_path, a refusal here empties the buffer.
  EXPECT_FALSE(join_path(small, sizeof small, "C:\\A", "B"));
  EXPECT_STREQ(small, "");
}

}  // namespace
