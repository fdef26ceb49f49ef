// The programs' side of the launcher: finding its segment, the restart, the
// SharedState it keeps, and the exit code of the last command.
#pragma once

#include <cstdint>

#include "common/state/handoff_area.h"

struct SharedState;

// The launcher's segment, or nullptr when there is none. The first call
// asks the platform for the parent's block and checks the signature at 180h;
// the answer holds for the rest of the run.
uint8_t* launcher_segment();

// The handoff area in the launcher's segment; nullptr without the launcher.
HandoffArea* handoff_area();

// The SharedState the launcher keeps (at shared_state_offset of its
// segment), or nullptr without the launcher.
SharedState* launcher_shared_state();

// The launcher is there and its handoff marker is not 0.
bool launcher_restart();

// The exit code of the command run last: the launcher's exit_code byte, or
// without the launcher that of the last command this program ran itself
// (0 before any).
uint8_t last_exit_code();
// A command this program ran as its child; under the launcher its code goes
// into exit_code too.
void note_exit_code(int code);

// Forgets the answer of launcher_segment (tests that attach blocks).
void launcher_segment_forget();
