// Searches for one exact name and the readable-file query take shortcuts
// past the directory walk and the open; both must give what the long way
// gives, aliases included.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host_tree.h"
#include "platform/dos.h"
#include "platform/encoding.h"

namespace {

struct Entry {
  std::string name;
  uint8_t attribute = 0;
  uint16_t date = 0;
  uint32_t size = 0;
  bool operator==(const Entry&) const = default;
};

std::vector<Entry> walk(const std::string& pattern, uint8_t mask) {
  std::vector<Entry> out;
  dos::FindRecord rec;
  for (uint16_t e = dos::find_first(pattern.c_str(), mask, &rec); e == dos::OK;
       e = dos::find_next(&rec))
    out.push_back({rec.name, rec.attribute, rec.date, rec.size});
  return out;
}

// The text of a file opened by its DOS name, "(none)" when it does not open.
std::string content_of(const std::string& path) {
  int h = -1;
  if (dos::open(path.c_str(), dos::OPEN_READ, &h) != dos::OK) return "(none)";
  char buf[64] = {};
  size_t n = 0;
  dos::read(h, buf, sizeof buf - 1, &n);
  dos::close(h);
  return std::string(buf, n);
}

// A directory where later names' aliases depend on earlier ones: the
// capitals keep their name, their lower-case twins and long names share
// stems and take numbers in byte order of the host names, and a valid name
// of the form of an alias pushes a generated alias past its number.
class ExactName : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.map();
    for (const char* n : {"readme.txt", "README.TXT", "ReadMe.Txt", "Long File Name.text",
                          "LONGFI~2.TEX", "long file two.text", "long file three.text", ".hidden",
                          "日本語ファイル.txt", "日本語.txt", "plain.log"})
      tree_.file(std::string("c/d/") + n, n);
    tree_.dir("c/d/sub");
  }
  HostTree tree_;
};

TEST_F(ExactName, EachNameOfTheWalkIsFoundAloneAsTheWalkFoundIt) {
  std::vector<Entry> all = walk("C:\\D\\*.*", 0x37);
  ASSERT_EQ(all.size(), 14u);  // ".", "..", eleven files and SUB
  for (bool scoped : {false, true}) {
    std::optional<dos::OneLook> look;
    if (scoped) look.emplace();
    for (const Entry& e : all) {
      if (e.name == "." || e.name == "..") continue;
      EXPECT_EQ(walk("C:\\D\\" + e.name, 0x37), std::vector<Entry>{e}) << e.name;
      // Lower case asks for the same name.
      std::string lower = e.name;
      for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      EXPECT_EQ(walk("C:\\D\\" + lower, 0x37), std::vector<Entry>{e}) << lower;
      // The mask still decides: directories and hidden files stay out of an
      // ordinary search.
      std::vector<Entry> ordinary = walk("C:\\D\\" + e.name, 0x21);
      bool listed = (e.attribute & (dos::ATTR_DIRECTORY | dos::ATTR_HIDDEN)) == 0;
      EXPECT_EQ(ordinary.size(), listed ? 1u : 0u) << e.name;
    }
    EXPECT_TRUE(walk("C:\\D\\NOPE.TXT", 0x37).empty());
    EXPECT_TRUE(walk("C:\\D\\LONGFI~9.TEX", 0x37).empty());
  }
}

TEST_F(ExactName, AliasesAreThoseTheDirectoryGivesInByteOrder) {
  std::vector<std::string> got;
  for (const Entry& e : walk("C:\\D\\*.*", 0x37)) got.push_back(e.name);
  std::vector<std::string> expected = {".",
                                       "..",
                                       "HIDDEN~1",
                                       "LONGFI~1.TEX",
                                       "LONGFI~2.TEX",
                                       "LONGFI~3.TEX",
                                       "LONGFI~4.TEX",
                                       "PLAIN.LOG",
                                       "README.TXT",
                                       "README~1.TXT",
                                       "README~2.TXT",
                                       "SUB",
                                       sjis::from_utf8("日本語.TXT"),
                                       sjis::from_utf8("日本語~1.TXT")};
  EXPECT_EQ(got, expected);
  // "Long File Name.text" sorts first of its stem and takes ~1; the valid
  // LONGFI~2.TEX keeps its own name, so the next long name goes on to ~3.
  EXPECT_EQ(content_of("C:\\D\\LONGFI~1.TEX"), "Long File Name.text");
  EXPECT_EQ(content_of("C:\\D\\LONGFI~2.TEX"), "LONGFI~2.TEX");
  EXPECT_EQ(content_of("C:\\D\\LONGFI~3.TEX"), "long file three.text");
  EXPECT_EQ(content_of("C:\\D\\LONGFI~4.TEX"), "long file two.text");
  EXPECT_EQ(content_of("C:\\D\\README~1.TXT"), "ReadMe.Txt");
  EXPECT_EQ(content_of("C:\\D\\README~2.TXT"), "readme.txt");
}

TEST_F(ExactName, ReadableFileTimeTellsWhatAnOpenWould) {
  for (bool scoped : {false, true}) {
    std::optional<dos::OneLook> look;
    if (scoped) look.emplace();
    for (const char* path :
         {"C:\\D\\PLAIN.LOG", "c:\\d\\plain.log", "C:\\D\\README.TXT", "C:\\D\\README~2.TXT",
          "C:\\D\\LONGFI~3.TEX", "C:\\D\\HIDDEN~1", "C:\\D\\SUB", "C:\\D\\NOPE.TXT",
          "C:\\NOPE\\PLAIN.LOG", "C:\\D\\PLAIN.LOG\\X", "C:\\D"}) {
      int h = -1;
      uint16_t opened = dos::open(path, dos::OPEN_READ, &h);
      uint16_t want_time = 0, want_date = 0;
      if (opened == dos::OK) {
        ASSERT_EQ(dos::get_file_time(h, &want_time, &want_date), dos::OK);
        dos::close(h);
      }
      uint16_t time = 0, date = 0;
      uint16_t got = dos::readable_file_time(path, &time, &date);
      EXPECT_EQ(got == dos::OK, opened == dos::OK) << path;
      if (got == dos::OK && opened == dos::OK) {
        EXPECT_EQ(time, want_time) << path;
        EXPECT_EQ(date, want_date) << path;
      }
    }
  }
}

size_t open_descriptors() {
  size_t n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
  }
  return n;
}

// Within one look a directory's files are named to the directory found
// first; once the look ends nothing of it is held, and a directory put in
// its place is the one read.
TEST_F(ExactName, ATimeReadInOneLookHoldsItsDirectoryOnlyForTheLook) {
  tree_.file("c/e/plain.log", "e");
  tree_.file("c/e/other.log", "e");
  size_t before = open_descriptors();
  uint16_t time = 0, date = 0;
  {
    dos::OneLook look;
    // Turns between directories, and a file the held directory has not.
    for (const char* path : {"C:\\D\\PLAIN.LOG", "C:\\D\\README.TXT", "C:\\E\\OTHER.LOG",
                             "C:\\D\\README~1.TXT", "C:\\E\\PLAIN.LOG"})
      EXPECT_EQ(dos::readable_file_time(path, &time, &date), dos::OK) << path;
    EXPECT_EQ(dos::readable_file_time("C:\\E\\README.TXT", &time, &date), dos::ERR_FILE_NOT_FOUND);
  }
  EXPECT_EQ(open_descriptors(), before);
  // E goes and another E with an older file comes: the next look finds it.
  ASSERT_EQ(std::rename(tree_.path("c/e").c_str(), tree_.path("old-e").c_str()), 0);
  tree_.file("c/e/plain.log", "new e");
  struct timespec times[2] = {{0, UTIME_OMIT}, {315532800 + 86400 * 400, 0}};  // 1981
  ASSERT_EQ(utimensat(AT_FDCWD, tree_.path("c/e/plain.log").c_str(), times, 0), 0);
  dos::OneLook look;
  ASSERT_EQ(dos::readable_file_time("C:\\E\\PLAIN.LOG", &time, &date), dos::OK);
  EXPECT_EQ(1980 + (date >> 9), 1981);
  EXPECT_EQ(dos::readable_file_time("C:\\E\\OTHER.LOG", &time, &date), dos::ERR_FILE_NOT_FOUND);
}

}  // namespace

namespace {

// Stems that differ only past what an alias keeps of them share the alias
// numbers: each long name takes the first one free, past the names the
// directory already holds, and a number of more digits keeps fewer
// characters of the stem.
TEST(AliasNumbers, StemsCutAlikeTakeTheNextFreeNumber) {
  HostTree tree;
  tree.map();
  for (char c : std::string("123456789abc")) {
    std::string name = std::string("abcdefg") + c + "x.txt";
    tree.file("c/" + name, name);
  }
  tree.file("c/ABCDE~11.TXT", "ABCDE~11.TXT");
  std::vector<std::string> want;
  for (int n = 1; n <= 9; ++n) want.push_back("ABCDEF~" + std::to_string(n) + ".TXT");
  for (const char* alias : {"ABCDE~10.TXT", "ABCDE~11.TXT", "ABCDE~12.TXT", "ABCDE~13.TXT"})
    want.push_back(alias);
  std::vector<std::string> got;
  for (const Entry& e : walk("C:\\*.*", 0x37)) got.push_back(e.name);
  EXPECT_EQ(got, want);
  // Each alias opens the host file it was given to (each file holds its name).
  const std::pair<const char*, const char*> owners[] = {
      {"ABCDEF~1.TXT", "abcdefg1x.txt"}, {"ABCDEF~9.TXT", "abcdefg9x.txt"},
      {"ABCDE~10.TXT", "abcdefgax.txt"}, {"ABCDE~11.TXT", "ABCDE~11.TXT"},
      {"ABCDE~12.TXT", "abcdefgbx.txt"}, {"ABCDE~13.TXT", "abcdefgcx.txt"}};
  for (const auto& [alias, host] : owners)
    EXPECT_EQ(content_of(std::string("C:\\") + alias), host) << alias;
}

}  // namespace
