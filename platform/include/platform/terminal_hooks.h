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

// The hooks as the terminal session keeps them.
struct Table {
  static constexpr int MAX_HOOKS = 8;
  Hook takeover[MAX_HOOKS] = {};
  Hook release[MAX_HOOKS] = {};
  int takeover_count = 0;
  int release_count = 0;
};
Table& table();

}  // namespace terminal_hooks
