// The filer's loop driven by keys over directories of drive C: paging and
// column moves, going up and down, the layout keys, tags, the file keys
// that never act on "..", and the sort and drive boxes.
#include "filer/main_loop.h"
#include "common/ui/keyboard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "filer/dialogs.h"
#include "filer_fixture.h"

namespace {

using keys::SCAN_BS;
using keys::SCAN_DOWN;
using keys::SCAN_ESC;
using keys::SCAN_LEFT;
using keys::SCAN_RETURN;
using keys::SCAN_RIGHT;
using keys::SCAN_UP;

class FilerLoopTest : public FilerTest {
 protected:
  // C:\DOC with the subdirectories A, SUB and Z and the files X.TXT and
  // Y.TXT; SUB holds NOTE.TXT.
  void doc_tree() {
    tree_.dir("c/DOC/A");
    tree_.dir("c/DOC/SUB");
    tree_.dir("c/DOC/Z");
    tree_.file("c/DOC/X.TXT", "x");
    tree_.file("c/DOC/Y.TXT", "y");
    tree_.file("c/DOC/SUB/NOTE.TXT", "n");
    set_sort_kind(shared_state(), 1);
  }
  // The [MCR] section of C:\TOVA.CFG.
  void mcr(const std::vector<std::string>& lines) {
    std::string text = "[MODE]\r\n[MCR]\r\n";
    settings().mcr_pos = 15;
    for (const std::string& l : lines) text += l + "\r\n";
    tree_.file("c/TOVA.CFG", text);
    std::strcpy(shared_state().cfg_path, "C:\\TOVA.CFG");
  }
  // What the screen showed when a file key's macro first asked its question.
  static inline std::string g_count_at_question;
  static inline std::string g_parent_colour_at_question;
  static void note_tags_shown(int) {
    if (!g_count_at_question.empty()) return;
    g_count_at_question = at(17, 4, 3);
    g_parent_colour_at_question = list_colours(0, 1, 1);
  }
  static int index_of(const char* name) {
    for (int i = 0; i < entry_count(); ++i)
      if (std::strcmp(dir_entries()[i].name, name) == 0) return i;
    return -1;
  }
};

struct MoveCase {
  int entries;
  int mode;
  int top, cursor;
  uint16_t key;
  int want_top, want_cursor;
};

TEST_F(FilerLoopTest, CursorPageAndColumnKeys) {
  const std::vector<MoveCase> cases = {
      // 23 entries, one column: a page on keeps the row; no page after it.
      {23, 0, 0, 3, CMD_PAGE_NEXT, 17, 20},
      {23, 0, 17, 20, CMD_PAGE_NEXT, 17, 20},
      {23, 0, 0, 10, CMD_PAGE_NEXT, 17, 22},
      {23, 0, 17, 20, CMD_PAGE_PREV, 0, 3},
      {23, 0, 0, 3, CMD_PAGE_PREV, 0, 3},
      // A page of exactly the entries has nothing after it.
      {17, 0, 0, 3, CMD_PAGE_NEXT, 0, 3},
      // One column: left and right turn pages.
      {23, 0, 17, 20, CMD_CURSOR_LEFT, 0, 3},
      {23, 0, 0, 3, CMD_CURSOR_RIGHT, 17, 20},
      // Five columns: right moves a column on, or pages when there is none.
      {30, 4, 0, 3, CMD_CURSOR_RIGHT, 0, 20},
      {10, 4, 0, 3, CMD_CURSOR_RIGHT, 0, 3},
      {200, 4, 0, 80, CMD_CURSOR_RIGHT, 85, 97},
      {200, 4, 85, 90, CMD_CURSOR_LEFT, 68, 73},
      // Two columns, left from the first entry of the page at 34.
      {100, 1, 34, 34, CMD_CURSOR_LEFT, 17, 17},
      {100, 1, 0, 3, CMD_CURSOR_LEFT, 0, 3},
      // Up and down stop at the ends; down onto the next page.
      {23, 0, 0, 0, CMD_CURSOR_UP, 0, 0},
      {23, 0, 17, 22, CMD_CURSOR_DOWN, 17, 22},
      {23, 0, 0, 16, CMD_CURSOR_DOWN, 17, 17},
      {23, 0, 17, 17, CMD_CURSOR_UP, 0, 16},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.entries << " entries, mode " << c.mode << ", top " << c.top
                                    << ", cursor " << c.cursor << ", key " << std::hex << c.key);
    clear_table();
    add_files(c.entries);
    set_column_mode(shared_state(), c.mode);
    put(c.top, c.cursor);
    show_table();
    key(c.key);
    EXPECT_EQ(top(), c.want_top);
    EXPECT_EQ(cursor(), c.want_cursor);
    EXPECT_EQ(list_text(0, 2, 9), "F" + std::to_string(c.want_top));
    close_filer_window();
  }
}

MouseEvent mouse_at(int column, int line, MouseAction action = MouseAction::Press,
                    int button = MOUSE_BUTTON_LEFT, bool double_click = false) {
  MouseEvent e;
  e.action = action;
  e.button = button;
  e.column = column;
  e.line = line;
  e.double_click = double_click;
  return e;
}

TEST_F(FilerLoopTest, TheMouseMovesTheCursorOntoTheEntryUnderIt) {
  // Two columns of 17 rows from screen line 5: cells start at columns 1
  // and 40, 37 columns wide, with two blank columns between them.
  struct Click {
    const char* what;
    MouseEvent event;
    int want_cursor;
  };
  const Click cases[] = {
      {"the first entry", mouse_at(1, 5), 0},
      {"the third row", mouse_at(5, 7), 2},
      {"the cell's last column", mouse_at(37, 6), 1},
      {"the gap between the columns", mouse_at(38, 6), 3},
      {"the second column", mouse_at(40, 5), 17},
      {"a cell without an entry", mouse_at(40, 18), 3},
      {"the frame", mouse_at(5, 4), 3},
      {"below the list", mouse_at(5, 22), 3},
      {"a right click", mouse_at(5, 5, MouseAction::Press, MOUSE_BUTTON_RIGHT), 3},
      {"a release", mouse_at(5, 5, MouseAction::Release), 3},
      {"the wheel down", mouse_at(0, 0, MouseAction::WheelDown), 4},
      {"the wheel up", mouse_at(0, 0, MouseAction::WheelUp), 2},
  };
  for (const Click& c : cases) {
    SCOPED_TRACE(c.what);
    clear_table();
    add_files(30);
    set_column_mode(shared_state(), 1);
    put(0, 3);
    show_table();
    dispatch_filer_mouse(c.event);
    EXPECT_EQ(cursor(), c.want_cursor);
    int column = c.want_cursor / 17 * 39 + 1;
    EXPECT_EQ(list_colours(c.want_cursor % 17, column, column), std::string(1, CURSOR));
    close_filer_window();
  }
}

TEST_F(FilerLoopTest, ADoubleClickOnADirectoryOpensIt) {
  doc_tree();
  start_in("C:\\DOC");
  int sub = index_of("SUB");
  dispatch_filer_mouse(mouse_at(5, 5 + sub));
  EXPECT_EQ(cursor(), sub);
  EXPECT_STREQ(filer_path(), "C:\\DOC");
  dispatch_filer_mouse(mouse_at(5, 5 + sub, MouseAction::Press, MOUSE_BUTTON_LEFT, true));
  drive();
  EXPECT_STREQ(filer_path(), "C:\\DOC\\SUB");
}

TEST_F(FilerLoopTest, BackSpaceGoesUpWithTheCursorOnTheDirectoryLeft) {
  doc_tree();
  start_in("C:\\DOC\\SUB");
  EXPECT_EQ(cursor_name(), "..");
  press(SCAN_BS);
  drive();
  EXPECT_STREQ(filer_path(), "C:\\DOC");
  EXPECT_EQ(cursor_name(), "SUB");
  EXPECT_EQ(at(7, 2, 30), "C:\\DOC");
  EXPECT_EQ(list_colours(cursor(), 1, 1), std::string(1, CURSOR));
  press(SCAN_BS);
  drive();
  EXPECT_STREQ(filer_path(), "C:\\");
  EXPECT_EQ(cursor_name(), "DOC");
  // The root has no parent.
  press(SCAN_BS);
  drive();
  EXPECT_STREQ(filer_path(), "C:\\");
  EXPECT_EQ(cursor_name(), "DOC");
}

TEST_F(FilerLoopTest, BackSpaceFindsTheSeparatorAfterATwoByteNameEndingIn5C) {
  // The second byte of 表 is 5Ch, the byte of the separator.
  tree_.dir("c/\xe8\xa1\xa8/SUB");
  start_in("C:\\\x95\x5c\\SUB");
  press(SCAN_BS);
  drive();
  EXPECT_STREQ(filer_path(), "C:\\\x95\x5c");
  EXPECT_EQ(cursor_name(), "SUB");
  press(SCAN_BS);
  drive();
  EXPECT_STREQ(filer_path(), "C:\\");
  EXPECT_EQ(cursor_name(), "\x95\x5c");
}

void ask_refresh() {
  SharedState& s = shared_state();
  s.view_flags = static_cast<uint16_t>(s.view_flags | VIEW_REFRESH);
}

TEST_F(FilerLoopTest, AReadAfterACommandAndARestartKeepTheCursorOnItsEntry) {
  doc_tree();  // by name: "..", A, SUB, Z, X.TXT, Y.TXT
  start_in("C:\\DOC");
  put(0, index_of("Y.TXT"));
  // A command made a file that sorts first among the files.
  tree_.file("c/DOC/B.TXT", "b");
  ask_refresh();
  key('4');
  EXPECT_EQ(cursor_name(), "Y.TXT");
  EXPECT_EQ(list_colours(cursor(), 1, 1), std::string(1, CURSOR));
  // The entry went: the cursor stays at its place, on what is there now.
  int place = cursor();
  std::remove(tree_.path("c/DOC/Y.TXT").c_str());
  ask_refresh();
  key('4');
  EXPECT_EQ(cursor(), place - 1);
  EXPECT_EQ(cursor_name(), "X.TXT");
  // A restart finds the table and the cursor of the work data.
  put(0, index_of("SUB"));
  close_filer_window();
  start_filer_loop();
  EXPECT_EQ(cursor_name(), "SUB");
  EXPECT_EQ(top(), 0);
}

TEST_F(FilerLoopTest, EnterOpensADirectoryAndDotDotLeavesIt) {
  doc_tree();
  start_in("C:\\DOC");
  put(0, index_of("SUB"));
  press(SCAN_RETURN);
  drive();
  EXPECT_STREQ(filer_path(), "C:\\DOC\\SUB");
  EXPECT_EQ(cursor(), 0);
  EXPECT_EQ(index_of("NOTE.TXT"), 1);
  EXPECT_EQ(list_text(1, 1, 22), " NOTE    .TXT       1");
  press(SCAN_RETURN);  // on ".."
  drive();
  EXPECT_STREQ(filer_path(), "C:\\DOC");
  EXPECT_EQ(cursor_name(), "SUB");
}

TEST_F(FilerLoopTest, AFullDirectoryShowsItsDirectoriesFirstWhereverTheirNamesSort) {
  // The directories' names sort after every file's; a hidden directory is
  // never listed, a hidden file is.
  for (int i = 0; i < 520; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "c/FULL/A%03d.TXT", i);
    tree_.file(name);
  }
  for (const char* d : {"c/FULL/ZA", "c/FULL/ZB", "c/FULL/.ZH", "c/SMALL/.HIDDIR"}) tree_.dir(d);
  tree_.file("c/SMALL/.hidden");
  tree_.file("c/SMALL/PLAIN.TXT");
  start_in("C:\\FULL");
  ASSERT_EQ(entry_count(), MAX_ENTRIES);
  EXPECT_STREQ(dir_entries()[0].name, "..");
  EXPECT_STREQ(dir_entries()[1].name, "ZA");
  EXPECT_STREQ(dir_entries()[2].name, "ZB");
  EXPECT_STREQ(dir_entries()[3].name, "A000.TXT");
  EXPECT_STREQ(dir_entries()[MAX_ENTRIES - 1].name, "A506.TXT");
  EXPECT_TRUE(directory_was_cut());
  EXPECT_EQ(at(16, 3, 4), "+510");
  EXPECT_EQ(list_text(1, 1, 14), "<ZA      .   >");

  start_in("C:\\SMALL");
  ASSERT_EQ(entry_count(), 3);
  EXPECT_STREQ(dir_entries()[0].name, "..");
  EXPECT_NE(dir_entries()[1].attribute & dos::ATTR_HIDDEN, 0);
  EXPECT_EQ(dir_entries()[1].attribute & dos::ATTR_DIRECTORY, 0);
  EXPECT_STREQ(dir_entries()[2].name, "PLAIN.TXT");
  EXPECT_FALSE(directory_was_cut());
  EXPECT_EQ(at(16, 3, 4), "   3");
}

TEST_F(FilerLoopTest, EnterOnAnEmptyDirectoryBeeps) {
  tree_.map("c", "d");
  start_in("D:\\");
  EXPECT_EQ(shared_state().item_row, 0);
  headless_screen::reset_logs();
  press(SCAN_RETURN);
  drive();
  EXPECT_EQ(beeps(50, 80), 1);
  EXPECT_STREQ(filer_path(), "D:\\");
}

TEST_F(FilerLoopTest, DigitsChooseTheColumnsAndFourDoesNothing) {
  add_files(40);
  put(0, 20);
  show_table();
  const std::vector<std::pair<char, int>> digits = {{'2', 1}, {'4', 1}, {'5', 4},
                                                    {'3', 2}, {'1', 0}, {'4', 0}};
  for (auto [digit, mode] : digits) {
    SCOPED_TRACE(digit);
    std::string before = headless_screen::screen_text();
    type(digit);
    drive();
    EXPECT_EQ(column_mode(shared_state()), mode);
    if (digit == '4') {
      EXPECT_EQ(headless_screen::screen_text(), before);
    }
    // The page is laid out again around the cursor.
    int k = cursor() - top();
    int x = (k / R) * (FILER_COLUMN_WIDTHS[mode] + 3) + 1;
    EXPECT_EQ(list_colours(k % R, x, x), std::string(1, CURSOR));
  }
  // The column key steps 0, 1, 2, 4 and round.
  for (int want : {1, 2, 4, 0}) {
    key(CMD_COLUMNS);
    EXPECT_EQ(column_mode(shared_state()), want);
  }
}

TEST_F(FilerLoopTest, TagKeyAndTheEditorKey) {
  add("..", 0x10);
  add("A.TXT");
  add("B.TXT");
  put(0, 2);
  show_table();
  key(CMD_TAG);  // on the last entry: tagged, the cursor stays
  EXPECT_EQ(dir_entries()[2].tag, 1);
  EXPECT_EQ(cursor(), 2);
  EXPECT_EQ(shared_state().tag_count, 1);
  EXPECT_EQ(at(17, 4, 3), "  1");
  key(CMD_TAG);
  EXPECT_EQ(shared_state().tag_count, 0);
  // The editor on a directory without tags does nothing.
  std::strcpy(settings().editor_command, "VI");
  put(0, 0);
  key(CMD_EDITOR);
  EXPECT_STREQ(shared_state().pending_command, "");
}

// DEL, COPY and MOVE through macros of TOVA.CFG, never on "..".
struct FileKeyCase {
  uint16_t key;
  const char* macro;
};

TEST_F(FilerLoopTest, FileKeysNeverActOnTheParent) {
  const std::vector<FileKeyCase> cases = {
      {CMD_DELETE, "(DEL"}, {CMD_COPY, "(COPY"}, {CMD_MOVE, "(MOVE"}};
  for (const FileKeyCase& c : cases) {
    SCOPED_TRACE(c.macro);
    tree_.dir("c/OUT");
    tree_.file("c/DOC/SUB/NOTE.TXT", "n");
    tree_.file("c/DOC/SUB/MORE.TXT", "m");
    tree_.file("c/DOC/KEEP.TXT", "k");
    mcr({"(DEL", ".D $1", ")", "(COPY", ".C $1,C:\\OUT", ")", "(MOVE", ".M $1,C:\\OUT", ")"});
    start_in("C:\\DOC\\SUB");
    ASSERT_EQ(cursor_name(), "..");

    // The cursor on "..", nothing tagged: a beep, nothing runs.
    headless_screen::reset_logs();
    shared_state().pending_command[0] = '\0';
    key(c.key);
    EXPECT_EQ(beeps(50, 80), 1);
    EXPECT_STREQ(shared_state().pending_command, "");

    // ".." and NOTE.TXT tagged: the run takes NOTE.TXT only.
    int note = index_of("NOTE.TXT");
    dir_entries()[0].tag = 1;
    dir_entries()[note].tag = 1;
    shared_state().tag_count = 2;
    type('Y');  // the delete's question
    key(c.key);
    EXPECT_EQ(shared_state().tag_count, 0);
    bool gone = c.key != CMD_COPY;
    EXPECT_EQ(tree_.exists("c/DOC/SUB/NOTE.TXT"), !gone);
    EXPECT_EQ(tree_.exists("c/OUT/NOTE.TXT"), c.key != CMD_DELETE);
    EXPECT_TRUE(tree_.exists("c/DOC/SUB/MORE.TXT"));
    EXPECT_TRUE(tree_.exists("c/DOC/KEEP.TXT"));
    EXPECT_FALSE(tree_.exists("c/OUT/SUB"));
    EXPECT_FALSE(tree_.exists("c/OUT/KEEP.TXT"));
    // The run is over: its progress window is gone and the list is read again.
    EXPECT_EQ(progress_window(), 0);
    EXPECT_EQ(headless_screen::screen_text().find("削除>>>"), std::string::npos);
    EXPECT_EQ(index_of("NOTE.TXT") >= 0, !gone);
    std::remove(tree_.path("c/OUT/NOTE.TXT").c_str());
    close_filer_window();
  }
}

// A tagged ".." never reaches DEL, COPY or MOVE: alone it is a beep and
// nothing else, whatever the cursor is on; beside other tags the run takes
// those only, and the count shown is theirs.
TEST_F(FilerLoopTest, FileKeysSkipATaggedParent) {
  struct Case {
    uint16_t key;
    bool note_tagged;       // NOTE.TXT tagged beside ".."
    const char* cursor_on;  // where the cursor stands at the key
  };
  std::vector<Case> cases;
  for (uint16_t k : {CMD_DELETE, CMD_COPY, CMD_MOVE})
    for (bool note : {false, true})
      for (const char* on : {"MORE.TXT", "DEEP"}) cases.push_back({k, note, on});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << std::hex << c.key << std::dec
                                    << (c.note_tagged ? ", NOTE.TXT tagged" : ", alone")
                                    << ", cursor on " << c.cursor_on);
    std::filesystem::remove_all(tree_.path("c/OUT"));
    std::filesystem::remove_all(tree_.path("c/DOC"));
    tree_.dir("c/OUT");
    tree_.file("c/DOC/SUB/DEEP/IN.TXT", "i");
    tree_.file("c/DOC/SUB/NOTE.TXT", "n");
    tree_.file("c/DOC/SUB/MORE.TXT", "m");
    tree_.file("c/DOC/KEEP.TXT", "k");
    set_sort_kind(shared_state(), 1);  // "..", DEEP, MORE.TXT, NOTE.TXT
    mcr({"(DEL", ".Q X,Y", ".D $1", ")", "(COPY", ".Q X,Y", ".C $1,C:\\OUT", ")", "(MOVE", ".Q X,Y",
         ".M $1,C:\\OUT", ")"});
    put(0, 0);
    start_in("C:\\DOC\\SUB");
    ASSERT_EQ(cursor_name(), "..");
    key(CMD_TAG);  // tags ".." and steps down
    ASSERT_EQ(dir_entries()[0].tag, 1);
    if (c.note_tagged) {
      while (cursor_name() != "NOTE.TXT") key(CMD_CURSOR_DOWN);
      key(CMD_TAG);
    }
    while (cursor_name() != c.cursor_on)
      key(cursor() < index_of(c.cursor_on) ? CMD_CURSOR_DOWN : CMD_CURSOR_UP);
    // Below the title line, whose clock goes on.
    auto body = [] {
      std::string all;
      for (int line = 1; line < 25; ++line)
        all += headless_screen::row_text(line) + headless_screen::row_colours(line) + "\n";
      return all;
    };
    std::string before = body();
    headless_screen::reset_logs();
    shared_state().pending_command[0] = '\0';
    g_count_at_question.clear();
    dialogs_set_wait_hook(note_tags_shown);
    type('Y');  // the macro's question
    type('Y');  // the delete's
    key(c.key);
    dialogs_set_wait_hook(nullptr);
    while (read_command_key(FILER_KEY_FILTER) != 0) {
    }

    // The entries the run left alone are all there, the cursor's above all.
    EXPECT_TRUE(tree_.exists("c/DOC/SUB/MORE.TXT"));
    EXPECT_TRUE(tree_.exists("c/DOC/SUB/DEEP/IN.TXT"));
    EXPECT_TRUE(tree_.exists("c/DOC/KEEP.TXT"));
    EXPECT_FALSE(tree_.exists("c/OUT/MORE.TXT"));
    EXPECT_FALSE(tree_.exists("c/OUT/DEEP"));
    EXPECT_FALSE(tree_.exists("c/OUT/SUB"));
    EXPECT_FALSE(tree_.exists("c/OUT/KEEP.TXT"));
    EXPECT_STREQ(filer_path(), "C:\\DOC\\SUB");
    if (!c.note_tagged) {
      // A beep, no question, no command, and the tag and its count stay.
      EXPECT_EQ(beeps(50, 80), 1);
      EXPECT_EQ(g_count_at_question, "");
      EXPECT_STREQ(shared_state().pending_command, "");
      EXPECT_TRUE(tree_.exists("c/DOC/SUB/NOTE.TXT"));
      EXPECT_FALSE(tree_.exists("c/OUT/NOTE.TXT"));
      EXPECT_EQ(dir_entries()[0].tag, 1);
      EXPECT_EQ(shared_state().tag_count, 1);
      EXPECT_EQ(body(), before);
      EXPECT_EQ(at(17, 4, 3), "  1");
    } else {
      // NOTE.TXT alone, with the count and the marks shown saying so.
      EXPECT_EQ(beeps(50, 80), 0);
      EXPECT_EQ(g_count_at_question, "  1");
      EXPECT_EQ(g_parent_colour_at_question, std::string(1, DIR));
      EXPECT_EQ(tree_.exists("c/DOC/SUB/NOTE.TXT"), c.key == CMD_COPY);
      EXPECT_EQ(tree_.exists("c/OUT/NOTE.TXT"), c.key != CMD_DELETE);
      EXPECT_EQ(shared_state().tag_count, 0);
    }
    close_filer_window();
  }
}

// The directory shown, and maybe its parents, removed under the filer: the
// next read shows the nearest directory above that is still there, with the
// cursor on the way back down when that is there too, and the keys go on.
TEST_F(FilerLoopTest, AVanishedDirectoryGivesWayToItsNearestAncestor) {
  enum class Then { Refresh, BackSpace, DriveBox, SortBox, Restart };
  struct Case {
    const char* what;
    const char* start;
    const char* removed;            // host directory taken away
    const char* file_in_its_place;  // a file of its name made there, or null
    Then then;
    const char* want_path;
    const char* want_cursor;  // null: the first entry
  };
  const Case cases[] = {
      {"refresh, the directory gone", "C:\\DOC\\SUB", "c/DOC/SUB", nullptr, Then::Refresh,
       "C:\\DOC", ".."},
      {"refresh, its parent gone too", "C:\\DOC\\SUB", "c/DOC", nullptr, Then::Refresh, "C:\\",
       nullptr},
      {"refresh, a file in its place", "C:\\DOC\\SUB", "c/DOC/SUB", "c/DOC/SUB", Then::Refresh,
       "C:\\DOC", "SUB"},
      {"BS, the parent gone as well", "C:\\DOC\\SUB\\DEEP", "c/DOC/SUB", nullptr, Then::BackSpace,
       "C:\\DOC", ".."},
      {"BS, all up to the root gone", "C:\\DOC\\SUB\\DEEP", "c/DOC", nullptr, Then::BackSpace,
       "C:\\", nullptr},
      {"the drive box, the drive's directory gone", "C:\\DOC\\SUB\\DEEP", "c/DOC/SUB", nullptr,
       Then::DriveBox, "C:\\DOC", ".."},
      {"the sort box's no sort, which reads again", "C:\\DOC\\SUB", "c/DOC/SUB", nullptr,
       Then::SortBox, "C:\\DOC", ".."},
      {"a restart in a directory gone", "C:\\DOC\\SUB\\DEEP", "c/DOC/SUB", nullptr, Then::Restart,
       "C:\\DOC", ".."},
  };
  // A case that fails leaves the next one to run.
  auto run = [&](const Case& c) {
    std::filesystem::remove_all(tree_.path("c/DOC"));
    tree_.file("c/DOC/SUB/DEEP/IN.TXT", "i");
    tree_.file("c/DOC/SUB/S.TXT", "s");
    tree_.dir("c/DOC/A");
    tree_.file("c/DOC/D.TXT", "d");
    tree_.file("c/ETC/E.TXT", "e");
    set_sort_kind(shared_state(), 1);
    put(0, 0);
    start_in(c.start);
    ASSERT_STREQ(filer_path(), c.start);
    ASSERT_GT(entry_count(), 1);

    std::filesystem::remove_all(tree_.path(c.removed));
    if (c.file_in_its_place) tree_.file(c.file_in_its_place, "f");
    switch (c.then) {
      case Then::Refresh:
        ask_refresh();
        key('4');
        break;
      case Then::BackSpace:
        press(SCAN_BS);
        drive();
        break;
      case Then::DriveBox:
        type('c');
        press(SCAN_RETURN);
        key(CMD_DRIVE_SELECT);
        break;
      case Then::SortBox:
        press(SCAN_UP);
        press(SCAN_RETURN);
        key(CMD_SORT_KIND);
        set_sort_kind(shared_state(), 1);
        break;
      case Then::Restart:
        close_filer_window();
        start_filer_loop();
        break;
    }
    EXPECT_STREQ(filer_path(), c.want_path);
    EXPECT_EQ(at(7, 2, 30), c.want_path);
    ASSERT_GT(entry_count(), 0);
    if (c.want_cursor)
      EXPECT_EQ(cursor_name(), c.want_cursor);
    else
      EXPECT_EQ(cursor(), 0);
    EXPECT_EQ(list_colours(cursor() - top(), 1, 1), std::string(1, CURSOR));

    // The keys work again: up to the root and down into ETC.
    for (int i = 0; i < 3 && std::strcmp(filer_path(), "C:\\") != 0; ++i) {
      press(SCAN_BS);
      drive();
    }
    ASSERT_STREQ(filer_path(), "C:\\");
    while (cursor_name() != "ETC" && cursor() + 1 < entry_count()) key(CMD_CURSOR_DOWN);
    ASSERT_EQ(cursor_name(), "ETC");
    press(SCAN_RETURN);
    drive();
    EXPECT_STREQ(filer_path(), "C:\\ETC");
    EXPECT_EQ(index_of("E.TXT"), 1);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run(c);
    close_filer_window();
  }
}

int g_progress_at_question = -1;
void note_progress(int) { g_progress_at_question = progress_window(); }

TEST_F(FilerLoopTest, TheProgressWindowLastsAsLongAsTheRun) {
  tree_.file("c/DOC/A.TXT");
  tree_.file("c/DOC/B.TXT");
  mcr({"(DEL", ".D $1", ".Q X,Y", ")"});
  start_in("C:\\DOC");
  toggle_all_entry_tags();
  ASSERT_EQ(shared_state().tag_count, 2);
  g_progress_at_question = -1;
  dialogs_set_wait_hook(note_progress);
  type('Y');
  type('Y');
  type('Y');
  key(CMD_DELETE);
  dialogs_set_wait_hook(nullptr);
  EXPECT_GT(g_progress_at_question, 0);
  EXPECT_EQ(progress_window(), 0);
  EXPECT_EQ(win_get(g_progress_at_question), nullptr);
  EXPECT_FALSE(tree_.exists("c/DOC/A.TXT"));
  EXPECT_FALSE(tree_.exists("c/DOC/B.TXT"));
  EXPECT_EQ(entry_count(), 1);
}

TEST_F(FilerLoopTest, SortBoxEscapeCases) {
  tree_.file("c/S/B.TXT");
  tree_.file("c/S/A.DOC");
  tree_.file("c/S/C");
  start_in("C:\\S");
  std::vector<std::string> unsorted;
  for (int i = 0; i < entry_count(); ++i) unsorted.push_back(dir_entries()[i].name);
  auto order = [] {
    std::vector<std::string> names;
    for (int i = 0; i < entry_count(); ++i) names.push_back(dir_entries()[i].name);
    return names;
  };

  // ESC at the kind: nothing changes.
  press(SCAN_DOWN);
  press(SCAN_ESC);
  sort_dialog();
  EXPECT_EQ(sort_kind(shared_state()), 0);
  EXPECT_EQ(order(), unsorted);

  // ESC at the order: the kind is kept and shown, the list is not sorted.
  press(SCAN_DOWN);
  press(SCAN_DOWN);
  press(SCAN_RETURN);
  press(SCAN_RIGHT);
  press(SCAN_ESC);
  sort_dialog();
  EXPECT_EQ(sort_kind(shared_state()), 2);
  EXPECT_EQ(shared_state().run_flags2 & RUN2_SORT_DESCENDING, 0);
  EXPECT_EQ(at(31, 4, 6), "拡張子");
  EXPECT_EQ(order(), unsorted);

  // Enter at both: by extension, descending.
  press(SCAN_RETURN);
  press(SCAN_RIGHT);
  press(SCAN_RETURN);
  sort_dialog();
  EXPECT_NE(shared_state().run_flags2 & RUN2_SORT_DESCENDING, 0);
  EXPECT_EQ(order(), (std::vector<std::string>{"..", "C", "B.TXT", "A.DOC"}));
  EXPECT_EQ(list_text(1, 1, 14), " C       .");
  // No kind: the system's order again, ascending.
  press(SCAN_UP);
  press(SCAN_UP);
  press(SCAN_RETURN);
  sort_dialog();
  EXPECT_EQ(sort_kind(shared_state()), 0);
  EXPECT_EQ(shared_state().run_flags2 & RUN2_SORT_DESCENDING, 0);
  EXPECT_EQ(order(), unsorted);
}

TEST_F(FilerLoopTest, DriveBox) {
  tree_.map("c", "d");
  tree_.file("d/WORK/D.TXT");
  tree_.file("c/DOC/C.TXT");
  ASSERT_EQ(dos::set_drive(3), dos::OK);
  ASSERT_EQ(dos::change_dir("D:\\WORK"), dos::OK);
  start_in("C:\\DOC");
  dir_entries()[1].tag = 1;
  shared_state().tag_count = 1;
  put(0, 1);

  // ESC: nothing changes.
  type('d');
  press(SCAN_ESC);
  drive_dialog();
  EXPECT_STREQ(filer_path(), "C:\\DOC");
  EXPECT_EQ(shared_state().tag_count, 1);

  // A drive that is not there: the current drive's directory is read again.
  type('q');
  press(SCAN_RETURN);
  drive_dialog();
  EXPECT_STREQ(filer_path(), "C:\\DOC");
  EXPECT_EQ(shared_state().tag_count, 0);
  EXPECT_EQ(cursor(), 0);

  // Another drive: its current directory.
  type('d');
  press(SCAN_RETURN);
  drive_dialog();
  EXPECT_STREQ(filer_path(), "D:\\WORK");
  EXPECT_EQ(index_of("D.TXT"), 1);
  EXPECT_EQ(at(7, 2, 30), "D:\\WORK");

  // Enter on an empty field is a letter that names no drive.
  press(SCAN_RETURN);
  drive_dialog();
  EXPECT_STREQ(filer_path(), "D:\\WORK");
}

TEST_F(FilerLoopTest, QuitClosesTheWindowAndCopyAnswerIsTaken) {
  add_files(3);
  show_table();
  EXPECT_EQ(dispatch_filer_key(CMD_QUIT), FilerKeyResult::Quit);
  EXPECT_EQ(filer_window(), -1);
  take_copy_answer(CONFLICT_OVERWRITE);
  EXPECT_EQ(conflict_mode(), CONFLICT_OVERWRITE);
  conflict_mode() = CONFLICT_ASK;
}

}  // namespace
