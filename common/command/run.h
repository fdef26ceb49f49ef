// Running commands on the user's behalf: a configured command string (a
// function key, a GRPH key, a tool, the DOS key, the filer's file keys),
// repeated over the tagged items while it consumes them, and the Enter-mode
// command that a BROWSE section associates with an item's file name. A run
// through the launcher ends the program after each command; its progress
// lives in SharedState and goes on at the restart.
#pragma once

#include <cstdint>

// A text that begins with "(" calls a macro; anything else is expanded and
// run. Always 0.
int run_command(const char* command, int item);

// Runs a configured command string for an item (-1: none), once for each
// tagged item while the command consumes them. Always 0.
int run_command_string(const char* command, int item);

// A GRPH+letter or a function key (a key code of common/ui/keyboard.h) runs
// the command string the configuration gives it, on the item. True when the
// key is one of those, whether a command is configured for it or not.
bool run_configured_key(uint16_t key, int item);

// One further repetition of pending_command: -1 when nothing remains (the
// run then ends), else 0.
int continue_command_string();

// The Enter-mode run: mode 0 Enter, 1 SHIFT+Enter, 2 CTRL+Enter or
// GRPH+Enter, 3 SHIFT+CTRL+Enter or SHIFT+GRPH+Enter, each with the command
// that section BROWSE(mode + 1) associates with the item's file name, on the
// item (nothing tagged) or on each tagged item.
void run_item_command(int mode, int item);

// The Enter-mode command of run_mode for the next tagged item: -1 when
// nothing remains or no command serves its name (the run then ends), else 0.
int continue_item_command();
