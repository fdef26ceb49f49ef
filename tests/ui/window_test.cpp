/*
 * Checks the window layer by driving it through its public calls and comparing what the headless
 * screen then shows: text, colours, single cell codes, the cursor and the number of terminal
 * updates. A typical test opens windows, decorates and writes to them, then reads screen rows back
 * through the fixture. Window and cursor calls count positions from 1, while the fixture's rows
 * and cells and the stored write position count from 0. The root window and the function-key
 * window are open before a test body runs, so ids of new windows start at 2.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/ui/colours.h"
#include "common/ui/fkey_line.h"
#include "ui_fixture.h"

namespace {

using Windows = HeadlessScreen;

// Ends every row with a line feed, as lines() does, so {"abc", "", ""} becomes "abc\n\n\n" and
// compares equal to three screen rows.
std::string joined(const std::vector<std::string>& rows) {
  std::string out;
  for (const auto& r : rows) out += r + "\n";
  return out;
}

// col may equal width: after a full row of 8 the position stays at 8, and the wrap waits for the
// next character.
struct WriteCase {
  const char* name;
  int width;
  int height;
  uint16_t flags;
  const char* text;  // UTF-8, written as Shift-JIS in one call
  std::vector<std::string> rows;
  int col;  // write position afterwards, 0-based from the edge
  int row;
};

TEST_F(Windows, WriteRulesOfAFramelessWindow) {
  // Three results need a trace. In "abcdef\tX" the tab fills the last two cells of row 0 and
  // writes four more blanks on row 1, so X lands on column 4 and the position ends at 5. In
  // "abcdefgh\nX" the waiting wrap goes to row 1 and the line feed to row 2, which leaves row 1
  // empty. In "abcdefg日x" without wrap, 日 needs two cells where one is left; the position still
  // goes to 8, so x is dropped too.
  const WriteCase cases[] = {
      {"plain", 8, 3, 0, "abc", {"abc", "", ""}, 3, 0},
      {"wraps at the edge", 8, 3, 0, "abcdefghij", {"abcdefgh", "ij", ""}, 2, 1},
      {"clips without wrap", 8, 3, WIN_NOWRAP, "abcdefghij", {"abcdefgh", "", ""}, 8, 0},
      {"two-byte character moves to the next line",
       8,
       3,
       0,
       "abcdefg日",
       {"abcdefg", "日", ""},
       2,
       1},
      {"two-byte character and the rest dropped",
       8,
       3,
       WIN_NOWRAP,
       "abcdefg日x",
       {"abcdefg", "", ""},
       8,
       0},
      {"tab at column 0 goes to column 7", 8, 3, 0, "\tA", {"       A", "", ""}, 8, 0},
      {"tab at column 3 writes 3 blanks", 8, 3, 0, "abc\tX", {"abc   X", "", ""}, 7, 0},
      {"tab goes on after a wrap", 8, 3, 0, "abcdef\tX", {"abcdef", "    X", ""}, 5, 1},
      {"tab ends at the edge without wrap",
       8,
       3,
       WIN_NOWRAP,
       "abcdef\tX",
       {"abcdef", "", ""},
       8,
       0},
      {"control bytes are ignored",
       8,
       3,
       0,
       "a\rb\x01"
       "c\x1b\x1b"
       "d",
       {"abcd", "", ""},
       4,
       0},
      {"line feed starts a line", 8, 3, 0, "ab\ncd", {"ab", "cd", ""}, 2, 1},
      {"line feed after a full row leaves an empty row",
       8,
       3,
       0,
       "abcdefgh\nX",
       {"abcdefgh", "", "X"},
       1,
       2},
      {"line feed ignored without wrap", 8, 3, WIN_NOWRAP, "ab\ncd", {"abcd", "", ""}, 4, 0},
      {"text below the last row scrolls", 8, 3, 0, "1\n2\n3\n4", {"2", "3", "4"}, 1, 2},
      {"arrows and katakana are one cell", 8, 3, 0, "\x1c\x1d\x1e\x1fｱｲ", {"→←↑↓ｱｲ", "", ""}, 6, 0},
      {"two-byte characters take two cells", 8, 3, 0, "日本語ab", {"日本語ab", "", ""}, 8, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int id = plain_window(1, 1, c.width, c.height);
    // Stop here on failure, because the checks below read through win_get(id). Failed opens give
    // negative ids.
    ASSERT_GT(id, 0);
    win_set_flags(id, c.flags);
    puts(id, sj(c.text));
    EXPECT_EQ(lines(0, c.height - 1), joined(c.rows));
    EXPECT_EQ(win_get(id)->cur_col, c.col);
    EXPECT_EQ(win_get(id)->cur_row, c.row);
    win_close(id);
  }
}

TEST_F(Windows, FramedWindowWritesInsideItsFrame) {
  int id = win_open(1, 1, 10, 4, 0x000F);
  win_decorate(id, 1, 0x0003, 0x000E, nullptr, 0);
  puts(id, "abcdefghij");
  EXPECT_EQ(lines(0, 3), "┌────────┐\n│abcdefgh│\n│ij      │\n└────────┘\n");
  // The interior has two rows and "ij" is on the second. The first line feed pushes "abcdefgh"
  // out, the second pushes "ij" out, which leaves k and l.
  puts(id, "\nk\nl");  // the interior scrolls; the frame stays
  EXPECT_EQ(lines(0, 3), "┌────────┐\n│k       │\n│l       │\n└────────┘\n");
}

TEST_F(Windows, LeadByteWaitsForTheNextWriteUnlessTheWritePositionMoves) {
  int id = plain_window(1, 1, 10, 2);
  std::string nichi = sj("日");
  win_write(id, &nichi[0], 1);
  EXPECT_EQ(line(0), "");
  win_write(id, &nichi[1], 1);
  EXPECT_EQ(line(0), "日");

  win_write(id, &nichi[0], 1);
  // Moving the position drops the waiting lead byte. If it were kept, the A that follows, 0x41,
  // would be taken as its second byte, since that is a valid Shift-JIS trail byte.
  win_goto(id, 1, 2);
  puts(id, "A");
  EXPECT_EQ(lines(0, 1), "日\nA\n");
}

TEST_F(Windows, TextLeftOfTheWindowIsCountedButNotStored) {
  int id = plain_window(1, 1, 10, 2);
  // Column -2 is two cells before the left edge, so a and b pass unseen and c is the first letter
  // to show.
  win_goto(id, -2, 1);
  puts(id, "abcde");
  EXPECT_EQ(line(0), "cde");
  win_goto(id, -1, 2);
  // 日 would take cells -1 and 0. Its right half is not drawn, so cell 0 stays blank and x comes
  // out on cell 1.
  puts(id, sj("日x"));  // the character starting left of the edge is lost whole
  EXPECT_EQ(line(1), " x");
}

TEST_F(Windows, GotoIgnoresPositionsBeyondTheWindow) {
  int id = win_open(1, 1, 10, 4, 0x000F);
  win_decorate(id, 1, 0x0003, 0x000E, nullptr, 0);
  // The frame takes column 0 and row 0 of the window, so 3, 2 is stored unchanged. In a frameless
  // window the same call stores 2, 1.
  win_goto(id, 3, 2);
  EXPECT_EQ(win_get(id)->cur_col, 3);
  EXPECT_EQ(win_get(id)->cur_row, 2);
  // One bad coordinate rejects the whole move: 11, 1 has a valid row and 1, 5 a valid column, yet
  // neither part is taken over.
  win_goto(id, 11, 1);
  win_goto(id, 1, 5);
  EXPECT_EQ(win_get(id)->cur_col, 3);
  EXPECT_EQ(win_get(id)->cur_row, 2);
}

TEST_F(Windows, HalfCoveredTwoByteCharactersShowAsBlanks) {
  puts(ROOT_WINDOW, sj("日本語"));
  int top = plain_window(4, 1, 4, 1);
  puts(top, "wxyz");
  // 本 lies on columns 2-3: its right half is covered, the left shows blank.
  EXPECT_EQ(line(0), "日 wxyz");
  EXPECT_EQ(cell(2, 0), 0x20);

  int lower = plain_window(1, 3, 6, 1);
  puts(lower, sj("あいう"));
  // The upper window covers columns 3-4, the right half of い (2-3) and the left half of う (4-5).
  // Both uncovered halves, cells 2 and 5, must turn blank. The line text has trailing blanks cut,
  // so cell 5 is checked by its code.
  int upper = plain_window(4, 3, 2, 1);
  puts(upper, "zz");
  EXPECT_EQ(line(2), "あ zz");
  EXPECT_EQ(cell(5, 2), 0x20);

  // The blanks exist only on the screen. The covered window still holds its whole characters, so
  // closing the upper one brings them back.
  win_close(upper);
  EXPECT_EQ(line(2), "あいう");
  win_close(top);
  EXPECT_EQ(line(0), "日本語");
}

TEST_F(Windows, ClosingUncoversExactlyWhatWasUnderneath) {
  // Dots make leftovers and missed repaints visible; on a blank background the cut trailing blanks
  // could hide them.
  win_fill(ROOT_WINDOW, 1, 1, 80, 23, '.', 0x0007);
  puts(ROOT_WINDOW, sj("ルート"));
  std::string bare = lines(0, 22);
  // Rows 2 and 3 are covered by window a only, since b starts at row 4. They must be bare again as
  // soon as a is closed, while b is still open.
  std::string bare_2_3 = lines(2, 3);

  int a = win_open(5, 3, 20, 6, 0x0006);
  win_decorate(a, 2, 0x0003, 0x000E, ">A", 0);
  win_fill(a, 1, 1, 18, 4, 'A', 0x0006);
  std::string with_a = lines(0, 22);
  // The text alone would not show a cell that came back with the wrong attribute.
  std::string colours_with_a = headless_screen::screen_colours(0, 22);

  int b = win_open(15, 5, 20, 6, 0x0004);
  win_decorate(b, 1, 0x0003, 0x000E, ">B", 0);
  win_fill(b, 1, 1, 18, 4, 'B', 0x0004);
  EXPECT_NE(lines(0, 22), with_a);

  win_close(b);
  EXPECT_EQ(lines(0, 22), with_a);
  EXPECT_EQ(headless_screen::screen_colours(0, 22), colours_with_a);

  // Closing a lower window leaves the one above it whole.
  b = win_open(15, 5, 20, 6, 0x0004);
  win_decorate(b, 1, 0x0003, 0x000E, ">B", 0);
  win_fill(b, 1, 1, 18, 4, 'B', 0x0004);
  // Cell codes and attributes of b, whose corner 15, 5 is 14, 4 counted from 0.
  std::vector<uint16_t> b_cells = rect(14, 4, 20, 6);
  win_close(a);
  EXPECT_EQ(rect(14, 4, 20, 6), b_cells);
  EXPECT_EQ(lines(2, 3), bare_2_3);
  win_close(b);
  EXPECT_EQ(lines(0, 22), bare);
}

TEST_F(Windows, HiddenWindowsChangeOnlyTheirBuffersUntilShown) {
  win_fill(ROOT_WINDOW, 1, 1, 80, 23, '.', 0x0007);
  std::string bare = lines(0, 5);
  int id = win_open(3, 2, 12, 3, 0x000F);
  win_set_flags(id, WIN_HIDDEN | WIN_NOWRAP | WIN_KEEP_HIDDEN);
  win_decorate(id, 1, 0x0003, 0x000E, ">T", 0);
  // The frame leaves 10 cells and WIN_NOWRAP drops the rest, so "hidden tex" is what appears once
  // the window is shown.
  puts(id, "hidden text that is clipped");
  EXPECT_EQ(lines(0, 5), bare);

  win_show(id, 1);
  // The window takes 12 of 80 columns after two dots on its left, so 80 - 2 - 12 = 66 dots remain
  // on its right.
  std::string dots(66, '.');
  EXPECT_EQ(lines(0, 5), std::string(80, '.') + "\n..┌─>T───────┐" + dots + "\n..│hidden tex│" +
                             dots + "\n..└──────────┘" + dots + "\n" + std::string(80, '.') + "\n" +
                             std::string(80, '.') + "\n");
  win_show(id, 0);
  EXPECT_EQ(lines(0, 5), bare);
  // Decorating again keeps it hidden: win_show(0) asked for that.
  win_decorate(id, 1, 0x0003, 0x000E, ">T", 0);
  EXPECT_EQ(lines(0, 5), bare);
}

TEST_F(Windows, ScrollingMovesTheInteriorAndBlanksTheNewRow) {
  int id = win_open(1, 1, 6, 5, 0x000F);
  win_decorate(id, 1, 0x0003, 0x000E, nullptr, 0);
  puts(id, "111\n222\n333");
  // A negative count moves the rows down: 333 falls off the bottom and the top row is blank. The
  // two scrolls up then give 111, 222, blank and after that 222, blank, blank; lost rows do not
  // return.
  win_scroll(id, -1);
  EXPECT_EQ(lines(0, 4), "┌────┐\n│    │\n│111 │\n│222 │\n└────┘\n");
  win_scroll(id, 1);
  win_scroll(id, 1);
  EXPECT_EQ(lines(0, 4), "┌────┐\n│222 │\n│    │\n│    │\n└────┘\n");

  int one = plain_window(10, 10, 4, 1);
  puts(one, "abcd");
  // row_text keeps trailing blanks, which line() would cut, so the four cells can be compared even
  // when they are blank.
  EXPECT_EQ(headless_screen::row_text(9).substr(9, 4), "abcd");
  win_scroll(one, 1);  // a single row is just blanked
  EXPECT_EQ(headless_screen::row_text(9).substr(9, 4), "    ");
}

TEST_F(Windows, CenteredTextAndTitles) {
  int id = plain_window(1, 1, 20, 2);
  win_goto(id, 3, 2);
  // Half of the 20 - 4 free cells goes to the left, which puts the text after 8 blanks.
  win_center(id, "abcd");
  EXPECT_EQ(lines(0, 1), "\n        abcd\n");
  EXPECT_EQ(win_get(id)->cur_col, 2);  // the write position is kept
  EXPECT_EQ(win_get(id)->cur_row, 1);
  win_set_flags(id, WIN_NOWRAP);
  // 24 characters are 4 too many for 20 cells, so the text starts 2 cells before the edge: a and b
  // are lost on the left, w and x on the right.
  win_center(id, "abcdefghijklmnopqrstuvwx");  // longer than the row: shifted left and cut
  EXPECT_EQ(line(1), "cdefghijklmnopqrstuv");

  int framed = win_open(1, 4, 20, 3, 0x000F);
  // The first letter of a title sets its place: c centres it and is not drawn, > is drawn and puts
  // the title one cell after the corner. "Title" has 18 - 5 = 13 free cells, 6 on its left and 7
  // on its right.
  win_decorate(framed, 1, 0x0003, 0x000E, "cTitle", 0);
  EXPECT_EQ(line(3), "┌──────Title───────┐");
  int left = win_open(1, 8, 20, 3, 0x000F);
  win_decorate(left, 1, 0x0003, 0x000E, ">Message", 1);
  EXPECT_EQ(lines(7, 9), "┌─>Message─────────┐\n│                  │\n└─────────ESC:中断─┘\n");
  // One letter stands for one cell: the corner and one line cell in cyan, then the eight cells of
  // ">Message".
  EXPECT_EQ(colours(7).substr(0, 11), "ccyyyyyyyyc");  // frame in cyan, title in yellow
  EXPECT_EQ(colours(9).substr(10, 9), "YYYwwwwwc");    // ESC reversed, the text white
}

TEST_F(Windows, FramesOfAllFourStyles) {
  const char* titles[] = {">Style1", "cStyle2", ">Style3", ">Style4"};
  for (int style = 1; style <= 4; ++style) {
    // Windows 18 wide start at columns 1, 21, 41 and 61, so two blank columns separate them. Only
    // style 2 gets the ESC text.
    int id = win_open(1 + (style - 1) * 20, 1, 18, 4, 0x000F);
    win_decorate(id, style, 0x0003, 0x000E, titles[style - 1], style == 2);
    puts(id, sj("枠の中"));
  }
  int sep = win_open(1, 6, 30, 4, 0x000F);
  win_decorate(sep, 1, 0x0003, 0x000E, nullptr, 0);
  win_vline(sep, 1, 0x0003, 10);
  int sep4 = win_open(41, 6, 30, 4, 0x000F);
  win_decorate(sep4, 4, 0x0003, 0x000E, nullptr, 0);
  win_vline(sep4, 4, 0x0003, 10);
  std::ifstream golden(std::string(TOVA_SOURCE_DIR) + "/tests/golden/frames.txt");
  std::stringstream expected;
  // If the file cannot be read, expected stays empty and the comparison fails.
  expected << golden.rdbuf();
  EXPECT_EQ(lines(0, 9), expected.str());
  // The style 4 window spans columns 60-77 and rows 0-3 counted from 0, so these two cells are its
  // top left and bottom right corners.
  EXPECT_EQ(cell(60, 0), 0x300B);  // style 4 uses one-cell JIS row 2Bh codes
  EXPECT_EQ(cell(77, 3), 0x3F0B);
}

TEST_F(Windows, AreasFillPaintAndClear) {
  int id = win_open(1, 1, 12, 5, 0x0001);
  win_decorate(id, 1, 0x0003, 0x000E, nullptr, 0);
  win_fill(id, 1, 1, 10, 3, '#', 0x0002);
  // One two-byte character is put as two cells: the right half has the code of the left half plus
  // 0x80.
  win_put_cell(id, 2, 2, sjis_to_cell(0x93, 0xFA), 0x0004);
  win_put_cell(id, 3, 2, sjis_to_cell(0x93, 0xFA) + 0x80, 0x0004);
  // Both corners are inclusive: columns 5 to 8 of row 3 change colour and keep their text.
  win_paint(id, 5, 3, 8, 3, 0x020F);
  EXPECT_EQ(lines(0, 4), "┌──────────┐\n│##########│\n│#日#######│\n│##########│\n└──────────┘\n");
  EXPECT_EQ(colours(2).substr(0, 12), "cgrrgggggggc");
  EXPECT_EQ(colours(3).substr(0, 12), "cggggWWWWggc");

  win_goto(id, 4, 2);
  // Clears from column 4 up to the frame, and the write position returns to the first column
  // inside it.
  win_clear_eol(id);
  EXPECT_EQ(line(2), "│#日       │");
  EXPECT_EQ(win_get(id)->cur_col, 1);
  win_clear(id);
  EXPECT_EQ(lines(1, 3), "│          │\n│          │\n│          │\n");
  // Cleared cells take the window's own colour, 0x0001, and lose the green and red ones.
  EXPECT_EQ(colours(2).substr(0, 12), "cbbbbbbbbbbc");
  // Rectangles beyond the window are cut to it.
  win_fill(id, 9, 3, 40, 40, '*', 0x0007);
  EXPECT_EQ(lines(3, 4), "│        ***\n└────────***\n");
}

TEST_F(Windows, SlotsAndFailures) {
  // The root window and the function-key line hold two slots.
  EXPECT_EQ(fkey_window(), 1);
  std::vector<int> ids;
  for (int i = 2; i < WINDOW_SLOTS; ++i) ids.push_back(win_open(1, 1, 5, 5, 0x000F));
  EXPECT_THAT(ids, ::testing::ElementsAre(2, 3, 4, 5, 6, 7, 8, 9));
  // -1 means that the table is full, -2 below that a slot was free but memory was not.
  EXPECT_EQ(win_open(1, 1, 5, 5, 0x000F), -1);
  win_close(5);
  ui_fail_allocations_after(0);
  EXPECT_EQ(win_open(1, 1, 5, 5, 0x000F), -2);
  ui_fail_allocations_after(-1);
  // Getting 5 also shows that the failed open above did not keep the slot.
  EXPECT_EQ(win_open(1, 1, 5, 5, 0x000F), 5);  // the lowest free slot
  // Ids outside the table and free slots are ignored.
  std::string before = lines(0, 22);
  win_puts(-1, "x");
  win_puts(10, "x");
  win_close(42);
  win_fill(-2, 1, 1, 3, 3, 'x', 7);
  EXPECT_EQ(lines(0, 22), before);
}

TEST_F(Windows, WindowsReachingPastTheScreenAreCut) {
  // Columns 74-83 and rows 23-26 counted from 0, of which only columns 74-79 and rows 23-24 are on
  // the screen.
  int id = win_open(75, 24, 10, 4, 0x000F);
  win_decorate(id, 1, 0x0003, 0x000E, nullptr, 0);
  puts(id, "abcdefghij");
  EXPECT_EQ(headless_screen::row_text(23).substr(74), "┌─────");
  EXPECT_EQ(headless_screen::row_text(24).substr(74), "│abcde");
  win_close(id);
  // Line 24 belongs to no other window: the closed one leaves nothing behind.
  EXPECT_EQ(headless_screen::row_text(23).substr(74), "      ");
  EXPECT_EQ(headless_screen::row_text(24).substr(74), "      ");
}

TEST_F(Windows, TheActiveWindowOwnsTheCursor) {
  EXPECT_EQ(win_active(), ROOT_WINDOW);
  int id = win_open(11, 6, 20, 5, 0x000F);
  win_decorate(id, 2, 0x0003, 0x000E, nullptr, 0);
  win_set_cursor_shape(id, CURSOR_UNDERLINE);
  EXPECT_EQ(headless_screen::cursor().shape, 0);  // not active yet
  win_activate(id);
  win_goto(id, 3, 2);
  EXPECT_EQ(win_active(), id);
  EXPECT_EQ(headless_screen::cursor().shape, 2);
  // The window's left edge counted from 0, plus one cell of frame, plus 2 for column 3. The two
  // characters written next add 2 cells each.
  EXPECT_EQ(headless_screen::cursor().col, 10 + 1 + 2);
  EXPECT_EQ(headless_screen::cursor().row, 5 + 1 + 1);
  puts(id, sj("日本"));
  EXPECT_EQ(headless_screen::cursor().col, 10 + 1 + 2 + 4);
  win_activate(ROOT_WINDOW);
  EXPECT_EQ(headless_screen::cursor().shape, 0);
}

TEST_F(Windows, BuiltInColourEntries) {
  const ColorEntry* t = ui_colour_table();
  struct Row {
    int entry;
    ColorEntry values;
  };
  const Row rows[] = {
      {3, {2, 0x0003, 0x000E, 0x000F, 0x000F, 0}}, {4, {2, 0x0003, 0x000E, 0x0004, 0x000F, 0}},
      {5, {2, 0x0003, 0x000E, 0x000F, 0x020E, 0}}, {6, {2, 0x0003, 0x000E, 0x000F, 0x020F, 0}},
      {7, {0, 0x0003, 0x0000, 0x000F, 0x020F, 0}}, {8, {0, 0x0003, 0x0000, 0x000F, 0x020F, 0}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.entry);
    const ColorEntry& e = t[r.entry];
    EXPECT_EQ(e.frame_style, r.values.frame_style);
    EXPECT_EQ(e.frame_color, r.values.frame_color);
    EXPECT_EQ(e.title_color, r.values.title_color);
    EXPECT_EQ(e.body_color, r.values.body_color);
    EXPECT_EQ(e.select_color, r.values.select_color);
    EXPECT_EQ(e.extra_color, r.values.extra_color);
  }
}

}  // namespace

namespace {

TEST_F(Windows, EveryOperationUpdatesTheTerminalOnceABatchOnceInAll) {
  // Starting the screen may have updated the terminal already, so only differences from this count
  // are checked.
  int before = headless_screen::flush_count();
  win_puts(ROOT_WINDOW, "one\ntwo\nthree");  // one write, however many lines
  EXPECT_EQ(headless_screen::flush_count(), before + 1);
  {
    // While batch lives, updates are held back. The end of its block sends them as one, so the
    // count must not move before the closing brace.
    ScreenBatch batch;
    for (int i = 0; i < 5; ++i) win_puts(ROOT_WINDOW, "x\n");
    int id = win_open(5, 5, 10, 3, 0x000F);
    win_decorate(id, 1, 0x0003, 0x000E, nullptr, 0);
    EXPECT_EQ(headless_screen::flush_count(), before + 1);
  }
  EXPECT_EQ(headless_screen::flush_count(), before + 2);
}

}  // namespace
