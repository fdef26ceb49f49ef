/*
 * Keeps takeover and release hooks in fixed arrays, so running them allocates nothing here, which
 * suits a release that may happen in a signal handler.
 */
#include "platform/terminal_hooks.h"

namespace terminal_hooks {
namespace {
constexpr int MAX_HOOKS = 8;
Hook g_takeover[MAX_HOOKS];
Hook g_release[MAX_HOOKS];
int g_takeover_count = 0;
int g_release_count = 0;
}  // namespace

void add_takeover(Hook hook) {
  if (g_takeover_count < MAX_HOOKS) g_takeover[g_takeover_count++] = hook;
}
void add_release(Hook hook) {
  if (g_release_count < MAX_HOOKS) g_release[g_release_count++] = hook;
}
void run_takeover() {
  for (int i = 0; i < g_takeover_count; ++i) g_takeover[i]();
}
// Runs in reverse order of registration, the last added first.
void run_release() {
  for (int i = g_release_count - 1; i >= 0; --i) g_release[i]();
}

}  // namespace terminal_hooks
