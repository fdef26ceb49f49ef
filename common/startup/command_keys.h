// The command-key reader: every screen reads its keys here. A key bound in
// [KEY] becomes the CommandCode of its slot; keys that a macro queued in the
// KeyMacroBuffer are played back before the keyboard is read. A filter says
// which other keys the caller wants; all remaining keys are dropped.
#pragma once

#include <cstdint>

#include "common/state/settings.h"
#include "common/ui/keyboard.h"

using CommandCode = uint16_t;

// 0x1001 + n for command slot n (the [KEY] line n + 1). Where the shell and
// the filer attach different commands to a slot, both names are given.
enum : CommandCode {
  CMD_RETURN = 0x1000,
  CMD_CURSOR_UP = 0x1001,
  CMD_CURSOR_DOWN = 0x1002,
  CMD_CURSOR_LEFT = 0x1003,
  CMD_CURSOR_RIGHT = 0x1004,
  CMD_PAGE_PREV = 0x1005,
  CMD_PAGE_NEXT = 0x1006,
  CMD_FILER = 0x1007,        // TOVA: start the filer
  CMD_LOG_BROWSER = 0x1007,  // TOVAD: switch to the log browser
  CMD_EDITOR = 0x1008,
  CMD_RESCAN = 0x1009,        // TOVA: search the list again
  CMD_SORT_KIND = 0x1009,     // TOVAD: next sort order
  CMD_LIST_SELECT = 0x100A,   // TOVA
  CMD_DRIVE_SELECT = 0x100A,  // TOVAD
  CMD_FORUM_FORMAT = 0x100B,  // TOVA: forum display format
  CMD_COLUMNS = 0x100B,       // TOVAD: file columns
  CMD_TAG = 0x100C,
  CMD_TAG_ALL = 0x100D,
  CMD_DELETE = 0x100E,
  CMD_COPY = 0x100F,  // TOVAD only
  CMD_MOVE = 0x1010,  // TOVAD only
  CMD_DOS = 0x1011,
  CMD_HELP = 0x1012,
  CMD_QUIT = 0x1013,
  CMD_ESC = 0x1100,
};

constexpr CommandCode command_code(int slot) { return static_cast<CommandCode>(0x1001 + slot); }
constexpr bool is_command_code(uint16_t code) {
  return code == CMD_RETURN || code == CMD_ESC || (code >= CMD_CURSOR_UP && code <= CMD_QUIT);
}

// Filter bits: which keys come back besides the command keys.
enum : unsigned {
  KEYS_DIGITS = 0x01,      // "0"-"9" as typed
  KEYS_LETTERS = 0x02,     // letters as typed (small ones stay small)
  KEYS_FUNCTION = 0x04,    // keys with a function-key slot: F keys, RLUP to CLR
  KEYS_GRPH = 0x08,        // keys with KEY_GRPH
  KEYS_RETURN_ESC = 0x10,  // RETURN as CMD_RETURN, ESC as CMD_ESC
  KEYS_BS = 0x20,          // BS (08h)
  KEYS_ALL_SLOTS = 0x40,   // all 19 slots; without it only 0x1001-0x1005
};

// Header of the KeyMacroBuffer: playback running, and the index of the word
// last delivered in the low byte.
constexpr uint16_t KEY_MACRO_PLAYING = 0x8000;

// The next command code or key for the filter, or 0 when neither the queue
// nor the keyboard has one. Never waits. Keys whose low byte is 0Dh (RETURN
// with any modifiers) always come back unless something earlier claimed
// them.
uint16_t read_command_key(unsigned filter);
