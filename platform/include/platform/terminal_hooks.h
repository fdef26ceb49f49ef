// What other platform services do when the screen back end takes the
// terminal over and gives it back (start, stop, suspend, resume, signals).
// Release hooks may run in a signal handler: they may only write bytes.
#pragma once

namespace terminal_hooks {

using Hook = void (*)();
void add_takeover(Hook hook);
void add_release(Hook hook);
void run_takeover();
void run_release();

}  // namespace terminal_hooks
