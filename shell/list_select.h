// Choosing one of the configuration's MENU lists and putting it into force.
#pragma once

#include <cstdint>

// One MENU line of the [LIST] section.
struct MenuEntry {
  uint8_t flag = 0;         // 1 when the fourth field begins with D or d
  char title[63] = {};      // up to the first tab, cut at its first blank
  char file[32] = {};       // the list file, "%-13.13s" cut at its first blank
  char directory[64] = {};  // the list directory, or %NAME%rest
};

// The lists the box offers: at most 15, as selected_list holds 0-14.
constexpr int MENU_MAX = 15;

// Splits the text of a MENU line (the part after the '=') into an entry.
// False when it has fewer than four fields.
bool parse_menu_line(const char* text, MenuEntry* out);

// Reads the MENU lines from menu_pos of the configuration file. Returns the
// number of entries, or -1 when the file cannot be read or a line has fewer
// than four fields.
int read_menu_entries(MenuEntry* entries, int max_entries);

// The box "《リスト選択》" with its cursor, one key at a time.
class ListBox {
 public:
  enum : int { PENDING = 0, CHOSEN = 1, CANCELLED = 2 };
  // Opens the box with the cursor on selected_list (on the first entry when
  // that is not below count). 0, or -1 after a beep when no window is free.
  int open(const MenuEntry* entries, int count, int force);
  // One command code or key: the cursor moves, or the box is done.
  int press(uint16_t key);
  void close();
  int choice() const { return choice_; }
  int cursor() const { return cursor_; }
  int window() const { return id_; }

 private:
  void paint(uint16_t colour);

  int id_ = -1;
  int count_ = 0;
  int force_ = 0;
  int width_ = 0;
  int cursor_ = 0;
  int choice_ = -1;
};

// Force 1 always shows the box "《リスト選択》" and lets ESC cancel; force 0
// shows it only when no valid list is selected and ignores ESC. Returns 0
// when a list was put into force (its title, file, directory and flag in
// SharedState, its directory made current), 1 when the user chose the list
// already in force, -1 when cancelled or the MENU lines cannot be read.
int select_list(int force);
