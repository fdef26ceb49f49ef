// Expanding one command and handing it to the command runner: the program's
// $ codes, %NAME% references, the built-in word KYRA, and the tag step after
// a run that consumed a tagged item.
#pragma once

#include <cstddef>

// The walk over a command stops once the output has reached this many bytes;
// one code or reference may carry it further, up to the cut.
constexpr size_t EXPAND_WALK_LIMIT = 118;
constexpr size_t EXPANDED_COMMAND_MAX = 193;
// Room for the expanded command: its bytes, and the marks around every text
// a code produced (each such text is at least one byte long).
constexpr size_t EXPANDED_COMMAND_BYTES = 3 * EXPANDED_COMMAND_MAX + 4;

// Expands the command for the item it was started on (-1: none) into out
// (EXPANDED_COMMAND_BYTES). The text of each code stands between the code
// marks of the command runner (host_process::CODE_TEXT_BEGIN and _END), so that it
// is never read as shell syntax; the walk's limits count the other bytes. An item that is marked
// for the expansion only (nothing tagged) loses the mark again before this returns.
void expand_command_text(const char* command, int item, char* out);

// Expands and runs one command. KYRA (any case, anything after it) is the
// built-in word; anything else goes to execute_command. When the runner
// comes back (no launcher) after a command that consumed a tagged item and
// no macro is running, the tag step follows.
void expand_command(const char* command, int item);

// The bookkeeping after a run that consumed a tagged item: the tag at
// tag_scan goes and tag_scan steps past it, and while a tag run is active
// tag_count counts down. Nothing unless tag_run is set.
void finish_tag_step();
