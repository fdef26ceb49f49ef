// The LIM EMS 4.0 driver that tovarun offers (INT 67h): the functions the
// work-data store uses, over the EMS region of the launcher's block, so that
// named handles outlive the programs' runs. Without tovarun there is no
// driver: driver_segment() is null and every function fails.
//
// Each function returns the status EMS gives in AH: 0 for success. The
// region's layout, the launcher's side, is platform/ems_region.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ems_region.h"

namespace ems {

inline constexpr int FRAME_PAGES = 4;      // physical pages of the page frame
inline constexpr uint16_t UNMAP = 0xFFFF;  // logical page that unmaps a physical page

enum : uint8_t {
  OK = 0x00,
  ERR_SOFTWARE = 0x80,
  ERR_INVALID_HANDLE = 0x83,
  ERR_NO_HANDLES = 0x85,
  ERR_TOO_MANY_PAGES = 0x87,    // more than the driver has at all
  ERR_NOT_ENOUGH_PAGES = 0x88,  // more than are free
  ERR_ZERO_PAGES = 0x89,
  ERR_LOGICAL_PAGE = 0x8A,
  ERR_PHYSICAL_PAGE = 0x8B,
  ERR_NAME_NOT_FOUND = 0xA0,
  ERR_NAME_EXISTS = 0xA1,  // 5301h; 5401h gives it for a name of all NULs
};

// The segment that the INT 67h vector points into: the device name lies at
// DEVICE_NAME_OFFSET. Null when no driver is installed.
const uint8_t* driver_segment();

uint8_t get_status();                                                   // 40h
uint8_t get_page_frame(uint8_t** frame);                                // 41h
uint8_t get_unallocated_pages(uint16_t* unallocated, uint16_t* total);  // 42h
uint8_t allocate_pages(uint16_t count, uint16_t* handle);               // 43h
// 44h: maps a logical page of the handle into a physical page of the frame;
// UNMAP as the logical page leaves the physical page unmapped.
uint8_t map_page(uint8_t physical, uint16_t logical, uint16_t handle);
uint8_t deallocate_pages(uint16_t handle);                       // 45h
uint8_t set_handle_name(uint16_t handle, const char* name);      // 5301h, 8 bytes
uint8_t search_handle_name(const char* name, uint16_t* handle);  // 5401h, 8 bytes

}  // namespace ems

// The work-data store's other backing, its temporary file. It lies in the
// host's temporary directory, never in the user's data, and its name is its
// own: two stores at once (two launchers, or a program and the one it runs)
// never meet in one file. Host paths and host descriptors, not DOS ones: the
// directory need not lie on any drive.
namespace private_file {

// Creates a new empty file that only this user may read and write, under a
// name nobody else has, in the first of TMP, TMPDIR and /tmp that is an
// absolute directory where it can be made; a file that is already there is
// never opened. Writes its host path (room bytes with the NUL) and an open
// descriptor for writing. 0, or a DOS error code when no directory served.
uint16_t create(char* path, size_t room, int* handle);
// Opens a file that create made, for reading; a link is not followed.
uint16_t open(const char* path, int* handle);
// The whole of the data, or a DOS error code (a full disk is ERR_WRITE_FAULT).
uint16_t write(int handle, const void* data, size_t bytes);
// Up to bytes, fewer only at the end of the file or on an error.
size_t read(int handle, void* data, size_t bytes);
// 0, or a DOS error code when data written could not be kept.
uint16_t close(int handle);
uint16_t remove(const char* path);

}  // namespace private_file
