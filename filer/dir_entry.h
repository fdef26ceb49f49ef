// One entry of the filer's directory table, byte for byte as the work data
// keeps it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/le.h"

// One entry, laid out as the find record it was read from.
struct DirEntry {
  uint8_t tag = 0;            //  0: 1 tagged
  uint8_t reserved[20] = {};  //  1: the rest of the find record's reserved area (9-16: its file)
  uint8_t attribute = 0;      // 21
  le::U16 time;               // 22: hour 11-15, minute 5-10, seconds/2 0-4
  le::U16 date;               // 24: year-1980 9-15, month 5-8, day 0-4
  le::U32 size;               // 26: 0xFFFFFFFF for 4 GiB and more
  char name[13] = {};         // 30: 8.3, upper case, NUL-filled
};
static_assert(sizeof(DirEntry) == 43);
static_assert(offsetof(DirEntry, tag) == 0);
static_assert(offsetof(DirEntry, reserved) == 1);
static_assert(offsetof(DirEntry, attribute) == 21);
static_assert(offsetof(DirEntry, time) == 22);
static_assert(offsetof(DirEntry, date) == 24);
static_assert(offsetof(DirEntry, size) == 26);
static_assert(offsetof(DirEntry, name) == 30);
