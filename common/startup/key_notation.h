// Key specifications as TOVA.CFG's [KEY] section and the macro statement that
// queues keys write them: an optional prefix "\" (SHIFT), "^" (CTRL) or "*"
// (GRPH), then a character, "[Fnn]" or a bracketed key name such as "[UP]".
#pragma once

#include <cstdint>

#include "common/ui/keyboard.h"

namespace key_spec {

// What a specification that cannot be parsed binds: no key has this code.
constexpr KeyCode INVALID = 0xFFFF;

constexpr int FUNCTION_KEYS = 45;  // F1-F15, SHIFT+F1-F15, CTRL+F1-F15 in FKEY_CODES

// Parses one specification (already in capitals) into the KeyCode that the
// keyboard delivers for that key. Returns 0, or -1 with *code = INVALID.
//
// A function key of the SHIFT or CTRL group (by prefix, "\[F01]", or by
// number, "[F16]") carries KEY_SHIFT or KEY_CTRL as key_poll delivers it
// (354h for SHIFT+F1): without the bit the binding could never match.
int parse(const char* spec, KeyCode* code);

}  // namespace key_spec
