// The list screen as the user sees it on the headless screen: the title
// line, the window, section rows with their marks, the item pane of every
// section kind and forum format, file previews and the colours.
#include "shell/list_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "shell/section_build.h"
#include "shell_fixture.h"

namespace {

constexpr uint16_t P = ITEM_PRESENT;
constexpr uint16_t NP = ITEM_NEW | ITEM_PRESENT;

class ListScreenTest : public ShellScreen {};

TEST_F(ListScreenTest, TitleLineAndWindow) {
  std::strcpy(shared_state().list_title, sjis::from_utf8("デモ会議室").c_str());
  dir("A", {P});
  show();
  EXPECT_EQ(list_rows(), ROWS);
  std::string title = headless_screen::row_text(0);
  EXPECT_EQ(title.substr(0, 17), "  TOVA  Ver1.01  ");
  EXPECT_EQ(title.substr(50, 19), "for Linux terminals");
  std::string colours = headless_screen::row_colours(0);
  EXPECT_EQ(colours.substr(0, 1), "C");                    // blanks in 0x203
  EXPECT_EQ(colours.substr(1, 17), std::string(17, 'W'));  // " TOVA  Ver1.01   " in 0x20F
  EXPECT_EQ(colours.substr(18, 52), std::string(52, 'C'));
  EXPECT_EQ(clock_line(), 1);

  // Frame with the list's title, the divider at column 27.
  EXPECT_EQ(cut(1, 0, 79),
            "╭─デモ会議室───────────────┬───────────────────────────────────────────────────╮");
  EXPECT_EQ(headless_screen::row_colours(1).substr(2, 10), std::string(10, 'y'));
  EXPECT_EQ(cut(2, 27, 27), "│");
  EXPECT_EQ(cut(ROWS + 2, 0, 0), "╰");
  EXPECT_EQ(cut(ROWS + 2, 27, 27), "┴");
  EXPECT_EQ(headless_screen::row_colours(ROWS + 1).substr(27, 1), std::string(1, FRAME));
}

TEST_F(ListScreenTest, SectionRowsAndMarks) {
  file_section("メモ", P);
  file_section("新着", NP);
  file_section("なし", 0);
  rule();
  SectionRec& d = dir("ディレクトリ", {P});
  d.flags = SECT_PRESENT;
  SectionRec& f = add_section(SECT_FORUM, "フォーラム");
  f.flags = SECT_NEW | SECT_PRESENT;
  add_view(f, 0, {NP});
  shared_state().section_row = 1;
  show();
  const char* rows[] = {"○メモ",         "◎新着",       "  なし", "──────────────────────────",
                        "○ディレクトリ", "◎フォーラム", ""};
  for (int r = 0; r < 7; ++r) EXPECT_EQ(section_text(r), rows[r]) << r;
  EXPECT_EQ(section_colours(0), all(NORMAL));
  EXPECT_EQ(section_colours(1), all(CURSOR));
  EXPECT_EQ(section_colours(3), all(FRAME));
  EXPECT_EQ(section_colours(6), all(NORMAL));
  EXPECT_EQ(section_colours(ROWS - 1), all(NORMAL));
}

TEST_F(ListScreenTest, TaggedFileSectionAndTheSectionCursorWhileTagsExist) {
  SectionRec& memo = file_section("メモ", P);
  file_section("新着", NP);
  rule();
  shared_state().section_row = 1;
  show();
  EXPECT_EQ(section_colours(1), all(CURSOR));
  // A tagged file section's row is in the tagged colour; while any tag
  // exists the section cursor is too.
  set_flag(list_items()[memo.view_first(0)], ITEM_TAGGED, true);
  shared_state().tag_count = 1;
  shared_state().view_flags = static_cast<uint16_t>(shared_state().view_flags | VIEW_REFRESH);
  redraw_list();
  paint_cursor(Cursor::On, Pane::Sections, 1, 0);
  EXPECT_EQ(section_colours(0), all(TAGGED));
  EXPECT_EQ(section_colours(1), all(TAGGED));
  // Off again: the tagged file keeps its colour, a rule its frame colour.
  paint_cursor(Cursor::On, Pane::Sections, 0, 0);
  paint_cursor(Cursor::Off, Pane::Sections, 0, 0);
  EXPECT_EQ(section_colours(0), all(TAGGED));
  paint_cursor(Cursor::On, Pane::Sections, 2, 0);
  paint_cursor(Cursor::Off, Pane::Sections, 2, 0);
  EXPECT_EQ(section_colours(2), all(FRAME));
}

TEST_F(ListScreenTest, DirectoryItemsAndTags) {
  SectionRec& d = add_section(SECT_DIR, "D");
  add_view(d, 0, {P, NP, 0, P | ITEM_TAGGED}, {"A.TXT", "NEW.TXT", "GONE.TXT", "TAG.TXT"});
  // The next section's items follow in the table; tagged, they must not
  // colour the rows past the end of this view.
  SectionRec& e = add_section(SECT_DIR, "E");
  add_view(e, 0, {P | ITEM_TAGGED, P | ITEM_TAGGED});
  show(1);
  const char* rows[] = {"○A.TXT", "◎NEW.TXT", "  GONE.TXT", "○TAG.TXT", "", ""};
  for (int r = 0; r < 6; ++r) EXPECT_EQ(item_text(r), rows[r]) << r;
  EXPECT_EQ(item_colours(0), all(CURSOR, 51));
  EXPECT_EQ(item_colours(1), all(NORMAL, 51));
  EXPECT_EQ(item_colours(3), all(TAGGED, 51));
  EXPECT_EQ(item_colours(4), all(NORMAL, 51));
  EXPECT_EQ(item_colours(5), all(NORMAL, 51));
  // The cursor leaving a tagged row gives it back its colour; a row past
  // the end stays normal.
  paint_cursor(Cursor::On, Pane::Items, 0, 3);
  paint_cursor(Cursor::Off, Pane::Items, 0, 3);
  EXPECT_EQ(item_colours(3), all(TAGGED, 51));
  paint_cursor(Cursor::On, Pane::Items, 0, 4);
  paint_cursor(Cursor::Off, Pane::Items, 0, 4);
  EXPECT_EQ(item_colours(4), all(NORMAL, 51));
  // Positions outside the window are not painted.
  paint_cursor(Cursor::On, Pane::Items, 0, ROWS);
  EXPECT_EQ(headless_screen::row_colours(ROWS + 2).substr(28, 51), std::string(51, FRAME));
}

TEST_F(ListScreenTest, TitledItemsShowTheirTitle) {
  SectionRec& t = add_section(SECT_TITLED, "T");
  add_view(t, 0, {P, 0});
  std::snprintf(list_items()[t.view_first(0)].payload.titled.name, TITLED_NAME_BYTES, "%-46.46s",
                sjis::from_utf8("第一話　旅立ち").c_str());
  show(1);
  EXPECT_EQ(item_text(0), "○第一話　旅立ち");
  EXPECT_EQ(item_text(1), "  N1");
  // At level 0 the items show too, without an item cursor.
  set_list_level(shared_state(), 0);
  redraw_list();
  EXPECT_EQ(item_text(0), "○第一話　旅立ち");
  EXPECT_EQ(item_colours(0), all(NORMAL, 51));
}

// A forum: view 0 with the banner and boards 1, 2 and 10, view 1 with board
// 3, view 2 the third family of view 0.
class ForumScreenTest : public ListScreenTest {
 protected:
  void SetUp() override {
    ListScreenTest::SetUp();
    SectionRec& f = add_section(SECT_FORUM, "F");
    add_view(f, 0, {0, P, NP, ITEM_ALT}, {"BANNER", "Talk", "Quiet", "Big"});
    add_view(f, 1, {P}, {"Patio"});
    add_view(f, 2, {0, P | ITEM_ALT, NP | ITEM_ALT, P | ITEM_ALT},
             {"BANNER", "Talk", "Quiet", "Big"});
    struct Board {
      int board, count;
      const char* date;
    };
    const Board v0[] = {{0, 0, ""}, {1, 12, "06/15"}, {2, 0, "06/01"}, {10, 345, "05/30"}};
    for (int view : {0, 2})
      for (int j = 0; j < 4; ++j) {
        ItemRec& item = list_items()[f.view_first(view) + j];
        set_item_board(item, v0[j].board);
        item.payload.forum.msg_count = static_cast<int16_t>(v0[j].count);
        std::strcpy(item.payload.forum.date, v0[j].date);
      }
    ItemRec& patio = list_items()[f.view_first(1)];
    set_item_board(patio, 3);
    patio.payload.forum.msg_count = 7;
    std::strcpy(patio.payload.forum.date, "06/02");
  }
};

TEST_F(ForumScreenTest, ThreeFormatsOfEveryView) {
  struct Case {
    int level;
    int btype;
    int item_top;
    const char* rows[4];
  };
  const Case cases[] = {
      // btype 0: mark, board, title.
      {1, 0, 0, {"     BANNER", "○ 1 Talk", "◎ 2 Quiet", "◇10 Big"}},
      // btype 1: the count right-aligned in three columns; none for the
      // banner on the first row, 0 elsewhere.
      {1, 1, 0, {"         BANNER", "○ 1  12 Talk", "◎ 2   0 Quiet", "◇10 345 Big"}},
      // btype 2: the date.
      {1, 2, 0, {"           BANNER", "○ 1 06/15 Talk", "◎ 2 06/01 Quiet", "◇10 05/30 Big"}},
      // A count of 0 on the first window row is left out, whoever's it is.
      {1, 1, 1, {"○ 1  12 Talk", "◎ 2   0 Quiet", "◇10 345 Big", ""}},
      {1, 1, 2, {"◎ 2     Quiet", "◇10 345 Big", "", ""}},
      // View 1 never shows a count.
      {2, 0, 0, {"○ 3 Patio", "", "", ""}},
      {2, 1, 0, {"○ 3     Patio", "", "", ""}},
      {2, 2, 0, {"○ 3 06/02 Patio", "", "", ""}},
      // View 2 marks present logs with ◇ and new ones with ☆.
      {3, 1, 0, {"         BANNER", "◇ 1  12 Talk", "☆ 2   0 Quiet", "◇10 345 Big"}},
      // The section list shows view 0 as at level 1.
      {0, 1, 0, {"         BANNER", "○ 1  12 Talk", "◎ 2   0 Quiet", "◇10 345 Big"}},
  };
  show();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "level " << c.level << " btype " << c.btype << " top " << c.item_top);
    set_list_level(shared_state(), c.level);
    set_btype(shared_state(), c.btype);
    shared_state().item_top = static_cast<int16_t>(c.item_top);
    redraw_list();
    for (int r = 0; r < 4; ++r) EXPECT_EQ(item_text(r), c.rows[r]) << r;
    for (int r = 0; r < 4; ++r) EXPECT_EQ(item_colours(r), all(NORMAL, 51)) << r;
  }
}

TEST_F(ForumScreenTest, FormatKeyCyclesAndKeepsTheItemCursor) {
  show(1);
  shared_state().item_row = 1;
  paint_cursor(Cursor::On, Pane::Items, 0, 1);
  int seen[3] = {};
  for (int i = 0; i < 3; ++i) {
    dispatch_shell_key(CMD_FORUM_FORMAT);
    seen[i] = btype(shared_state());
    EXPECT_EQ(item_colours(1), all(CURSOR, 51)) << i;
  }
  EXPECT_EQ(seen[0], 1);
  EXPECT_EQ(seen[1], 2);
  EXPECT_EQ(seen[2], 0);
  EXPECT_EQ(item_text(1), "○ 1 Talk");
}

class PreviewTest : public ListScreenTest {
 protected:
  static std::string digits(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>('0' + i % 10);
    return s;
  }
};

TEST_F(PreviewTest, FirstLinesOfTheFile) {
  std::string long_line = digits(200);
  file("F.TXT", "line one\r\n" + std::string(60, 'x') + "\r\n" + std::string(10, '\r') +
                    std::string(60, 'y') + "\r\n" + long_line + "\r\n" +
                    sjis::from_utf8("最後の行") + "\r\n");
  section(0, SECT_FILE, "F.TXT", "F");
  ASSERT_EQ(build_section(0), 0);
  show();
  EXPECT_EQ(item_text(0), "line one");
  // Each line is cut at 53 bytes; the pane shows the first 51 columns. The
  // carriage returns take no column, so fewer y's are left.
  EXPECT_EQ(item_text(1), std::string(51, 'x'));
  EXPECT_EQ(item_text(2), std::string(43, 'y'));
  // A line longer than 127 bytes goes on on the next row.
  EXPECT_EQ(item_text(3), long_line.substr(0, 51));
  EXPECT_EQ(item_text(4), long_line.substr(127, 51));
  EXPECT_EQ(item_text(5), "最後の行");
  for (int r = 6; r < ROWS; ++r) EXPECT_EQ(item_text(r), "") << r;
}

TEST_F(PreviewTest, LongerFileFillsTheRowsAndAMissingOneLeavesThemBlank) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "row " + std::to_string(i) + "\r\n";
  file("F.TXT", text);
  section(0, SECT_FILE, "F.TXT", "F");
  section(1, SECT_FILE, "NONE.TXT", "None");
  ASSERT_EQ(build_section(0), 0);
  ASSERT_EQ(build_section(1), 0);
  show();
  EXPECT_EQ(item_text(0), "row 0");
  EXPECT_EQ(item_text(ROWS - 1), "row 20");
  dispatch_shell_key(CMD_CURSOR_DOWN);
  for (int r = 0; r < ROWS; ++r) EXPECT_EQ(item_text(r), "") << r;
  for (int r = 0; r < ROWS; ++r) EXPECT_EQ(item_colours(r), all(NORMAL, 51)) << r;
}

}  // namespace
