// The BROWSE associations: the pattern rules one by one, and the search of a
// section for the command that serves a file name.
#include "common/command/browse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "platform/dos.h"
#include "platform/encoding.h"
#include "platform/host_tree.h"
#include "support/program_state.h"

namespace {

TEST(MatchPattern, EveryRuleOfThePatternCharacters) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      // The documented cases.
      {"*.TXT", "README.TXT", true},
      {"*.TXT", "A.TXTX", true},  // a prefix test: what is left does not count
      {"*.", "MAKEFILE", true},
      {"*.", "A.B", false},
      {"*", "A", true},
      {"*", "FPC_1", true},
      {"*", "", false},
      // Pattern characters are taken in capitals; the name as it is.
      {"*.txt", "README.TXT", true},
      {"*.TXT", "readme.txt", false},
      {"readme", "README.TXT", true},
      // '*' takes the first occurrence, with no backtracking.
      {"*A", "BAA", true},
      {"*AB", "AAB", false},
      {"*.TXT", "A.B.TXT", false},
      {"*X", "ABC", false},
      // '*' needs at least one character left of the name.
      {"A*", "A", false},
      {"A*", "AB", true},
      // The end of the name before the character after '*'.
      {"*.", "FPC_1", true},
      {"*.X", "FPC_1", false},
      // '.' last: the end of the name, or a last '.'.
      {"A.", "A", true},
      {"A.", "A.", true},
      {"A.", "A.B", false},
      {"A.", "AB", false},
      // '.' not last: a dot at that place.
      {"A.B", "A.B", true},
      {"A.B", "AXB", false},
      // '?' steps over one character, and over nothing at the end.
      {"?.TXT", "A.TXT", true},
      {"?.TXT", "AB.TXT", false},
      {"FPC_?", "FPC_1", true},
      {"FPC_??", "FPC_1", true},
      {"???", "", true},
      {"A?C", "ABC", true},
      {"A?C", "ABD", false},
      // Any other character must equal the name's.
      {"FPC", "FPC_1", true},
      {"FPX", "FPC_1", false},
      {"FPC_1X", "FPC_1", false},
      {"", "ANY", true},
      {"", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(match_pattern(c.pattern, c.name), c.match ? 0 : -1)
        << "pattern \"" << c.pattern << "\" name \"" << c.name << "\"";
}

TEST(MatchPattern, TwoByteCharactersAreComparedWhole) {
  // 表 is 95 5C: its trail byte is a backslash, and a '*' searching for a
  // backslash must not stop inside it.
  std::string hyou = sjis::from_utf8("表");
  std::string name = "A" + hyou + "\\B";
  EXPECT_EQ(match_pattern(("*" + hyou).c_str(), name.c_str()), 0);
  EXPECT_EQ(match_pattern("*\\B", name.c_str()), 0);
  EXPECT_EQ(match_pattern("A?\\B", name.c_str()), 0) << "'?' steps over the whole character";
  // The trail byte of a two-byte character is never upper-cased: ャ is
  // 83 61 (a trail byte 'a'), ア is 83 41.
  std::string small = sjis::from_utf8("ャ");
  std::string capital =
      "\x83"
      "A";
  EXPECT_EQ(match_pattern(small.c_str(), small.c_str()), 0);
  EXPECT_EQ(match_pattern(small.c_str(), capital.c_str()), -1);
}

class FindItemCommand : public ProgramStateTest {
 protected:
  void SetUp() override { tree_.map("c"); }
  // Writes TOVA.CFG (lines joined with CR LF) and remembers where the body
  // of each [BROWSEn] section begins, as the configuration reader does.
  void config(const std::string& text) {
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    tree_.file("c/TOVA.CFG", crlf);
    std::strcpy(shared_state().cfg_path, "C:\\TOVA.CFG");
    for (int n = 1; n <= BROWSE_SECTIONS; ++n) {
      std::string header = "[BROWSE" + std::to_string(n) + "]\r\n";
      size_t at = crlf.find(header);
      settings().browse_pos[n - 1] = at == std::string::npos ? 0 : at + header.size();
    }
  }
  static std::string find(int mode, const char* name) {
    char out[BROWSE_COMMAND_BYTES] = "junk";
    if (find_item_command(mode, name, out) != 0) {
      EXPECT_STREQ(out, "") << "no command leaves the output empty";
      return "(none)";
    }
    return out;
  }

  HostTree tree_;
};

TEST_F(FindItemCommand, EachCommandServesThePatternsAfterIt) {
  config(
      "[MODE]\nWARP=0\n"
      "[BROWSE1]\n"
      "; Enter\n"
      "less $@\n"
      "=*.TXT\n"
      "=*.\n"
      "od -c $@\t; a dump for the rest\n"
      "=*\n"
      "[BROWSE2]\n"
      "vi $<;no blank before the comment\n"
      "=*.DOC\n"
      "[FUNC]\n"
      "01 X\tls\n");
  EXPECT_EQ(find(0, "README.TXT"), "less $@");
  EXPECT_EQ(find(0, "FPC_1"), "less $@");
  EXPECT_EQ(find(0, "A.BIN"), "od -c $@") << "cut at the tab";
  EXPECT_EQ(find(1, "A.DOC"), "vi $<") << "cut at the ';'";
  EXPECT_EQ(find(1, "A.TXT"), "(none)") << "the section ends at the next header";
  EXPECT_EQ(find(2, "A.TXT"), "(none)") << "no [BROWSE3] section";
  EXPECT_EQ(find(4, "A.TXT"), "(none)");
}

TEST_F(FindItemCommand, PatternsBeforeTheFirstCommandSelectNothing) {
  config(
      "[BROWSE1]\n"
      "=*.TXT\n"
      "less $@\n"
      "=*.TXT\n"
      "=*\n");
  EXPECT_EQ(find(0, "README.TXT"), "(none)") << "the first matching pattern decides";
  EXPECT_EQ(find(0, "FPC_1"), "less $@");
}

TEST_F(FindItemCommand, CommentsAndTheEndOfTheFile) {
  config(
      "[BROWSE1]\n"
      "less $@\n"
      ";=*.TXT is a comment, and so is this\n"
      "; other $@\n"
      "=*.LOG\n"
      "=*.TXT");  // no line end after the last pattern
  EXPECT_EQ(find(0, "A.LOG"), "less $@");
  EXPECT_EQ(find(0, "A.TXT"), "less $@");
  EXPECT_EQ(find(0, "A.DOC"), "(none)");
}

TEST_F(FindItemCommand, ALineLongerThanACommandIsCutAndItsRestSkipped) {
  // 140 characters: the command keeps 127 of them, and the 13 after them do
  // not become a command of their own.
  std::string long_command = "echo " + std::string(135, 'x');
  config(
      "[BROWSE1]\n"
      "view $@\n"
      "=*.TXT\n" +
      long_command +
      "\n"
      "=*.LOG\n");
  EXPECT_EQ(find(0, "A.TXT"), "view $@");
  EXPECT_EQ(find(0, "A.LOG"), long_command.substr(0, 127));
}

TEST_F(FindItemCommand, NoConfigurationFileFindsNothing) {
  config("[BROWSE1]\nless $@\n=*\n");
  std::strcpy(shared_state().cfg_path, "C:\\MISSING.CFG");
  EXPECT_EQ(find(0, "A.TXT"), "(none)");
}

}  // namespace
