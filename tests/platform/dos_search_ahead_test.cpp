// A search of a large directory takes the stats of its entries ahead of its
// steps on threads of its own: each record still tells its own entry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>

#include "host_tree.h"
#include "platform/dos.h"
#include "support/forked_child.h"

namespace {

constexpr int FILES = 300;

// C:\BIG with FILES files, file i holding i bytes.
void make_big(const HostTree& t) {
  for (int i = 0; i < FILES; ++i)
    t.file("c/BIG/F" + std::to_string(i) + ".TXT", std::string(i, 'x'));
  t.map();
}

// The sizes the records of a whole search give, by name; -1 on a record
// whose size is not its file's.
std::map<std::string, int> sizes_found(dos::FindRecord& rec, uint16_t first) {
  std::map<std::string, int> sizes;
  for (uint16_t e = first; e == dos::OK; e = dos::find_next(&rec)) {
    std::string name = rec.name;
    if (name == "." || name == "..") continue;
    int expected = std::stoi(name.substr(1));
    sizes[name] = static_cast<int>(rec.size) == expected ? expected : -1;
  }
  return sizes;
}

bool every_size_right(const std::map<std::string, int>& sizes) {
  if (sizes.size() != FILES) return false;
  for (const auto& [name, size] : sizes)
    if (size < 0) return false;
  return true;
}

TEST(DosSearchAhead, EachRecordHasItsOwnEntrysStat) {
  HostTree t;
  make_big(t);
  for (uint8_t mask : {uint8_t{0}, uint8_t{dos::ATTR_LINK}}) {
    SCOPED_TRACE(mask);
    dos::FindRecord rec;
    EXPECT_TRUE(every_size_right(sizes_found(rec, dos::find_first("C:\\BIG\\*.*", mask, &rec))));
  }
}

// Searches left half done, then pushed out of the table by newer ones,
// end with no stat still under way on what they held.
TEST(DosSearchAhead, ASearchLeftHalfDoneEndsCleanly) {
  HostTree t;
  make_big(t);
  dos::FindRecord rec;
  ASSERT_EQ(dos::find_first("C:\\BIG\\*.*", 0, &rec), dos::OK);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(dos::find_next(&rec), dos::OK);
  for (int i = 0; i < 20; ++i) {
    dos::FindRecord other;
    ASSERT_EQ(dos::find_first("C:\\BIG\\F1*.TXT", 0, &other), dos::OK);
  }
  EXPECT_EQ(dos::find_next(&rec), dos::ERR_NO_MORE_FILES) << "the search was pushed out";
  EXPECT_TRUE(every_size_right(sizes_found(rec, dos::find_first("C:\\BIG\\*.*", 0, &rec))));
}

// A child forked in the middle of a search has none of the threads that
// took its stats: it takes the rest itself, and the records are right.
TEST(DosSearchAhead, AChildForkedMidSearchFinishesItAlone) {
  HostTree t;
  make_big(t);
  dos::FindRecord rec;
  ASSERT_EQ(dos::find_first("C:\\BIG\\*.*", 0, &rec), dos::OK);
  int seen = 0;
  for (; seen < 30; ++seen) ASSERT_EQ(dos::find_next(&rec), dos::OK);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int right = 0, records = 0;
    for (uint16_t e = dos::OK; e == dos::OK; e = dos::find_next(&rec)) {
      ++records;
      std::string name = rec.name;
      if (name != "." && name != ".." && static_cast<int>(rec.size) == std::stoi(name.substr(1)))
        ++right;
    }
    _exit(right == records && records > FILES - 40 ? 0 : 1);
  }
  ASSERT_TRUE(forked_child_succeeds(child));
  // The parent's search goes on as it was.
  int rest = 0;
  while (dos::find_next(&rec) == dos::OK) ++rest;
  EXPECT_GT(rest, FILES - 40);
}

}  // namespace
