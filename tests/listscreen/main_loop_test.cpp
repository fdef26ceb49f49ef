// The main loop driven by scripted keys over a list on disk: tags, the
// all-tag toggle with and without RTN, deleting items, re-searching after
// the disk changed, and the idle re-scan of CHECK with a clock of the test's.
#include "shell/main_loop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/startup/command_keys.h"
#include "common/text/messages.h"
#include "shell/list_file.h"
#include "shell/list_messages.h"
#include "shell/section_build.h"
#include "shell_fixture.h"

namespace {

using keys::SCAN_DEL;
using keys::SCAN_DOWN;
using keys::SCAN_ESC;
using keys::SCAN_HOME_CLR;
using keys::SCAN_LEFT;
using keys::SCAN_RETURN;
using keys::SCAN_UP;

constexpr int MEMO = 0;
constexpr int LOGS = 1;
constexpr int FORUM = 2;

class MainLoopTest : public ShellScreen {
 protected:
  void SetUp() override {
    ShellScreen::SetUp();
    use_config_dir();
  }
  void TearDown() override {
    dos::set_elapsed_clock(nullptr);
    ShellScreen::TearDown();
  }

  void list(const std::string& utf8) { tree_.file("c/cfg/DEMO.LST", sjis::from_utf8(utf8)); }

  // MEMO.TXT; LOGS with A.TXT, B.TXT and the new C.TXT; the forum FSPORT
  // with boards 1, 2 and 5 (5 without a log), board 1 new in both families,
  // and board 3 in the second list.
  void archive() {
    list("MEMO.TXT\tメモ\tN\r\nLOGS\tログ\tD\r\nFSPORT\tスポーツ\tF\r\n");
    file("MEMO.TXT", "memo\r\n");
    file("LOGS/A.TXT");
    file("LOGS/B.TXT");
    file("LOGS/C.TXT");
    date("LOGS\\C.TXT", 2024, 6, 15);
    file("FSPORT_",
         " 1 BASE    (0010)   06/15   Baseball\r\n"
         " 2 SOCCER  (0200)   06/14   Soccer\r\n"
         " 5 TENNIS  (0003)   06/13   Tennis\r\n");
    file("FSPORT#", "   3  0100  (0030)  06/15   Talk\r\n");
    file("FSPORT_1");
    file("FSPORT_2");
    file("FSPORT%1");
    file("FSPORT#3");
    date("FSPORT_1", 2024, 6, 15);
    date("FSPORT%1", 2024, 6, 15);
  }
  void load() {
    std::strcpy(shared_state().list_dir, "C:\\ARC");
    ASSERT_EQ(load_list(), 0);
    ASSERT_EQ(shared_state().rescan_section, -1);
  }
  // Runs the loop over the keys pushed so far and a Q at the end.
  static void run() {
    type('Q');
    EXPECT_EQ(list_shell_main(), 0);
    EXPECT_EQ(list_window(), -1);
  }
  // Starts the loop and hands it the keys pushed so far, leaving the list on
  // the screen.
  static void drive() {
    ASSERT_EQ(start_list_shell(), 0);
    for (uint16_t key; (key = read_command_key(SHELL_KEY_FILTER)) != 0;) {
      ASSERT_EQ(dispatch_shell_key(key), KeyResult::Continue);
    }
  }

  static const ItemRec& view_item(int s, int view, int j) {
    const SectionRec& sec = list_sections()[s];
    return list_items()[sec.view_first(view) + j];
  }
  static bool tagged(int s, int view, int j) {
    return has_flag(view_item(s, view, j), ITEM_TAGGED);
  }
  static int tag_count() { return shared_state().tag_count; }
};

TEST_F(MainLoopTest, StartDrawsTheListWithItsCursorsAndQuitsWithQ) {
  archive();
  load();
  put({FORUM, 1, 0, 1});
  run();
  // The window is closed; the screen below it shows the title line.
  EXPECT_EQ(headless_screen::row_text(0).substr(0, 17), "  TOVA  Ver1.01  ");
}

TEST_F(MainLoopTest, TagToggle) {
  archive();
  load();
  put({FORUM, 1, 0, 3});  // board 5: its log is missing
  type(' ');
  drive();
  EXPECT_FALSE(tagged(FORUM, 0, 3));
  EXPECT_EQ(tag_count(), 0);
  EXPECT_EQ(where(), (Where{FORUM, 1, 0, 3}));

  put({FORUM, 1, 0, 2});  // board 2: tagged, and the cursor goes on
  type(' ');
  drive();
  EXPECT_TRUE(tagged(FORUM, 0, 2));
  EXPECT_EQ(tag_count(), 1);
  EXPECT_EQ(where(), (Where{FORUM, 1, 0, 3}));
  EXPECT_EQ(item_colours(2), all(TAGGED, 51));
  EXPECT_EQ(section_colours(FORUM), all(TAGGED));  // the section cursor while tags exist

  put({FORUM, 1, 0, 2});
  type(' ');
  drive();
  EXPECT_FALSE(tagged(FORUM, 0, 2));
  EXPECT_EQ(tag_count(), 0);
  EXPECT_EQ(section_colours(FORUM), all(CURSOR));

  // At level 0 the key does nothing.
  put({MEMO, 0, 0, 0});
  type(' ');
  drive();
  EXPECT_EQ(tag_count(), 0);
  EXPECT_FALSE(tagged(MEMO, 0, 0));
}

TEST_F(MainLoopTest, AllTagToggleWithAndWithoutRtn) {
  archive();
  load();
  struct Case {
    const char* name;
    bool rtn;
    int level;
    int count;  // tags after the first press
  };
  const Case cases[] = {
      // The forum's board 1 is new in view 0 and in view 2.
      {"forum without RTN", false, 1, 2},
      {"forum with RTN: the same board once", true, 1, 1},
      // The whole table: C.TXT of LOGS as well.
      {"all sections without RTN", false, 0, 3},
      {"all sections with RTN", true, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings().mode_flags = c.rtn ? MODE_RTN : 0;
    put({FORUM, c.level, 0, 0});
    press(SCAN_HOME_CLR);
    drive();
    EXPECT_EQ(tag_count(), c.count);
    EXPECT_EQ(count_tagged_items(), c.count);
    EXPECT_TRUE(tagged(FORUM, 0, 1));
    EXPECT_EQ(tagged(FORUM, 2, 1), !c.rtn);
    EXPECT_EQ(tagged(LOGS, 0, 2), c.level == 0);
    EXPECT_FALSE(tagged(LOGS, 0, 0));  // old items are not tagged
    // Pressed again it untags.
    press(SCAN_HOME_CLR);
    drive();
    EXPECT_EQ(tag_count(), 0);
    EXPECT_EQ(count_tagged_items(), 0);
  }
}

TEST_F(MainLoopTest, UntaggingOneSectionKeepsTheCountOfTheOthers) {
  archive();
  load();
  put({MEMO, 0, 0, 0});
  press(SCAN_HOME_CLR);  // tags C.TXT and the forum's two board 1 items
  drive();
  ASSERT_EQ(tag_count(), 3);
  put({LOGS, 1, 0, 0});
  press(SCAN_HOME_CLR);  // untags LOGS only
  drive();
  EXPECT_FALSE(tagged(LOGS, 0, 2));
  EXPECT_TRUE(tagged(FORUM, 0, 1));
  EXPECT_EQ(tag_count(), 2);
  EXPECT_EQ(count_tagged_items(), 2);
  // The tag toggle goes on counting from there.
  put({LOGS, 1, 0, 0});
  type(' ');
  drive();
  EXPECT_EQ(tag_count(), 3);
  EXPECT_EQ(count_tagged_items(), 3);
}

TEST_F(MainLoopTest, DeleteRemovesTheFileAndClearsTheMarks) {
  archive();
  load();
  put({LOGS, 1, 0, 2});
  press(SCAN_DEL);
  drive();
  EXPECT_FALSE(tree_.exists("c/arc/LOGS/C.TXT"));
  EXPECT_FALSE(has_flag(view_item(LOGS, 0, 2), ITEM_PRESENT));
  EXPECT_FALSE(has_flag(view_item(LOGS, 0, 2), ITEM_NEW));
  EXPECT_EQ(item_text(2), "  C.TXT");
  // A deleted item cannot be deleted again, nor tagged.
  put({LOGS, 1, 0, 2});
  press(SCAN_DEL);
  type(' ');
  drive();
  EXPECT_EQ(tag_count(), 0);
  EXPECT_EQ(list_message_log().errors, 0);
}

TEST_F(MainLoopTest, DeleteAtLevel0OnlyDeletesAFileSectionsFile) {
  archive();
  load();
  put({LOGS, 0, 0, 0});
  press(SCAN_DEL);
  drive();
  EXPECT_TRUE(tree_.exists("c/arc/LOGS/A.TXT"));
  put({FORUM, 0, 0, 0});
  press(SCAN_DEL);
  drive();
  EXPECT_TRUE(tree_.exists("c/arc/FSPORT_"));
  put({MEMO, 0, 0, 0});
  press(SCAN_DEL);
  drive();
  EXPECT_FALSE(tree_.exists("c/arc/MEMO.TXT"));
  EXPECT_EQ(section_text(MEMO), "○メモ");  // the section's flags are left as they were
  EXPECT_FALSE(has_flag(view_item(MEMO, 0, 0), ITEM_PRESENT));
}

TEST_F(MainLoopTest, DeleteIsRefusedWhileTagsExist) {
  archive();
  load();
  put({LOGS, 1, 0, 0});
  type(' ');        // tags A.TXT, the cursor moves to B.TXT
  press(SCAN_DEL);  // refused: the error box waits for ESC
  type('Y');        // ignored by the error box
  press(SCAN_ESC);
  drive();
  EXPECT_TRUE(tree_.exists("c/arc/LOGS/B.TXT"));
  EXPECT_EQ(list_message_log().errors, 1);
  EXPECT_STREQ(list_message_log().last_error, text::MSG_DELETE_WITH_TAGS.c_str());
  EXPECT_TRUE(has_flag(view_item(LOGS, 0, 1), ITEM_PRESENT));
}

TEST_F(MainLoopTest, DeleteAsksFirstWithDeleteY) {
  archive();
  load();
  settings().mode_flags = MODE_DELETE_CONFIRM;
  put({LOGS, 1, 0, 0});
  press(SCAN_DEL);
  type('N');
  drive();
  EXPECT_TRUE(tree_.exists("c/arc/LOGS/A.TXT"));
  put({LOGS, 1, 0, 0});
  press(SCAN_DEL);
  press(SCAN_ESC);
  drive();
  EXPECT_TRUE(tree_.exists("c/arc/LOGS/A.TXT"));
  put({LOGS, 1, 0, 0});
  press(SCAN_DEL);
  type('Y');
  drive();
  EXPECT_FALSE(tree_.exists("c/arc/LOGS/A.TXT"));
}

TEST_F(MainLoopTest, ResearchOfTheWholeListFindsANewFile) {
  archive();
  load();
  put({FORUM, 1, 0, 1});
  type(' ');
  press(SCAN_LEFT);
  drive();
  ASSERT_EQ(tag_count(), 1);
  EXPECT_EQ(list_sections()[LOGS].view_count(0), 3);
  file("LOGS/D.TXT");
  put({LOGS, 0, 0, 0});
  type('R');
  drive();
  EXPECT_EQ(list_sections()[LOGS].view_count(0), 4);
  EXPECT_EQ(tag_count(), 0);
  EXPECT_EQ(count_tagged_items(), 0);
  EXPECT_EQ(where(), (Where{MEMO, 0, 0, 0}));  // back on the first row
}

TEST_F(MainLoopTest, ResearchOfOneSection) {
  archive();
  load();
  // Two tags in LOGS, one in the forum.
  put({LOGS, 1, 0, 0});
  type(' ');
  type(' ');
  drive();
  put({FORUM, 1, 0, 1});
  type(' ');
  drive();
  ASSERT_EQ(tag_count(), 3);
  EXPECT_FALSE(has_flag(view_item(FORUM, 0, 3), ITEM_PRESENT));
  file("FSPORT_5");
  put({FORUM, 1, 0, 3});
  type('R');
  drive();
  EXPECT_TRUE(has_flag(view_item(FORUM, 0, 3), ITEM_PRESENT));
  EXPECT_EQ(item_text(3), "○ 5 Tennis");
  // The forum's tags went with its marks; the directory keeps its own.
  EXPECT_FALSE(tagged(FORUM, 0, 1));
  EXPECT_TRUE(tagged(LOGS, 0, 0));
  EXPECT_EQ(tag_count(), 2);
  EXPECT_EQ(count_tagged_items(), 2);
}

TEST_F(MainLoopTest, ListSelection) {
  archive();
  const std::string head = "[LIST]\r\nSMAX=20\r\nIMAX=200\r\n";
  tree_.file("c/cfg/TOVA.CFG", sjis::from_utf8(head + "MENU=デモ\tDEMO.LST\tC:\\ARC\tN\r\n"
                                                      "MENU=別の一覧\tOTHER.LST\tC:\\ARC\tN\r\n"));
  tree_.file("c/cfg/OTHER.LST", "LOGS\tLogs only\tD\r\n");
  settings().menu_pos = static_cast<uint32_t>(head.size());
  settings().menu_count = 2;
  std::strcpy(shared_state().list_title, sjis::from_utf8("デモ").c_str());
  load();
  put({FORUM, 1, 0, 1});
  type(' ');
  // ESC cancels, and choosing the list in force changes nothing.
  type('L');
  press(SCAN_ESC);
  type('L');
  press(SCAN_RETURN);
  drive();
  EXPECT_EQ(where(), (Where{FORUM, 1, 0, 2}));
  EXPECT_EQ(tag_count(), 1);
  EXPECT_EQ(section_count(), 3);
  // The other list: loaded, at level 0, untagged, the window titled anew.
  type('L');
  press(SCAN_DOWN);
  press(SCAN_RETURN);
  drive();
  EXPECT_EQ(section_count(), 1);
  EXPECT_EQ(where(), (Where{0, 0, 0, 0}));
  EXPECT_EQ(tag_count(), 0);
  EXPECT_EQ(sjis::to_utf8(shared_state().list_title), "別の一覧");
  EXPECT_EQ(cut(1, 0, 12), "╭─別の一覧───");
  EXPECT_EQ(section_text(0), "◎Logs only");
  EXPECT_EQ(section_colours(0), all(CURSOR));
}

TEST_F(MainLoopTest, KeyGuideComesAndGoesOverTheList) {
  archive();
  load();
  put({LOGS, 1, 0, 1});
  drive();
  // Everything below the title line, whose clock runs meanwhile.
  std::string before = headless_screen::screen_text(1);
  std::string colours_before = headless_screen::screen_colours(1);
  // The guide takes the page keys and ESC; the key after it is the shell's.
  press(keys::SCAN_HELP);
  press(keys::SCAN_ROLL_UP);
  press(keys::SCAN_ROLL_DOWN);
  press(SCAN_ESC);
  drive();
  EXPECT_EQ(headless_screen::screen_text(1), before);
  EXPECT_EQ(headless_screen::screen_colours(1), colours_before);
  EXPECT_EQ(where(), (Where{LOGS, 1, 0, 1}));
  press(SCAN_DOWN);
  drive();
  EXPECT_EQ(where(), (Where{LOGS, 1, 0, 2}));
}

// The idle re-scan: a list of six directories and a rule, loaded with CHECK
// set so that only the first is built.
class IdleTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    list("D0\tD0\tD\r\nD1\tD1\tD\r\n-----\r\nD2\tD2\tD\r\nD3\tD3\tD\r\nD4\tD4\tD\r\nD5\tD5\tD\r\n");
    for (const char* d : {"D0", "D1", "D2", "D3", "D4", "D5"}) file(std::string(d) + "/A.TXT");
    shared_state().check_interval_ms = 2000;  // CHECK=20
    std::strcpy(shared_state().list_dir, "C:\\ARC");
    EXPECT_EQ(load_list(), 0);
    g_now = 0;
    g_seen.clear();
    g_key_at = -1;
  }
  static bool built(int s) { return list_sections()[s].view_first(0) != -1; }
  static int built_count() {
    int n = 0;
    for (int s = 0; s < section_count(); ++s) n += built(s) ? 1 : 0;
    return n;
  }

  // The test's clock: 500 ms further at every look. It remembers how far the
  // re-scan had got at each look, types a digit at g_key_at, and Q once the
  // re-scan is over.
  static inline int32_t g_now = 0;
  static inline std::vector<int> g_seen;
  static inline int32_t g_key_at = -1;
  static int32_t clock() {
    int32_t t = g_now;
    g_now += 500;
    g_seen.push_back(shared_state().rescan_section);
    if (t == g_key_at) type('1');
    if (shared_state().rescan_section == -1) type('Q');
    return t;
  }
};

TEST_F(IdleTest, OnlyTheFirstSectionIsBuiltByTheLoader) {
  EXPECT_EQ(built_count(), 1);
  EXPECT_EQ(shared_state().rescan_section, 1);
}

TEST_F(IdleTest, AfterTwoSecondsWithoutAKeyEverySectionIsBuilt) {
  dos::set_elapsed_clock(clock);
  EXPECT_EQ(list_shell_main(), 0);
  // Looks at 0 (start), 500, 1000, 1500: nothing built; at 2000 the
  // re-scan runs to the end; the look after it finds it done.
  EXPECT_EQ(g_seen, (std::vector<int>{1, 1, 1, 1, 1, -1}));
  EXPECT_EQ(built_count(), 6);
  EXPECT_EQ(idle_scan_count(), 5);  // the rule is passed over
}

TEST_F(IdleTest, AKeyRestartsTheIdleTime) {
  g_key_at = 1500;
  dos::set_elapsed_clock(clock);
  EXPECT_EQ(list_shell_main(), 0);
  // The digit typed at 1500 is read at once; the idle time starts again at
  // 2000 and the re-scan runs at 4000.
  EXPECT_EQ(g_seen, (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, -1}));
  EXPECT_EQ(built_count(), 6);
}

TEST_F(IdleTest, OneSectionPerWaitingKeyAndARedrawAfterEveryFourth) {
  ASSERT_EQ(start_list_shell(), 0);
  auto marks = [] {
    std::string m;
    for (int r = 0; r < 7; ++r) m += section_text(r).substr(0, 3) == "○" ? 'o' : '.';
    return m;
  };
  EXPECT_EQ(marks(), "o......");
  const char* after[] = {"o......", "o......", "o......", "oo.ooo.", "oo.oooo"};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    type('1');
    EXPECT_EQ(idle_rescan(), '1');
    EXPECT_EQ(built_count(), 2 + i);
    EXPECT_EQ(marks(), after[i]);
  }
  EXPECT_EQ(shared_state().rescan_section, -1);
  EXPECT_FALSE(idle_rescan_due(0));
}

}  // namespace
