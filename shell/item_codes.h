// The shell's $ codes: how a command names the list's items. Every code
// takes the next tagged item from the tag iterator; when nothing is tagged,
// the item the command was started on is marked for the expansion so that
// the same codes name it.
//
//   $#  the item's section directory        $:  the list directory
//   $.  (nothing) makes that directory current
//   $<  the file name, in its directory     $@  the full path
//   $F  the stem of a titled or forum item  $N  the board number
//   $1-$9, $0, $A-$Y  a macro variable
#pragma once

#include <cstddef>

// The next tagged item from tag_scan on, in a form of item_file_name
// (0 and 2 the name, 1 the full path, 3 the section directory) written to
// out (ITEM_NAME_BYTES): 1, or 0 with out untouched. tag_scan is left on
// the item found. While a tag run is active and tags remain, a search that
// reaches the end of the used items starts once more from the first.
int next_tagged_name(int form, char* out);

// Writes the text of the code at `code` (a '$' and its character) for the
// item the command was started on (-1: none) at out, within room bytes
// including the NUL; returns the end of what was written.
char* expand_item_code(char* out, size_t room, const char* code, int item);

struct CommandHooks;

// The command layer's view of the shell (its $ codes, tags and the filer
// start of KYRA), which TOVA's program record carries.
const CommandHooks& shell_command_hooks();
