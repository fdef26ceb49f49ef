// A box taller than the screen, on the screen as the programs lay it out
// (the function-key line on the last line, below the root window): cut
// above the function-key line, which stays as it was, also while the box
// is written to and after it is closed; and the lines a box may use.
#include <string>

#include "common/ui/fkey_labels.h"
#include "common/ui/fkey_line.h"
#include "ui_fixture.h"

namespace {

class WindowClip : public HeadlessScreen {
 protected:
  void SetUp() override {
    HeadlessScreen::SetUp();
    restart(20);
  }
  static void restart(int lines) {
    screen_stop();
    headless_screen::set_terminal_size(80, lines);
    fkey_line_offset() = 0;
    ASSERT_EQ(screen_start(1), lines);
    fkey_label_set(1, "HELP");
    fkey_line_draw(-1);
    ASSERT_NE(line(lines - 1).find("HELP"), std::string::npos);
  }
};

TEST_F(WindowClip, ABoxTallerThanTheScreenStopsAboveTheFunctionKeyLine) {
  root_printf("root text");
  std::string fkeys = line(19);
  std::string fkey_colours = colours(19);
  std::string root_lines = lines(0, 18);
  int id = win_open(5, 1, 20, 30, 0x0006);
  win_decorate(id, 1, 0x0003, 0x000E, nullptr, 0);
  for (int row = 1; row <= 28; ++row) {
    win_goto(id, 1, row);
    win_printf(id, "row %d", row);
  }
  EXPECT_EQ(line(0).substr(4, 3), "┌");
  EXPECT_EQ(line(1).substr(4), "│row 1             │");
  EXPECT_EQ(line(18).substr(4), "│row 18            │");
  EXPECT_EQ(line(19), fkeys);
  EXPECT_EQ(colours(19), fkey_colours);
  // Drawing the function-key line again leaves the box as it is.
  fkey_line_draw(-1);
  EXPECT_EQ(line(18).substr(4), "│row 18            │");
  EXPECT_EQ(line(19), fkeys);
  win_close(id);
  EXPECT_EQ(lines(0, 18), root_lines);
  EXPECT_EQ(line(19), fkeys);
  EXPECT_EQ(colours(19), fkey_colours);
}

struct FitCase {
  int lines;
  int line;
  int height;
  int fitted;
};

TEST_F(WindowClip, ABoxMovesUpOrDownOntoTheLinesAboveTheFunctionKeyLine) {
  const FitCase cases[] = {
      {20, 12, 10, 10},  // would end on line 21: ends on line 19
      {20, 12, 5, 12},   // fits where it is
      {20, -3, 14, 1},   // above the screen: from the first line
      {20, 1, 22, 1},    // taller than the screen
      {25, 12, 10, 12}, {25, 20, 10, 15}, {50, 12, 10, 12},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.height) + " lines from line " + std::to_string(c.line) + " at " +
                 std::to_string(c.lines));
    restart(c.lines);
    EXPECT_EQ(win_usable_lines(), c.lines - 1);
    EXPECT_EQ(win_fit_line(c.line, c.height), c.fitted);
  }
}

}  // namespace
