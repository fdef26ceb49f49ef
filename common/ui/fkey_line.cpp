#include "common/ui/fkey_line.h"

#include "common/ui/colours.h"
#include "common/ui/fkey_labels.h"
#include "common/ui/keyboard.h"
#include "common/ui/screen_cells.h"
#include "common/ui/window.h"
#include "platform/keyboard.h"
#include "platform/run_state.h"
#include "platform/screen.h"

namespace {

constexpr int FKEY_LINE_ENTRY = 7;
constexpr int SHOWN_LABELS = 10;
constexpr int FKEYS_PER_STATE = 15;

struct FkeyLine {
  int16_t window = -1;
  int16_t state = -1;
  keyboard::KeyDefinitions saved_definitions{};
  bool installed = false;
  // The labels' change count when the line was drawn: a label set since then
  // marks the line for drawing again.
  uint32_t labels_shown = 0;
};

FkeyLine& line() { return run::state<FkeyLine>(); }

// Every key poll shows the modifiers in force.
void show_modifiers(KeyCode modifiers) { fkey_line_draw(modifiers); }
// Registered by a function run at the start, which has no storage of its own.
[[gnu::constructor]] void register_duty() {
  key_poll_add_duty(PollDuty{nullptr, nullptr, show_modifiers});
}

void define(uint8_t* entry, KeyCode code) {
  entry[0] = 0xFF;
  entry[1] = static_cast<uint8_t>(code);
}

void install() {
  keyboard::KeyDefinitions table{};
  for (int i = 0; i < keyboard::DEFINED_FKEYS; ++i) {
    define(table.fkey[i], FKEY_CODES[i]);
    define(table.shift_fkey[i], FKEY_CODES[FKEYS_PER_STATE + i]);
    define(table.ctrl_fkey[i], FKEY_CODES[2 * FKEYS_PER_STATE + i]);
  }
  for (int i = 0; i < keyboard::DEFINED_EDIT_KEYS; ++i)
    define(table.edit_key[i], FKEY_CODES[3 * FKEYS_PER_STATE + i]);
  keyboard::console_set_key_definitions(table);
  keyboard::console_key_definitions_done(0x0000);
  line().installed = true;
}

}  // namespace

int16_t& fkey_window() { return line().window; }
int16_t& fkey_state() { return line().state; }

void fkey_line_open() {
  const ColorEntry& entry = ui_colour_table()[FKEY_LINE_ENTRY];
  int id = win_open(1, screen_lines() - fkey_line_offset(), 80, 1, entry.body_color);
  fkey_window() = static_cast<int16_t>(id < 0 ? -1 : id);
  fkey_state() = -1;
  if (id >= 0) win_decorate(id, entry.frame_style, 0, 0, nullptr, 0);
}

void fkey_line_draw(int state) {
  // After screen_stop the id names a window whose buffers are gone.
  if (fkey_window() < 0 || win_get(fkey_window()) == nullptr) return;
  if (state == fkey_state() && state != -1 && line().labels_shown == fkey_labels_changes()) return;
  if (state == -1) state = 0;
  fkey_state() = static_cast<int16_t>(state);
  line().labels_shown = fkey_labels_changes();

  const ColorEntry& entry = ui_colour_table()[FKEY_LINE_ENTRY];
  const char* indicator = "   ";
  int base = 1;
  switch (state) {
    case KEY_SHIFT:
      indicator = " S+";
      base = 1 + FKEYS_PER_STATE;
      break;
    case KEY_CTRL:
      indicator = " C+";
      base = 1 + 2 * FKEYS_PER_STATE;
      break;
    case KEY_SHIFT | KEY_CTRL:
      indicator = "SC+";
      base = 1 + 3 * FKEYS_PER_STATE;
      break;
    default:
      break;
  }
  win_set_colour(fkey_window(), entry.body_color);
  win_goto(fkey_window(), 1, 1);
  win_puts(fkey_window(), indicator);

  win_set_colour(fkey_window(), entry.select_color);
  for (int i = 0; i < SHOWN_LABELS; ++i) {
    int col = fkey_label_column(i);
    const char* label = fkey_label(base + i);
    if (label[0] == '\0') {
      // A slot never set shows the line's own blanks, not the label of the
      // state shown before.
      win_fill(fkey_window(), col, 1, col + FKEY_LABEL_BYTES - 1, 1, ' ', entry.body_color);
      continue;
    }
    win_goto(fkey_window(), col, 1);
    win_puts(fkey_window(), label);
  }
}

void fkey_definitions(int mode) {
  switch (mode) {
    case FKEY_DEFS_SAVE_AND_INSTALL:
      // While the program's table is in, the console's own is the one saved
      // before: saving now would lose it.
      if (!line().installed) keyboard::console_get_key_definitions(&line().saved_definitions);
      install();
      break;
    case FKEY_DEFS_INSTALL:
      install();
      break;
    case FKEY_DEFS_RESTORE:
      if (!line().installed) break;
      keyboard::console_set_key_definitions(line().saved_definitions);
      keyboard::console_key_definitions_done(0x0001);
      line().installed = false;
      break;
    default:
      break;
  }
}

bool fkey_definitions_installed() { return line().installed; }

void fkey_system_line(int show) { vram::console_puts(show ? "\x1b[1>l\r\n" : "\x1b[1>h\r\n"); }
