#include "shell/list_select.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/handoff/paths.h"
#include "common/startup/command_keys.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/state/work_buffers.h"
#include "common/text/line_reader.h"
#include "common/text/messages.h"
#include "common/text/sjis.h"
#include "common/text/text_utils.h"
#include "common/ui/colours.h"
#include "common/ui/keyboard.h"
#include "common/ui/screen.h"
#include "common/ui/window.h"
#include "platform/dos.h"
#include "shell/list_messages.h"

namespace {

constexpr int LIST_BOX_COLOURS = 5;  // choice dialogs and menus

bool is_field_end(char c) { return c == '\t' || c == ';' || c == '\r' || c == '\n' || c == '\0'; }

// Copies a field of at most room - 1 bytes (whole characters) and cuts it at
// the first blank or full-width space that follows another character.
void store_field(char* out, size_t room, const char* text, size_t length) {
  size_t n = sjis::cut_length(text, length, room - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
  // Leading blanks are kept because nothing has come before them: " AB CD" becomes " AB".
  bool after_other = false;
  for (size_t i = 0; out[i] != '\0'; i += sjis::char_length(out, i, n)) {
    bool blank = out[i] == ' ' || is_wide_space(out + i);
    if (blank && after_other) {
      out[i] = '\0';
      return;
    }
    after_other = !blank;
  }
}

// The key of the box: a cursor command, a digit, RETURN or ESC.
uint16_t box_key() {
  uint16_t key = 0;
  while ((key = read_command_key(KEYS_DIGITS | KEYS_RETURN_ESC)) == 0) {
  }
  return key;
}

// The box. Returns the chosen entry, or -1 when cancelled.
int choose(const MenuEntry* entries, int count, int force) {
  // With force 0 the box never reports CANCELLED, so -1 then means that it could not be opened.
  ListBox box;
  if (box.open(entries, count, force) < 0) return -1;
  int result = ListBox::PENDING;
  while (result == ListBox::PENDING) result = box.press(box_key());
  box.close();
  return result == ListBox::CHOSEN ? box.choice() : -1;
}

// Puts an entry into force.
void put_in_force(const MenuEntry& entry) {
  SharedState& st = shared_state();
  std::memset(st.list_title, 0, sizeof st.list_title);
  sjis::copy(st.list_title, entry.title, 24);
  for (size_t i = 0; st.list_title[i] != '\0'; ++i)
    if (st.list_title[i] == ' ') st.list_title[i] = '\0';
  std::memset(st.list_file, 0, sizeof st.list_file);
  sjis::copy(st.list_file, entry.file, sizeof st.list_file - 1);
  st.run_flags2 = static_cast<uint8_t>(entry.flag ? st.run_flags2 | RUN2_LIST_FLAG
                                                  : st.run_flags2 & ~RUN2_LIST_FLAG);

  char dir[sizeof st.list_dir] = {};
  // A directory that begins with % goes through the environment. An empty result is reported and
  // replaced by start_dir.
  if (entry.directory[0] == '%') {
    expand_env_argument(entry.directory, dir, sizeof dir);
    if (dir[0] == '\0') {
      list_error(text::MSG_ENV_NOT_SET);
      sjis::copy(dir, st.start_dir, sizeof dir - 1);
    }
  } else {
    sjis::copy(dir, entry.directory, sizeof dir - 1);
  }
  // The drive test below accepts only A to Z, so a lower-case drive letter has to be raised first.
  sjis::upper_in_place(dir);
  // A relative directory, or one written with a trailing backslash, becomes
  // the absolute form every later join expects.
  char full[PATH_BUFFER_BYTES] = {};
  make_path(full, dir, nullptr);
  // The absolute form is taken only when it fits list_dir; otherwise the directory stays as
  // written.
  if (full[0] != '\0' && std::strlen(full) < sizeof st.list_dir) std::strcpy(dir, full);
  std::memset(st.list_dir, 0, sizeof st.list_dir);
  std::strcpy(st.list_dir, dir);

  // The drive is changed first because the path passed to change_dir has no drive letter.
  // "C:\LISTS" selects drive 2 and then changes to "\LISTS"; "C:" alone changes only the drive.
  if (dir[0] >= 'A' && dir[0] <= 'Z' && dir[1] == ':') {
    dos::set_drive(dir[0] - 'A');
    if (dir[2] != '\0') dos::change_dir(dir + 2);
  }
  if (DirectoryBuffer* filer = directory_buffer()) {
    // Only an empty filer path is filled in, so a directory the filer already has is kept.
    if (filer->path[0] == '\0') set_filer_path(dir);
  }
}

}  // namespace

int ListBox::open(const MenuEntry* entries, int count, int force) {
  count_ = count;
  force_ = force;
  size_t longest = 0;
  for (int i = 0; i < count; ++i) longest = std::max(longest, std::strlen(entries[i].title));
  width_ = std::max(static_cast<int>(longest) + 2, 20);
  const ColorEntry& c = ui_colour_table()[LIST_BOX_COLOURS];
  int x = 38 - width_ / 2;
  int y = (screen_lines() - 2) / 2 - (count + 2) / 2;
  id_ = win_open(x, y < 1 ? 1 : y, width_ + 2, count + 2, c.body_color);
  if (id_ < 0) {
    beep(200, 80);
    return -1;
  }
  win_decorate(id_, c.frame_style, c.frame_color, c.title_color, text::TITLE_LIST_SELECT, force);
  win_set_flags(id_, WIN_NOWRAP);
  for (int i = 0; i < count; ++i) {
    win_goto(id_, 1, i + 1);
    win_printf(id_, "%d.%s", i + 1, entries[i].title);
  }
  cursor_ = selected_list(shared_state());
  if (cursor_ >= count) cursor_ = 0;
  paint(c.select_color);
  return 0;
}

void ListBox::paint(uint16_t colour) {
  win_paint(id_, 1, cursor_ + 1, width_, cursor_ + 1, colour);
}

int ListBox::press(uint16_t key) {
  const ColorEntry& c = ui_colour_table()[LIST_BOX_COLOURS];
  if (key == CMD_CURSOR_UP || key == CMD_CURSOR_DOWN) {
    int next = key == CMD_CURSOR_UP ? cursor_ - 1 : cursor_ + 1;
    if (next >= 0 && next < count_) {
      // paint works on the row of cursor_, so the old row is restored before cursor_ moves and the
      // new one coloured after.
      paint(c.body_color);
      cursor_ = next;
      paint(c.select_color);
    }
  } else if (key == CMD_RETURN) {
    choice_ = cursor_;
    return CHOSEN;
  } else if (key == CMD_ESC) {
    // With force 0, ESC falls through to PENDING and the box stays up.
    if (force_) return CANCELLED;
  } else if (key >= '0' && key <= '9') {
    // Key 0 stands for the tenth entry; entries 11 to 15 can be reached only with the cursor. A
    // digit above count_ is ignored.
    int n = key == '0' ? 10 : key - '0';
    if (n <= count_) {
      choice_ = n - 1;
      return CHOSEN;
    }
  }
  return PENDING;
}

void ListBox::close() {
  if (id_ >= 0) win_close(id_);
  id_ = -1;
}

bool parse_menu_line(const char* text, MenuEntry* out) {
  *out = MenuEntry{};
  size_t length = std::strlen(text);
  // The title runs to the first tab.
  const char* tab = static_cast<const char*>(std::memchr(text, '\t', length));
  if (!tab) return false;
  size_t title_length = static_cast<size_t>(tab - text);
  size_t cut = title_length;
  while (cut > 0 && (text[cut - 1] == '\r' || text[cut - 1] == '\n')) --cut;
  store_field(out->title, sizeof out->title, text, cut);
  // The other fields end at a tab, ';', CR or LF; a run of tabs is one
  // separator.
  const char* fields[3] = {};
  size_t lengths[3] = {};
  // Scanning starts on the tab after the title, so each pass first skips a run of tabs and then
  // takes a field. "News", "NEWS.LST", "C:\LISTS" and "D" with tabs between them give those three
  // texts and flag 1.
  const char* p = tab;
  for (int f = 0; f < 3; ++f) {
    // A ';' or line end before the last field fails here. A tab with nothing after it still passes
    // and gives an empty field, which as the last one means flag 0.
    if (*p != '\t') return false;
    while (*p == '\t') ++p;
    fields[f] = p;
    while (!is_field_end(*p)) p += sjis::char_length(p, 0, std::strlen(p));
    lengths[f] = static_cast<size_t>(p - fields[f]);
  }
  char file[14];
  // Cuts the name to 13 bytes; store_field then drops the padding, as it stops at the first blank
  // after the name.
  std::snprintf(file, sizeof file, "%-13.13s", std::string(fields[0], lengths[0]).c_str());
  store_field(out->file, sizeof out->file, file, std::strlen(file));
  store_field(out->directory, sizeof out->directory, fields[1], lengths[1]);
  out->flag = (lengths[2] > 0 && (fields[2][0] == 'D' || fields[2][0] == 'd')) ? 1 : 0;
  return true;
}

int read_menu_entries(MenuEntry* entries, int max_entries) {
  const SharedState& st = shared_state();
  const Settings& s = settings();
  // One byte longer than cfg_path, so the copy ends in a zero even when the field is full.
  char cfg[sizeof st.cfg_path + 1] = {};
  std::memcpy(cfg, st.cfg_path, sizeof st.cfg_path);
  LineReader reader;
  if (reader.open_text(cfg) != 0 || reader.seek(s.menu_pos) != 0) return -1;
  int wanted = std::min<int>(s.menu_count, max_entries);
  int count = 0;
  char line[CONFIG_LINE_BYTES];
  while (count < wanted) {
    size_t n = reader.read_line(line, sizeof line);
    if (n == 0) break;
    // Comment lines and lines without '=' do not count towards wanted. The word before '=' is not
    // checked, so menu_pos must point at the MENU lines.
    if (line[0] == ';') continue;
    const char* equals = nullptr;
    for (size_t i = 0; i < n && line[i] != '\0'; i += sjis::char_length(line, i, n)) {
      if (line[i] == '=') {
        equals = line + i;
        break;
      }
    }
    if (!equals) continue;
    // One malformed line fails the whole read, even when earlier entries were already stored.
    if (!parse_menu_line(equals + 1, &entries[count])) return -1;
    ++count;
  }
  return count;
}

int select_list(int force) {
  MenuEntry entries[MENU_MAX];
  int count = read_menu_entries(entries, MENU_MAX);
  // An empty menu is treated like one that cannot be read.
  if (count <= 0) return -1;
  SharedState& st = shared_state();
  int current = selected_list(st);
  if (force || current >= count) {
    int chosen = choose(entries, count, force);
    if (chosen < 0) return -1;
    // Reached only with force set, since otherwise current is not below count. Nothing is put into
    // force again, so the current directory stays as it is.
    if (chosen == current) return 1;
    set_selected_list(st, chosen);
    current = chosen;
  }
  put_in_force(entries[current]);
  return 0;
}
