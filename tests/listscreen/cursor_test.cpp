// Cursor movement over small lists on the headless screen: WARP and JUMP,
// rules, half-window moves, the second page of a long view, and sections
// that the idle re-scan has not built yet.
#include "shell/cursor.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/startup/command_keys.h"
#include "shell/section_build.h"
#include "shell_fixture.h"

namespace {

// With WARP 1 this is a stop, with WARP 2 it is not, as WARP 2 looks for ITEM_NEW.
constexpr uint16_t P = ITEM_PRESENT;
// Both bits are set, so such an item is a stop under every WARP setting tested here.
constexpr uint16_t N = ITEM_NEW | ITEM_PRESENT;
// No bit set: a stop only with WARP 0.
constexpr uint16_t MISSING = 0;

// The indexes in the tests' Where values are those of the records small_list() adds, in its order.
// Inserting or removing a record there shifts the expected section of the cases below it.
class CursorTest : public ShellScreen {
 protected:
  // 0 A: present, missing, new, missing, present; 1, 2 two rules in a row;
  // 3 B: missing, present; 4 F: a file section; 5 C: an empty directory;
  // 6 D: new, present; 7 a rule as the last record.
  void small_list() {
    dir("A", {P, MISSING, N, MISSING, P});
    rule();
    rule();
    dir("B", {MISSING, P});
    file_section("F", P);
    // No view is added, so C offers no stop at level 1 and a jump has to pass it in both
    // directions.
    add_section(SECT_DIR, "C");
    dir("D", {N, P});
    rule();
  }
  // Searches the whole tone log, so a test must clear the logs right before the key it checks, or
  // it would find the beep of an earlier one.
  bool beeped() const {
    for (const headless_screen::Tone& t : headless_screen::tones())
      if (t == headless_screen::Tone{100, 100}) return true;
    return false;
  }
};

// One key press from a given place. The four numbers of a Where are the section, the level (0 for
// the section list, 1 and up for the item views), the item at the top of the pane and the row
// below it, so {0, 1, 9, 20} is item 29.
struct MoveCase {
  const char* name;
  int warp;
  bool jump;
  ShellScreen::Where from;
  uint16_t key;
  ShellScreen::Where to;
  // Whether the key must beep. In this table only section cursor moves do; an item cursor that
  // cannot move holds silently.
  bool beep;
};

// Runs each case on the same lists, placing the cursor anew so that no case depends on the one
// before.
TEST_F(CursorTest, MovesOverTheSmallList) {
  // For "JUMP with WARP 2 passes three sections" the cursor starts on A's item 2. The rest of A is
  // missing and present, the rules hold nothing, B and F have no new item and C is empty, so the
  // first new item is D's item 0: {6, 1, 0, 0}. A stop on a file section is at level 0, since it
  // has no item list. In these cases CMD_PAGE_PREV moves down and CMD_PAGE_NEXT up.
  const MoveCase cases[] = {
      // Without WARP every item is a stop; without JUMP the ends hold.
      {"next item", 0, false, {0, 1, 0, 0}, CMD_CURSOR_DOWN, {0, 1, 0, 1}, false},
      {"last item holds without JUMP",
       0,
       false,
       {0, 1, 0, 4},
       CMD_CURSOR_DOWN,
       {0, 1, 0, 4},
       false},
      {"first item holds", 0, false, {0, 1, 0, 0}, CMD_CURSOR_UP, {0, 1, 0, 0}, false},
      // WARP=1 passes over missing files, WARP=2 stops only on new ones.
      {"WARP 1 skips a missing file", 1, false, {0, 1, 0, 0}, CMD_CURSOR_DOWN, {0, 1, 0, 2}, false},
      {"WARP 1 again", 1, false, {0, 1, 0, 2}, CMD_CURSOR_DOWN, {0, 1, 0, 4}, false},
      {"WARP 1 upward", 1, false, {0, 1, 0, 4}, CMD_CURSOR_UP, {0, 1, 0, 2}, false},
      {"WARP 2 goes to the new item", 2, false, {0, 1, 0, 0}, CMD_CURSOR_DOWN, {0, 1, 0, 2}, false},
      {"WARP 2 without a later new item",
       2,
       false,
       {0, 1, 0, 2},
       CMD_CURSOR_DOWN,
       {0, 1, 0, 2},
       false},
      // JUMP crosses into the neighbouring sections, past the two rules.
      {"JUMP over two rules", 0, true, {0, 1, 0, 4}, CMD_CURSOR_DOWN, {3, 1, 0, 0}, false},
      {"JUMP into a file section leaves the item pane",
       0,
       true,
       {3, 1, 0, 1},
       CMD_CURSOR_DOWN,
       {4, 0, 0, 0},
       false},
      {"JUMP with WARP 1 stops on the present file",
       1,
       true,
       {3, 1, 0, 1},
       CMD_CURSOR_DOWN,
       {4, 0, 0, 0},
       false},
      {"JUMP with WARP 2 passes three sections",
       2,
       true,
       {0, 1, 0, 2},
       CMD_CURSOR_DOWN,
       {6, 1, 0, 0},
       false},
      {"JUMP up past the empty directory",
       0,
       true,
       {6, 1, 0, 0},
       CMD_CURSOR_UP,
       {4, 0, 0, 0},
       false},
      {"JUMP up lands on the last stop above",
       1,
       true,
       {3, 1, 0, 1},
       CMD_CURSOR_UP,
       {0, 1, 0, 4},
       false},
      {"JUMP at the end of the list holds",
       2,
       true,
       {6, 1, 0, 0},
       CMD_CURSOR_DOWN,
       {6, 1, 0, 0},
       false},
      {"JUMP at the top holds", 0, true, {0, 1, 0, 0}, CMD_CURSOR_UP, {0, 1, 0, 0}, false},
      // A half-window move at the end of the list stops at the last stop.
      {"half window down to the last item",
       0,
       false,
       {6, 1, 0, 0},
       CMD_PAGE_PREV,
       {6, 1, 0, 1},
       false},
      {"half window down with WARP 2 finds no later stop",
       2,
       false,
       {6, 1, 0, 0},
       CMD_PAGE_PREV,
       {6, 1, 0, 0},
       false},
      {"half window up to the first stop",
       1,
       false,
       {0, 1, 0, 4},
       CMD_PAGE_NEXT,
       {0, 1, 0, 0},
       false},
      // The section cursor passes over rules; a rule as the last record
      // keeps it, after the beep.
      {"section down over two rules", 0, false, {0, 0, 0, 0}, CMD_CURSOR_DOWN, {3, 0, 0, 0}, false},
      {"section up over two rules", 0, false, {3, 0, 0, 0}, CMD_CURSOR_UP, {0, 0, 0, 0}, false},
      {"section down onto the last rule",
       0,
       false,
       {6, 0, 0, 0},
       CMD_CURSOR_DOWN,
       {7, 0, 0, 0},
       true},
      {"section up at the top", 0, false, {0, 0, 0, 0}, CMD_CURSOR_UP, {0, 0, 0, 0}, true},
      {"half window down past the end is refused",
       0,
       false,
       {3, 0, 0, 0},
       CMD_PAGE_PREV,
       {3, 0, 0, 0},
       true},
  };
  small_list();
  show();
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    set_mode(c.warp, c.jump);
    put(c.from);
    // Cleared after the cursor is placed and before the key, so that beeped() sees the tones of
    // this key alone.
    headless_screen::reset_logs();
    dispatch_shell_key(c.key);
    EXPECT_EQ(where(), c.to);
    EXPECT_EQ(beeped(), c.beep);
  }
}

// Follows the colours of both panes through a move within a section and then a jump to another
// one.
TEST_F(CursorTest, CursorBarsFollowTheMove) {
  small_list();
  set_mode(0, true);
  put({0, 1, 0, 3});
  show(1);
  EXPECT_EQ(item_colours(3), all(CURSOR, 51));
  EXPECT_EQ(section_colours(0), all(CURSOR));
  dispatch_shell_key(CMD_CURSOR_DOWN);
  EXPECT_EQ(item_colours(3), all(NORMAL, 51));
  EXPECT_EQ(item_colours(4), all(CURSOR, 51));
  dispatch_shell_key(CMD_CURSOR_DOWN);  // into B, past the rules
  EXPECT_EQ(section_colours(0), all(NORMAL));
  // A rule that is passed over keeps its frame colour and never turns into a normal row.
  EXPECT_EQ(section_colours(1), all(FRAME));
  EXPECT_EQ(section_colours(3), all(CURSOR));
  // B's first item is missing, so its mark is blank; with WARP 0 the cursor stops on it all the
  // same.
  EXPECT_EQ(item_text(0), "  N0");
  EXPECT_EQ(item_colours(0), all(CURSOR, 51));
  // This row carried the bar while A was shown. B has only two items, so the row is now past the
  // end and must have lost the bar.
  EXPECT_EQ(item_colours(4), all(NORMAL, 51));
}

TEST_F(CursorTest, ARuleOpeningTheListPaintsNoItemCursor) {
  rule();
  dir("D", {P, P});
  show();
  dispatch_shell_key(CMD_CURSOR_RIGHT);
  dispatch_shell_key(CMD_CURSOR_RIGHT);
  EXPECT_EQ(where(), (Where{0, 0, 0, 0}));
  // The level stayed 0, so the first row of the item pane must not get a cursor bar, even though
  // another section with items follows.
  EXPECT_EQ(item_colours(0), all(NORMAL, 51));
}

// Level n shows view n - 1, so a forum reaches level 3 and a directory only level 1.
TEST_F(CursorTest, LevelsFollowTheSectionKind) {
  SectionRec& forum = add_section(SECT_FORUM, "Forum");
  add_view(forum, 0, {P, P});
  // The missing first item tells the two entries into this view apart: WARP 0 lands on row 0, WARP
  // 1 on row 1.
  add_view(forum, 1, {MISSING, P});
  add_view(forum, 2, {P, MISSING});
  file_section("F", P);
  dir("D", {P});
  rule();
  show();  // the record after the rule is the end of the list
  struct Case {
    const char* name;
    int warp;
    ShellScreen::Where from;
    uint16_t key;
    ShellScreen::Where to;
  };
  // Going right starts the new view at its first stop and drops the old row: {0, 1, 0, 1} leads to
  // {0, 2, 0, 0}. Going left to the section list keeps the item position, while BS resets it to 0.
  const Case cases[] = {
      {"into view 0", 0, {0, 0, 0, 0}, CMD_CURSOR_RIGHT, {0, 1, 0, 0}},
      {"into view 1", 0, {0, 1, 0, 1}, CMD_CURSOR_RIGHT, {0, 2, 0, 0}},
      {"into view 1 looks for the first stop", 1, {0, 1, 0, 0}, CMD_CURSOR_RIGHT, {0, 2, 0, 1}},
      {"into view 2", 0, {0, 2, 0, 1}, CMD_CURSOR_RIGHT, {0, 3, 0, 0}},
      {"no level above 3", 0, {0, 3, 0, 1}, CMD_CURSOR_RIGHT, {0, 3, 0, 1}},
      {"back to the section list keeps the position",
       0,
       {0, 1, 0, 1},
       CMD_CURSOR_LEFT,
       {0, 0, 0, 1}},
      {"a file section has no item list", 0, {1, 0, 0, 0}, CMD_CURSOR_RIGHT, {1, 0, 0, 0}},
      {"a directory has one view", 0, {2, 1, 0, 0}, CMD_CURSOR_RIGHT, {2, 1, 0, 0}},
      {"a rule has no item list", 0, {3, 0, 0, 0}, CMD_CURSOR_RIGHT, {3, 0, 0, 0}},
      {"the end of the list has no item list", 0, {4, 0, 0, 0}, CMD_CURSOR_RIGHT, {4, 0, 0, 0}},
      {"BS returns to the section list at the top", 0, {0, 3, 0, 1}, KEY_BS, {0, 0, 0, 0}},
      {"no level below 0", 0, {0, 0, 0, 0}, CMD_CURSOR_LEFT, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_mode(c.warp, false);
    put(c.from);
    dispatch_shell_key(c.key);
    EXPECT_EQ(where(), c.to);
  }
}

// A jump stays at its level, so it looks for a section that has the same view, here view 1 at
// level 2, and does not fall back to D's view 0.
TEST_F(CursorTest, JumpAtViewOnePassesSectionsWithoutIt) {
  SectionRec& a = add_section(SECT_FORUM, "A");
  add_view(a, 0, {P});
  add_view(a, 1, {P});
  dir("D", {P, P});  // no view 1
  SectionRec& b = add_section(SECT_FORUM, "B");
  add_view(b, 0, {P});
  add_view(b, 1, {P, P});
  set_mode(0, true);
  put({0, 2, 0, 0});
  show(2);
  dispatch_shell_key(CMD_CURSOR_DOWN);
  EXPECT_EQ(where(), (Where{2, 2, 0, 0}));
  // The way back passes D too and ends on A's only item in view 1.
  dispatch_shell_key(CMD_CURSOR_UP);
  EXPECT_EQ(where(), (Where{0, 2, 0, 0}));
}

// The step is 10 items, counted from top plus row. It never carries over into the next section:
// the move ends on the first stop it meets there.
TEST_F(CursorTest, HalfWindowMovesStopAtASectionChange) {
  dir_of("E", 30);
  dir_of("G", 5);
  dir_of("H", ROWS + 1);
  dir_of("K", 3);
  dir_of("L", 30);
  show();
  set_mode(0, false);  // the half-window move jumps all the same
  struct Case {
    const char* name;
    ShellScreen::Where from;
    uint16_t key;
    ShellScreen::Where to;
  };
  // From {0, 1, 0, 15} the target is item 25, below the 21 rows, so the top becomes 5 and the row
  // 20. From item 20 the target 30 is past E's last item 29, so the cursor goes to G's first item.
  // Coming up into E, item 29 is shown on its second page, 21 + 8, and not with the smallest
  // scroll that would fit.
  const Case cases[] = {
      {"half a window down", {0, 1, 0, 0}, CMD_PAGE_PREV, {0, 1, 0, 10}},
      {"down scrolls the item list", {0, 1, 0, 15}, CMD_PAGE_PREV, {0, 1, 5, 20}},
      {"down stops at the next section", {0, 1, 0, 20}, CMD_PAGE_PREV, {1, 1, 0, 0}},
      {"up stops at the previous section's last page", {1, 1, 0, 2}, CMD_PAGE_NEXT, {0, 1, 21, 8}},
      {"half a window up", {0, 1, 9, 20}, CMD_PAGE_NEXT, {0, 1, 9, 10}},
      {"up scrolls the item list", {0, 1, 9, 3}, CMD_PAGE_NEXT, {0, 1, 2, 0}},
      // At the ends of the list the move goes as far as it can.
      {"down stops at the last item of the list", {4, 1, 5, 20}, CMD_PAGE_PREV, {4, 1, 9, 20}},
      {"down on the last item holds", {4, 1, 9, 20}, CMD_PAGE_PREV, {4, 1, 9, 20}},
      {"up stops at the first item of the list", {0, 1, 3, 2}, CMD_PAGE_NEXT, {0, 1, 0, 0}},
      {"up on the first item holds", {0, 1, 0, 0}, CMD_PAGE_NEXT, {0, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(c.from);
    dispatch_shell_key(c.key);
    EXPECT_EQ(where(), c.to);
  }
}

// With ROWS + 1 items the last one is alone on the second page, the edge case for working out the
// page when a section is entered from below.
TEST_F(CursorTest, LastItemOfAViewOfRowsPlusOneShowsTheSecondPage) {
  dir_of("H", ROWS + 1);
  dir_of("K", 3);
  set_mode(0, true);
  put({1, 1, 0, 0});
  show(1);
  dispatch_shell_key(CMD_CURSOR_UP);
  EXPECT_EQ(where(), (Where{0, 1, ROWS, 0}));
  EXPECT_EQ(item_text(0), "○F21.TXT");
  EXPECT_EQ(item_colours(0), all(CURSOR, 51));
  // The row after the last item must be blank, with nothing left of the three items K showed
  // there.
  EXPECT_EQ(item_text(1), "");
  EXPECT_EQ(item_colours(1), all(NORMAL, 51));
  // One up scrolls the page back by one row.
  dispatch_shell_key(CMD_CURSOR_UP);
  EXPECT_EQ(where(), (Where{0, 1, ROWS - 1, 0}));
  EXPECT_EQ(item_text(0), "○F20.TXT");
  EXPECT_EQ(item_text(1), "○F21.TXT");
}

// The section cursor moves by 10 as well, but a target outside the list is refused as a whole with
// a beep, where the item cursor would go as far as it can.
TEST_F(CursorTest, HalfWindowMovesOfTheSectionCursor) {
  use_tables(40, 200);
  // More sections than the 21 rows, so the section list has to scroll; the last index is 24.
  for (int i = 0; i < 25; ++i) dir_of("S", 1);
  show();
  struct Case {
    const char* name;
    int top, row;
    uint16_t key;
    int to_top, to_row;
    bool beep;
  };
  // Position is top plus row. From 14 the target 24 is the last section and gives 4 + 20. From 3 +
  // 20 the target 33 is past the end, and from 9 the target is -1, so both leave the cursor in
  // place.
  const Case cases[] = {
      {"half down", 0, 0, CMD_PAGE_PREV, 0, 10, false},
      {"half down to the last row", 0, 10, CMD_PAGE_PREV, 0, 20, false},
      {"half down scrolls", 0, 14, CMD_PAGE_PREV, 4, 20, false},
      {"past the end refused as a whole", 3, 20, CMD_PAGE_PREV, 3, 20, true},
      {"one down scrolls by one", 0, 20, CMD_CURSOR_DOWN, 1, 20, false},
      {"half up scrolls", 14, 5, CMD_PAGE_NEXT, 9, 0, false},
      {"half up past the top refused", 0, 9, CMD_PAGE_NEXT, 0, 9, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set directly, as a Where names the section but not where the section list is scrolled to.
    shared_state().section_top = static_cast<int16_t>(c.top);
    shared_state().section_row = static_cast<int16_t>(c.row);
    headless_screen::reset_logs();
    dispatch_shell_key(c.key);
    EXPECT_EQ(shared_state().section_top, c.to_top);
    EXPECT_EQ(shared_state().section_row, c.to_row);
    EXPECT_EQ(beeped(), c.beep);
  }
}

// Sections on disk, of which only the first is built, as with CHECK set.
class UnbuiltTest : public CursorTest {
 protected:
  // Puts two files into each of four directories but builds section 0 alone; the records of the
  // others exist without items.
  void SetUp() override {
    CursorTest::SetUp();
    const char* names[] = {"S0", "S1", "S2", "S3"};
    for (int s = 0; s < 4; ++s) {
      section(s, SECT_DIR, names[s], names[s]);
      file(std::string(names[s]) + "/A.TXT");
      file(std::string(names[s]) + "/B.TXT");
    }
    ASSERT_EQ(build_section(0), 0);
    // The first section still to be built. The cursor code must move it on when it builds sections
    // itself, and -1 means that none is left.
    shared_state().rescan_section = 1;
  }
  // A section counts as built once its view 0 has a first item; -1 stands for none.
  static bool built(int s) { return list_sections()[s].view_first(0) != -1; }
};

TEST_F(UnbuiltTest, SectionCursorBuildsWhatItReaches) {
  show();
  // The mark is blank although the directory has files, since marks appear only with the build.
  EXPECT_EQ(section_text(1), "  S1");
  dispatch_shell_key(CMD_CURSOR_DOWN);
  dispatch_shell_key(CMD_CURSOR_DOWN);
  EXPECT_TRUE(built(1));
  EXPECT_TRUE(built(2));
  EXPECT_FALSE(built(3));
  // Moved past the two sections the cursor built, so that the idle re-scan goes on with S3.
  EXPECT_EQ(shared_state().rescan_section, 3);
  EXPECT_EQ(section_text(1), "○S1");
  EXPECT_EQ(section_text(2), "○S2");
  EXPECT_EQ(item_text(1), "○B.TXT");
  // A refused move builds nothing.
  dispatch_shell_key(CMD_PAGE_PREV);
  // The target, 2 + 10, is past the last section. The move must be refused before anything is
  // built, or S3 would be built here.
  EXPECT_FALSE(built(3));
  dispatch_shell_key(CMD_CURSOR_DOWN);
  EXPECT_TRUE(built(3));
  EXPECT_EQ(shared_state().rescan_section, -1);
}

// Whether S1 has a stop is known only once it is built, so the jump has to build it during its
// search.
TEST_F(UnbuiltTest, ItemCursorJumpsIntoAnUnbuiltSection) {
  set_mode(0, true);
  put({0, 1, 0, 1});
  show(1);
  dispatch_shell_key(CMD_CURSOR_DOWN);
  EXPECT_EQ(where(), (Where{1, 1, 0, 0}));
  EXPECT_TRUE(built(1));
  // The search ends at the first stop, so sections after it are left to the idle re-scan.
  EXPECT_FALSE(built(2));
  EXPECT_EQ(section_text(1), "○S1");
  EXPECT_EQ(item_text(0), "○A.TXT");
  EXPECT_EQ(item_colours(0), all(CURSOR, 51));
}

TEST_F(UnbuiltTest, JumpOntoUnbuiltSectionsPastTheEndKeepsTheCursor) {
  // With every later section empty the move finds no stop: it is cancelled,
  // but what it built stays built.
  for (int s = 1; s < 4; ++s) remove(std::string("S") + std::to_string(s) + "/A.TXT");
  for (int s = 1; s < 4; ++s) remove(std::string("S") + std::to_string(s) + "/B.TXT");
  set_mode(0, true);
  put({0, 1, 0, 1});
  show(1);
  dispatch_shell_key(CMD_CURSOR_DOWN);
  EXPECT_EQ(where(), (Where{0, 1, 0, 1}));
  // The search built S1 to S3 one after the other and found them empty, which leaves nothing for
  // the idle re-scan even though the cursor went back.
  EXPECT_EQ(shared_state().rescan_section, -1);
  // The bar must still be on the old item after the cancelled move.
  EXPECT_EQ(item_colours(1), all(CURSOR, 51));
}

}  // namespace
