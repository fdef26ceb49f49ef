// The 43-byte record that a directory search fills (the DOS disk transfer area).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/le.h"

namespace dos {

struct FindRecord {
  // 0: drive, 1-4 search, 5-8 position, 9-16 what the search found (its
  // host name's identity, see current_name); byte 0 is free for callers
  // once copied, 17-20 are unused.
  uint8_t reserved[21] = {};
  uint8_t attribute = 0;  // 21
  le::U16 time;           // 22: hour 11-15, minute 5-10, seconds/2 0-4
  le::U16 date;           // 24: year-1980 9-15, month 5-8, day 0-4
  le::U32 size;           // 26
  char name[13] = {};     // 30: 8.3 name, upper case, NUL-filled
};
static_assert(sizeof(FindRecord) == 43);
// Where in the reserved area the host name's identity lies: a caller that
// keeps a found entry keeps these bytes with its name (see current_name).
constexpr size_t FIND_IDENTITY_AT = 9;
constexpr size_t FIND_IDENTITY_BYTES = 8;
static_assert(offsetof(FindRecord, attribute) == 21);
static_assert(offsetof(FindRecord, time) == 22);
static_assert(offsetof(FindRecord, date) == 24);
static_assert(offsetof(FindRecord, size) == 26);
static_assert(offsetof(FindRecord, name) == 30);

}  // namespace dos
