// The macro interpreter's entry point as the command layer calls it: a
// command text that begins with "(" names a macro of the [MCR] section.
#pragma once

// Calls the macro named by the invocation ("(NAME args"), with the item
// the command was started on (-1: none) for the $ codes of its arguments.
// 0, or -1 when the macro cannot be loaded or its run failed.
int call_macro(const char* invocation, int item);
