// The work-data store: the eight work buffers as one byte stream, kept
// across a handoff in EMS or in a temporary file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/state/handoff_area.h"
#include "platform/le.h"

constexpr uint32_t STORE_PAGE_BYTES = 16384;
constexpr int STORE_MAX_PAGES = 16;
// Names the EMS handle. The temporary file has a name of its own per save.
inline constexpr char STORE_NAME[8] = "TOVA   ";

// store_open modes
constexpr int STORE_CREATE = 0;
constexpr int STORE_OPEN_READ = 1;
// store_close modes
constexpr int STORE_CLOSE_READ = 0;
constexpr int STORE_CLOSE_WRITTEN = 1;

// 0 when a usable EMS driver is there (its page frame is then remembered),
// -1 otherwise.
int ems_present();

// Opens the store of `count` pages: for writing in EMS when it has more free
// pages than count, else in heap pages; for reading from the named EMS
// handle, else from the temporary file. 0 or -1.
int store_open(int mode, const char* name, int count);
// Copy between a buffer and the store; each returns position + length.
uint32_t store_write(uint32_t position, const void* source, uint32_t length);
uint32_t store_read(uint32_t position, void* destination, uint32_t length);
// After writing: EMS keeps its handle, heap pages go to the temporary file.
// After reading: the EMS handle is freed, or the pages and the file.
// 0, or -1 when the pages could not be written to the file.
int store_close(int mode);

// (IMAX x 80 + SMAX x 112) div 16384 + 5 for this start's table sizes.
int store_page_count();
// Bytes of the stream for this start's table sizes.
uint32_t store_stream_bytes();

// Writes the work buffers into the store. 0, or -1 when nothing could be
// saved (no buffers yet, or neither EMS, heap pages nor the file served).
int save_work_data();

// What to do with the buffers when the saved stream cannot be had.
enum class RestoreFailure : uint8_t {
  ClearBuffers,  // a restart: clear them and the run state as at a fresh start, and say so
  KeepBuffers,   // the buffers never left memory: keep them as they are
};
// Reads the buffers back from the store and releases it. 0, or -1 when the
// stream was missing, incomplete, or saved with other table sizes.
int restore_work_data(RestoreFailure failure = RestoreFailure::ClearBuffers);

// Where the last save went, until the restore releases it.
enum class StoreBacking : uint8_t { None = 0, Ems = 1, HeapPages = 2, DirectFile = 3 };
StoreBacking saved_backing();
// The host path of the temporary file that the last save wrote or the
// record hands to the restore, "" when there is none.
const char* store_file_path();

// The record of a save, in the launcher's segment when it is there so that
// the next program finds it, else in this program.
struct StoreRecord {
  char magic[4] = {};        //  0: "TVSW" while a save waits for its restore
  uint8_t backing = 0;       //  4: StoreBacking
  uint8_t reserved = 0;      //  5
  le::I16 smax;              //  6: the table sizes of the save
  le::I16 imax;              //  8
  le::U32 stream_bytes;      // 10
  le::U32 checksum;          // 14: FNV-1a of the stream's words
  char file_path[110] = {};  // 18: the temporary file's host path, "" when EMS held it
};
static_assert(sizeof(StoreRecord) == STORE_RECORD_BYTES);
static_assert(offsetof(StoreRecord, backing) == 4);
static_assert(offsetof(StoreRecord, smax) == 6);
static_assert(offsetof(StoreRecord, imax) == 8);
static_assert(offsetof(StoreRecord, stream_bytes) == 10);
static_assert(offsetof(StoreRecord, checksum) == 14);
static_assert(offsetof(StoreRecord, file_path) == 18);

// Tests: heap pages cannot be had, so the direct file form is used.
void store_fail_heap_pages_for_test(bool fail);
