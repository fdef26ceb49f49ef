/*
 * Checks the conversions from Shift-JIS and colours to cell codes and attributes, then the screen
 * itself on the headless back end, where tests read back rows, tones and console output. Tests on
 * the HeadlessScreen fixture find a screen already up. The start, stop and listener tests choose
 * the back end and terminal size themselves before screen_start, and call screen_stop when a start
 * succeeds. Terminal size, break checking, the allocation limit and the environment outlast a
 * test, so those that could upset a later one are put back.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "common/ui/colours.h"
#include "common/ui/fkey_line.h"
#include "platform/clock.h"
#include "platform/ctrl_break.h"
#include "ui_fixture.h"

namespace {

TEST(CellCodes, SjisToCellExamplesAndRightHalves) {
  struct Case {
    uint8_t lead, trail;
    uint16_t cell;
  };
  // The cell's high byte is the second JIS byte, its low byte the first less 20h: JIS 3021h gives
  // 0x2110. Trail byte 7Fh does not exist, so 7Eh and 80h must give neighbouring codes, 5Fh and
  // 60h.
  const Case cases[] = {
      {0x88, 0x9F, 0x2110},  // JIS 3021h
      {0x81, 0x40, 0x2101},  // JIS 2121h, the full-width space
      {0xE0, 0x40, 0x213F},  // JIS 5F21h
      {0x81, 0x7E, 0x5F01},  // last trail byte before 80h
      {0x81, 0x80, 0x6001},  // first trail byte after the gap
      {0x81, 0xFC, 0x7E02},  // the even row's last
      {0x9F, 0xFC, 0x7E3E},  // JIS 5E7Eh
      {0xEA, 0xA4, 0x2654},  // JIS 7426h, the last JIS X 0208 character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.lead) << " " << int(c.trail));
    uint16_t cell = sjis_to_cell(c.lead, c.trail);
    EXPECT_EQ(cell, c.cell);
    EXPECT_TRUE(cell_is_left_half(cell));
    // The right half is the left one with bit 7 of the low byte set, as 0x2110 and 0x2190. The low
    // bytes here stay under 80h, so adding never carries into the high byte.
    EXPECT_TRUE(cell_is_right_half(static_cast<uint16_t>(cell + 0x80)));
  }
  // Rows 29h-2Bh are one-cell characters: no halves.
  EXPECT_EQ(sjis_to_cell(0x85, 0x40), 0x2109);
  // Low byte 09h is row 29h, so a code above one byte is not enough to make a cell half of a pair.
  EXPECT_FALSE(cell_is_left_half(0x2109));
  EXPECT_FALSE(cell_is_right_half(0x2109));
  EXPECT_FALSE(cell_is_left_half(0x41));
}

TEST(CellCodes, ColourToAttr) {
  struct Case {
    uint16_t colour;
    uint8_t attr;
  };
  // Colour bits 0, 1 and 2 become attribute bits 5, 7 and 6, and bit 0 of the attribute is set
  // throughout. The colour's high byte moves up one place into bits 1 to 4: 0x0407 is 0xE1 with
  // 0x08 added, 0xE9.
  const Case cases[] = {
      {0x0000, 0x01}, {0x0001, 0x21}, {0x0002, 0x81}, {0x0003, 0xA1}, {0x0004, 0x41},
      {0x0005, 0x61}, {0x0006, 0xC1}, {0x0007, 0xE1}, {0x000F, 0xE1},  // bit 3 has no effect
      {0x020E, 0xC5},                                                  // reverse yellow
      {0x0107, 0xE3}, {0x0407, 0xE9}, {0x0807, 0xF1}, {0x0F0F, 0xFF},
  };
  for (const auto& c : cases) EXPECT_EQ(colour_to_attr(c.colour), c.attr) << std::hex << c.colour;
}

TEST(CellCodes, SjisCopyNeverSplitsACharacter) {
  std::string title = sj("掲示板タイトルです");  // 18 bytes
  char out[25];
  // The limit leaves out the closing zero, hence 25 bytes of room for a limit of 24.
  sjis_copy(out, title.c_str(), 24);
  EXPECT_EQ(std::string(out), title);
  // Two characters take 4 bytes and a third would need 6, so the fifth byte stays unused.
  sjis_copy(out, title.c_str(), 5);
  EXPECT_EQ(std::string(out), sj("掲示"));
  // The single-byte letter shifts the pairs: 1 + 2 + 2 is 5, and the sixth byte would be half a
  // character.
  sjis_copy(out, (std::string("a") + title).c_str(), 6);
  EXPECT_EQ(std::string(out), "a" + sj("掲示"));
}

using Screen = HeadlessScreen;

TEST_F(Screen, StartBuildsRootAndFunctionKeyLine) {
  EXPECT_EQ(screen_lines(), 25);
  EXPECT_EQ(screen_cols(), 80);
  const Window* root = win_get(ROOT_WINDOW);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->width, 80);
  EXPECT_EQ(root->height, 24);
  EXPECT_EQ(root->flags, 0);
  EXPECT_EQ(root->text_attr, 0x000F);
  const Window* line = win_get(fkey_window());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->top, 23);  // one line above the bottom
  EXPECT_EQ(line->height, 1);
  EXPECT_EQ(line->text_attr, ui_colour_table()[7].body_color);
  EXPECT_EQ(win_active(), ROOT_WINDOW);
  EXPECT_TRUE(ctrl_break::installed());
  EXPECT_FALSE(ctrl_break::checking());
  // The map has one entry per cell, row times 80 plus column. The function-key window lies over
  // the root's last row, 23, and takes it; row 24 belongs to no window and holds 0xFF.
  EXPECT_EQ(owner_map()[0], ROOT_WINDOW);
  EXPECT_EQ(owner_map()[23 * 80], fkey_window());
  EXPECT_EQ(owner_map()[24 * 80], 0xFF);
}

TEST_F(Screen, ConsoleClearAndFunctionKeyLineEscapesActOnTheScreen) {
  root_printf("hello");
  vram::console_puts("\x1b[2J");
  EXPECT_EQ(line(0), "");
  // 0xE1 is the attribute of plain colour 7. The clear touches the screen only: the root's buffer
  // still holds the text that screen_redraw shows below.
  EXPECT_EQ(attr(0, 0), 0xE1);
  EXPECT_EQ(headless_screen::console_log(), "");  // nothing reaches the terminal
  vram::console_puts("\x1b[1>l\r\n");
  EXPECT_EQ(vram::dos_fkey_line_shown(), 1);
  vram::console_puts("\x1b[1>h\r\n");
  EXPECT_EQ(vram::dos_fkey_line_shown(), 0);
  // The repaint brings the windows' contents back.
  screen_redraw();
  EXPECT_EQ(line(0), "hello");
}

TEST_F(Screen, ClockShowsOnlyWhatChanged) {
  dos::FakeNow now{{1996, 12, 24, 2}, {9, 5, 58, 0}};
  dos::set_fake_now(&now);
  clock_line() = 1;
  clock_tick();
  EXPECT_EQ(headless_screen::row_text(0).substr(71, 8), "09:05:58");
  EXPECT_EQ(colours(0).substr(71, 8), "WWWWWWWW");  // entry 8's select colour
  int flushes = headless_screen::flush_count();
  clock_tick();
  EXPECT_EQ(headless_screen::flush_count(), flushes);  // unchanged: no screen write

  // Mark the cells on the screen to see which ones the next tick rewrites.
  for (int c = 71; c <= 78; ++c) vram::chars()[vram::index(c, 0)] = 'x';
  now.time.second = 59;
  dos::set_fake_now(&now);
  clock_tick();
  // From 58 to 59 only the last digit differs, so the seven marks before it survive.
  EXPECT_EQ(headless_screen::row_text(0).substr(71, 8), "xxxxxxx9");
  now.time = {10, 0, 0, 0};
  dos::set_fake_now(&now);
  clock_tick();
  // The colons did not change, yet their marks are gone: the stretch between the first and last
  // changed cell is rewritten as a whole.
  EXPECT_EQ(headless_screen::row_text(0).substr(71, 8), "10:00:00");
  // Covered by a window, the clock changes only the root's buffers.
  int over = win_open(70, 1, 11, 1, 0x0004);
  win_decorate(over, 0, 0, 0, nullptr, 0);
  now.time.second = 1;
  dos::set_fake_now(&now);
  clock_tick();
  // Opened at column 70 counted from 1, the window spans 69 to 79 counted from 0 and hides all
  // eight clock cells, 71 to 78.
  EXPECT_EQ(headless_screen::row_text(0).substr(71, 8), "        ");
  win_close(over);
  EXPECT_EQ(headless_screen::row_text(0).substr(71, 8), "10:00:01");
  clock_line() = 0;
  dos::set_fake_now(nullptr);
}

TEST_F(Screen, BeepGoesToTheBuzzer) {
  beep(200, 80);
  beep(50, 200);
  EXPECT_EQ(headless_screen::tones(), (std::vector<headless_screen::Tone>{{200, 80}, {50, 200}}));
}

TEST_F(Screen, ScreenUpIsRecordedOnlyWhenAsked) {
  // Other tests of this program may have set it already; a query never does.
  int before = screen_is_up(1);
  EXPECT_EQ(screen_is_up(1), before);
  // Argument 0 records the screen as up, while 1 only asks.
  screen_is_up(0);
  EXPECT_EQ(screen_is_up(1), 1);
  screen_mark_up();
  EXPECT_EQ(screen_is_up(0), 1);
}

TEST(ScreenStartStop, FunctionKeyLineAndBreakStateAreRestored) {
  vram::use_backend(vram::Backend::Headless);
  for (int shown : {1, 0}) {
    SCOPED_TRACE(shown);
    headless_screen::set_terminal_size(80, 25);
    vram::set_dos_fkey_line_shown(shown);
    ctrl_break::set_checking(true);
    // Clears the tones of the previous pass, so the single one expected below comes from this
    // start and stop.
    headless_screen::reset_logs();
    EXPECT_EQ(screen_start(1), 25);  // with or without the system's line
    EXPECT_EQ(vram::dos_fkey_line_shown(), 0);
    EXPECT_FALSE(ctrl_break::checking());
    EXPECT_TRUE(vram::is_open());
    screen_stop();
    EXPECT_EQ(vram::dos_fkey_line_shown(), shown);
    EXPECT_TRUE(ctrl_break::checking());
    EXPECT_FALSE(vram::is_open());
    EXPECT_EQ(win_get(ROOT_WINDOW), nullptr);  // buffers released
    EXPECT_EQ(headless_screen::tones(), (std::vector<headless_screen::Tone>{{0, 2000}}));
  }
  // The stop put checking back on, as it was before the start; later tests expect it off.
  ctrl_break::set_checking(false);
}

TEST(ScreenStartStop, ScreenLinesFollowTheTerminalUpToFifty) {
  vram::use_backend(vram::Backend::Headless);
  for (auto [rows, expected] : {std::pair{20, 20}, {25, 25}, {37, 37}, {50, 50}, {60, 50}}) {
    headless_screen::set_terminal_size(100, rows);
    EXPECT_EQ(screen_start(1), expected);
    // The bottom line is kept out of the root at every height.
    EXPECT_EQ(win_get(ROOT_WINDOW)->height, expected - 1);
    screen_stop();
  }
}

TEST(ScreenStartStop, TooSmallTerminalEndsTheProgramBeforeDrawing) {
  vram::use_backend(vram::Backend::Headless);
  // This style runs the test program afresh for the child, which repeats the loop up to the
  // statement under test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (auto [cols, rows] : {std::pair{79, 25}, {80, 19}}) {
    headless_screen::set_terminal_size(cols, rows);
    EXPECT_EXIT(
        {
          screen_start(1);
          std::exit(3);
        },
        testing::ExitedWithCode(1), "");
    EXPECT_FALSE(vram::is_open());
  }
  headless_screen::set_terminal_size(80, 25);
}

TEST(ScreenStartStop, NoMemoryLeavesTheConsoleAlone) {
  vram::use_backend(vram::Backend::Headless);
  headless_screen::set_terminal_size(80, 25);
  // The number is how many allocations succeed before one fails.
  for (int allowed : {0, 1}) {  // the owner map, then the root window
    ui_fail_allocations_after(allowed);
    headless_screen::reset_logs();
    EXPECT_EQ(screen_start(1), -1);
    EXPECT_FALSE(vram::is_open());
    // Taking down a screen that never came up does not touch the console.
    screen_stop();
    screen_redraw();
    EXPECT_EQ(headless_screen::console_log(), "");
    EXPECT_TRUE(headless_screen::tones().empty());
  }
  // Lifts the limit. The full start that follows shows that a failed one leaves nothing in the
  // way.
  ui_fail_allocations_after(-1);
  EXPECT_EQ(screen_start(1), 25);
  screen_stop();
}

// The echo of the root window reaches a listener FIFO byte for byte.
TEST(ScreenListener, RootWindowTextIsEchoedUnchanged) {
  char dir[] = "/tmp/tova-listener-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string fifo = std::string(dir) + "/echo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opened before the screen starts, so a reader is already there. Without O_NONBLOCK this open
  // would wait for a writer and the test would hang.
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // Must be set before screen_start, after which the listener counts as present.
  setenv("TOVA_LISTENER", fifo.c_str(), 1);
  vram::use_backend(vram::Backend::Headless);
  headless_screen::set_terminal_size(80, 25);
  ASSERT_EQ(screen_start(1), 25);
  EXPECT_EQ(listener_present(), 1);
  std::string text = sj("一行目\tタブ\r\n二行目");
  win_puts(ROOT_WINDOW, text.c_str());
  int other = win_open(10, 10, 20, 3, 0x000F);
  win_puts(other, "not echoed");
  // From here even root text stays out of the FIFO, so neither this nor the other window's text
  // may turn up in the read.
  echo_suspend();
  win_puts(ROOT_WINDOW, "after suspend");
  screen_stop();
  unsetenv("TOVA_LISTENER");
  char buffer[256];
  // The text is 19 bytes, so one read holds it all and would also show anything echoed in excess.
  ssize_t n = read(reader, buffer, sizeof buffer);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), text);
  close(reader);
  unlink(fifo.c_str());
  rmdir(dir);
}

TEST(ScreenListener, AbsentWithoutTheSetting) {
  unsetenv("TOVA_LISTENER");
  vram::use_backend(vram::Backend::Headless);
  headless_screen::set_terminal_size(80, 25);
  ASSERT_EQ(screen_start(1), 25);
  EXPECT_EQ(listener_present(), 0);
  EXPECT_EQ(echo_enabled(), 0);
  screen_stop();
}

}  // namespace
