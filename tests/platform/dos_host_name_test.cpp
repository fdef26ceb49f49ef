// Entries by their host names: an alias is numbered in its directory, so
// the platform finds a searched entry again after its alias changed, and
// copies and moves into another directory meet the entry of the same host
// name there, never one that merely has the same alias.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host_tree.h"
#include "platform/dos.h"

namespace {

using Names = std::vector<std::string>;

class HostNames : public ::testing::Test {
 protected:
  void SetUp() override { tree_.map("c", "d"); }

  // The record a search of dir gives for a DOS name.
  dos::FindRecord found(const std::string& dir, const std::string& name) {
    dos::FindRecord rec;
    for (uint16_t e = dos::find_first((dir + "\\*.*").c_str(), 0x37, &rec); e == dos::OK;
         e = dos::find_next(&rec))
      if (name == rec.name) return rec;
    ADD_FAILURE() << name << " not found in " << dir;
    return {};
  }
  Names names(const std::string& rel) const {
    Names out;
    if (DIR* d = opendir(tree_.path(rel).c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') out.push_back(e->d_name);
      closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  HostTree tree_;
};

TEST_F(HostNames, ARecordLeadsToItsEntryAfterTheAliasesRenumber) {
  for (const char* n : {"LONGNAME1.TXT", "LONGNAME2.TXT", "LONGNAME3.TXT"})
    tree_.file(std::string("c/L/") + n, n);
  dos::FindRecord first = found("C:\\L", "LONGNA~1.TXT");
  dos::FindRecord second = found("C:\\L", "LONGNA~2.TXT");
  dos::FindRecord parent = found("C:\\L", "..");
  // The caller's byte and a copy of the record change nothing.
  dos::FindRecord kept;
  std::memcpy(&kept, &second, sizeof kept);
  kept.reserved[0] = 1;
  dos::FindRecord by_hand;
  std::strcpy(by_hand.name, "BYHAND.TXT");
  ASSERT_EQ(unlink(tree_.path("c/L/LONGNAME1.TXT").c_str()), 0);
  struct {
    const char* what;
    const dos::FindRecord* record;
    uint16_t result;
    const char* name;
  } const cases[] = {
      {"the one whose file went", &first, dos::ERR_FILE_NOT_FOUND, ""},
      {"the next one, renumbered", &kept, dos::OK, "LONGNA~1.TXT"},
      {"the parent", &parent, dos::OK, ".."},
      {"a record made by hand", &by_hand, dos::OK, "BYHAND.TXT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string name;
    EXPECT_EQ(dos::current_name("C:\\L", c.record, &name), c.result);
    if (c.result == dos::OK) {
      EXPECT_EQ(name, c.name);
    }
  }
}

// C:\S\LONGNAME1.TXT is LONGNA~1.TXT at home; D:\T has LONGNAME2.TXT alone,
// whose alias is also LONGNA~1.TXT, and LONGNAME1.TXT is missing there.
TEST_F(HostNames, AnEntryThatOnlySharesTheAliasIsNeverMetNorMadeAName) {
  struct {
    const char* what;
    std::function<uint16_t()> call;
    uint16_t result;
    Names after;  // D:\T afterwards
  } const cases[] = {
      {"same_host_name",
       [] {
         std::string path;
         return dos::same_host_name("C:\\S\\LONGNA~1.TXT", "D:\\T", &path);
       },
       dos::ERR_FILE_NOT_FOUND,
       {"LONGNAME2.TXT"}},
      {"copy_into",
       [] { return dos::copy_into("C:\\S\\LONGNA~1.TXT", "D:\\T", false); },
       dos::OK,
       {"LONGNAME1.TXT", "LONGNAME2.TXT"}},
      {"move_into",
       [] { return dos::move_into("C:\\S\\LONGNA~1.TXT", "D:\\T"); },
       dos::OK,
       {"LONGNAME1.TXT", "LONGNAME2.TXT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tree_.file("c/S/LONGNAME1.TXT", "one");
    std::remove(tree_.path("d/T/LONGNAME1.TXT").c_str());
    tree_.file("d/T/LONGNAME2.TXT", "precious");
    EXPECT_EQ(c.call(), c.result);
    EXPECT_EQ(names("d/T"), c.after);
    EXPECT_EQ(tree_.read("d/T/LONGNAME2.TXT"), "precious");
  }
  // Once it is there, it is the one met.
  tree_.file("c/S/LONGNAME1.TXT", "one");
  std::string path;
  ASSERT_EQ(dos::same_host_name("C:\\S\\LONGNA~1.TXT", "D:\\T", &path), dos::OK);
  EXPECT_EQ(path, "D:\\T\\LONGNA~1.TXT");
  EXPECT_EQ(dos::copy_into("C:\\S\\LONGNA~1.TXT", "D:\\T", false), dos::ERR_FILE_EXISTS);
}

// C:\S\LONGNAME1.TXT is LONGNA~2.TXT at home, D:\T holds it as LONGNA~1.TXT:
// the source's alias taken as a name there would give neither file a name.
TEST_F(HostNames, TheSourcesAliasIsNeverMadeAHostNameBesideItsHostName) {
  struct {
    const char* what;
    std::function<uint16_t()> call;
  } const cases[] = {
      {"copy_replacing",
       [] { return dos::copy_replacing("C:\\S\\LONGNA~2.TXT", "D:\\T\\LONGNA~2.TXT"); }},
      {"move_entry", [] { return dos::move_entry("C:\\S\\LONGNA~2.TXT", "D:\\T\\LONGNA~2.TXT"); }},
      {"move_into", [] { return dos::move_into("C:\\S\\LONGNA~2.TXT", "D:\\T"); }},
  };
  tree_.file("c/S/LONGNAME0.TXT", "zero");
  tree_.file("c/S/LONGNAME1.TXT", "one");
  tree_.file("d/T/LONGNAME1.TXT", "precious");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), dos::ERR_FILE_EXISTS);
    EXPECT_EQ(names("d/T"), Names{"LONGNAME1.TXT"});
    EXPECT_EQ(tree_.read("d/T/LONGNAME1.TXT"), "precious");
    EXPECT_EQ(tree_.read("c/S/LONGNAME1.TXT"), "one");
  }
}

}  // namespace
