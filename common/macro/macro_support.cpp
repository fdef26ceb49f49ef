#include "common/macro/macro_support.h"

#include <cstring>

#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/state/work_buffers.h"
#include "common/text/line_reader.h"
#include "common/text/sjis.h"
#include "common/text/text_utils.h"
#include "common/ui/dialogs.h"
#include "common/ui/screen.h"
#include "common/ui/window.h"
#include "platform/ctrl_break.h"
#include "platform/keyboard.h"
#include "platform/launcher_link.h"
#include "platform/run_state.h"

namespace macro {
namespace {

struct Support {
  MacroServices services;
  int breaks_at_start = 0;
};
Support& support() { return run::state<Support>(); }

}  // namespace

void set_services(const MacroServices& s) { support().services = s; }
const MacroServices& services() { return support().services; }

void screen_up_for_statement() {
  if (screen_is_up(1)) return;
  clock_line() = 0;
  fkey_line_offset() = 0;
  // Marked, so that the next statement does not start it again.
  if (screen_start(1) > 0) screen_mark_up();
}

void statement_error(const char* text) {
  screen_up_for_statement();
  error_box(text);
}

char* variable_text(const char* reference) {
  int slot = variable_index(reference);
  VariableTable* table = variable_table();
  if (slot < 0 || table == nullptr) return nullptr;
  return table->slots[slot];
}

void set_variable(int slot, const char* text) {
  VariableTable* table = variable_table();
  if (slot < 0 || slot >= VARIABLE_SLOTS || table == nullptr) return;
  // The text may be another slot's, or this slot's own.
  char copy[VARIABLE_BYTES];
  sjis::copy(copy, text ? text : "", VARIABLE_BYTES - 1);
  std::memcpy(table->slots[slot], copy, VARIABLE_BYTES);
}

const char* operand_text(const char* operand) {
  const char* text = variable_text(operand);
  return text ? text : operand;
}

void cut_at_tab_or_semicolon(char* text) {
  for (size_t i = 0, n = std::strlen(text); i < n; i += sjis::char_length(text, i, n)) {
    if (text[i] == '\t' || text[i] == ';') {
      text[i] = '\0';
      return;
    }
  }
}

uint16_t body_line(uint16_t pos, char* line) {
  const MacroText* body = macro_text();
  if (body == nullptr || pos >= sizeof body->bytes || body->bytes[pos] == END_OF_BODY) {
    line[0] = END_OF_BODY;
    line[1] = '\0';
    return pos;
  }
  size_t room = sizeof body->bytes - pos;
  size_t length = strnlen(body->bytes + pos, room);
  size_t kept = sjis::cut_length(body->bytes + pos, length, CONFIG_LINE_BYTES - 1);
  std::memcpy(line, body->bytes + pos, kept);
  line[kept] = '\0';
  // A line that runs to the end of the buffer has no NUL: the body ends there.
  size_t next = pos + length + 1;
  return static_cast<uint16_t>(next > sizeof body->bytes ? sizeof body->bytes : next);
}

void break_baseline() {
  // A new run starts at its first statement; a run resumed after a restart
  // goes on from the statement after its command line.
  bool resumed = shared_state().macro_pos != 0;
  // Without the handler a STOP would end the program instead of the run
  // (a silent start macro never puts the screen up, which installs it). A
  // break held while this program started again arrives here.
  ctrl_break::install();
  if (resumed) {
    // Every break since this program started belongs to the run, and so do
    // those the launcher saw while the command ran: the user pressed them
    // to end it.
    support().breaks_at_start = 0;
    return;
  }
  support().breaks_at_start = ctrl_break::count();
  launcher_link::take_breaks();
}

bool break_signalled() {
  return ctrl_break::count() != support().breaks_at_start || launcher_link::breaks_pending();
}

bool break_requested() {
  if (break_signalled()) return true;
  // The input cannot be looked into without taking the key; only a key that
  // came with CTRL is taken, so that typed-ahead keys stay for the
  // statements that read them. The look is between statements: it must not
  // wait for the clock's next second, nor poll the tty while the screen is
  // down, where Ctrl-C arrives as a signal.
  if (!screen_is_up(1)) return false;
  keyboard::wake_within_ms(0);
  if (!keyboard::bios_key_sense() || !(keyboard::shift_state() & keyboard::SHIFT_CTRL))
    return false;
  KeyCode key = key_poll();
  return !(key & KEY_EXT) && (key & 0xFF) == CTRL_C;
}

uint16_t wait_command_key(unsigned filter) {
  for (;;) {
    if (break_requested()) return 0;
    const MacroServices& s = services();
    uint16_t key = s.read_command_key ? s.read_command_key(filter) : key_wait();
    if (key != 0) return key;
  }
}

namespace {

// A command key that is bound to ESC or RETURN still closes a choice: the
// reader gives the binding first, and a list that quits on ESC would leave
// no way out of the window but a choice.
uint16_t choice_key(uint16_t key) {
  if (key < CMD_UP || key >= CMD_UP + COMMAND_SLOTS) return key;
  const uint16_t* keys = settings().command_keys[key - CMD_UP];
  for (int k = 0; k < 2; ++k) {
    if (keys[k] == KEY_ESC) return CMD_ESC;
    if (keys[k] == KEY_RETURN) return CMD_RETURN;
  }
  return key;
}

}  // namespace

int choose_row(int id, int row, int last_row, int last_column, uint16_t body_color,
               uint16_t select_color, unsigned filter) {
  // A window without rows still waits for its answer.
  bool rows = last_row >= 0;
  if (rows) win_paint(id, 1, row + 1, last_column, row + 1, select_color);
  for (;;) {
    uint16_t key = choice_key(wait_command_key(filter));
    if (key == CMD_RETURN) return rows ? row : -1;
    if (key == CMD_ESC || key == 0) return -1;
    int moved = row;
    if (key == CMD_UP && row > 0) --moved;
    if (key == CMD_DOWN && row < last_row) ++moved;
    if (moved != row) {
      win_paint(id, 1, row + 1, last_column, row + 1, body_color);
      row = moved;
      win_paint(id, 1, row + 1, last_column, row + 1, select_color);
    }
  }
}

}  // namespace macro
