/*
 * Keeps one Settings record and hands out a modifiable reference.
 */
#include "common/state/settings.h"

namespace {
Settings g_settings;
}

Settings& settings() { return g_settings; }
