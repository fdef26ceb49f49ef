// The list shell on the headless screen: the list fixture's tables and
// archive, the title line and the list window drawn, colours that tell the
// rows apart, the demo's key bindings and a scripted keyboard.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/startup/command_keys.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/ui/keyboard.h"
#include "common/ui/screen.h"
#include "common/ui/window.h"
#include "platform/encoding.h"
#include "platform/headless_screen.h"
#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/screen_glyphs.h"
#include "shell/list_fixture.h"
#include "shell/list_model.h"
#include "shell/list_screen.h"
#include "shell/main_loop.h"

class ShellScreen : public ListFixture {
 protected:
  // Colour letters of the headless screen: frame cyan, normal white, cursor
  // bar reverse yellow, tagged magenta.
  static constexpr char FRAME = 'c';
  static constexpr char NORMAL = 'w';
  static constexpr char CURSOR = 'Y';
  static constexpr char TAGGED = 'm';
  static constexpr int ROWS = 21;

  void SetUp() override {
    ListFixture::SetUp();
    Settings& s = settings();
    s.colors[0] = ColorEntry{2, 0x0003, 0x000E, 0x000F, 0x020E, 0x0005};
    bind_demo_keys();
    vram::use_backend(vram::Backend::Headless);
    headless_screen::set_terminal_size(80, 25);
    clock_line() = 0;
    fkey_line_offset() = 0;
    ASSERT_EQ(screen_start(1), 25);
    dos::set_elapsed_clock(nullptr);
    std::strcpy(shared_state().start_dir, "C:\\");
    shared_state().rescan_section = -1;
  }
  void TearDown() override {
    close_list_window();
    screen_stop();
    dos::set_elapsed_clock(nullptr);
    ListFixture::TearDown();
  }

  // The configuration in C:\CFG, with the list file DEMO.LST beside it.
  void use_config_dir() {
    tree_.dir("c/cfg");
    std::strcpy(shared_state().cfg_path, "C:\\CFG\\TOVA.CFG");
    std::strcpy(shared_state().list_file, "DEMO.LST");
  }

  // The demo's [KEY] section: the cursor and page keys, F E R L B, SPACE,
  // HOME, DEL, X, HELP and Q.
  static void bind_demo_keys() {
    const uint16_t keys[COMMAND_SLOTS] = {
        KEY_UP, KEY_DN, KEY_LEFT, KEY_RIGHT, KEY_RLDN, KEY_RLUP, 'F', 'E',      'R', 'L',
        'B',    ' ',    KEY_HOME, KEY_DEL,   'C',      'M',      'X', KEY_HELP, 'Q',
    };
    for (int slot = 0; slot < COMMAND_SLOTS; ++slot) {
      settings().command_keys[slot][0] = keys[slot];
      settings().command_keys[slot][1] = 0;
    }
  }

  // --- Tables built by hand -------------------------------------------------

  static SectionRec& add_section(uint8_t kind, const char* title, const char* path = "") {
    int s = section_count();
    if (s >= section_max()) std::abort();  // the test's table is too small
    SectionRec& sec = list_sections()[s];
    sec.kind = kind;
    std::strcpy(sec.path, path);
    std::strcpy(sec.title, sjis::from_utf8(title).c_str());
    return sec;
  }
  // A view of items with these flag words (ITEM_USED added), named N0, N1, ...
  // or as given.
  static void add_view(SectionRec& sec, int view, std::initializer_list<uint16_t> flags,
                       const std::vector<std::string>& names = {}) {
    int s = static_cast<int>(&sec - list_sections());
    int j = 0;
    sec.set_view_count(view, static_cast<int16_t>(flags.size()));
    for (uint16_t f : flags) {
      int16_t i = allocate_item();
      if (j == 0) sec.set_view_first(view, i);
      ItemRec& item = list_items()[i];
      item.flags = static_cast<uint16_t>(f | ITEM_USED);
      item.section = static_cast<int16_t>(s);
      std::string name = j < static_cast<int>(names.size()) ? names[j] : "N" + std::to_string(j);
      if (sec.kind == SECT_FORUM) {
        std::snprintf(item.payload.forum.board_title, BOARD_TITLE_BYTES, "%-40.40s", name.c_str());
      } else {
        std::snprintf(item.payload.titled.name, DIR_NAME_BYTES, "%s", name.c_str());
      }
      ++j;
    }
    if (flags.size() == 0) sec.set_view_first(view, -1);
  }
  static SectionRec& dir(const char* title, std::initializer_list<uint16_t> flags) {
    SectionRec& sec = add_section(SECT_DIR, title);
    add_view(sec, 0, flags);
    return sec;
  }
  static SectionRec& dir_of(const char* title, int count, uint16_t flags = ITEM_PRESENT) {
    SectionRec& sec = add_section(SECT_DIR, title);
    int s = static_cast<int>(&sec - list_sections());
    sec.set_view_count(0, static_cast<int16_t>(count));
    for (int j = 0; j < count; ++j) {
      int16_t i = allocate_item();
      if (j == 0) sec.set_view_first(0, i);
      list_items()[i].flags = static_cast<uint16_t>(flags | ITEM_USED);
      list_items()[i].section = static_cast<int16_t>(s);
      std::snprintf(list_items()[i].payload.dir.name, DIR_NAME_BYTES, "F%02d.TXT", j);
    }
    return sec;
  }
  static SectionRec& file_section(const char* title, uint16_t flags) {
    SectionRec& sec = add_section(SECT_FILE, title, "F.TXT");
    sec.flags = static_cast<uint8_t>(flags & (SECT_NEW | SECT_PRESENT));
    add_view(sec, 0, {flags});
    return sec;
  }
  static void rule() { add_section(SECT_RULE, ""); }

  // --- The screen -----------------------------------------------------------

  // Draws the list as the main loop's start does, without choosing a list.
  void show(int level = 0) {
    std::strcpy(shared_state().list_dir, "C:\\ARC");
    set_list_level(shared_state(), level);
    draw_title_line();
    ASSERT_GE(open_list_window(), 0);
    shared_state().view_flags = static_cast<uint16_t>(shared_state().view_flags | VIEW_REFRESH);
    redraw_list();
    paint_cursor(Cursor::On, Pane::Sections, current_section(), 0);
    if (level != 0)
      paint_cursor(Cursor::On, Pane::Items, 0, shared_state().item_top + shared_state().item_row);
  }

  // Window row r (0-based list row) as UTF-8: the section pane (columns
  // 1-26) and the item pane (columns 28-78), trailing blanks cut.
  static std::string section_text(int r) { return cut(r + 2, 1, 26); }
  static std::string item_text(int r) { return cut(r + 2, 28, 78); }
  static std::string section_colours(int r) {
    return headless_screen::row_colours(r + 2).substr(1, 26);
  }
  static std::string item_colours(int r) {
    return headless_screen::row_colours(r + 2).substr(28, 51);
  }
  // Screen columns first..last (0-based) of a screen line as UTF-8, trailing
  // blanks cut.
  static std::string cut(int line, int first, int last);

  static std::string all(char c, int n = 26) { return std::string(static_cast<size_t>(n), c); }

  // --- Positions ------------------------------------------------------------

 public:
  struct Where {
    int section = 0;
    int level = 0;
    int item_top = 0;
    int item_row = 0;
    bool operator==(const Where&) const = default;
  };

 protected:
  static Where where() {
    const SharedState& st = shared_state();
    return Where{current_section(), list_level(st), st.item_top, st.item_row};
  }
  static void put(const Where& w) {
    SharedState& st = shared_state();
    st.section_top = 0;
    st.section_row = static_cast<int16_t>(w.section);
    set_list_level(st, w.level);
    st.item_top = static_cast<int16_t>(w.item_top);
    st.item_row = static_cast<int16_t>(w.item_row);
  }

  static void set_mode(int warp_value, bool jump_on) {
    uint16_t& m = settings().mode_flags;
    m = static_cast<uint16_t>((m & ~(MODE_WARP_MASK | MODE_JUMP)) |
                              (warp_value << MODE_WARP_SHIFT) | (jump_on ? MODE_JUMP : 0));
  }

  // --- Keys -----------------------------------------------------------------

  static void press(uint8_t scan, uint8_t mods = 0) { keyboard::headless::push_scan(scan, mods); }
  static void type(char c) { keyboard::headless::push_char(static_cast<uint8_t>(c)); }
};

inline std::ostream& operator<<(std::ostream& os, const ShellScreen::Where& w) {
  return os << "{section " << w.section << ", level " << w.level << ", item_top " << w.item_top
            << ", item_row " << w.item_row << "}";
}

inline std::string ShellScreen::cut(int line, int first, int last) {
  std::string out;
  const uint16_t* chars = vram::chars() + vram::index(0, line);
  const uint16_t* attrs = vram::attrs() + vram::index(0, line);
  vram::split_row(chars, attrs, vram::COLUMNS, [&](const vram::Glyph& g) {
    if (g.col < first || g.col + g.cells - 1 > last) return;
    if (g.glyph == 0)
      out.append(static_cast<size_t>(g.cells), ' ');
    else
      sjis::append_utf8(g.glyph, &out);
  });
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}
