/*
 * Checks how one of the lists offered by the configuration's MENU lines is chosen and put in
 * force. The fixture writes a TOVA.CFG into the temporary tree, reads it as the program does and
 * starts a headless 80 by 25 screen with a scripted keyboard. Parsing is tested on plain strings,
 * the box by handing key codes to ListBox, and select_list as a whole by queuing keys before the
 * call. Results are read from SharedState, the current directory and the text left on the screen.
 * The last test uses the same screen to check that building a section opens no box.
 */
#include "shell/list_select.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/startup/config.h"
#include "common/text/messages.h"
#include "common/ui/colours.h"
#include "common/ui/dialogs.h"
#include "common/ui/keyboard.h"
#include "common/ui/screen.h"
#include "common/ui/window.h"
#include "list_fixture.h"
#include "platform/headless_screen.h"
#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "shell/section_build.h"

namespace {

using keys::SCAN_DOWN;
using keys::SCAN_ESC;
using keys::SCAN_RETURN;
using keys::SCAN_UP;

class ListSelectTest : public ListFixture {
 protected:
  void SetUp() override {
    ListFixture::SetUp();
    // The backend is chosen before the terminal size and screen_start, so the screen comes up in
    // memory. The row numbers in the box tests rest on the 25 lines asserted below.
    vram::use_backend(vram::Backend::Headless);
    headless_screen::set_terminal_size(80, 25);
    clock_line() = 0;
    fkey_line_offset() = 1;
    ASSERT_EQ(screen_start(1), 25);
    use_program_keys();
    // A value inherited from the environment of the test run would change the third list's
    // directory.
    unsetenv("TOVA_TEST_LOGS");
    std::strcpy(shared_state().start_dir, "C:\\");
  }
  // The scripted keyboard with key definitions as the program installs them
  // while its screen is up: the cursor keys send FFh and their code.
  static void use_program_keys() {
    keyboard::headless::reset();
    keyboard::KeyDefinitions defs;
    // The present definitions are fetched, changed in two places and set as a whole, which keeps
    // the other keys as they were.
    keyboard::console_get_key_definitions(&defs);
    // The three bytes are the FFh lead, the cursor key's code and the terminating zero, which the
    // copy below includes through sizeof.
    const uint8_t up[] = {0xFF, 0x48, 0};
    const uint8_t down[] = {0xFF, 0x50, 0};
    std::memcpy(defs.edit_key[keyboard::EDIT_UP], up, sizeof up);
    std::memcpy(defs.edit_key[keyboard::EDIT_DOWN], down, sizeof down);
    keyboard::console_set_key_definitions(defs);
  }
  void TearDown() override {
    // The screen is stopped before the base class takes down the state that the tests share with
    // it.
    screen_stop();
    ListFixture::TearDown();
  }

  // A configuration with the given MENU lines (UTF-8), read as at start.
  void config(const std::string& menu_lines) {
    // MENU lines count only after the last SMAX and IMAX lines, so the given lines go behind both.
    // The [KEY] lines bind the cursor keys to commands 01 and 02, without which the box would not
    // react to them.
    tree_.file("c/TOVA.CFG", sjis::from_utf8("[LIST]\r\nSMAX=20\r\nIMAX=200\r\n" + menu_lines +
                                             "[KEY]\r\n01 [UP]\r\n02 [DN]\r\n"));
    std::strcpy(shared_state().cfg_path, "C:\\TOVA.CFG");
    ASSERT_EQ(read_config(), 0);
    // The tables get the same sizes as the SMAX and IMAX values in the text above.
    use_tables(20, 200);
  }
  // The three entries differ in what the tests need: flags N, d and X, a title with a blank in it,
  // and a directory taken from an environment variable. The comment line between them must not
  // count as an entry.
  void three_lists() {
    tree_.dir("c/arc/logs");
    tree_.dir("c/arc/forum");
    config(
        "MENU=会議室\tDEMO.LST\tC:\\ARC\\LOGS\tN\r\n"
        "; a comment line\r\n"
        "MENU=フォーラム 保存分\tFORUM.LST\tc:\\arc\\forum\td\r\n"
        "MENU=Third\tTHIRD.LST\t%TOVA_TEST_LOGS%\\LOGS\tX\r\n");
  }

  static std::string current_dir() {
    std::string dir;
    dos::get_current_dir(0, &dir);
    // The directory comes back without its drive, so the letter, colon and backslash are put in
    // front to compare it with list_dir.
    return std::string(1, static_cast<char>('A' + dos::get_drive())) + ":\\" + dir;
  }
  static std::string screen() { return headless_screen::screen_text(); }
};

// Fields are separated by runs of tabs and a semicolon ends the line. The title stops at its first
// blank, half or full width, and the file name keeps 13 characters. The flag is 1 when its text
// begins with d or D. It may be empty, but the tab before it must be there: a line that ends right
// after the directory is refused.
TEST(MenuLine, Fields) {
  struct Case {
    const char* label;
    std::string text;
    bool ok;
    std::string title, file, directory;
    int flag;
  };
  const Case cases[] = {
      {"four fields", "Logs\tDEMO.LST\tC:\\LOG\tD", true, "Logs", "DEMO.LST", "C:\\LOG", 1},
      {"small d", "Logs\tDEMO.LST\tC:\\LOG\tdir", true, "Logs", "DEMO.LST", "C:\\LOG", 1},
      {"other flag", "Logs\tDEMO.LST\tC:\\LOG\tN\r\n", true, "Logs", "DEMO.LST", "C:\\LOG", 0},
      {"empty flag", "Logs\tDEMO.LST\tC:\\LOG\t\r\n", true, "Logs", "DEMO.LST", "C:\\LOG", 0},
      {"title ends at its first blank", "Two words\tA.LST\tC:\\\tN", true, "Two", "A.LST", "C:\\",
       0},
      {"full-width blank", sjis::from_utf8("会議室　予備\tA.LST\tC:\\\tN"), true,
       sjis::from_utf8("会議室"), "A.LST", "C:\\", 0},
      {"run of tabs", "T\t\tA.LST\t\tC:\\X\t\tD", true, "T", "A.LST", "C:\\X", 1},
      {"comment after the flag", "T\tA.LST\tC:\\X\tD;note", true, "T", "A.LST", "C:\\X", 1},
      {"file longer than 13", "T\tABCDEFGHIJKLMNOP\tC:\\X\tD", true, "T", "ABCDEFGHIJKLM", "C:\\X",
       1},
      {"environment directory", "T\tA.LST\t%LOGDIR%\\LOGS\tN", true, "T", "A.LST", "%LOGDIR%\\LOGS",
       0},
      {"three fields", "T\tA.LST\tC:\\X\r\n", false, "", "", "", 0},
      {"comment cuts the fields", "T\tA.LST;\tC:\\X\tD", false, "", "", "", 0},
      {"no tab", "T A.LST C:\\X D", false, "", "", "", 0},
      {"empty", "", false, "", "", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MenuEntry e;
    ASSERT_EQ(parse_menu_line(c.text.c_str(), &e), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(std::string(e.title), c.title);
    EXPECT_EQ(std::string(e.file), c.file);
    EXPECT_EQ(std::string(e.directory), c.directory);
    EXPECT_EQ(e.flag, c.flag);
  }
}

TEST_F(ListSelectTest, SelectedListIsPutInForceWithoutABox) {
  three_lists();
  set_selected_list(shared_state(), 1);
  // With a list already selected and force 0 the choice is made without asking, so no key needs to
  // be queued.
  EXPECT_EQ(select_list(0), 0);
  const SharedState& st = shared_state();
  EXPECT_EQ(std::string(st.list_title), sjis::from_utf8("フォーラム"));
  EXPECT_STREQ(st.list_file, "FORUM.LST");
  EXPECT_STREQ(st.list_dir, "C:\\ARC\\FORUM");
  EXPECT_NE(st.run_flags2 & RUN2_LIST_FLAG, 0);
  EXPECT_EQ(current_dir(), "C:\\ARC\\FORUM");
  EXPECT_EQ(screen().find("《リスト選択》"), std::string::npos);
  EXPECT_STREQ(directory_buffer()->path, "C:\\ARC\\FORUM");
}

TEST_F(ListSelectTest, BoxOpensOnTheFirstEntryAndMovesWithTheCursorKeys) {
  three_lists();
  set_selected_list(shared_state(), SELECTED_LIST_ASK);
  MenuEntry entries[MENU_MAX];
  ASSERT_EQ(read_menu_entries(entries, MENU_MAX), 3);
  ListBox box;
  ASSERT_EQ(box.open(entries, 3, 0), 0);
  // w = 20 (the titles are short): 22 columns from column 38 - 10 = 28, on
  // line (25 - 2) / 2 - 5 / 2 = 9.
  std::string s = screen();
  EXPECT_NE(s.find("1.会議室"), std::string::npos) << s;
  EXPECT_NE(s.find("2.フォーラム"), std::string::npos);
  EXPECT_NE(s.find("3.Third"), std::string::npos);
  // The title is in the frame on row 8, directly above the first entry on row 9.
  EXPECT_NE(headless_screen::row_text(8).find("《リスト選択》"), std::string::npos);
  const ColorEntry& c = ui_colour_table()[5];
  // Column 30 lies inside the box, which covers columns 28 to 49, so the attribute read there is
  // that of the entry's row.
  auto row_attr = [](int row) { return vram::attrs()[vram::index(30, row)]; };
  EXPECT_EQ(row_attr(9), colour_to_attr(c.select_color));
  EXPECT_EQ(row_attr(10), colour_to_attr(c.body_color));

  EXPECT_EQ(box.press(0x1001), ListBox::PENDING);  // already at the top
  EXPECT_EQ(box.cursor(), 0);
  EXPECT_EQ(box.press(0x1002), ListBox::PENDING);
  EXPECT_EQ(box.cursor(), 1);
  EXPECT_EQ(row_attr(9), colour_to_attr(c.body_color));
  EXPECT_EQ(row_attr(10), colour_to_attr(c.select_color));
  box.press(0x1002);
  EXPECT_EQ(box.press(0x1002), ListBox::PENDING);  // not past the last
  EXPECT_EQ(box.cursor(), 2);
  EXPECT_EQ(box.press(0x1100), ListBox::PENDING);  // force 0 ignores ESC
  EXPECT_EQ(box.press('4'), ListBox::PENDING);     // no fourth list
  EXPECT_EQ(box.press('0'), ListBox::PENDING);     // nor a tenth
  // 0x1000 is the code of the return key. The choice counts from 0, so the third entry gives 2
  // although the box shows it as 3.
  EXPECT_EQ(box.press(0x1000), ListBox::CHOSEN);
  EXPECT_EQ(box.choice(), 2);
  box.close();
  EXPECT_EQ(screen().find("会議室"), std::string::npos);
}

// select_list returns 0 when another list is put in force, 1 when the current one is chosen again
// and -1 when the box is cancelled. In the last row the cursor starts on entry 2, goes up to 1,
// and return selects that.
TEST_F(ListSelectTest, ScriptedKeysChooseAList) {
  struct Case {
    const char* label;
    int selected;
    int force;
    std::vector<std::pair<uint8_t, bool>> keys;  // scan code, or character when true
    int result;
    int now_selected;
  };
  const Case cases[] = {
      {"down and return", SELECTED_LIST_ASK, 0, {{SCAN_DOWN, false}, {SCAN_RETURN, false}}, 0, 1},
      {"digit chooses at once", SELECTED_LIST_ASK, 0, {{'3', true}}, 0, 2},
      {"ESC ignored without force",
       SELECTED_LIST_ASK,
       0,
       {{SCAN_ESC, false}, {'0', true}, {'1', true}},
       0,
       0},
      {"ESC cancels with force", 0, 1, {{SCAN_DOWN, false}, {SCAN_ESC, false}}, -1, 0},
      {"the list in force chosen again", 1, 1, {{'2', true}}, 1, 1},
      {"cursor starts on the list in force", 2, 1, {{SCAN_UP, false}, {SCAN_RETURN, false}}, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    three_lists();
    // Resets the scripted keyboard, so no key of an earlier case is left in the queue.
    use_program_keys();
    set_selected_list(shared_state(), c.selected);
    // A marker that only a result of 0 may replace; after 1 or -1 the directory in force must be
    // the same as before.
    std::strcpy(shared_state().list_dir, "C:\\UNCHANGED");
    // The keys are queued before the call because select_list does not return until a choice or a
    // cancel has been read. Each script therefore has to end with one of the two.
    for (auto [key, is_char] : c.keys) {
      if (is_char)
        keyboard::headless::push_char(key);
      else
        keyboard::headless::push_scan(key);
    }
    EXPECT_EQ(select_list(c.force), c.result);
    EXPECT_EQ(selected_list(shared_state()), c.now_selected);
    if (c.result != 0) {
      EXPECT_STREQ(shared_state().list_dir, "C:\\UNCHANGED");
    }
    EXPECT_EQ(screen().find("会議室"), std::string::npos);  // the box is closed
  }
}

TEST_F(ListSelectTest, EnvironmentListDirectory) {
  three_lists();
  set_selected_list(shared_state(), 2);
  setenv("TOVA_TEST_LOGS", "C:\\ARC", 1);
  EXPECT_EQ(select_list(0), 0);
  EXPECT_STREQ(shared_state().list_dir, "C:\\ARC\\LOGS");
  // The third entry's flag is X, and anything but d or D leaves the flag bit clear.
  EXPECT_EQ(shared_state().run_flags2 & RUN2_LIST_FLAG, 0);
  EXPECT_EQ(list_message_log().errors, 0);

  // Unset, the rest of the text stands alone and is no error.
  unsetenv("TOVA_TEST_LOGS");
  // The selected number is still 2, so the same entry is expanded again. Only "\LOGS" remains of
  // it, which is completed with the drive.
  EXPECT_EQ(select_list(0), 0);
  EXPECT_STREQ(shared_state().list_dir, "C:\\LOGS");
  EXPECT_EQ(list_message_log().errors, 0);
}

// Here the directory is nothing but the variable, so unset it leaves no text at all. That is
// reported in an error box, yet the selection succeeds with the start directory in its place.
TEST_F(ListSelectTest, EmptyExpansionFallsBackToTheStartDirectory) {
  tree_.dir("c/start");
  config("MENU=Env\tA.LST\t%TOVA_TEST_LOGS%\tN\r\n");
  std::strcpy(shared_state().start_dir, "C:\\START");
  set_selected_list(shared_state(), 0);
  // The error box waits for ESC; look at it while it does.
  static std::string shown;
  shown.clear();
  // The hook runs while the box waits for a key, the only moment its text can be seen. The lambda
  // captures nothing and reaches the string because that is static.
  dialogs_set_wait_hook([](int) { shown = headless_screen::screen_text(); });
  // Queued beforehand to close the error box; the selection itself needs no key.
  keyboard::headless::push_scan(SCAN_ESC);
  EXPECT_EQ(select_list(0), 0);
  dialogs_set_wait_hook(nullptr);
  EXPECT_NE(shown.find("環境変数がセットされていません"), std::string::npos) << shown;
  EXPECT_NE(shown.find("ｴﾗｰﾒｯｾｰｼﾞ"), std::string::npos);
  EXPECT_STREQ(list_message_log().last_error, text::MSG_ENV_NOT_SET);
  EXPECT_STREQ(shared_state().list_dir, "C:\\START");
  EXPECT_EQ(current_dir(), "C:\\START");
}

// The second line has no tab after its directory. One bad line fails the whole selection, even
// though the selected entry is the good one.
TEST_F(ListSelectTest, AShortMenuLineFailsTheSelection) {
  config("MENU=Good\tA.LST\tC:\\\tN\r\nMENU=Bad\tB.LST\tC:\\\r\n");
  set_selected_list(shared_state(), 0);
  EXPECT_EQ(select_list(0), -1);
  EXPECT_EQ(screen().find("Good"), std::string::npos);
}

TEST_F(ListSelectTest, NoMenuLinesNothingToChoose) {
  config("");
  EXPECT_EQ(select_list(1), -1);
}

TEST_F(ListSelectTest, UnreadableConfigurationFails) {
  three_lists();
  // The path is changed after the configuration was read with success. The selection still fails,
  // since select_list goes back to the file for the MENU lines.
  std::strcpy(shared_state().cfg_path, "C:\\GONE.CFG");
  EXPECT_EQ(select_list(1), -1);
}

}  // namespace

namespace {

// The board scan's warning on a screen that is up: the scan opens no box,
// so a key that came meanwhile is left for the list screen; the warning
// waits until the list screen is at rest.
TEST_F(ListSelectTest, BoardWarningWaitsAndLeavesTheKey) {
  config("MENU=L\tA.LST\tC:\\ARC\tN\r\n");
  // Set after config(), because reading a configuration without a [MODE] section sets the mode
  // flags to 0.
  settings().mode_flags = MODE_WARNING;
  SectionRec& sec = section(0, SECT_FORUM, "FX");
  file("FX_", " 1 BASE    (0010)   06/15   Baseball\r\n");
  // A log for board 9, which the list file above does not mention; this is what the scan warns
  // about.
  file("FX_9");
  auto open_windows = [] {
    int n = 0;
    for (int id = 0; id < WINDOW_SLOTS; ++id) n += win_get(id) != nullptr;
    return n;
  };
  const int before = open_windows();
  // The key is waiting before the scan starts. A box opened by the scan would take it, and
  // key_poll below would not find it.
  keyboard::headless::push_char('q');
  ASSERT_EQ(build_section(0), 0);
  EXPECT_EQ(list_message_log().warnings, 1);
  EXPECT_EQ(sec.view_count(0), 2);
  EXPECT_EQ(open_windows(), before);
  EXPECT_EQ(key_poll(), 'q');
  EXPECT_TRUE(board_warnings_pending());
  EXPECT_EQ(list_message_log().warnings_shown, 0);
}

}  // namespace
