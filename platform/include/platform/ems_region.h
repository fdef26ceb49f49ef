// The EMS driver's region in the launcher's block: the launcher lays it out
// when it makes the block, and the driver (platform/ems.h) keeps its handles
// and page owners there, so that they outlive the programs' runs. Only the
// layout, so that the block can be made without the driver.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/le.h"

namespace ems {

inline constexpr size_t PAGE_BYTES = 16384;
inline constexpr uint16_t MAX_PAGES = 2048;
inline constexpr int MAX_HANDLES = 32;  // handle 0 belongs to the operating system
inline constexpr size_t NAME_BYTES = 8;
// The device name at offset 0Ah of the driver's segment.
inline constexpr char DEVICE_NAME[8] = {'E', 'M', 'M', 'X', 'X', 'X', 'X', '0'};
inline constexpr size_t DEVICE_NAME_OFFSET = 0x0A;

struct HandleRec {
  uint8_t in_use = 0;
  uint8_t reserved = 0;
  le::U16 pages;
  char name[NAME_BYTES] = {};
  uint8_t reserved2[4] = {};
};
static_assert(sizeof(HandleRec) == 16);

struct RegionHeader {
  uint8_t device_header[DEVICE_NAME_OFFSET] = {};  //  0
  char device_name[8] = {};                        // 0Ah: "EMMXXXX0"
  le::U16 total_pages;                             // 12h
  le::U16 handle_count;                            // 14h
  uint8_t reserved[0x40 - 0x16] = {};              // 16h
  HandleRec handles[MAX_HANDLES];                  // 40h
};
static_assert(offsetof(RegionHeader, device_name) == 0x0A);
static_assert(offsetof(RegionHeader, total_pages) == 0x12);
static_assert(offsetof(RegionHeader, handle_count) == 0x14);
static_assert(offsetof(RegionHeader, handles) == 0x40);
static_assert(sizeof(RegionHeader) <= 0x400);

inline constexpr size_t OWNER_OFFSET = 0x400;  // one byte per page: its handle, 0 = free
inline constexpr size_t PAGES_OFFSET = 0x1000;
static_assert(OWNER_OFFSET + MAX_PAGES <= PAGES_OFFSET);

// Bytes of a region of that many pages (page-aligned), and laying one out
// in zeroed memory.
size_t region_bytes(uint16_t pages);
void format_region(uint8_t* region, uint16_t pages);

}  // namespace ems
