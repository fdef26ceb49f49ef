// The single-line editor of both programs: edits a Shift-JIS text in place
// in a window, insert or overwrite, moving and deleting whole characters,
// within a byte limit.
#pragma once

#include <cstdint>

// Edits buffer (limit + 1 bytes, NUL-terminated, its content the initial
// text) in a field of `cells` cells (limit when 0) at the window's write
// position, shown in colour; a longer text scrolls in the field. A
// character that would take the text past limit is refused with a beep.
// Returns the key that ended the edit: 0Dh (RETURN), 1Bh (ESC; the buffer
// is then empty though the field still shows the text), or any key with a
// bit in F00h that the editor does not use itself; -1 for a window that is
// not open. The root window is the active one afterwards.
int line_input(int id, char* buffer, int limit, uint16_t colour, int cells = 0);
