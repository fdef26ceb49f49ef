#include "common/startup/key_guide.h"

#include <cstdio>
#include <cstring>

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
constexpr int FOOTER_ROW = 21;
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

// The filer's colours are its own, not from [COLOR].
constexpr ColorEntry FILER_GUIDE_COLOURS{2, 0x0003, 0x0203, 0x020F, 0x0202, 0};

// The names of the named keys after the 45 function keys of FKEY_CODES.
constexpr const char* NAMED_KEYS[FKEY_CODE_COUNT - FUNCTION_KEYS] = {
    "RLUP", "RLDN", "INS", "DEL", "UP", "<-", "->", "DN", "HOME", "HELP", "CLR",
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

void draw_commands(ProgramKind kind, int id) {
  const text::SjisText* const* names = kind == ProgramKind::Shell ? SHELL_NAMES : FILER_NAMES;
  int row = kind == ProgramKind::Shell ? SHELL_FIRST_ROW : FILER_FIRST_ROW;
  for (int slot = 0; slot < COMMAND_SLOTS; ++slot) {
    if (names[slot] == nullptr) continue;
    win_goto(id, NAME_COLUMN, row);
    win_puts(id, *names[slot]);
    win_goto(id, KEY_COLUMN, row);
    format_key_name(id, slot);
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
    win_printf(id, "*%c : %s", letter, field);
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

void format_key_name(int id, int slot) {
  if (slot < 0 || slot >= COMMAND_SLOTS) return;
  KeyCode k = settings().command_keys[slot][0];
  // A specification the reader could not parse binds nothing either.
  if (k == key_spec::INVALID) k = 0;
  char name[24] = "";
  int i = find_key(static_cast<KeyCode>(k & 0x1FF));
  if (i >= 0 && i < FUNCTION_KEYS) {
    static constexpr const char* GROUP_PREFIX[3] = {"", "SHIFT+", "CTRL+"};
    std::snprintf(name, sizeof name, "%sF%02d", GROUP_PREFIX[i / FUNCTION_KEY_GROUP],
                  i % FUNCTION_KEY_GROUP + 1);
  } else if (i >= 0) {
    KeyCode mods = k & (KEY_SHIFT | KEY_CTRL | KEY_GRPH);
    // CLR is SHIFT+HOME/CLR and always comes with its SHIFT: "[CLR]" says it.
    if ((k & 0x1FF) == KEY_CLR) mods &= static_cast<KeyCode>(~KEY_SHIFT);
    const char* prefix = mods == KEY_SHIFT  ? "SHIFT+"
                         : mods == KEY_CTRL ? "CTRL+"
                         : mods == KEY_GRPH ? "GRPH+"
                                            : "";
    std::snprintf(name, sizeof name, "%s[%s]", prefix, NAMED_KEYS[i - FUNCTION_KEYS]);
  } else if (k & KEY_CTRL) {
    std::snprintf(name, sizeof name, "CTRL+%c", static_cast<char>((k + 0x40) & 0xFF));
  } else if (k == KEY_BS || k == KEY_TAB || k == KEY_ESC || k == KEY_SPACE) {
    std::snprintf(name, sizeof name, "[%s]",
                  k == KEY_BS    ? "BS"
                  : k == KEY_TAB ? "TAB"
                  : k == KEY_ESC ? "ESC"
                                 : "SPACE");
  } else {
    if (k & KEY_GRPH) win_puts(id, "GRPH+");
    // An unbound slot writes the byte 0, which shows nothing.
    win_putc(id, static_cast<char>(k & 0xFF));
    return;
  }
  win_puts(id, name);
}

int key_guide_open(ProgramKind kind) {
  ColorEntry c = guide_colours(kind);
  int id = win_open(GUIDE_X, GUIDE_Y, GUIDE_WIDTH, GUIDE_HEIGHT, c.body_color);
  if (id < 0) return id;
  win_decorate(id, c.frame_style, c.frame_color, c.title_color, text::TITLE_KEY_GUIDE, 1);
  win_set_flags(id, WIN_NOWRAP);
  return id;
}

void key_guide_draw(ProgramKind kind, int id, int page) {
  if (win_get(id) == nullptr || page < 0 || page >= KEY_GUIDE_PAGES) return;
  ScreenBatch batch;  // one terminal update for the whole page
  ColorEntry c = guide_colours(kind);
  win_clear(id);
  win_goto(id, 1, 1);
  win_center(id, page == 0 ? text::TEXT_GUIDE_BASIC : text::TEXT_GUIDE_GRPH);
  if (page == 0) {
    draw_commands(kind, id);
  } else if (page == 1) {
    draw_grph_commands(id, 'A', GRPH_PAGE_LETTERS);
  } else {
    draw_grph_commands(id, 'A' + GRPH_PAGE_LETTERS, GRPH_SLOTS - GRPH_PAGE_LETTERS);
  }
  win_goto(id, 1, FOOTER_ROW);
  win_set_colour(id, c.select_color);
  win_center(id, text::TEXT_GUIDE_FOOTER);
  win_set_colour(id, c.body_color);
}

void show_key_guide(ProgramKind kind) {
  int id = key_guide_open(kind);
  if (id < 0) return;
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
    if (step == 0 || page + step < 0 || page + step >= KEY_GUIDE_PAGES) continue;
    page += step;
    key_guide_draw(kind, id, page);
  }
  win_close(id);
}
