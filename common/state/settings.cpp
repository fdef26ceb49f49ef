/*
 * Hands out the one Settings record, which run::state keeps.
 */
#include "common/state/settings.h"

#include "platform/run_state.h"

Settings& settings() { return run::state<Settings>(); }
