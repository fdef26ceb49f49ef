// The macro interpreter's entry point as the command layer calls it: a
// command text that begins with "(" names a macro of the [MCR] section. The
// interpreter lives above this layer; the start-up installs it.
#pragma once

// Calls the macro named by the invocation ("(NAME args"), with the item
// the command was started on (-1: none) for the $ codes of its arguments.
// 0, or -1 when the macro cannot be loaded or its run failed. Without an
// installed interpreter the call fails after an error box.
int call_macro(const char* invocation, int item);

// The interpreter call_macro forwards to (null: none).
using MacroInterpreter = int (*)(const char* invocation, int item);
void set_macro_interpreter(MacroInterpreter interpreter);
