// The UI library's colour table. Entries 3-8 serve the message box, the
// error box, choice dialogs and menus, input boxes, the function-key line and
// the title line; [COLOR] lines four to nine replace them. Entries 0-2 live
// in Settings and are unused here.
#pragma once

#include "common/state/color_entry.h"

constexpr int UI_COLOUR_ENTRIES = 9;
ColorEntry* ui_colour_table();
