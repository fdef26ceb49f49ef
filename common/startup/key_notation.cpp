/*
 * Turns one key specification into the key code to bind. parse strips an optional prefix, then
 * tries a plain character, a bracketed function key and the name table, in that order. Whatever
 * fits none of them goes through fail, so a refused specification still leaves a defined code
 * behind.
 */
#include "common/startup/key_notation.h"

#include <cstring>

namespace key_spec {
namespace {

struct NamedKey {
  const char* name;
  KeyCode code;
  // When false, a prefix is accepted but dropped: "\[TAB]" gives 0x09, the same as "[TAB]".
  bool takes_prefix;
};

// Compared in this order over the length of each name, so "[DELETE]" is DEL.
// CLR is SHIFT+HOME/CLR: SHIFT is held whenever it is typed, so the keyboard
// always delivers it with KEY_SHIFT.
constexpr NamedKey NAMED[] = {
    {"RLUP", 0x151, true}, {"RLDN", 0x149, true}, {"INS", 0x152, true},   {"DEL", 0x153, true},
    {"UP", 0x148, true},   {"<-", 0x14B, true},   {"->", 0x14D, true},    {"DN", 0x150, true},
    {"HOME", 0x147, true}, {"HELP", 0x14F, true}, {"CLR", 0x377, true},   {"BS", 0x08, false},
    {"TAB", 0x09, false},  {"ESC", 0x1B, false},  {"SPACE", 0x20, false},
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int fail(KeyCode* code) {
  *code = INVALID;
  return -1;
}

}  // namespace

int parse(const char* spec, KeyCode* code) {
  if (spec == nullptr) return fail(code);
  KeyCode prefix = 0;
  if (spec[0] == '\\') prefix = KEY_SHIFT;
  if (spec[0] == '^') prefix = KEY_CTRL;
  if (spec[0] == '*') prefix = KEY_GRPH;
  const char* s = prefix ? spec + 1 : spec;
  // Refuses an empty specification and a prefix standing alone, such as "^".
  if (s[0] == '\0') return fail(code);

  if (s[0] != '[') {
    auto c = static_cast<uint8_t>(s[0]);
    // "^A" becomes 0x41 - 0x40 = 1 with KEY_CTRL; characters outside this range keep their own
    // code beside the prefix bit.
    if (prefix == KEY_CTRL && c >= '@' && c <= '_') {
      *code = static_cast<KeyCode>((c - 0x40) | KEY_CTRL);
    } else {
      *code = static_cast<KeyCode>(c | prefix);
    }
    return 0;
  }

  if (s[1] == 'F' && is_digit(s[2]) && (is_digit(s[3]) || s[3] == ']')) {
    int n = is_digit(s[3]) ? (s[2] - '0') * 10 + (s[3] - '0') : s[2] - '0';
    if (prefix == KEY_GRPH) return fail(code);
    // "\[F01]" gives 0 + 15 and "[F16]" gives 16 - 1, both index 15. "[F0]" gives -1 and "^[F16]"
    // gives 45, which the range check refuses.
    int index = n - 1 + (prefix == KEY_SHIFT ? 15 : prefix == KEY_CTRL ? 30 : 0);
    if (index < 0 || index >= FUNCTION_KEYS) return fail(code);
    // Taken from the index, not the prefix, so that "[F16]" also gets KEY_SHIFT.
    KeyCode group = index >= 30 ? KEY_CTRL : index >= 15 ? KEY_SHIFT : 0;
    *code = static_cast<KeyCode>(FKEY_CODES[index] | group);
    return 0;
  }

  for (const NamedKey& key : NAMED) {
    if (std::strncmp(s + 1, key.name, std::strlen(key.name)) == 0) {
      *code = key.takes_prefix ? static_cast<KeyCode>(key.code | prefix) : key.code;
      return 0;
    }
  }
  return fail(code);
}

}  // namespace key_spec
