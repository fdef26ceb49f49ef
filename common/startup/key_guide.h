// The key guide of the help key: every command with the key that TOVA.CFG
// binds to it, and two pages of GRPH+letter commands.
#pragma once

#include "common/startup/options.h"

constexpr int KEY_GUIDE_PAGES = 3;

// Opens the guide, runs its key loop until ESC and closes it. The shell
// turns pages with the keys bound to the previous- and next-page slots, the
// filer with ROLL DOWN and ROLL UP.
void show_key_guide(ProgramKind kind);

// Writes the name of the first key bound to command slot `slot` (0-18, the
// [KEY] line slot + 1) at the window's write position: "SHIFT+F03",
// "CTRL+[DEL]", "CTRL+A", "[ESC]", "GRPH+X", "Q".
void format_key_name(int id, int slot);

// The guide's window in the program's colours, or a negative id when none
// could be opened; and one page (0-2) with the footer drawn into it.
int key_guide_open(ProgramKind kind);
void key_guide_draw(ProgramKind kind, int id, int page);
