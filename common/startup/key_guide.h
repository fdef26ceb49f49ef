// The key guide of the help key: every command with the key that TOVA.CFG
// binds to it, and two pages of GRPH+letter commands.
#pragma once

#include <string>

#include "common/startup/options.h"
#include "common/ui/keyboard.h"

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
// could be opened. It is 22 lines high, or as high as the lines above the
// function-key line let it be.
int key_guide_open(ProgramKind kind);
// The pages of the guide in its window: the commands, then the GRPH
// commands 16 to a page (A-P, Q-Z), each split further where the window has
// fewer rows. Three in a window of 22 lines.
int key_guide_pages(ProgramKind kind, int id);
// One page (0 to key_guide_pages - 1) with the footer drawn into it.
void key_guide_draw(ProgramKind kind, int id, int page);
