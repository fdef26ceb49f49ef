// The filer on the headless screen: the shell's screen fixture (drive C on
// a temporary tree, 80 x 25, the demo's key bindings, a scripted keyboard)
// with the filer's colours, its command hooks and tables filled either by
// hand or from directories of the tree.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "common/command/command_hooks.h"
#include "common/fileops/fileops.h"
#include "common/macro/macro.h"
#include "common/startup/key_notation.h"
#include "common/ui/colours.h"
#include "common/ui/dialogs.h"
#include "filer/directory.h"
#include "filer/main_loop.h"
#include "filer/screen.h"
#include "listscreen/shell_fixture.h"

class FilerTest : public ShellScreen {
 protected:
  // Colour letters beside the shell's (list normal w, cursor Y, tag m):
  // directories c, read-only g, hidden r, the information area w, labels y.
  static constexpr char DIR = 'c';
  static constexpr char READ_ONLY = 'g';
  static constexpr char HIDDEN = 'r';
  static constexpr int R = 17;  // the rows of an 80 x 25 screen

  void SetUp() override {
    ShellScreen::SetUp();
    settings().colors[2] = ColorEntry{2, 0x0006, 0x0003, 0x0002, 0x0004, 0x0007};
    for (int entry = 3; entry <= 6; ++entry)
      ui_colour_table()[entry] = ColorEntry{1, 0x0007, 0x0007, 0x0007, 0x0207, 0x0005};
    set_command_hooks(&filer_command_hooks());
    macro::install_interpreter({read_command_key, key_spec::parse});
    keyboard::headless::on_wait(give_up_waiting);
    headless_screen::reset_logs();
    filer_file_statements() = true;
    progress_window() = 0;
    g_waits = 0;
  }
  void TearDown() override {
    keyboard::headless::on_wait(nullptr);
    close_filer_window();
    filer_file_statements() = false;
    progress_window() = 0;
    ShellScreen::TearDown();
  }

  // A key the code waits for and the test did not give: ESC after a while,
  // so that a wrong turn fails the test instead of hanging it.
  static inline int g_waits = 0;
  static void give_up_waiting(int32_t) {
    if (++g_waits % 1000 == 0) keyboard::headless::push_scan(keys::SCAN_ESC);
  }

  // --- Tables by hand -------------------------------------------------------

  static DirEntry& add(const char* name, uint8_t attribute = 0x20, uint32_t size = 0,
                       uint16_t date = dos::pack_date(2024, 1, 2),
                       uint16_t time = dos::pack_time(9, 30, 0)) {
    int n = entry_count();
    DirEntry& e = dir_entries()[n];
    e = DirEntry{};
    std::memcpy(e.name, name, std::min(std::strlen(name), sizeof e.name - 1));
    e.attribute = attribute;
    e.size = size;
    e.date = date;
    e.time = time;
    shared_state().item_row = static_cast<int16_t>(n + 2);
    return e;
  }
  static void clear_table() {
    work_buffers_clear();
    shared_state().item_row = 0;
    shared_state().tag_count = 0;
  }
  static void add_files(int count) {
    for (int i = 0; i < count; ++i) add(("F" + std::to_string(i) + ".TXT").c_str());
  }
  // Draws the table as the loop's start does, without reading a directory.
  static void show_table(const char* path = "C:\\ARC") {
    set_filer_path(path);
    draw_filer_frame();
    ASSERT_GE(open_filer_window(), 0);
    draw_directory_list();
    draw_cursor_bar(BAR_ON);
  }

  // --- Directories of the tree ----------------------------------------------

  // Starts the loop in a directory of drive C.
  static void start_in(const char* path) {
    set_filer_path(path);
    start_filer_loop();
  }
  // Hands the loop the keys pushed so far.
  static void drive() {
    for (uint16_t key; (key = read_command_key(FILER_KEY_FILTER)) != 0;) {
      ASSERT_EQ(dispatch_filer_key(key), FilerKeyResult::Continue);
    }
  }
  static void key(uint16_t code) { ASSERT_EQ(dispatch_filer_key(code), FilerKeyResult::Continue); }

  static int top() { return shared_state().section_top; }
  static int cursor() { return shared_state().section_row; }
  static void put(int top_index, int cursor_index) {
    shared_state().section_top = static_cast<int16_t>(top_index);
    shared_state().section_row = static_cast<int16_t>(cursor_index);
  }
  static std::string cursor_name() { return dir_entries()[cursor()].name; }

  // --- The screen -----------------------------------------------------------

  // List row r (0-based), interior columns first..last (1-based) as UTF-8.
  static std::string list_text(int r, int first = 1, int last = 78) {
    return cut(r + 5, first, last);
  }
  static std::string list_colours(int r, int first = 1, int last = 78) {
    return headless_screen::row_colours(r + 5).substr(static_cast<size_t>(first),
                                                      static_cast<size_t>(last - first + 1));
  }
  // Screen columns (1-based) of a screen line (1-based), as the layout gives them.
  static std::string at(int col, int line, int width) {
    return cut(line - 1, col - 1, col - 2 + width);
  }
  static std::string at_raw(int col, int line, int width) {
    std::string s = headless_screen::row_text(line - 1);
    return s.substr(static_cast<size_t>(col - 1), static_cast<size_t>(width));
  }
  static int beeps(int ms, int hz) {
    int n = 0;
    for (const auto& t : headless_screen::tones()) n += (t.ms == ms && t.hz == hz) ? 1 : 0;
    return n;
  }
};
