// Key specifications as TOVA.CFG's [KEY] section and the macro statement that
// queues keys write them: an optional prefix "\" (SHIFT), "^" (CTRL) or "*"
// (GRPH), then a character, "[Fnn]" or a bracketed key name such as "[UP]".
#pragma once

#include <cstdint>

namespace key_spec {

constexpr uint16_t EXT = 0x100;
constexpr uint16_t SHIFT = 0x200;
constexpr uint16_t CTRL = 0x400;
constexpr uint16_t GRPH = 0x800;

// What a specification that cannot be parsed binds: no key has this code.
constexpr uint16_t INVALID = 0xFFFF;

constexpr int FUNCTION_KEYS = 45;  // F1-F15, SHIFT+F1-F15, CTRL+F1-F15
constexpr int NAMED_KEYS = 11;     // RLUP ... CLR

// The function-key table, as the keyboard's function-key definitions send the
// keys (without the modifier bits that the keyboard adds to SHIFT and CTRL
// function keys), followed by the eleven named editing keys.
inline constexpr uint16_t FUNCTION_KEY_TABLE[FUNCTION_KEYS + NAMED_KEYS] = {
    // F1-F15
    0x13B, 0x13C, 0x13D, 0x13E, 0x13F, 0x140, 0x141, 0x142, 0x143, 0x144, 0x185, 0x186, 0x1F0,
    0x1F1, 0x1F2,
    // SHIFT+F1-F15
    0x154, 0x155, 0x156, 0x157, 0x158, 0x159, 0x15A, 0x15B, 0x15C, 0x15D, 0x187, 0x188, 0x1F3,
    0x1F4, 0x1F5,
    // CTRL+F1-F15
    0x15E, 0x15F, 0x160, 0x161, 0x162, 0x163, 0x164, 0x165, 0x166, 0x167, 0x189, 0x18A, 0x1F6,
    0x1F7, 0x1F8,
    // RLUP, RLDN, INS, DEL, UP, <-, ->, DN, HOME, HELP, CLR
    0x151, 0x149, 0x152, 0x153, 0x148, 0x14B, 0x14D, 0x150, 0x147, 0x14F, 0x177};

// Parses one specification (already in capitals) into the KeyCode that the
// keyboard delivers for that key. Returns 0, or -1 with *code = INVALID.
//
// A function key of the SHIFT or CTRL group (by prefix, "\[F01]", or by
// number, "[F16]") carries KEY_SHIFT or KEY_CTRL as the keyboard delivers it
// (0x354 for SHIFT+F1): without the bit the binding could never match.
int parse(const char* spec, uint16_t* code);

}  // namespace key_spec
