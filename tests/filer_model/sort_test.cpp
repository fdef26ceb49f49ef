// The filer's sort: the attribute classes above everything, then names,
// extensions or dates in either order, records moving whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "filer/sort.h"
#include "filer_model/filer_model_fixture.h"

namespace {

using Names = std::vector<std::string>;

constexpr uint8_t DIR = dos::ATTR_DIRECTORY;
constexpr uint8_t FILE_ = dos::ATTR_ARCHIVE;
// The class bits come on top of the archive bit, so the sort has to test single bits; comparing
// the whole attribute with one flag would miss these entries.
constexpr uint8_t HIDDEN = dos::ATTR_ARCHIVE | dos::ATTR_HIDDEN;
constexpr uint8_t READ_ONLY = dos::ATTR_ARCHIVE | dos::ATTR_READONLY;

// The name is borrowed, so the string behind it must live until put() has copied it. The defaults
// let {"Z.TXT"} stand for a plain, undated file.
struct Spec {
  const char* name;
  uint8_t attribute = FILE_;
  uint16_t date = 0;
  uint16_t time = 0;
};

enum Kind { NONE = 0, NAME = 1, EXTENSION = 2, DATE = 3 };

class Sort : public FilerModelTest {
 protected:
  // The table as a read would leave it, in the given order.
  static void put(const std::vector<Spec>& specs) {
    // Only the first specs.size() records are rewritten; what an earlier put() left beyond them is
    // kept out of sight by the count set below.
    for (size_t i = 0; i < specs.size(); ++i) {
      DirEntry& e = dir_entries()[i];
      e = DirEntry{};
      std::strncpy(e.name, specs[i].name, sizeof e.name - 1);
      e.attribute = specs[i].attribute;
      e.date = specs[i].date;
      e.time = specs[i].time;
      // The size holds the entry's place before the sort, so a test can tell which record it finds
      // afterwards.
      e.size = static_cast<uint32_t>(i);
    }
    // The stored count is one more than the number of entries, except that an empty table has 0:
    // three specs give 4.
    shared_state().item_row = static_cast<int16_t>(specs.empty() ? 0 : specs.size() + 1);
  }
  static void order(int kind, bool descending) {
    SharedState& s = shared_state();
    set_sort_kind(s, kind);
    // Only the direction bit changes; the other bits of run_flags2 stay as they were.
    s.run_flags2 = static_cast<uint8_t>(descending ? s.run_flags2 | RUN2_SORT_DESCENDING
                                                   : s.run_flags2 & ~RUN2_SORT_DESCENDING);
  }
};

uint16_t day(int d) { return dos::pack_date(2024, 5, d); }
uint16_t at(int hour) { return dos::pack_time(hour, 0, 0); }

TEST_F(Sort, EachKindAndOrder) {
  struct Case {
    const char* label;
    int kind;
    bool descending;
    std::vector<Spec> entries;
    Names sorted;
  };
  const std::vector<Spec> dirs = {{"SUB", DIR}, {"..", DIR}, {"ABC", DIR},
                                  {"Z.TXT"},    {"A.TXT"},   {"AB.TXT"}};
  // The entry without an extension is expected first in both orders, so descending is not simply
  // ascending reversed.
  const std::vector<Spec> extensions = {{"B.TXT"}, {"A.DOC"}, {"C"}};
  // OLD has the latest hour but the earliest day, so the date must be compared before the time.
  // MID and NEW share a day, and only 9 against 10 o'clock separates them.
  const std::vector<Spec> dated = {{"MID", FILE_, day(2), at(9)},
                                   {"OLD", FILE_, day(1), at(23)},
                                   {"NEW", FILE_, day(2), at(10)},
                                   {"NEWEST", FILE_, day(3), at(0)}};
  const Case cases[] = {
      {"name ascending: .. first",
       NAME,
       false,
       dirs,
       {"..", "ABC", "SUB", "A.TXT", "AB.TXT", "Z.TXT"}},
      {"name descending: .. after the directories",
       NAME,
       true,
       dirs,
       {"SUB", "ABC", "..", "Z.TXT", "AB.TXT", "A.TXT"}},
      {"extension ascending", EXTENSION, false, extensions, {"C", "A.DOC", "B.TXT"}},
      {"extension descending", EXTENSION, true, extensions, {"C", "B.TXT", "A.DOC"}},
      {"extension, longer after shorter",
       EXTENSION,
       false,
       {{"X.TX"}, {"Y.T"}, {"Z.TXT"}},
       {"Y.T", "X.TX", "Z.TXT"}},
      {"date ascending: newest first", DATE, false, dated, {"NEWEST", "NEW", "MID", "OLD"}},
      {"date descending: oldest first", DATE, true, dated, {"OLD", "MID", "NEW", "NEWEST"}},
      {"classes: directory, hidden, read-only, plain",
       NAME,
       false,
       {{"A"}, {"B", READ_ONLY}, {"C", HIDDEN}, {"D", DIR}},
       {"D", "C", "B", "A"}},
      {"no kind keeps the order", NONE, false, extensions, {"B.TXT", "A.DOC", "C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    put(c.entries);
    order(c.kind, c.descending);
    // The kind and direction are not arguments: the sort takes them from the shared state that
    // order() has set.
    sort_entries(dir_entries(), entry_count());
    EXPECT_EQ(names(), c.sorted);
  }
}

TEST_F(Sort, AHiddenFileComesBeforePlainFilesInEveryKindAndOrder) {
  // Whichever name and date the hidden file has, the class decides.
  for (int kind : {NAME, EXTENSION, DATE}) {
    for (bool descending : {false, true}) {
      for (bool hidden_first_by_itself : {false, true}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind << " descending " << descending
                                        << " hidden first by itself " << hidden_first_by_itself);
        Spec plain{"A.A", FILE_, day(1), at(1)};
        Spec hidden{"Z.Z", HIDDEN, day(9), at(9)};
        // Swapping name and date puts the hidden file at the other end of both keys: Z.Z on day 9
        // becomes A.A on day 1. The times can stay, since the three days differ.
        if (hidden_first_by_itself) std::swap(plain.name, hidden.name);
        if (hidden_first_by_itself) std::swap(plain.date, hidden.date);
        put({plain, {"M.M", FILE_, day(5), at(5)}, hidden});
        order(kind, descending);
        sort_entries(dir_entries(), entry_count());
        EXPECT_EQ(dir_entries()[0].attribute, HIDDEN);
      }
    }
  }
}

TEST_F(Sort, RecordsMoveWholeWithTheirTags) {
  // B.TXT leads by its read-only class, then C.TXT and A.TXT follow in descending order, so the
  // tagged record has to move from index 0 to 1.
  put({{"C.TXT", FILE_, day(3), at(3)}, {"B.TXT", READ_ONLY, day(2), at(2)}, {"A.TXT"}});
  dir_entries()[0].tag = 1;
  dir_entries()[0].reserved[7] = 0x5A;
  shared_state().tag_count = 1;
  order(NAME, true);
  sort_entries(dir_entries(), entry_count());
  ASSERT_EQ(names(), (Names{"B.TXT", "C.TXT", "A.TXT"}));
  const DirEntry& c = dir_entries()[1];
  EXPECT_EQ(c.tag, 1);
  EXPECT_EQ(c.reserved[7], 0x5A);
  // Size 0 is the index put() gave C.TXT, which shows that this is the same record.
  EXPECT_EQ(c.size, 0u);
  EXPECT_EQ(c.date, day(3));
  EXPECT_EQ(c.time, at(3));
  EXPECT_EQ(dir_entries()[0].attribute, READ_ONLY);
  EXPECT_EQ(shared_state().tag_count, 1);
}

TEST_F(Sort, AFullTableSortsEveryEntryTheLastIncluded) {
  std::vector<std::string> storage;
  for (int i = 0; i < MAX_ENTRIES; ++i) {
    char name[16];
    // A scrambled order whose smallest name is read last.
    std::snprintf(name, sizeof name, "N%04d", (MAX_ENTRIES - 1 - i) * 7 % MAX_ENTRIES);
    storage.push_back(name);
  }
  ASSERT_EQ(storage.back(), "N0000");
  std::vector<Spec> specs;
  // The specs point into the strings of storage, so they are built only once storage has stopped
  // growing; a reallocation could leave the pointers dangling.
  for (const std::string& n : storage) specs.push_back({n.c_str()});
  for (bool descending : {false, true}) {
    SCOPED_TRACE(descending);
    // The table is filled again for each direction, so the descending pass also starts from the
    // scrambled order.
    put(specs);
    order(NAME, descending);
    sort_entries(dir_entries(), entry_count());
    Names sorted = storage;
    std::sort(sorted.begin(), sorted.end());
    if (descending) std::reverse(sorted.begin(), sorted.end());
    EXPECT_EQ(names(), sorted);
  }
}

TEST_F(Sort, ADirectoryReadIsSortedWhenAKindIsSet) {
  fill("a/MANY", 600, 2);
  // The order is set before the read because read_directory() does the sorting here; the test
  // never calls sort_entries() itself.
  order(NAME, true);
  ASSERT_EQ(read("A:\\MANY"), 0);
  ASSERT_EQ(entry_count(), MAX_ENTRIES);
  Names listed = names();
  EXPECT_EQ(listed[0], "D1");
  EXPECT_EQ(listed[1], "D0");
  EXPECT_EQ(listed[2], "..");
  // The 507 files read, F0000 to F0506, in descending order.
  EXPECT_EQ(listed[3], "F0506");
  // F0000 is still listed, so the table was cut before the descending sort; sorting all 600 files
  // first would have kept F0599 and dropped the low numbers.
  EXPECT_EQ(listed.back(), "F0000");
  // The check starts after the three directories, which form a class of their own.
  EXPECT_TRUE(std::is_sorted(listed.begin() + 3, listed.end(), std::greater<>()));
  EXPECT_TRUE(directory_was_cut());
}

}  // namespace
