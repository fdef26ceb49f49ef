// The filer's screen: the cells of each layout with their colours, the
// information area, the page that follows the cursor, the empty directory,
// the mark of a cut listing, numbers too wide for their fields, and the sort
// and drive boxes on screens of 20, 25 and 50 lines.
#include "filer/screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "filer/dialogs.h"
#include "filer_fixture.h"

namespace {

// Fills the directory table by hand or from a temporary tree, draws the filer on a headless screen
// and reads text and colours back cell by cell. A table case fills the entries, chooses the column
// mode, places page and cursor with put, calls show_table and compares. Mode, cursor and counts
// live in the shared state, so the loops set them again each round and close the window before the
// next show_table. The box case looks at the screen from inside the keyboard wait instead, because
// a box is gone once its open function returns.
class FilerScreenTest : public FilerTest {
 protected:
  // "..", SUB, README.TXT (tagged, 14:45:58 in 2001), the read-only
  // MAKEFILE and the hidden BIG.DAT of 12345678 bytes.
  static void five_entries() {
    add("..", 0x10);
    add("SUB", 0x10);
    // DOS times count seconds in steps of two, so the even 58 comes back unchanged. An odd second
    // would not survive the packing.
    add("README.TXT", 0x20, 1234, dos::pack_date(2001, 6, 15), dos::pack_time(14, 45, 58)).tag = 1;
    add("MAKEFILE", 0x21);
    // Eight digits are one too many for the seven-column size field of the list, which shows
    // 12345678 / 1024 = 12056K. The total of the listed entries is 12345678 + 1234 = 12346912.
    add("BIG.DAT", 0x22, 12345678);
    // Marking an entry directly does not raise the count, so the count is set here to agree with
    // the one tag above.
    shared_state().tag_count = 1;
  }
};

struct LayoutCase {
  int mode;
  std::vector<std::string> rows;
};

TEST_F(FilerScreenTest, EachLayoutDrawsItsCells) {
  // Seven double-width characters take 14 columns. That is the whole cell of mode 4, and one
  // column more than a name with its extension takes.
  const std::string parent = "親ディレクトリ";
  const std::vector<LayoutCase> cases = {
      {0,
       {parent + "  <DIR> 2024-01-02 09:30 - - - - D -",
        "<SUB     .   >  <DIR> 2024-01-02 09:30 - - - - D -",
        " README  .TXT    1234 2001-06-15 14:45 - - - - - A",
        " MAKEFILE.          0 2024-01-02 09:30 R - - - - A",
        " BIG     .DAT  12056K 2024-01-02 09:30 - H - - - A"}},
      {1,
       {parent + "  <DIR> 24-01-02 09:30", "<SUB     .   >  <DIR> 24-01-02 09:30",
        " README  .TXT    1234 01-06-15 14:45", " MAKEFILE.          0 24-01-02 09:30",
        " BIG     .DAT  12056K 24-01-02 09:30"}},
      {2,
       {parent + "  <DIR>", "<SUB     .   >  <DIR>", " README  .TXT    1234",
        " MAKEFILE.          0", " BIG     .DAT  12056K"}},
      {4, {parent, "<SUB     .   >", " README  .TXT", " MAKEFILE.", " BIG     .DAT"}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.mode);
    clear_table();
    five_entries();
    set_column_mode(shared_state(), c.mode);
    put(0, 1);
    show_table();
    // Trailing blanks are dropped before the comparison, which is why the MAKEFILE row of mode 4
    // ends at its dot.
    for (int r = 0; r < 5; ++r) EXPECT_EQ(list_text(r), c.rows[r]) << r;
    EXPECT_EQ(list_text(5), "");
    // Each cell is W + 1 columns in its colour: the directory "..", the
    // cursor on SUB, the tag of README, read-only and hidden.
    int w = FILER_COLUMN_WIDTHS[c.mode] + 1;
    EXPECT_EQ(list_colours(0, 1, w), all(DIR, w));
    // SUB is a directory too, so this also shows that the cursor colour wins over the directory
    // colour.
    EXPECT_EQ(list_colours(1, 1, w), all(CURSOR, w));
    EXPECT_EQ(list_colours(2, 1, w), all(TAGGED, w));
    EXPECT_EQ(list_colours(3, 1, w), all(READ_ONLY, w));
    EXPECT_EQ(list_colours(4, 1, w), all(HIDDEN, w));
    close_filer_window();
  }
}

TEST_F(FilerScreenTest, FrameAndInformationArea) {
  five_entries();
  put(0, 2);
  show_table("C:\\ARC");
  EXPECT_EQ(headless_screen::row_text(0).substr(0, 17), "  TOVA  Ver1.01  ");
  // Labels, then the fields of the cursor entry README.TXT.
  EXPECT_EQ(at(1, 2, 5), "ﾊﾟｽ :");
  EXPECT_EQ(at(7, 2, 30), "C:\\ARC");
  EXPECT_EQ(at(44, 2, 5), "ﾌｧｲﾙ:");
  EXPECT_EQ(at(50, 2, 13), "README.TXT");
  EXPECT_EQ(at(50, 3, 11), "1234");
  EXPECT_EQ(at(50, 4, 10), "2001-06-15");
  EXPECT_EQ(at(61, 4, 5), "時間:");
  EXPECT_EQ(at(67, 4, 8), "14:45:58");
  // The number has three columns and the double-width counter word two, which fills the five
  // columns read here.
  EXPECT_EQ(at(17, 3, 5), "  5個");
  EXPECT_EQ(at(17, 4, 5), "  1個");
  // The byte totals of the listed and of the tagged entries.
  EXPECT_EQ(at(7, 3, 8), "12346912");
  EXPECT_EQ(at(7, 4, 8), "1234");
  EXPECT_EQ(at(25, 4, 12), "ｿｰﾄ : なし");
  EXPECT_EQ(headless_screen::row_colours(1).substr(0, 5), "yyyyy");

  put(0, 1);
  // Only the bar is drawn after the cursor moved, so the information area has to follow from
  // draw_cursor_bar alone.
  draw_cursor_bar(BAR_ON);
  EXPECT_EQ(at(50, 2, 13), "SUB");
  EXPECT_EQ(at(50, 3, 11), "<DIR>");
  set_sort_kind(shared_state(), 2);
  // Changing the sort kind does not draw by itself here. The label begins at column 25 and its
  // prefix takes six columns, so the name of the sort kind starts at column 31.
  draw_information();
  EXPECT_EQ(at(31, 4, 6), "拡張子");
}

TEST_F(FilerScreenTest, MovingTheCursorChangesOnlyAttributes) {
  five_entries();
  set_column_mode(shared_state(), 1);
  put(0, 0);
  show_table();
  std::string text = headless_screen::screen_text(4, 22);
  std::string colours = headless_screen::screen_colours(4, 22);
  // The bar must be taken off while section_row still names the old row. After the change below,
  // the old row would keep the cursor colour.
  draw_cursor_bar(BAR_OFF);
  shared_state().section_row = 4;
  draw_cursor_bar(BAR_ON);
  EXPECT_EQ(headless_screen::screen_text(4, 22), text);
  std::string now = headless_screen::screen_colours(4, 22);
  // Only the old and the new cursor row differ.
  std::vector<int> changed;
  for (int line = 0; line < 19; ++line) {
    // Each screen line takes 81 characters in the string, 80 cells and one separator, so line n
    // starts at n * 81.
    size_t at = static_cast<size_t>(line) * 81;
    if (now.substr(at, 80) != colours.substr(at, 80)) changed.push_back(line);
  }
  EXPECT_EQ(changed, (std::vector<int>{1, 5}));
  EXPECT_EQ(list_colours(0, 1, 37), all(DIR, 37));
  EXPECT_EQ(list_colours(4, 1, 37), all(CURSOR, 37));
  // Mode 0 puts the tag colour back, mode 2 leaves it off.
  shared_state().section_row = 2;
  draw_cursor_bar(BAR_ON);
  draw_cursor_bar(BAR_OFF);
  EXPECT_EQ(list_colours(2, 1, 37), all(TAGGED, 37));
  draw_cursor_bar(BAR_OFF_PLAIN);
  EXPECT_EQ(list_colours(2, 1, 37), all(NORMAL, 37));
}

struct PageCase {
  int entries;
  int mode;
  int top, cursor;  // before
  int want_top;     // after draw_cursor_bar(BAR_ON)
};

TEST_F(FilerScreenTest, ThePageFollowsTheCursor) {
  // Going forward, the top moves by whole pages: with 85 entries to a page, cursor 199 gives top
  // 170. Going back, it moves by columns of 17: cursor 33 above top 34 gives top 17, not 0. A top
  // of -1 or one off the column grid, such as 5, also ends on a valid page.
  const std::vector<PageCase> cases = {
      {23, 0, 0, 16, 0},  {23, 0, 0, 17, 17}, {23, 0, 17, 3, 0},   {100, 1, 34, 33, 17},
      {100, 1, 34, 0, 0}, {200, 4, 0, 84, 0}, {200, 4, 0, 85, 85}, {200, 4, 0, 199, 170},
      {23, 0, -1, 5, 0},  {23, 2, 5, 0, 0},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.entries << " entries, mode " << c.mode << ", top " << c.top
                                    << ", cursor " << c.cursor);
    clear_table();
    add_files(c.entries);
    set_column_mode(shared_state(), c.mode);
    put(0, 0);
    show_table();
    // The page was drawn from entry 0, and the top and cursor are changed behind its back. The
    // next call must therefore both correct the top and redraw the list.
    put(c.top, c.cursor);
    draw_cursor_bar(BAR_ON);
    EXPECT_EQ(top(), c.want_top);
    // The page shows the entries from top_index, and the cursor's cell.
    EXPECT_EQ(list_text(0, 2, 9), "F" + std::to_string(c.want_top));
    int k = c.cursor - c.want_top;
    // Entries run down a column before going right, and neighbouring columns start W + 3 apart.
    // For cursor 199 and top 170, k is 29, which is row 12 of the second column; in mode 4 that
    // cell starts at 16 + 1 = 17.
    int x = (k / R) * (FILER_COLUMN_WIDTHS[c.mode] + 3) + 1;
    EXPECT_EQ(list_colours(k % R, x, x), std::string(1, CURSOR));
    close_filer_window();
  }
}

TEST_F(FilerScreenTest, FiveColumnsHoldEightyFiveEntries) {
  add_files(90);
  set_column_mode(shared_state(), 4);
  put(0, 0);
  show_table();
  EXPECT_EQ(filer_rows(), 17);
  EXPECT_EQ(filer_page_size(), 85);
  // Row 16 of the fifth column holds entry 4 * 17 + 16 = 84, the last one on the page.
  EXPECT_EQ(list_text(16, 65, 78), " F84     .TXT");
  EXPECT_EQ(list_text(0, 17, 30), " F17     .TXT");
}

TEST_F(FilerScreenTest, AnEmptyDirectoryShowsStarsAndBeeps) {
  add_files(3);
  put(0, 0);
  show_table("C:\\");
  // No records at all, not even the one that is counted beyond the entries.
  shared_state().item_row = 0;
  // Forgets the sounds made so far, so that the single beep below belongs to the two draw calls.
  headless_screen::reset_logs();
  draw_directory_list();
  draw_cursor_bar(BAR_ON);
  EXPECT_EQ(beeps(500, 80), 1);
  EXPECT_EQ(at(50, 2, 13), "********.***");
  EXPECT_EQ(at(50, 3, 11), "***********");
  EXPECT_EQ(at(50, 4, 10), "****-**-**");
  EXPECT_EQ(at(67, 4, 8), "**:**:**");
  EXPECT_EQ(at(31, 3, 10), "0");
  EXPECT_EQ(at(17, 3, 3), "  0");
  for (int r = 0; r < R; ++r) EXPECT_EQ(list_text(r), "") << r;
}

TEST_F(FilerScreenTest, ACutListingIsMarked) {
  // With the parent entry the directory has 521 entries, eleven more than the table takes.
  for (int i = 0; i < 520; ++i) tree_.file("c/arc/BIG/F" + std::to_string(i) + ".TXT");
  start_in("C:\\ARC\\BIG");
  EXPECT_EQ(entry_count(), MAX_ENTRIES);
  // The plus sign stands in column 16, directly before the three-digit count, so even a full count
  // of 510 leaves it room.
  EXPECT_EQ(at(15, 3, 7), " +510個");
  // The mark goes with the next directory that fits.
  tree_.file("c/arc/SMALL/A.TXT");
  start_in("C:\\ARC\\SMALL");
  EXPECT_EQ(at(15, 3, 7), "    2個");
}

TEST_F(FilerScreenTest, LargeFilesKeepToTheirFields) {
  tree_.file("c/arc/HUGE/BIG.ISO");
  // Extending the file with truncate gives it a length of 5 GiB without writing the data.
  ASSERT_EQ(truncate(tree_.path("c/arc/HUGE/BIG.ISO").c_str(), 5LL << 30), 0);
  start_in("C:\\ARC\\HUGE");
  put(0, 1);
  draw_cursor_bar(BAR_ON);
  EXPECT_EQ(at(50, 3, 11), "5368709120");
  // In K the size would be 5242880K, eight characters for seven columns, so the next unit is
  // taken. The total below has eight columns and can still show K.
  EXPECT_EQ(list_text(1, 15, 22), "  5120M");
  EXPECT_EQ(at(7, 3, 8), "5242880K");
  // What follows each field is untouched.
  EXPECT_EQ(list_text(1, 23, 24), "20");
  EXPECT_EQ(at(17, 3, 3), "  2");
}

// The screen while a box waits for its first key, then ESC to close it.
struct BoxPicture {
  std::vector<uint16_t> cells;
  std::string last_line;
  std::string last_colours;
  // Stays set after the first wait, so a later wait of the same box cannot replace the picture.
  bool taken = false;
};
BoxPicture g_picture;
// The wait callback receives no screen height, so the test leaves it here before a box opens.
int g_lines = 25;
void take_picture_and_escape(int32_t) {
  if (!g_picture.taken) {
    g_picture.taken = true;
    g_picture.cells.assign(vram::chars(), vram::chars() + 80 * g_lines);
    g_picture.last_line = headless_screen::row_text(g_lines - 1);
    g_picture.last_colours = headless_screen::row_colours(g_lines - 1);
  }
  // Pushed on every wait, also when the picture exists, so a box that asks for more than one key
  // still ends.
  keyboard::headless::push_scan(keys::SCAN_ESC);
}

struct BoxCase {
  const char* name;
  void (*open)();
  int left;  // 0-based
  int width;
  int height;
};

TEST_F(FilerScreenTest, TheSortAndDriveBoxesStandWhollyAboveTheFunctionKeyLine) {
  const BoxCase boxes[] = {{"sort", sort_dialog, 29, 20, 10}, {"drive", drive_dialog, 21, 38, 5}};
  // Style 1: the corners top left, top right, bottom left, bottom right.
  const uint16_t corners[4] = {FRAME_STYLES[1][2], FRAME_STYLES[1][3], FRAME_STYLES[1][4],
                               FRAME_STYLES[1][5]};
  add_files(3);
  for (int lines : {20, 25, 50}) {
    close_filer_window();
    screen_stop();
    // The size has to be set between stop and start, because screen_start reports the number of
    // lines it found.
    headless_screen::set_terminal_size(80, lines);
    ASSERT_EQ(screen_start(1), lines);
    g_lines = lines;
    put(0, 0);
    show_table();
    std::string last_line = headless_screen::row_text(lines - 1);
    std::string last_colours = headless_screen::row_colours(lines - 1);
    for (const BoxCase& box : boxes) {
      SCOPED_TRACE(std::string(box.name) + " box at " + std::to_string(lines) + " lines");
      g_picture = BoxPicture{};
      keyboard::headless::on_wait(take_picture_and_escape);
      box.open();
      // Puts the fixture's handler back, so a later wait does not push ESC unnoticed.
      keyboard::headless::on_wait(give_up_waiting);
      ASSERT_TRUE(g_picture.taken);
      // On line 12 where there is room, else ending just above the last line.
      int top = std::min(11, lines - 1 - box.height);
      // On 20 lines the sort box starts at min(11, 20 - 1 - 10) = 9 and ends on row 18, just above
      // row 19. The drive box has room to start at row 11 on each of the three screens.
      int bottom = top + box.height - 1;
      int right = box.left + box.width - 1;
      auto cell = [&](int col, int row) { return g_picture.cells[vram::index(col, row)]; };
      EXPECT_EQ(cell(box.left, top), corners[0]);
      EXPECT_EQ(cell(right, top), corners[1]);
      EXPECT_EQ(cell(box.left, bottom), corners[2]);
      EXPECT_EQ(cell(right, bottom), corners[3]);
      EXPECT_EQ(g_picture.last_line, last_line);
      EXPECT_EQ(g_picture.last_colours, last_colours);
      // Compared once more after the box has closed, since putting back the background could also
      // damage this line.
      EXPECT_EQ(headless_screen::row_text(lines - 1), last_line);
    }
  }
}

struct CountCase {
  uint64_t value;
  int width;
  bool left;
  const char* text;
};

TEST(FilerNumbers, DigitsOrAUnitWithinTheWidth) {
  // The count is divided by 1024 until digits and unit fit, and the fraction is cut off: 10000000
  // / 1024 is 9765.6 and gives 9765K. For 1 << 50 the G form needs eight characters, so T is used.
  // The largest value is just below 16E and gives 15E.
  const std::vector<CountCase> cases = {
      {0, 7, false, "      0"},
      {9999999, 7, false, "9999999"},
      {10000000, 7, false, "  9765K"},
      {12345678, 8, true, "12345678"},
      {123456789, 8, true, "120563K "},
      {5368709120ULL, 10, true, "5368709120"},
      {10737418240ULL, 10, true, "10485760K "},
      {5368709120ULL, 7, false, "  5120M"},
      {1ULL << 50, 7, false, "  1024T"},
      {UINT64_MAX, 3, false, "15E"},
      {510, 3, false, "510"},
  };
  for (const CountCase& c : cases) {
    char out[32];
    format_count(out, sizeof out, c.value, c.width, c.left);
    EXPECT_STREQ(out, c.text) << c.value << " in " << c.width;
  }
}

}  // namespace
