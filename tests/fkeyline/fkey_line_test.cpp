// The function-key line on the headless screen: labels and their columns,
// the SHIFT/CTRL indicator, and the console's key definitions around the
// screen's use.
#include "common/ui/fkey_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/ui/colours.h"
#include "common/ui/fkey_labels.h"
#include "common/ui/keyboard.h"
#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "tests/ui/ui_fixture.h"

namespace {

namespace headless = keyboard::headless;
using keyboard::SHIFT_CTRL;
using keyboard::SHIFT_SHIFT;

constexpr int LINE_ROW = 23;  // line 24: screen_lines() 25 less fkey_line_offset() 1

class FkeyLine : public HeadlessScreen {
 protected:
  void SetUp() override {
    // Colours that tell the line's blanks (yellow) from the labels (reverse
    // magenta).
    ui_colour_table()[7].body_color = 0x0006;
    ui_colour_table()[7].select_color = 0x0205;
    headless::reset(headless::Shift::Scripted);
    HeadlessScreen::SetUp();
  }

  // Shows the line for a held SHIFT/CTRL state the way every key poll does.
  static void poll_with(uint8_t shift) {
    headless::set_shift_state(shift);
    EXPECT_EQ(key_poll(), 0);
  }
  static keyboard::KeyDefinitions console_definitions() {
    keyboard::KeyDefinitions d{};
    keyboard::console_get_key_definitions(&d);
    return d;
  }
  static bool same(const keyboard::KeyDefinitions& a, const keyboard::KeyDefinitions& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  }
};

TEST_F(FkeyLine, LabelsStandAtTheirColumnsCutToSixBytes) {
  fkey_label_set(1, "ABCDEFGH");             // eight: the first six
  fkey_label_set(2, sj("ABCDE日").c_str());  // the two-byte character does not fit
  fkey_label_set(3, sj("日本語です").c_str());
  fkey_label_set(4, "");  // six blanks in the label colour
  // 5 and 9 never set: the line's own blanks
  fkey_label_set(6, sj("ｱｲｳ").c_str());
  fkey_label_set(7, "F7");
  fkey_label_set(8, sj("1日本語").c_str());
  fkey_label_set(10, "F10");
  fkey_label_set(11, "F11");  // F11-F15 are never shown
  poll_with(0);
  EXPECT_EQ(
      line(LINE_ROW),
      std::string("    ABCDEF ABCDE  日本語                  ｱｲｳ    F7     1日本         F10"));
  EXPECT_EQ(colours(LINE_ROW),
            "yyyy"
            "MMMMMMy"  // F1 at column 5
            "MMMMMMy"  // F2 at 12
            "MMMMMMy"  // F3 at 19
            "MMMMMMy"  // F4 at 26
            "yyyyyy"   // F5 at 33, never set
            "yyyy"     // the wider gap
            "MMMMMMy"  // F6 at 43
            "MMMMMMy"  // F7 at 50
            "MMMMMMy"  // F8 at 57
            "yyyyyyy"  // F9 at 64, never set
            "MMMMMM"   // F10 at 71
            "yyyy");
  EXPECT_STREQ(fkey_label(2), "ABCDE ");
  EXPECT_STREQ(fkey_label(8), sj("1日本 ").c_str());
}

TEST_F(FkeyLine, ASetLabelIsShownByTheNextPollOrDrawNotAtOnce) {
  poll_with(0);
  EXPECT_EQ(line(LINE_ROW), "");
  int flushes = headless_screen::flush_count();
  fkey_label_set(1, "PLAIN1");
  EXPECT_EQ(headless_screen::flush_count(), flushes);
  EXPECT_EQ(line(LINE_ROW), "");
  poll_with(0);  // the state shown is the same, the labels are not
  EXPECT_EQ(line(LINE_ROW), "    PLAIN1");
  flushes = headless_screen::flush_count();
  poll_with(0);
  EXPECT_EQ(headless_screen::flush_count(), flushes);

  // A label of the state shown, while SHIFT is held.
  poll_with(SHIFT_SHIFT);
  fkey_label_set(16, "SHIFT1");
  poll_with(SHIFT_SHIFT);
  EXPECT_EQ(line(LINE_ROW), " S+ SHIFT1");

  // The list shell's title drawing draws the plain line itself.
  fkey_label_set(2, "PLAIN2");
  fkey_line_draw(0);
  EXPECT_EQ(line(LINE_ROW), "    PLAIN1 PLAIN2");
}

TEST_F(FkeyLine, IndicatorAndLabelsFollowTheHeldModifiers) {
  fkey_label_set(1, "PLAIN1");
  fkey_label_set(2, "PLAIN2");  // the only label of F2
  fkey_label_set(16, "SHIFT1");
  fkey_label_set(31, "CTRL1");
  fkey_label_set(46, "SC1");
  fkey_label_set(55, "SC10");
  struct {
    uint8_t shift;
    std::string text;
  } const cases[] = {
      {SHIFT_SHIFT, " S+ SHIFT1"},
      {SHIFT_CTRL, " C+ CTRL1"},
      {SHIFT_SHIFT | SHIFT_CTRL, "SC+ SC1" + std::string(63, ' ') + "SC10"},  // F10 at 71
      {0, "    PLAIN1 PLAIN2"},
  };
  for (const auto& c : cases) {
    poll_with(c.shift);
    EXPECT_EQ(line(LINE_ROW), c.text) << int{c.shift};
    // F2 of a state without its own label shows the line's blanks.
    EXPECT_EQ(colours(LINE_ROW).substr(11, 6), c.shift == 0 ? "MMMMMM" : "yyyyyy") << int{c.shift};
  }
  EXPECT_EQ(fkey_state(), 0);
}

TEST_F(FkeyLine, LockedShiftShowsTheShiftLabelsWithNothingHeld) {
  fkey_label_set(1, "PLAIN1");
  fkey_label_set(16, "SHIFT1");
  key_lock_state().fkey_lock_mode = true;
  key_lock_state().lock_flags = KEY_SHIFT;
  poll_with(0);
  EXPECT_EQ(line(LINE_ROW), " S+ SHIFT1");
  poll_with(SHIFT_SHIFT);  // held and locked: the same line
  EXPECT_EQ(line(LINE_ROW), " S+ SHIFT1");
}

TEST_F(FkeyLine, DrawsOnlyWhenTheStateChanges) {
  fkey_label_set(1, "PLAIN1");
  poll_with(SHIFT_SHIFT);
  int flushes = headless_screen::flush_count();
  poll_with(SHIFT_SHIFT);
  fkey_line_draw(KEY_SHIFT);
  EXPECT_EQ(headless_screen::flush_count(), flushes);
  fkey_line_draw(-1);  // forced: the plain state
  EXPECT_EQ(line(LINE_ROW), "    PLAIN1");
  EXPECT_EQ(fkey_state(), 0);
  flushes = headless_screen::flush_count();
  fkey_line_draw(0);
  EXPECT_EQ(headless_screen::flush_count(), flushes);

  screen_redraw();  // after a child program: the next poll draws again
  EXPECT_EQ(fkey_state(), -1);
  flushes = headless_screen::flush_count();
  poll_with(0);
  EXPECT_GT(headless_screen::flush_count(), flushes);
  EXPECT_EQ(line(LINE_ROW), "    PLAIN1");
}

TEST_F(FkeyLine, SitsFkeyLineOffsetLinesAboveTheBottom) {
  fkey_label_set(1, "PLAIN1");
  for (int offset : {0, 1, 2}) {
    screen_stop();
    fkey_line_offset() = static_cast<int16_t>(offset);
    ASSERT_EQ(screen_start(1), 25);
    poll_with(0);
    int row = 24 - offset;
    EXPECT_EQ(line(row), "    PLAIN1") << offset;
    EXPECT_EQ(colours(row).substr(0, 4), "yyyy") << offset;
    EXPECT_EQ(win_get(fkey_window())->top, row) << offset;
    EXPECT_EQ(win_get(fkey_window())->width, 80) << offset;
  }
  fkey_line_offset() = 1;
}

TEST_F(FkeyLine, NothingIsDrawnWhileTheScreenIsDown) {
  screen_stop();
  fkey_label_set(1, "PLAIN1");
  poll_with(SHIFT_SHIFT);  // the window's buffers are gone: no harm
  ASSERT_EQ(screen_start(1), 25);
  poll_with(0);
  EXPECT_EQ(line(LINE_ROW), "    PLAIN1");
}

TEST_F(FkeyLine, ScreenStartInstallsTheProgramsKeyDefinitions) {
  keyboard::KeyDefinitions d = console_definitions();
  struct {
    const uint8_t* entry;
    uint8_t code;
  } const cases[] = {
      {d.fkey[0], 0x3B},      {d.fkey[9], 0x44},       {d.fkey[10], 0x85},
      {d.fkey[14], 0xF2},     {d.shift_fkey[0], 0x54}, {d.shift_fkey[11], 0x88},
      {d.ctrl_fkey[0], 0x5E}, {d.ctrl_fkey[14], 0xF8}, {d.edit_key[0], 0x51},
      {d.edit_key[1], 0x49},  {d.edit_key[3], 0x53},   {d.edit_key[8], 0x47},
      {d.edit_key[9], 0x4F},  {d.edit_key[10], 0x77},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.entry[0], 0xFF);
    EXPECT_EQ(c.entry[1], c.code);
    EXPECT_EQ(c.entry[2], 0);
  }
  int nonzero = 0;
  for (size_t i = 0; i < sizeof d; ++i) nonzero += reinterpret_cast<const uint8_t*>(&d)[i] != 0;
  EXPECT_EQ(nonzero, 56 * 2);

  // The keys now arrive as the extended codes.
  struct {
    uint8_t scan;
    uint8_t shift;
    KeyCode expected;
  } const keys_typed[] = {
      {keys::SCAN_F1 + 2, SHIFT_SHIFT, 0x356}, {keys::SCAN_F1 + 9, SHIFT_CTRL, 0x567},
      {keys::SCAN_VF1 + 1, 0, 0x186},          {keys::SCAN_HOME_CLR, SHIFT_SHIFT, 0x377},
      {keys::SCAN_HOME_CLR, 0, 0x147},         {keys::SCAN_DEL, 0, 0x153},
      {keys::SCAN_ROLL_UP, 0, 0x151},          {keys::SCAN_HELP, 0, 0x14F},
  };
  for (const auto& k : keys_typed) {
    headless::set_shift_state(k.shift);
    headless::push_scan(k.scan, k.shift);
    EXPECT_EQ(key_poll(), k.expected);
    headless::set_shift_state(0);
  }
}

TEST_F(FkeyLine, ScreenStopPutsTheConsolesOwnDefinitionsBack) {
  screen_stop();
  EXPECT_TRUE(same(console_definitions(), keys::default_key_definitions()));
  EXPECT_FALSE(fkey_definitions_installed());
  ASSERT_EQ(screen_start(1), 25);
  EXPECT_TRUE(fkey_definitions_installed());
  EXPECT_FALSE(same(console_definitions(), keys::default_key_definitions()));
}

TEST_F(FkeyLine, RestoringWhatWasNeverInstalledDoesNothing) {
  screen_stop();
  keyboard::KeyDefinitions marker{};
  marker.fkey[0][0] = 'X';
  keyboard::console_set_key_definitions(marker);
  fkey_definitions(FKEY_DEFS_RESTORE);
  EXPECT_TRUE(same(console_definitions(), marker));
  ASSERT_EQ(screen_start(1), 25);
  screen_stop();
  EXPECT_TRUE(same(console_definitions(), marker));
  keyboard::console_set_key_definitions(keys::default_key_definitions());
  ASSERT_EQ(screen_start(1), 25);
}

TEST_F(FkeyLine, ASecondSaveWhileInstalledKeepsTheConsolesOwn) {
  fkey_definitions(FKEY_DEFS_SAVE_AND_INSTALL);
  fkey_definitions(FKEY_DEFS_RESTORE);
  EXPECT_TRUE(same(console_definitions(), keys::default_key_definitions()));
  fkey_definitions(FKEY_DEFS_INSTALL);  // as after a child program
  EXPECT_TRUE(fkey_definitions_installed());
  EXPECT_EQ(console_definitions().fkey[0][0], 0xFF);
}

TEST_F(FkeyLine, SystemLineShownOrHidden) {
  fkey_system_line(1);
  EXPECT_EQ(vram::dos_fkey_line_shown(), 1);
  fkey_system_line(0);
  EXPECT_EQ(vram::dos_fkey_line_shown(), 0);
}

}  // namespace
