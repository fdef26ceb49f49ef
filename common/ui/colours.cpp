#include "common/ui/colours.h"

#include "platform/run_state.h"

namespace {
struct Colours {
  // Entries 3-8 as built in; [COLOR] lines four to nine replace them.
  ColorEntry table[UI_COLOUR_ENTRIES] = {
      {},
      {},
      {},
      {2, 0x0003, 0x000E, 0x000F, 0x000F, 0},  // 3 message box
      {2, 0x0003, 0x000E, 0x0004, 0x000F, 0},  // 4 error box
      {2, 0x0003, 0x000E, 0x000F, 0x020E, 0},  // 5 choice dialogs
      {2, 0x0003, 0x000E, 0x000F, 0x020F, 0},  // 6 input boxes
      {0, 0x0003, 0x0000, 0x000F, 0x020F, 0},  // 7 function-key line
      {0, 0x0003, 0x0000, 0x000F, 0x020F, 0},  // 8 title line and clock
  };
};
}  // namespace

ColorEntry* ui_colour_table() { return run::state<Colours>().table; }
