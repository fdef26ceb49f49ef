/*
 * Keeps takeover and release hooks in one shared table, each list holding at most MAX_HOOKS
 * entries.
 */
#include "platform/terminal_hooks.h"

namespace terminal_hooks {

void add_takeover(Hook hook) {
  Table& t = table();
  if (t.takeover_count < Table::MAX_HOOKS) t.takeover[t.takeover_count++] = hook;
}
void add_release(Hook hook) {
  Table& t = table();
  if (t.release_count < Table::MAX_HOOKS) t.release[t.release_count++] = hook;
}
void run_takeover() {
  Table& t = table();
  for (int i = 0; i < t.takeover_count; ++i) t.takeover[i]();
}
// Runs backwards, so that the hook added last lets go first.
void run_release() {
  Table& t = table();
  for (int i = t.release_count - 1; i >= 0; --i) t.release[i]();
}

}  // namespace terminal_hooks
