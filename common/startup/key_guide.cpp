#include "common/startup/key_guide.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/startup/command_keys.h"
#include "common/startup/key_notation.h"
#include "common/state/settings.h"
#include "common/text/messages.h"
#include "common/text/sjis.h"
#include "common/ui/keyboard.h"
#include "common/ui/window.h"

namespace {

constexpr int GUIDE_X = 11;  // 1-based: column 10 and line 2 counted from 0
constexpr int GUIDE_Y = 3;
constexpr int GUIDE_WIDTH = 60;
constexpr int GUIDE_HEIGHT = 22;
// Frame, heading, blank line, one row and the footer's frame line.
constexpr int GUIDE_MIN_HEIGHT = 6;
constexpr int NAME_COLUMN = 2;
constexpr int KEY_COLUMN = 50;
constexpr int GRPH_FIELD_BYTES = 46;
constexpr int SHELL_FIRST_ROW = 3;
constexpr int FILER_FIRST_ROW = 2;
constexpr int GRPH_FIRST_ROW = 3;
constexpr int GRPH_PAGE_LETTERS = 16;  // A-P, then Q-Z
constexpr unsigned GUIDE_KEY_FILTER = KEYS_RETURN_ESC | KEYS_ALL_SLOTS;

constexpr int FUNCTION_KEY_GROUP = 15;  // F1-F15 in each modifier group
constexpr int FUNCTION_KEYS = 45;
constexpr int GUIDE_LAST_COLUMN = GUIDE_WIDTH - 2;  // inside the frame

// The filer's colours are its own, not from [COLOR].
constexpr ColorEntry FILER_GUIDE_COLOURS{2, 0x0003, 0x0203, 0x020F, 0x0202, 0};

// The named keys after the 45 function keys of FKEY_CODES, by the legends of
// the keyboard the user has: ROLL UP is PageDown, ROLL DOWN PageUp, HELP
// End, and CLR is SHIFT with HOME/CLR, which is Home.
constexpr const char* NAMED_KEYS[FKEY_CODE_COUNT - FUNCTION_KEYS] = {
    "PgDn", "PgUp", "Ins", "Del", "Up", "Left", "Right", "Down", "Home", "End", "Home",
};

// The command of each slot in each program; the shell has none for the
// filer's copy and move slots.
const text::SjisText* const SHELL_NAMES[COMMAND_SLOTS] = {
    &text::NAME_CURSOR_UP,
    &text::NAME_CURSOR_DOWN,
    &text::NAME_CURSOR_LEFT,
    &text::NAME_CURSOR_RIGHT,
    &text::NAME_PAGE_PREV,
    &text::NAME_PAGE_NEXT,
    &text::NAME_FILER,
    &text::NAME_EDITOR,
    &text::NAME_RESCAN,
    &text::NAME_LIST_SELECT,
    &text::NAME_FORUM_FORMAT,
    &text::NAME_TAG,
    &text::NAME_TAG_ALL,
    &text::NAME_DELETE_ITEM,
    nullptr,
    nullptr,
    &text::NAME_DOS,
    &text::NAME_HELP,
    &text::NAME_QUIT,
};
const text::SjisText* const FILER_NAMES[COMMAND_SLOTS] = {
    &text::NAME_CURSOR_UP,    &text::NAME_CURSOR_DOWN, &text::NAME_CURSOR_LEFT,
    &text::NAME_CURSOR_RIGHT, &text::NAME_PAGE_PREV,   &text::NAME_PAGE_NEXT,
    &text::NAME_LOG_BROWSER,  &text::NAME_EDITOR,      &text::NAME_SORT_KIND,
    &text::NAME_DRIVE_SELECT, &text::NAME_COLUMNS,     &text::NAME_TAG,
    &text::NAME_TAG_ALL,      &text::NAME_DELETE_FILE, &text::NAME_COPY,
    &text::NAME_MOVE,         &text::NAME_DOS,         &text::NAME_HELP,
    &text::NAME_QUIT,
};

ColorEntry guide_colours(ProgramKind kind) {
  return kind == ProgramKind::Shell ? settings().colors[1] : FILER_GUIDE_COLOURS;
}

int find_key(KeyCode code) {
  for (int i = 0; i < FKEY_CODE_COUNT; ++i)
    if (FKEY_CODES[i] == code) return i;
  return -1;
}

const text::SjisText* const* command_names(ProgramKind kind) {
  return kind == ProgramKind::Shell ? SHELL_NAMES : FILER_NAMES;
}

int command_count(ProgramKind kind) {
  const text::SjisText* const* names = command_names(kind);
  return static_cast<int>(std::count_if(names, names + COMMAND_SLOTS,
                                        [](const text::SjisText* n) { return n != nullptr; }));
}

// How a window of a given height divides the guide: the rows above the
// footer hold a page's entries, and the GRPH letters go 16 to a page, as
// on a screen of 25 lines, or fewer where fewer rows fit.
struct GuideLayout {
  int command_rows;
  int command_pages;
  int grph_rows;
  int grph_pages;
  int pages() const { return command_pages + grph_pages; }
};

GuideLayout guide_layout(ProgramKind kind, int height) {
  int last_row = height - 2;  // the footer's row is height - 1
  int first_row = kind == ProgramKind::Shell ? SHELL_FIRST_ROW : FILER_FIRST_ROW;
  GuideLayout g{};
  g.command_rows = std::max(last_row - first_row + 1, 1);
  g.command_pages = (command_count(kind) + g.command_rows - 1) / g.command_rows;
  g.grph_rows = std::clamp(last_row - GRPH_FIRST_ROW + 1, 1, GRPH_PAGE_LETTERS);
  g.grph_pages = (GRPH_SLOTS + g.grph_rows - 1) / g.grph_rows;
  return g;
}

// The guide keeps its top line and ends above the function-key line.
int guide_height() {
  return std::clamp(win_usable_lines() - (GUIDE_Y - 1), GUIDE_MIN_HEIGHT, GUIDE_HEIGHT);
}

// The commands first to first + count - 1, in the order of their slots.
void draw_commands(ProgramKind kind, int id, int first, int count) {
  const text::SjisText* const* names = command_names(kind);
  int row = kind == ProgramKind::Shell ? SHELL_FIRST_ROW : FILER_FIRST_ROW;
  int n = -1;
  for (int slot = 0; slot < COMMAND_SLOTS; ++slot) {
    if (names[slot] == nullptr) continue;
    ++n;
    if (n < first || n >= first + count) continue;
    win_goto(id, NAME_COLUMN, row);
    win_puts(id, *names[slot]);
    // Two keys that do not fit at the key column move left, up to the name,
    // and are cut at the frame.
    std::string keys = key_names(slot);
    int length = static_cast<int>(keys.size());
    int column = KEY_COLUMN;
    if (column + length - 1 > GUIDE_LAST_COLUMN)
      column = std::max(NAME_COLUMN + static_cast<int>(names[slot]->size()) + 1,
                        GUIDE_LAST_COLUMN + 1 - length);
    if (length > GUIDE_LAST_COLUMN + 1 - column)
      keys.resize(static_cast<size_t>(std::max(GUIDE_LAST_COLUMN + 1 - column, 0)));
    win_goto(id, column, row);
    win_puts(id, keys.c_str());
    ++row;
  }
}

void draw_grph_commands(int id, int first_letter, int count) {
  for (int i = 0; i < count; ++i) {
    int letter = first_letter + i;
    // Cut to 46 bytes without splitting a character, then padded.
    char field[GRPH_FIELD_BYTES + 1];
    size_t n = sjis::copy(field, settings().grph_commands[letter - 'A'], GRPH_FIELD_BYTES);
    std::memset(field + n, ' ', GRPH_FIELD_BYTES - n);
    field[GRPH_FIELD_BYTES] = '\0';
    win_goto(id, NAME_COLUMN, GRPH_FIRST_ROW + i);
    win_printf(id, "Alt+%c : %s", letter, field);
  }
}

// ESC bound to a command slot comes back as that slot's code (bindings
// are looked up first), and the guide could never be closed.
bool is_bound_esc(uint16_t code) {
  if (code < CMD_CURSOR_UP || code > CMD_QUIT) return false;
  const uint16_t* pair = settings().command_keys[code - CMD_CURSOR_UP];
  return pair[0] == KEY_ESC || pair[1] == KEY_ESC;
}

}  // namespace

std::string key_name(KeyCode k) {
  // A specification the reader could not parse binds nothing either.
  if (k == 0 || k == key_spec::INVALID) return "";
  KeyCode mods = k & (KEY_SHIFT | KEY_CTRL | KEY_GRPH);
  std::string key;
  int i = find_key(static_cast<KeyCode>(k & 0x1FF));
  if (i >= 0 && i < FUNCTION_KEYS) {
    static constexpr KeyCode GROUP_MODS[3] = {0, KEY_SHIFT, KEY_CTRL};
    mods |= GROUP_MODS[i / FUNCTION_KEY_GROUP];
    key = "F" + std::to_string(i % FUNCTION_KEY_GROUP + 1);
  } else if (i >= 0) {
    if ((k & 0x1FF) == KEY_CLR) mods |= KEY_SHIFT;
    key = std::string("[") + NAMED_KEYS[i - FUNCTION_KEYS] + "]";
  } else if ((k & 0xFF) == KEY_BS || (k & 0xFF) == KEY_TAB || (k & 0xFF) == KEY_ESC ||
             (k & 0xFF) == KEY_SPACE) {
    if ((k & 0xFF) != KEY_SPACE && (k & KEY_CTRL)) {
      key = std::string(1, static_cast<char>((k + 0x40) & 0xFF));  // CTRL+H, CTRL+I, CTRL+[
    } else {
      KeyCode b = k & 0xFF;
      key = b == KEY_BS    ? "[Backspace]"
            : b == KEY_TAB ? "[Tab]"
            : b == KEY_ESC ? "[Esc]"
                           : "[Space]";
    }
  } else if (k & KEY_CTRL) {
    key = std::string(1, static_cast<char>((k + 0x40) & 0xFF));
  } else {
    key = std::string(1, static_cast<char>(k & 0xFF));
  }
  std::string name;
  if (mods & KEY_SHIFT) name += "Shift+";
  if (mods & KEY_CTRL) name += "Ctrl+";
  if (mods & KEY_GRPH) name += "Alt+";
  return name + key;
}

std::string key_names(int slot) {
  if (slot < 0 || slot >= COMMAND_SLOTS) return "";
  const uint16_t* pair = settings().command_keys[slot];
  std::string first = key_name(pair[0]);
  std::string second = pair[1] == pair[0] ? "" : key_name(pair[1]);
  if (first.empty()) return second;
  return second.empty() ? first : first + "," + second;
}

void format_key_name(int id, int slot) { win_puts(id, key_names(slot).c_str()); }

int key_guide_open(ProgramKind kind) {
  ColorEntry c = guide_colours(kind);
  int id = win_open(GUIDE_X, GUIDE_Y, GUIDE_WIDTH, guide_height(), c.body_color);
  if (id < 0) return id;
  win_decorate(id, c.frame_style, c.frame_color, c.title_color, text::TITLE_KEY_GUIDE, 1);
  win_set_flags(id, WIN_NOWRAP);
  return id;
}

int key_guide_pages(ProgramKind kind, int id) {
  const Window* w = win_get(id);
  return w == nullptr ? 0 : guide_layout(kind, w->height).pages();
}

void key_guide_draw(ProgramKind kind, int id, int page) {
  const Window* w = win_get(id);
  if (w == nullptr) return;
  GuideLayout g = guide_layout(kind, w->height);
  if (page < 0 || page >= g.pages()) return;
  ScreenBatch batch;  // one terminal update for the whole page
  ColorEntry c = guide_colours(kind);
  win_clear(id);
  win_goto(id, 1, 1);
  bool commands = page < g.command_pages;
  win_center(id, commands ? text::TEXT_GUIDE_BASIC : text::TEXT_GUIDE_GRPH);
  if (commands) {
    draw_commands(kind, id, page * g.command_rows, g.command_rows);
  } else {
    int first = (page - g.command_pages) * g.grph_rows;
    draw_grph_commands(id, 'A' + first, std::min(g.grph_rows, GRPH_SLOTS - first));
  }
  win_goto(id, 1, w->height - 1);
  win_set_colour(id, c.select_color);
  win_center(id, text::TEXT_GUIDE_FOOTER);
  win_set_colour(id, c.body_color);
}

void show_key_guide(ProgramKind kind) {
  int id = key_guide_open(kind);
  if (id < 0) return;
  int pages = key_guide_pages(kind, id);
  int page = 0;
  key_guide_draw(kind, id, page);
  for (;;) {
    int step = 0;
    if (kind == ProgramKind::Shell) {
      uint16_t key = read_command_key(GUIDE_KEY_FILTER);
      if (key == CMD_ESC || is_bound_esc(key)) break;
      if (key == CMD_PAGE_PREV) step = -1;
      if (key == CMD_PAGE_NEXT) step = 1;
    } else {
      KeyCode key = key_wait();
      if (key == KEY_ESC) break;
      if (key == KEY_RLDN) step = -1;
      if (key == KEY_RLUP) step = 1;
    }
    if (step == 0 || page + step < 0 || page + step >= pages) continue;
    page += step;
    key_guide_draw(kind, id, page);
  }
  win_close(id);
}
