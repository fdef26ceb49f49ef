// The one dispatcher of both main loops. A program declares a table of the
// command codes and keys it acts on, each with its handler; the dispatcher
// reads keys with the table's filter and runs the handler a key names. The
// keys no row names are the same in both programs: a GRPH letter or a
// function key runs its configured command on the program's current item,
// Enter with its modifiers runs the program's Enter mode, and anything else
// does nothing.
#pragma once

#include <cstdint>
#include <span>

struct MouseEvent;

enum class KeyResult { Continue, Quit };

// One row of a program's table: a CommandCode, or a KeyCode as the reader
// passes it on (BS, a digit), and what it does.
struct KeyAction {
  uint16_t key = 0;
  void (*run)() = nullptr;
  // Quit: the loop ends once the handler has run, without after_key.
  KeyResult result = KeyResult::Continue;
};

struct KeyTable {
  // The keys the command-key reader passes on (KEYS_* of command_keys.h).
  unsigned filter = 0;
  // First row that names the key wins.
  std::span<const KeyAction> actions;
  // The item a configured GRPH or function key runs on (-1: none).
  int (*current_item)() = nullptr;
  // Enter, SHIFT, CTRL or GRPH+Enter...: the Enter mode 0-3 of enter_mode.
  void (*enter)(int mode) = nullptr;
  // A left press: puts the cursor on the row or entry under it; true when
  // the cursor is there (a double click then acts as Enter).
  bool (*click)(const MouseEvent& mouse) = nullptr;
  // After every key but 0 and a Quit row (may be null): Quit ends the loop.
  KeyResult (*after_key)() = nullptr;
};

// The next key for the table's filter, 0 when none. Never waits.
uint16_t read_key(const KeyTable& table);

// Runs what the table says for the key (0: none, which does nothing).
KeyResult dispatch_key(const KeyTable& table, uint16_t key);

// The wheel moves the cursor as the cursor keys do; a left press goes to
// the table's click and a double click acts as Enter with the modifiers
// held. Every other mouse event is passed over.
void dispatch_mouse(const KeyTable& table, const MouseEvent& mouse);

// Polls the mouse and dispatches an event: true when there was one.
bool take_mouse(const KeyTable& table);

// 0 for Enter, 1 SHIFT+Enter, 2 CTRL or GRPH+Enter, 3 SHIFT+CTRL or
// SHIFT+GRPH+Enter; -1 for any other key.
int enter_mode(uint16_t key);

// The DOS key of both programs: the macro DOS, with a pause after it.
void run_dos_key();
