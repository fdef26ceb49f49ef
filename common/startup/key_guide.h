// The key guide of the help key: every command with the key that TOVA.CFG
// binds to it, and two pages of GRPH+letter commands.
#pragma once

#include <string>

#include "common/startup/options.h"
#include "common/ui/keyboard.h"

constexpr int KEY_GUIDE_PAGES = 3;

// Opens the guide, runs its key loop until ESC and closes it. The shell
// turns pages with the keys bound to the previous- and next-page slots, the
// filer with ROLL DOWN and ROLL UP.
void show_key_guide(ProgramKind kind);

// Writes the names of the keys bound to command slot `slot` (0-18, the
// [KEY] line slot + 1) at the window's write position, as the keys of the
// user's keyboard are named: "Shift+F3", "Ctrl+[Del]", "[PgDn]" for ROLL UP,
// "[End]" for HELP, "Alt+X" for GRPH+X, both keys of a pair as "[Up],K".
void format_key_name(int id, int slot);
// The text format_key_name writes, and the name of one key ("" for none).
std::string key_names(int slot);
std::string key_name(KeyCode key);

// The guide's window in the program's colours, or a negative id when none
// could be opened; and one page (0-2) with the footer drawn into it.
int key_guide_open(ProgramKind kind);
void key_guide_draw(ProgramKind kind, int id, int page);
