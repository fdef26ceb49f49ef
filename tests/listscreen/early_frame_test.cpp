// The start without CHECK draws the first screen once the cursor's section
// is built, then builds the rest of the screenful, draws its marks, and
// builds the sections below it before the first key: the tables and the
// screen it leaves are those of a load that built everything before drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/text/messages.h"
#include "platform/dos.h"
#include "shell/list_file.h"
#include "shell/list_messages.h"
#include "shell/list_select.h"
#include "shell/main_loop.h"
#include "shell_fixture.h"

namespace {

// What the user is left with: both tables byte for byte, every screen line
// with its colours, the cursor's place and the boxes shown.
struct Outcome {
  std::vector<uint8_t> sections;
  std::vector<uint8_t> items;
  std::vector<std::string> lines;
  int section_top = 0, section_row = 0, item_top = 0, item_row = 0, rescan = 0;
  int errors = 0;
  std::string last_error;
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "\n";
  for (const std::string& line : o.lines) *os << line << "\n";
  *os << "cursor " << o.section_top << "+" << o.section_row << ", items " << o.item_top << "+"
      << o.item_row << ", re-scan " << o.rescan << ", " << o.errors << " error box(es)\n";
  int built = 0;
  for (size_t at = 5; at + 2 <= o.sections.size(); at += SECTION_REC_BYTES)
    built += (o.sections[at] != 0xFF || o.sections[at + 1] != 0xFF) ? 1 : 0;
  *os << built << " sections with items\n";
}

// The screen as it stood when the build of a section began, seen from the
// DOS layer's long-work hook, which the build's first path look-up calls:
// the section before it has its items counted, the section itself not yet.
struct BuildWatch {
  int section = 0;
  bool seen = false;
  std::vector<std::string> lines;
};
BuildWatch g_watches[2];
dos::LongWorkHook g_hook_before = nullptr;

void watch_builds() {
  for (BuildWatch& w : g_watches) {
    if (w.seen || list_sections()[w.section - 1].view_count(0) == 0 ||
        list_sections()[w.section].view_first(0) != -1)
      continue;
    w.seen = true;
    for (int line = 0; line < 25; ++line) {
      // As the outcome takes it: without trailing blanks.
      std::string text = headless_screen::row_text(line);
      text.erase(text.find_last_not_of(' ') + 1);
      w.lines.push_back(text + "|" + headless_screen::row_colours(line));
    }
  }
  if (g_hook_before) g_hook_before();
}

class EarlyFrame : public ShellScreen {
 protected:
  static constexpr int SECTIONS = 30;  // more than the 21 rows of the screen

  void SetUp() override {
    ShellScreen::SetUp();
    use_config_dir();
    tree_.file("c/cfg/TOVA.CFG", "MENU=Test\tDEMO.LST\tC:\\ARC\tD\r\n");
    settings().menu_pos = 0;
    settings().menu_count = 1;
    shared_state().check_interval_ms = 0;
    use_tables(SECTIONS + 2, 200);
    // Directories of two files, one of them new in every third; a rule;
    // file sections, present or missing, the last ones below the screen.
    std::string list;
    for (int s = 0; s < SECTIONS; ++s) {
      std::string name = "S" + std::to_string(s);
      if (s == 12) {
        list += "-----\r\n";
      } else if (s % 4 == 3) {
        if (s % 8 == 3) file(name + ".TXT", "text\r\n");
        list += name + ".TXT\tFile " + std::to_string(s) + "\tN\r\n";
      } else {
        file(name + "/A.TXT");
        file(name + "/B.TXT");
        date(name + "\\A.TXT", 2024, 6, s % 3 == 0 ? 15 : 10);
        list += name + "\tDir " + std::to_string(s) + "\tD\r\n";
      }
    }
    tree_.file("c/cfg/DEMO.LST", list);
  }

  Outcome outcome() const {
    Outcome o;
    o.sections.assign(section_table(), section_table() + section_max() * SECTION_REC_BYTES);
    o.items.assign(item_table(), item_table() + item_max() * ITEM_REC_BYTES);
    for (int line = 0; line < 25; ++line)
      o.lines.push_back(cut(line, 0, 79) + "|" + headless_screen::row_colours(line));
    const SharedState& st = shared_state();
    o.section_top = st.section_top;
    o.section_row = st.section_row;
    o.item_top = st.item_top;
    o.item_row = st.item_row;
    o.rescan = st.rescan_section;
    o.errors = list_message_log().errors;
    o.last_error = list_message_log().last_error;
    return o;
  }

  // The start as it was with every section built before the screen is
  // drawn: the title line, the load, then the list.
  Outcome all_at_once() {
    restart();
    draw_title_line();
    EXPECT_EQ(select_list(0), 0);
    EXPECT_EQ(load_list(), 0);
    EXPECT_FALSE(list_load_pending());
    EXPECT_GE(open_list_window(), 0);
    shared_state().view_flags = static_cast<uint16_t>(shared_state().view_flags | VIEW_REFRESH);
    redraw_list();
    paint_cursor(Cursor::On, Pane::Sections, current_section(), 0);
    return outcome();
  }
  // The start of the shell.
  Outcome started() {
    restart();
    shared_state().list_dir[0] = '\0';
    EXPECT_EQ(start_list_shell(), 0);
    EXPECT_FALSE(list_load_pending());
    return outcome();
  }

  // A screen line of the outcome with the mark of its section row blank.
  static std::string without_mark(std::string line) {
    const std::string frame = "│";
    for (const std::string mark : {"◎", "○", "◇", "☆"})
      if (line.compare(frame.size(), mark.size(), mark) == 0)
        return line.replace(frame.size(), mark.size(), "  ");
    return line;
  }

  // A fresh screen and empty tables, as at a start.
  void restart() {
    close_list_window();
    screen_stop();
    ASSERT_EQ(screen_start(1), 25);
    clear_lists();
    list_message_log_reset();
  }
};

TEST_F(EarlyFrame, TheStartLeavesWhatBuildingEverythingFirstLeaves) {
  Outcome start = started();
  // The sections below the screen were built and marked too.
  EXPECT_NE(list_sections()[27].view_first(0), -1);
  EXPECT_EQ(start.rescan, -1);
  Outcome reference = all_at_once();
  ASSERT_EQ(reference.errors, 0);
  EXPECT_EQ(start, reference);
}

TEST_F(EarlyFrame, OnlyTheSectionsOfTheFirstScreenfulAreBuiltBeforeItIsDrawn) {
  ASSERT_EQ(select_list(0), 0);
  ASSERT_EQ(load_list(list_rows()), 0);
  ASSERT_TRUE(list_load_pending());
  for (int s = 0; s < SECTIONS; ++s) {
    const SectionRec& sec = list_sections()[s];
    if (sec.kind == SECT_RULE) continue;
    EXPECT_EQ(sec.view_first(0) != -1, s < list_rows()) << s;
  }
  EXPECT_TRUE(finish_list_load());
  EXPECT_FALSE(list_load_pending());
  EXPECT_FALSE(finish_list_load());
  for (int s = 0; s < SECTIONS; ++s) {
    if (list_sections()[s].kind == SECT_RULE) continue;
    EXPECT_NE(list_sections()[s].view_first(0), -1) << s;
  }
  EXPECT_EQ(shared_state().rescan_section, -1);
}

// What the user waits for shows first: the whole screen but the marks of the
// other sections as soon as the cursor's section is built, the marks before
// the sections below the screen are built.
TEST_F(EarlyFrame, TheScreenComesBeforeTheRestOfTheScreenfulAndItsMarksBeforeTheRest) {
  g_watches[0] = BuildWatch{1, false, {}};
  g_watches[1] = BuildWatch{ROWS, false, {}};
  g_hook_before = dos::set_long_work_hook(watch_builds);
  Outcome start = started();
  dos::set_long_work_hook(g_hook_before);
  g_hook_before = nullptr;
  ASSERT_TRUE(g_watches[0].seen && g_watches[1].seen);
  ASSERT_EQ(start, all_at_once());
  for (int line = 0; line < 25; ++line) {
    const std::string& first = g_watches[0].lines[static_cast<size_t>(line)];
    const std::string& last = start.lines[static_cast<size_t>(line)];
    // Columns 1-2 of the rows of sections 1-20 hold their marks.
    bool marked = line >= 3 && line < 3 + ROWS - 1;
    EXPECT_EQ(marked ? without_mark(first) : first, marked ? without_mark(last) : last) << line;
    EXPECT_EQ(g_watches[1].lines[static_cast<size_t>(line)], last) << line;
  }
}

// The item table fills below the screen, or within it: the same box, and
// the sections after the failed build stay unbuilt either way.
TEST_F(EarlyFrame, AFullItemTableStopsTheBuildWhereTheLoadWouldStop) {
  for (int imax : {40, 20}) {
    SCOPED_TRACE(imax);
    use_tables(SECTIONS + 2, imax);
    press(keys::SCAN_ESC);
    Outcome start = started();
    press(keys::SCAN_ESC);
    Outcome reference = all_at_once();
    ASSERT_EQ(reference.errors, 1);
    EXPECT_EQ(reference.last_error, std::string(text::MSG_ITEMS_FULL.c_str()));
    EXPECT_EQ(start, reference);
  }
}

// With CHECK the load builds section 0 alone and leaves the rest to the
// idle re-scan, as before.
TEST_F(EarlyFrame, WithCheckTheIdleRescanKeepsTheRest) {
  shared_state().check_interval_ms = 2000;
  Outcome start = started();
  EXPECT_EQ(start.rescan, 1);
  EXPECT_NE(list_sections()[0].view_first(0), -1);
  EXPECT_EQ(list_sections()[1].view_first(0), -1);
}

}  // namespace
