// What the terminal can do, read once from its terminfo description.
#pragma once

#include "platform/terminal_frame.h"

namespace vram {

// A string capability of the description read by setupterm, without its
// padding; "" when absent.
std::string description_string(const char* name);
// The writer's capabilities from the description. colours: the screen
// uses the eight ANSI colours; adds_cr: the tty adds a carriage return to a
// line feed.
TerminalCaps caps_from_description(bool colours, bool adds_cr);

}  // namespace vram
