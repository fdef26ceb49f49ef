// The command layer's entry points that the list shell's keys call: the
// configured command strings (function keys, GRPH keys, the tools, the DOS
// key), the Enter-mode commands of the BROWSE sections, and a finished
// command handed to the command runner without expansion (the editor).
#pragma once

// Runs a configured command string for an item (-1: none), once for each
// tagged item when the command consumes them. Always 0.
int run_command_string(const char* command, int item);

// The Enter-mode run: mode 0 Enter, 1 SHIFT+Enter, 2 CTRL+Enter or
// GRPH+Enter, 3 SHIFT+CTRL+Enter or SHIFT+GRPH+Enter, each with the command
// that section BROWSE(mode + 1) associates with the item's file name.
void run_item_command(int mode, int item);

// Hands a finished command text to the command runner as it is: no $ codes
// or %NAME% references are expanded.
int run_command_directly(const char* text);
