// Everything read from TOVA.CFG. Cleared and rebuilt at every start.
#pragma once

#include <cstdint>

#include "common/state/color_entry.h"

constexpr int SETTINGS_COLORS = 3;
constexpr int TOOL_COMMAND_BYTES = 64;  // FILER= and EDITOR=: 63 characters and the NUL
constexpr int BROWSE_SECTIONS = 4;
constexpr int FUNC_SLOTS = 60;
constexpr int GRPH_SLOTS = 26;
constexpr int COMMAND_BYTES = 128;
constexpr int COMMAND_SLOTS = 19;  // CommandCode 0x1001-0x1013
constexpr int WORK_BUFFER_COUNT = 8;

// mode_flags
constexpr uint16_t MODE_DELETE_CONFIRM = 0x0001;  // DELETE=Y
constexpr uint16_t MODE_WARNING = 0x0002;         // WARNING=Y
constexpr uint16_t MODE_WARP_SHIFT = 2;           // WARP=1 or 2
constexpr uint16_t MODE_WARP_MASK = 0x000C;
constexpr uint16_t MODE_JUMP = 0x0010;    // JUMP=Y
constexpr uint16_t MODE_RTN = 0x0020;     // RTN=Y
constexpr uint16_t MODE_DELAY_SHIFT = 6;  // DELAY=n, n modulo 16
constexpr uint16_t MODE_DELAY_MASK = 0x03C0;

struct Settings {
  uint16_t mode_flags = 0;
  ColorEntry colors[SETTINGS_COLORS] = {};  // list/filer screens, key guide, filer screen
  char filer_command[TOOL_COMMAND_BYTES] = {};
  char editor_command[TOOL_COMMAND_BYTES] = {};
  uint32_t browse_pos[BROWSE_SECTIONS] = {};           // just after the [BROWSEn] header, 0 = none
  uint32_t menu_pos = 0;                               // just after the last SMAX= or IMAX= line
  uint8_t menu_count = 0;                              // MENU lines seen after it
  char func_commands[FUNC_SLOTS][COMMAND_BYTES] = {};  // function-key slots 1-60
  char grph_commands[GRPH_SLOTS][COMMAND_BYTES] = {};  // GRPH+A to GRPH+Z
  uint32_t mcr_pos = 0;                                // just after the [MCR] header, 0 = none
  uint16_t command_keys[COMMAND_SLOTS][2] = {};        // two KeyCodes per command slot, 0 unbound
  uint8_t* buffers[WORK_BUFFER_COUNT] = {};            // the work buffers, see work_buffers.h
  int16_t smax = 0;                                    // SectionRec records
  int16_t imax = 0;                                    // ItemRec records
};

// The one record of the program.
Settings& settings();

inline int warp(const Settings& s) { return (s.mode_flags & MODE_WARP_MASK) >> MODE_WARP_SHIFT; }
inline int delay_hour(const Settings& s) {
  return (s.mode_flags & MODE_DELAY_MASK) >> MODE_DELAY_SHIFT;
}
