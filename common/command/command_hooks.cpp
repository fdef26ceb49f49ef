/*
 * Holds the one installed hook set that the command layer shares.
 */
#include "common/command/command_hooks.h"

namespace {
const CommandHooks* g_hooks = nullptr;
}  // namespace

void set_command_hooks(const CommandHooks* hooks) { g_hooks = hooks; }
const CommandHooks* command_hooks() { return g_hooks; }
