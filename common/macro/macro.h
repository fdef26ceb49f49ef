// The macro interpreter: macros of the [MCR] section, called by a command
// text that begins with "(", by the start macro of /A, and resumed after a
// restart while macro_running is set. Everything a run needs between two
// statements lives in the work data and in SharedState, because a command
// line run through the launcher ends the program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/ui/keyboard.h"

namespace macro {

// The statement lines of a body with their NULs; 0xFF follows the last.
constexpr size_t MACRO_BODY_LIMIT = 1016;
// A name with its "(" must fit macro_name and the call-stack entries.
constexpr size_t MACRO_NAME_MAX = 13;
constexpr int MAX_CALL_DEPTH = 3;

// What the interpreter needs of the layer above it: the command-key reader
// (with the KeyMacroBuffer's playback) and the key specifications of [KEY].
struct MacroServices {
  uint16_t (*read_command_key)(unsigned filter) = nullptr;
  // 0 with the code, or -1 for a specification that is not valid.
  int (*parse_key_spec)(const char* spec, KeyCode* code) = nullptr;
};

// Installs the services and makes the command layer's call_macro run macros
// here. The start-up calls it once per program start.
void install_interpreter(const MacroServices& services);

// Upper-cases the invocation, clears $1-$9 and the unnamed slot, loads the
// macro and runs it. 0, or -1 when it cannot be loaded or its run failed
// (every tag is then cleared).
int call_macro(const char* invocation, int item);

// Loads the macro named by the invocation's first word into MacroText and
// gives its argument words to the variables. 0, or -1 after an error box
// (MacroText unchanged).
int load_macro(const char* invocation, int item);

// Runs statements from macro_pos until the body ends (0) or a statement
// fails (-1). macro_running is clear afterwards unless a command line handed
// the program over (then it does not return).
int interpret_macro();

// After a restart with macro_running set: goes on with the statement after
// the command that ran. A run that fails is a failed run, as in call_macro.
int resume_macro();

}  // namespace macro
