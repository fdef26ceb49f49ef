// Host names for the screen: their Shift-JIS form with "？" for what it
// cannot hold, and the names of a directory's entries found by the records
// a search gave, from one look at the directory.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host_tree.h"
#include "platform/dos.h"
#include "platform/encoding.h"

namespace {

struct ShownCase {
  std::string host;
  std::string shown;  // UTF-8 of the Shift-JIS result
};

TEST(ShownHostName, IsShiftJisWithAQuestionMarkForWhatItCannotHold) {
  const std::vector<ShownCase> cases = {
      {"README.TXT", "README.TXT"},
      {"name with spaces.txt", "name with spaces.txt"},
      {"日本語.txt", "日本語.txt"},
      {"ﾊﾝｶｸ.txt", "ﾊﾝｶｸ.txt"},
      {"snow\xe2\x98\x83.txt", "snow？.txt"},          // U+2603, not in Shift-JIS
      {"caf\xc3\xa9", "caf？"},                        // é, though its bytes pass for ﾃｩ
      {"a\xf0\x9f\x98\x80z", "a？z"},                  // an emoji, four bytes, one mark
      {"tab\there", "tab？here"},                      // a control byte
      {"\x83\x65\x83\x58\x83\x67.log", "テスト.log"},  // Shift-JIS bytes, as they are
      {"bad\xff\xfe.dat", "bad？？.dat"},              // no character at all
      {"half\xe6", "half？"},                          // a lead byte cut short
  };
  for (const ShownCase& c : cases) {
    SCOPED_TRACE(c.shown);
    std::string shown = dos::shown_host_name(c.host);
    EXPECT_TRUE(sjis::is_valid(shown));
    EXPECT_EQ(sjis::to_utf8(shown), c.shown);
  }
}

class ShownHostNamesTest : public ::testing::Test {
 protected:
  void SetUp() override { tree_.map("c"); }

  // The records a search of dir gives, by DOS name.
  std::vector<dos::FindRecord> search(const std::string& dir) {
    std::vector<dos::FindRecord> out;
    dos::FindRecord rec;
    for (uint16_t e = dos::find_first((dir + "\\*.*").c_str(), 0x37, &rec); e == dos::OK;
         e = dos::find_next(&rec))
      out.push_back(rec);
    return out;
  }
  HostTree tree_;
};

TEST_F(ShownHostNamesTest, EachRecordOfASearchGetsItsEntrysHostName) {
  for (const char* n :
       {"long name one.txt", "long name two.txt", "Mixed.Log", "PLAIN.TXT", "日本語のなまえ.txt"})
    tree_.file(std::string("c/D/") + n, "x");
  tree_.dir("c/D/sub dir");
  std::vector<dos::FindRecord> found = search("C:\\D");
  dos::ShownHostNames names("C:\\D");
  EXPECT_EQ(names.dir(), "C:\\D");
  std::vector<std::string> got;
  for (const dos::FindRecord& rec : found)
    got.push_back(sjis::to_utf8(rec.name) + "=" + sjis::to_utf8(names.of(&rec)));
  // ".." and "." have no host name of their own.
  EXPECT_EQ(got, (std::vector<std::string>{".=", "..=", "LONGNA~1.TXT=long name one.txt",
                                           "LONGNA~2.TXT=long name two.txt", "MIXED.LOG=Mixed.Log",
                                           "PLAIN.TXT=PLAIN.TXT", "SUBDIR~1=sub dir",
                                           "日本語~1.TXT=日本語のなまえ.txt"}));
  // A copy of a record will do; one made by hand knows nothing.
  dos::FindRecord copy;
  std::memcpy(&copy, &found[2], sizeof copy);
  copy.reserved[0] = 1;
  EXPECT_EQ(names.of(&copy), "long name one.txt");
  dos::FindRecord by_hand;
  std::strcpy(by_hand.name, "PLAIN.TXT");
  EXPECT_EQ(names.of(&by_hand), "");
}

TEST_F(ShownHostNamesTest, TheNamesComeFromTheListingAsItStoodWhenMade) {
  tree_.file("c/D/first name.txt", "x");
  std::vector<dos::FindRecord> found = search("C:\\D");
  ASSERT_EQ(found.size(), 3u);
  dos::ShownHostNames names("C:\\D");
  // Gone from the disk: the names it was made with still answer, without
  // another look at the directory.
  std::filesystem::remove_all(tree_.path("c/D"));
  EXPECT_EQ(names.of(&found[2]), "first name.txt");
  // Made afresh: the directory is no more, and neither is the name.
  dos::ShownHostNames later("C:\\D");
  EXPECT_EQ(later.of(&found[2]), "");
}

TEST_F(ShownHostNamesTest, ANameAddedSinceIsNotKnownToTheNamesMadeBefore) {
  tree_.file("c/D/one name.txt", "x");
  dos::ShownHostNames before("C:\\D");
  tree_.file("c/D/two name.txt", "x");
  std::vector<dos::FindRecord> found = search("C:\\D");
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(before.of(&found[3]), "");
  dos::ShownHostNames after("C:\\D");
  EXPECT_EQ(after.of(&found[2]), "one name.txt");
  EXPECT_EQ(after.of(&found[3]), "two name.txt");
}

}  // namespace
