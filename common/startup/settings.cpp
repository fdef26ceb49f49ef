/*
 * Keeps one Settings object that callers share through the returned reference.
 */
#include "common/startup/settings.h"

namespace {
Settings g_settings;
}

Settings& settings() { return g_settings; }
