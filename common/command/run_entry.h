// The command layer's entry points that the list shell's keys call: the
// configured command strings (function keys, GRPH keys, the tools, the DOS
// key), the Enter-mode commands of the BROWSE sections, and a finished
// command handed to the command runner without expansion (the editor).
#pragma once

#include "common/command/run.h"

// Hands a finished command text to the command runner as it is: no $ codes
// or %NAME% references are expanded, and no tagged item is consumed.
// 0, or -1 when the program was not found.
int run_command_directly(const char* text);
