// What the terminal can do, read once from its terminfo description.
#pragma once

#include "platform/terminal_frame.h"

namespace vram {

// A string capability of the description read by setupterm, without its
// padding; "" when absent.
std::string description_string(const char* name);
// The writer's capabilities from the description, for a terminal whose
// modes add no carriage return to a line feed (the session's own, or a file
// standing in for a terminal). colours: the screen uses the eight ANSI
// colours.
TerminalCaps caps_from_description(bool colours);

}  // namespace vram
