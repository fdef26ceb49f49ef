// The .S menu on screens of 20, 25 and 50 lines: above the middle of the
// screen as far as there is room, never off its top, never over the
// function-key line, and still answering its keys when it is cut.
#include <string>
#include <vector>

#include "common/ui/window.h"
#include "macro/macro_fixture.h"

namespace {

namespace headless = keyboard::headless;

using SelectMenu = MacroTest;

// The screen while the menu waits for its first key, then the keys given.
std::vector<uint16_t> g_cells;
std::string g_last_line;
std::string g_last_colours;
std::vector<uint8_t> g_answer;
int g_lines = 25;
int g_waits_after = 0;
void take_picture_and_answer(int32_t) {
  if (g_answer.empty() || headless_screen::screen_text().find("選択") == std::string::npos) {
    // Other waits look for a break and go on; a menu that waits for more
    // gets ESC after a while instead of hanging the test.
    if (++g_waits_after % 1000 == 0) headless::push_scan(keys::SCAN_ESC);
    return;
  }
  g_cells.assign(vram::chars(), vram::chars() + 80 * g_lines);
  g_last_line = headless_screen::row_text(g_lines - 1);
  g_last_colours = headless_screen::row_colours(g_lines - 1);
  for (uint8_t scan : g_answer) headless::push_scan(scan);
  g_answer.clear();
}

struct MenuCase {
  int lines;
  int entries;
  int top;  // 0-based line of the top frame
};

TEST_F(SelectMenu, TheMenuStaysOnTheScreenAboveTheFunctionKeyLine) {
  const MenuCase cases[] = {
      {20, 2, 6},   // the middle of the screen, as designed
      {20, 8, 0},   // from the first line, as designed
      {20, 12, 0},  // the design's line is above the screen: moved down
      {20, 20, 0},  // taller than the screen: cut above the function-key line
      {25, 2, 8},  {25, 12, 0}, {50, 20, 3},
  };
  const int left = 28;  // 40 - (20 + 2) / 2, 0-based
  const int width = 22;
  settings().command_keys[1][0] = KEY_DN;
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.entries) + " entries at " + std::to_string(c.lines) + " lines");
    screen_stop();
    headless_screen::set_terminal_size(80, c.lines);
    ASSERT_EQ(screen_start(1), c.lines);
    screen_mark_up();
    g_lines = c.lines;
    std::string last_line = headless_screen::row_text(c.lines - 1);
    std::string last_colours = headless_screen::row_colours(c.lines - 1);

    std::vector<std::string> macro = {
        "(M", ".S " + sj("選択") + "," + std::to_string(c.entries) + ",20,$A"};
    for (int i = 1; i <= c.entries; ++i)
      macro.push_back("E" + std::to_string(i) + "," + std::to_string(i));
    macro.push_back(")");
    mcr(macro);
    // Down to the last entry, which may lie below the screen's end.
    g_answer.assign(static_cast<size_t>(c.entries - 1), keys::SCAN_DOWN);
    g_answer.push_back(keys::SCAN_RETURN);
    g_cells.clear();
    variable_table()->slots[11][0] = '\0';
    headless::on_wait(take_picture_and_answer);
    EXPECT_EQ(macro::call_macro("(M", -1), 0);
    headless::on_wait(nullptr);
    EXPECT_EQ(var("$A"), std::to_string(c.entries));
    ASSERT_FALSE(g_cells.empty());

    auto cell = [&](int col, int row) { return g_cells[vram::index(col, row)]; };
    EXPECT_EQ(cell(left, c.top), FRAME_STYLES[1][2]);
    EXPECT_EQ(cell(left + width - 1, c.top), FRAME_STYLES[1][3]);
    int bottom = c.top + c.entries + 1;
    if (bottom <= c.lines - 2) {
      EXPECT_EQ(cell(left, bottom), FRAME_STYLES[1][4]);
      EXPECT_EQ(cell(left + width - 1, bottom), FRAME_STYLES[1][5]);
    } else {
      // Cut: its rows run down to the line above the function-key line.
      EXPECT_EQ(cell(left, c.lines - 2), FRAME_STYLES[1][1]);
      EXPECT_EQ(cell(left + 1, c.lines - 2), static_cast<uint16_t>('E'));
    }
    EXPECT_EQ(g_last_line, last_line);
    EXPECT_EQ(g_last_colours, last_colours);
  }
}

}  // namespace
