#include "common/ui/colours.h"

namespace {
// FIXME: the built-in colour values of entries 3-8 come with the window code.
ColorEntry g_table[UI_COLOUR_ENTRIES] = {};
}  // namespace

ColorEntry* ui_colour_table() { return g_table; }
