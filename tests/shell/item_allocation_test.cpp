// The item table hands out its first free record, whatever the table went
// through since the last record was taken: cleared, refilled, or restored
// with records in use that this run never took.
#include <gtest/gtest.h>

#include <vector>

#include "list_fixture.h"

namespace {

class ItemAllocation : public ListFixture {};

TEST_F(ItemAllocation, EachRecordIsTheFirstFreeOne) {
  struct Case {
    const char* what;
    int taken_before;           // records taken by this run first
    std::vector<int> in_use;    // then the table holds exactly these
    std::vector<int> expected;  // the records taken next, until full
  } cases[] = {
      {"a fresh table", 0, {}, {0, 1, 2, 3, 4, 5}},
      {"cleared after five were taken", 5, {}, {0, 1, 2, 3, 4, 5}},
      {"refilled beyond the last taken", 2, {0, 1, 2, 3}, {4, 5}},
      {"restored with a hole before the last taken", 4, {0, 2, 3}, {1, 4, 5}},
      {"restored with the last taken given back", 4, {0, 1, 2}, {3, 4, 5}},
      {"full", 6, {0, 1, 2, 3, 4, 5}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    use_tables(4, 6);
    {
      ItemTakingRun build;
      for (int i = 0; i < c.taken_before; ++i) ASSERT_EQ(allocate_item(), i);
    }
    for (int i = 0; i < 6; ++i) item(i).flags = 0;
    for (int i : c.in_use) item(i).flags = ITEM_USED;
    // A load's run with the builds' runs inside it, and a record taken
    // outside any run.
    std::vector<int> got;
    {
      ItemTakingRun load;
      for (int k = 0; k < 2; ++k) {
        ItemTakingRun build;
        int index = allocate_item();
        if (index >= 0) got.push_back(index);
      }
    }
    for (int index; (index = allocate_item()) >= 0;) got.push_back(index);
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace
