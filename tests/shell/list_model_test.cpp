/*
 * Pins down the record tables behind the list display: the byte layout of section and item
 * records, the packed flag word, the two-character board suffixes, and the functions that
 * allocate, clear, count and name records. The layout, flag and suffix tests work on local values.
 * The fixture tests share the section and item tables and the SharedState that ListFixture
 * prepares, fill a few records by hand and then call the function under test. Sections point to
 * items by view_first and view_count, and an item points back through its section number, so a
 * test that needs both directions has to set both.
 */
#include "shell/list_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "list_fixture.h"

namespace {

// Takes the raw bytes of a record, so a comparison also covers the bytes that no field assignment
// touched. The layout tests expect those to be zero, which makes a freshly constructed record's
// zero fill part of what is checked.
std::vector<uint8_t> bytes_of(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + n);
}

TEST(SectionRecLayout, EveryFieldAtItsOffset) {
  SectionRec sec;
  sec.kind = SECT_FORUM;
  sec.flags = SECT_NEW | SECT_PRESENT;
  // Count and first index alternate as 16-bit values, low byte first, from byte 3 on. 0x0102
  // therefore appears as 02 01 at bytes 3 and 4, and the -1 that follows as FF FF. The offset is
  // odd, which an ordinary aligned int16_t member could not have.
  sec.set_view_count(0, 0x0102);
  sec.set_view_first(0, -1);
  sec.set_view_count(1, 0x0304);
  sec.set_view_first(1, 0x0506);
  sec.set_view_count(2, 0x0708);
  sec.set_view_first(2, 0x090A);
  std::strcpy(sec.path, "NIFTY");
  std::strcpy(sec.title, "T");
  std::vector<uint8_t> want(112, 0);
  want[0] = 4;
  want[1] = 0x06;
  const uint8_t views[12] = {0x02, 0x01, 0xFF, 0xFF, 0x04, 0x03,
                             0x06, 0x05, 0x08, 0x07, 0x0A, 0x09};
  std::memcpy(&want[3], views, 12);
  // The path begins at byte 19 and the title at 35, which leaves the path 16 bytes with its
  // terminator. The bytes between the views and the path, 15 to 18, stay zero.
  std::memcpy(&want[19], "NIFTY", 5);
  want[35] = 'T';
  EXPECT_EQ(bytes_of(&sec, sizeof sec), want);
}

TEST(ItemRecLayout, EveryPayloadFormAtItsOffset) {
  ItemRec item;
  item.flags = ITEM_USED | ITEM_TAGGED;
  set_item_family(item, 3);
  set_item_board(item, 17);
  item.section = 0x1234;
  std::strcpy(item.payload.titled.name, "title");
  std::strcpy(item.payload.titled.file, "A.TXT");
  std::vector<uint8_t> want(80, 0);
  // The family sits in bits 6 to 10 and the board in bits 11 to 15. Here 0x0011 | 0x00C0 | 0x8800
  // gives 0x88D1, stored as D1 88.
  uint16_t flags = 0x0011 | (3 << 6) | (17 << 11);
  want[0] = flags & 0xFF;
  want[1] = flags >> 8;
  want[2] = 0x34;
  want[3] = 0x12;
  std::memcpy(&want[4], "title", 5);
  // The payload starts at byte 4 and its file field at byte 51, so the titled name has 47 bytes
  // including its terminator.
  std::memcpy(&want[51], "A.TXT", 5);
  EXPECT_EQ(bytes_of(&item, sizeof item), want);

  // The forum form lies over the same payload bytes as the titled one: the count at 4 and 5, the
  // date from 6, the board title from 12. A date such as 06/15 fills its six bytes exactly,
  // terminator included.
  ItemRec board;
  board.payload.forum.msg_count = -2;
  std::strcpy(board.payload.forum.date, "06/15");
  std::strcpy(board.payload.forum.board_title, "B");
  std::vector<uint8_t> want_board(80, 0);
  want_board[4] = 0xFE;
  want_board[5] = 0xFF;
  std::memcpy(&want_board[6], "06/15", 5);
  want_board[12] = 'B';
  EXPECT_EQ(bytes_of(&board, sizeof board), want_board);

  ItemRec dir;
  // The 17 characters and their terminator occupy bytes 4 to 21, and the identity bytes begin
  // directly behind them at 22. A longer placeholder text would run into the identity.
  std::strcpy(dir.payload.dir.name, "--- DELETEED ----");
  for (int i = 0; i < HOST_IDENTITY_BYTES; ++i)
    dir.payload.dir.host_identity[i] = static_cast<uint8_t>(0xA0 + i);
  std::vector<uint8_t> want_dir(80, 0);
  std::memcpy(&want_dir[4], "--- DELETEED ----", 17);
  for (int i = 0; i < HOST_IDENTITY_BYTES; ++i) want_dir[22 + i] = static_cast<uint8_t>(0xA0 + i);
  EXPECT_EQ(bytes_of(&dir, sizeof dir), want_dir);
}

TEST(ItemFlags, FamilyAndBoardLeaveTheOtherBits) {
  ItemRec item;
  // These five flags are bits 0 to 4, together 0x1F. The mask 0x3F used below cuts off the family
  // and board fields above them.
  item.flags = ITEM_USED | ITEM_NEW | ITEM_PRESENT | ITEM_ALT | ITEM_TAGGED;
  set_item_family(item, 31);
  set_item_board(item, 31);
  EXPECT_EQ(item_family(item), 31);
  EXPECT_EQ(item_board(item), 31);
  // Going from 31 down to 2 and 0 shows that the setters clear the old field first. Merely or-ing
  // 2 into 31 would leave 31.
  set_item_family(item, 2);
  set_item_board(item, 0);
  EXPECT_EQ(item_family(item), 2);
  EXPECT_EQ(item_board(item), 0);
  EXPECT_EQ(item.flags & 0x3F, 0x1F);
  set_item_board(item, 32);  // out of the field: only its low five bits
  EXPECT_EQ(item_family(item), 2);
}

struct SuffixCase {
  int family;
  int board;
  const char* suffix;  // nullptr: no name
};

// The first character gives the family and whether ten is added: _ and ~ for family 1, # and $ for
// 2, % and & for 3. The second is the digit 1 to 9, a for ten, or b for board 0, which is written
// with the plus-ten character. So 15 is ~5, 10 is _a, 20 is ~a and 0 is ~b. Boards above 20 and
// families outside 1 to 3 have no name.
TEST(BoardSuffix, NamesOfTheDocumentedExamples) {
  const SuffixCase cases[] = {
      {1, 5, "_5"},    {1, 10, "_a"},    {1, 15, "~5"},    {1, 20, "~a"},    {1, 0, "~b"},
      {1, 1, "_1"},    {1, 11, "~1"},    {2, 3, "#3"},     {2, 13, "$3"},    {3, 3, "%3"},
      {3, 13, "&3"},   {3, 0, "&b"},     {1, 21, nullptr}, {1, 31, nullptr}, {0, 1, nullptr},
      {4, 1, nullptr}, {1, -1, nullptr},
  };
  for (const auto& c : cases) {
    // The function fills exactly two characters and there is no room for a terminator, hence the
    // explicit length when the string is built below.
    char suffix[2] = {};
    bool ok = board_suffix(c.family, c.board, suffix);
    SCOPED_TRACE(std::to_string(c.family) + "/" + std::to_string(c.board));
    if (!c.suffix) {
      EXPECT_FALSE(ok);
      continue;
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(std::string(suffix, 2), c.suffix);
  }
}

// Decoding takes the letters in either case, although board_suffix writes small ones. A is worth
// ten, so _A is 10 and ~A is 20, while B stands for board 0.
TEST(BoardSuffix, DecodingTable) {
  struct Case {
    const char* suffix;
    int family;  // 0: not a board log
    int board;
  };
  const Case cases[] = {
      {"~B", 1, 0},
      {"_A", 1, 10},
      {"&3", 3, 13},
      {"_5", 1, 5},
      {"~5", 1, 15},
      {"~A", 1, 20},
      {"#9", 2, 9},
      {"$A", 2, 20},
      {"$B", 2, 0},
      {"%1", 3, 1},
      {"&B", 3, 0},
      {"_a", 1, 10},
      {"~b", 1, 0},
      // Not names of any board: B without the plus-ten character, the digit
      // 0, other letters and other first characters.
      {"_B", 0, 0},
      {"#B", 0, 0},
      {"_0", 0, 0},
      {"~0", 0, 0},
      {"_C", 0, 0},
      {"X1", 0, 0},
      {".1", 0, 0},
      {"__", 0, 0},
  };
  for (const auto& c : cases) {
    // Neither -1 is a valid result, so a decoder that reports success without storing its values
    // fails the comparison.
    int family = -1;
    int board = -1;
    bool ok = decode_board_suffix(c.suffix[0], c.suffix[1], &family, &board);
    SCOPED_TRACE(c.suffix);
    EXPECT_EQ(ok, c.family != 0);
    if (c.family == 0) continue;
    EXPECT_EQ(family, c.family);
    EXPECT_EQ(board, c.board);
  }
}

TEST(BoardSuffix, EveryNameDecodesToItsBoard) {
  for (int family = 1; family <= 3; ++family) {
    // Board 0 belongs to the range because the banner's name must decode too. Since board_suffix
    // refuses 21, MAX_BOARD cannot be larger than 20 without changing the scheme.
    for (int board = 0; board <= MAX_BOARD; ++board) {
      char suffix[2];
      ASSERT_TRUE(board_suffix(family, board, suffix));
      int f = 0;
      int b = -1;
      ASSERT_TRUE(decode_board_suffix(suffix[0], suffix[1], &f, &b)) << family << "/" << board;
      EXPECT_EQ(f, family);
      EXPECT_EQ(b, board);
    }
  }
}

class ListModelTest : public ListFixture {};

TEST_F(ListModelTest, AllocateTakesRecordsInOrderUntilFull) {
  // The first argument is the number of sections, the second the number of items. Three items make
  // the fourth allocation return -1.
  use_tables(4, 3);
  EXPECT_EQ(allocate_item(), 0);
  EXPECT_EQ(allocate_item(), 1);
  EXPECT_EQ(allocate_item(), 2);
  EXPECT_EQ(allocate_item(), -1);
  EXPECT_TRUE(has_flag(item(2), ITEM_USED));
  clear_lists();
  EXPECT_EQ(allocate_item(), 0);
}

// A record counts as free when ITEM_USED is clear, whatever its other flags say. Allocation
// replaces the whole flag word but keeps the section number and payload, so the caller has to fill
// in every field it relies on.
TEST_F(ListModelTest, AllocateSetsOnlyTheFlagWord) {
  item(0).flags = ITEM_NEW | ITEM_TAGGED;  // a stale record that is not in use
  item(0).section = 7;
  std::strcpy(item(0).payload.dir.name, "OLD.TXT");
  ASSERT_EQ(allocate_item(), 0);
  EXPECT_EQ(item(0).flags, ITEM_USED);
  EXPECT_EQ(item(0).section, 7);
  EXPECT_STREQ(item(0).payload.dir.name, "OLD.TXT");
}

TEST_F(ListModelTest, ClearListsEmptiesBothTables) {
  section(0, SECT_DIR, "LOG").set_view_first(0, 3);
  list_sections()[0].set_view_count(0, 2);
  item(5).flags = ITEM_USED;
  clear_lists();
  EXPECT_EQ(section_count(), 0);
  // An empty view has the first index -1, because 0 is a valid item number. The loop runs to
  // section_max, so records that were never used are checked as well.
  for (int s = 0; s < section_max(); ++s)
    for (int v = 0; v < VIEW_COUNT; ++v) EXPECT_EQ(list_sections()[s].view_first(v), -1);
  EXPECT_EQ(item(5).flags, 0);
}

TEST_F(ListModelTest, SectionCountStopsAtSmaxWithoutAnEndRecord) {
  use_tables(3, 10);
  for (int s = 0; s < 3; ++s) section(s, SECT_RULE, "");
  EXPECT_EQ(section_count(), 3);
  // An end record closes the table even with filled records behind it: section 2 is still a rule
  // but no longer counts.
  list_sections()[1].kind = SECT_END;
  EXPECT_EQ(section_count(), 1);
}

TEST_F(ListModelTest, ClearSectionMarksClearsForumItemsOnly) {
  SectionRec& dir = section(0, SECT_DIR, "LOG");
  SectionRec& forum = section(1, SECT_FORUM, "FOR");
  section(2, SECT_DIR, "OTHER").flags = SECT_PRESENT;
  dir.flags = SECT_NEW | SECT_PRESENT;
  forum.flags = SECT_NEW | SECT_PRESENT;
  dir.set_view_first(0, 0);
  dir.set_view_count(0, 1);
  // Each of the forum's three views gets an item of its own, so clearing only the first view would
  // leave marks on items 2 and 3.
  for (int v = 0; v < 3; ++v) {
    forum.set_view_first(v, static_cast<int16_t>(1 + v));
    forum.set_view_count(v, 1);
  }
  const uint16_t all = ITEM_USED | ITEM_MARKS;
  for (int i = 0; i < 4; ++i) {
    // The flag word is assigned first because this overwrites the family and board fields, which
    // the setters then put in.
    item(i).flags = all;
    set_item_family(item(i), 1);
    set_item_board(item(i), 7);
  }
  // Covers sections 0 and 1 and leaves 2 alone. The call with -1 further down starts at section 2
  // and has no upper limit.
  clear_section_marks(0, 2);
  EXPECT_EQ(dir.flags, 0);
  EXPECT_EQ(forum.flags, 0);
  EXPECT_EQ(list_sections()[2].flags, SECT_PRESENT);
  EXPECT_EQ(item(0).flags & ITEM_MARKS, ITEM_MARKS);  // a directory keeps its marks
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(item(i).flags & 0x3F, ITEM_USED);
    EXPECT_EQ(item_family(item(i)), 1);
    EXPECT_EQ(item_board(item(i)), 7);
  }
  clear_section_marks(2, -1);
  EXPECT_EQ(list_sections()[2].flags, 0);
}

// The section is section_top + section_row, here 2 + 1 = 3. Level 0 gives the first item of view
// 0; a higher level takes view level - 1 and adds item_top + item_row, so level 1 is 10 + 6 = 16
// and level 2 is 40 + 6 = 46. A view whose first index is -1 gives -1 without adding the cursor.
TEST_F(ListModelTest, CurrentItemFollowsLevelAndCursor) {
  SectionRec& forum = section(3, SECT_FORUM, "FOR");
  forum.set_view_first(0, 10);
  forum.set_view_first(1, 40);
  SharedState& st = shared_state();
  st.section_top = 2;
  st.section_row = 1;
  st.item_top = 4;
  st.item_row = 2;
  EXPECT_EQ(current_item(0), 10);
  EXPECT_EQ(current_item(1), 16);
  EXPECT_EQ(current_item(2), 46);
  EXPECT_EQ(current_item(3), -1);  // view 2 never built
  st.section_row = 0;
  EXPECT_EQ(current_item(0), -1);
}

// --- item_file_name ---------------------------------------------------------

struct NameCase {
  const char* label;
  int item;
  // 0 asks for the bare name, 1 for the full path and 3 for the directory. In the rows that use
  // it, 2 gives the same text as 0.
  int form;
  // With 0 a titled or forum item yields its section's list file, such as COL_, instead of the
  // item's own file.
  int use_family;
  // Puts a board log into a directory named after its stem: C:\ARC\FSPORT\FSPORT_5 instead of
  // C:\ARC\FSPORT_5. The other kinds in the table give the same path with or without it.
  bool list_flag;
  const char* want;
  const char* stem;
  int board;
};

// Builds one section for each kind that can be named plus a rule. The case table refers to items
// by the indices given here, so inserting an item means renumbering the cases.
class ItemFileNameTest : public ListFixture {
 protected:
  void SetUp() override {
    ListFixture::SetUp();
    section(0, SECT_FILE, "MEMO.TXT").set_view_first(0, 0);
    item(0).section = 0;
    std::strcpy(item(0).payload.file.name, "MEMO.TXT");

    section(1, SECT_DIR, "LOGS").set_view_first(0, 1);
    item(1).section = 1;
    set_item_family(item(1), 1);
    std::strcpy(item(1).payload.dir.name, "A.LOG");
    item(2).section = 1;
    set_item_family(item(2), 1);
    std::strcpy(item(2).payload.dir.name, "--- DELETEED ----");

    section(2, SECT_TITLED, "COL").set_view_first(0, 3);
    item(3).section = 2;
    set_item_family(item(3), 1);
    std::strcpy(item(3).payload.titled.file, "STORY1.TXT");
    item(4).section = 2;
    set_item_family(item(4), 1);  // a heading line: no file

    // The forum gets no view_first: item_file_name takes an item index and finds the section
    // through the item's own section number.
    section(3, SECT_FORUM, "FSPORT");
    auto board = [](int index, int family, int board_no, uint16_t flags) {
      item(index).section = 3;
      item(index).flags = static_cast<uint16_t>(ITEM_USED | flags);
      set_item_family(item(index), family);
      set_item_board(item(index), board_no);
    };
    board(5, 1, 0, 0);                          // the banner
    board(6, 1, 5, ITEM_PRESENT);               // log _5
    // Without ITEM_PRESENT but with ITEM_ALT the name switches to the third family, so this family
    // 1 item becomes FSPORT%5.
    board(7, 1, 5, ITEM_ALT);                   // only the third family's log
    board(8, 2, 13, ITEM_PRESENT);              // second list
    board(9, 3, 20, ITEM_PRESENT | ITEM_ALT);   // third family
    board(10, 1, 10, ITEM_ALT | ITEM_PRESENT);  // both: its own log wins

    section(4, SECT_RULE, "");
    item(11).section = 4;
  }
};

TEST_F(ItemFileNameTest, EveryKindAndForm) {
  const NameCase cases[] = {
      {"file name", 0, 0, 1, false, "MEMO.TXT", "", 0},
      {"file form 2", 0, 2, 0, false, "MEMO.TXT", "", 0},
      {"file path", 0, 1, 1, false, "C:\\ARC\\MEMO.TXT", "", 0},
      {"file dir", 0, 3, 1, false, "", "", 0},
      {"dir name", 1, 0, 1, false, "A.LOG", "", 0},
      {"dir path", 1, 1, 1, true, "C:\\ARC\\LOGS\\A.LOG", "", 0},
      {"dir dir", 1, 3, 1, false, "LOGS", "", 0},
      {"placeholder name", 2, 0, 1, false, "--- DELETEED ----", "", 0},
      {"placeholder form 2", 2, 2, 1, false, "--- DELETEED ----", "", 0},
      {"placeholder path names no file", 2, 1, 1, false, "", "", 0},
      {"titled name", 3, 0, 1, false, "STORY1.TXT", "COL", 0},
      {"titled path", 3, 1, 1, false, "C:\\ARC\\COL\\STORY1.TXT", "COL", 0},
      {"titled path, list flag", 3, 1, 1, true, "C:\\ARC\\COL\\STORY1.TXT", "COL", 0},
      {"titled list file", 3, 0, 0, false, "COL_", "COL", 0},
      {"titled list file path", 3, 1, 0, true, "C:\\ARC\\COL_", "COL", 0},
      {"titled dir", 3, 3, 1, false, "COL", "COL", 0},
      {"titled heading has no file", 4, 1, 1, false, "", "COL", 0},
      {"banner with family", 5, 0, 1, false, "FSPORT~b", "FSPORT", 0},
      {"banner without", 5, 0, 0, false, "FSPORT_", "FSPORT", 0},
      {"board 5", 6, 0, 1, false, "FSPORT_5", "FSPORT", 5},
      {"board 5 path", 6, 1, 1, false, "C:\\ARC\\FSPORT_5", "FSPORT", 5},
      {"board 5 path, list flag", 6, 1, 1, true, "C:\\ARC\\FSPORT\\FSPORT_5", "FSPORT", 5},
      {"board file path, list flag", 6, 1, 0, true, "C:\\ARC\\FSPORT_", "FSPORT", 0},
      {"missing log names the third family", 7, 0, 1, false, "FSPORT%5", "FSPORT", 5},
      {"second list", 8, 0, 1, false, "FSPORT$3", "FSPORT", 13},
      {"third family", 9, 0, 1, false, "FSPORT&a", "FSPORT", 20},
      {"own log wins over the third", 10, 0, 1, false, "FSPORT_a", "FSPORT", 10},
      {"forum dir", 6, 3, 1, false, "FSPORT", "FSPORT", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    set_list_flag(c.list_flag);
    char out[ITEM_NAME_BYTES];
    // The stale values here and in the stem and board show that each call writes all three
    // results, including the empty stem and board 0 for plain files.
    std::strcpy(out, "untouched");
    std::strcpy(name_stem(), "stale");
    name_board() = 99;
    item_file_name(c.form, c.item, out, c.use_family);
    EXPECT_STREQ(out, c.want);
    EXPECT_STREQ(name_stem(), c.stem);
    EXPECT_EQ(name_board(), c.board);
  }
}

TEST_F(ItemFileNameTest, RuleLeavesTheOutputUntouched) {
  char out[ITEM_NAME_BYTES] = "untouched";
  // A rule is the one kind here for which the buffer is not written, so a caller must initialise
  // it before the call.
  item_file_name(NameForm::FullPath, 11, out, UseFamily::Yes);
  EXPECT_STREQ(out, "untouched");
}

TEST_F(ItemFileNameTest, PathTooLongGivesNothingRatherThanACutName) {
  std::string dir = "C:\\" + std::string(60, 'D');
  std::strcpy(shared_state().list_dir, dir.c_str());
  std::strcpy(item(3).payload.titled.file, "ABCDEFGHIJKLMNOPQRST.TXT");
  char out[ITEM_NAME_BYTES] = "untouched";
  // The 63 bytes are the directory, 4 are "\COL" and 25 the backslash with the 24-character name.
  // These 92 are too many for the buffer while the 72 of the next call fit, so the limit lies
  // between them.
  item_file_name(NameForm::FullPath, 3, out, UseFamily::Yes);  // 63 + 4 + 25 bytes
  EXPECT_STREQ(out, "");
  item_file_name(NameForm::FullPath, 0, out, UseFamily::Yes);  // 63 + 9 bytes fit
  EXPECT_EQ(std::string(out), dir + "\\MEMO.TXT");
}

TEST_F(ItemFileNameTest, RootListDirectoryGetsNoDoubleBackslash) {
  std::strcpy(shared_state().list_dir, "C:\\");
  char out[ITEM_NAME_BYTES];
  item_file_name(NameForm::FullPath, 0, out, UseFamily::Yes);
  EXPECT_STREQ(out, "C:\\MEMO.TXT");
}

}  // namespace
