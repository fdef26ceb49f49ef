// What the statements of the macro interpreter share: the installed
// services, the screen brought up for a statement that needs it, the
// variables, the body's lines, and the break (Ctrl-C / STOP) that ends a run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/macro/macro.h"

namespace macro {

// The command-key reader's codes and filters the statements use (the reader
// itself is the start-up's, installed as a service).
constexpr uint16_t CMD_RETURN = 0x1000;
constexpr uint16_t CMD_ESC = 0x1100;
constexpr uint16_t CMD_UP = 0x1001;
constexpr uint16_t CMD_DOWN = 0x1002;
constexpr unsigned FILTER_NONE = 0x00;
constexpr unsigned FILTER_MENU = 0x11;    // digits, RETURN and ESC
constexpr unsigned FILTER_PICKER = 0x50;  // RETURN and ESC, all command slots

constexpr int CHOICE_ENTRY = 5;  // colour entry of choice dialogs and menus
constexpr int INPUT_ENTRY = 6;   // colour entry of input boxes
constexpr int SLOT_DOLLAR_0 = 10;
constexpr uint8_t CTRL_C = 0x03;
// The KeyMacroBuffer's header: playback running, nothing delivered yet.
constexpr uint16_t KEY_MACRO_PLAYING_HEADER = 0x8000;

void set_services(const MacroServices& services);
const MacroServices& services();

// Puts the screen up for a statement that needs it (clock line and
// function-key line offset 0, one reserved line) unless it is up.
void screen_up_for_statement();
// The error box, on the screen brought up for it.
void statement_error(const char* text);

// The slot's text, or null for a reference that names no variable (or no
// table).
char* variable_text(const char* reference);
// Stores a text in a slot (cut to 127 bytes on a whole character).
void set_variable(int slot, const char* text);
// The operand itself, or the text of the variable it names.
const char* operand_text(const char* operand);

// Cuts a text at its first tab or ';' (two-byte characters are stepped over).
void cut_at_tab_or_semicolon(char* text);

// Copies the body line at `pos` into `line` (CONFIG_LINE_BYTES), never past
// the body. Returns the offset after the line and its NUL; a line at the end
// of the body (0xFF, or past the buffer) comes back as the single byte 0xFF
// and the offset stays.
uint16_t body_line(uint16_t pos, char* line);
constexpr char END_OF_BODY = static_cast<char>(0xFF);

// --- The break --------------------------------------------------------------

// A new run (macro_pos 0) starts counting breaks from now. A run resumed
// after a restart (macro_pos past its command line) counts every break since
// this program started and those that the launcher saw meanwhile: while the
// command ran, while the program ended and started again.
void break_baseline();
// A break seen since the baseline: a Ctrl-C at the head of the input (taken
// from it; a CTRL key there that is not Ctrl-C is lost with it), or STOP /
// Ctrl-Break (SIGINT) while a command ran or the screen was down, here or in
// the launcher.
bool break_requested();
// Only the breaks that need not take a key from the input.
bool break_signalled();

// The command-key reader in a loop until it returns a key: the key, or 0
// when a break came first.
uint16_t wait_command_key(unsigned filter);

// Moves the highlight (columns 1 to last_column of a row) of a choice window
// with the cursor keys between rows 0 and last_row, from row `row` on, until
// RETURN (the row chosen) or ESC or a break (-1). Without rows (last_row
// -1) RETURN chooses nothing.
int choose_row(int id, int row, int last_row, int last_column, uint16_t body_color,
               uint16_t select_color, unsigned filter);

}  // namespace macro
