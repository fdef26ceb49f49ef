// The eight work buffers: allocated once per start after the configuration
// has been read, in this order, which is also their order in the saved work
// data. Both programs allocate all eight so that the saved stream has the
// same shape whichever program wrote it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/text/text_utils.h"
#include "platform/le.h"

enum WorkBuffer : int {
  BUFFER_HISTORY = 0,
  BUFFER_MACRO_TEXT = 1,
  BUFFER_VARIABLES = 2,
  BUFFER_MACRO_CALLS = 3,
  BUFFER_KEY_MACRO = 4,
  BUFFER_DIRECTORY = 5,
  BUFFER_SECTIONS = 6,
  BUFFER_ITEMS = 7,
};

constexpr size_t SECTION_REC_BYTES = 112;
constexpr size_t ITEM_REC_BYTES = 80;
// Each table must stay below 64 KB; that also keeps the saved work data
// within the work-data store's page table.
constexpr size_t TABLE_LIMIT_BYTES = 65536;
constexpr int SMAX_LIMIT = static_cast<int>((TABLE_LIMIT_BYTES - 1) / SECTION_REC_BYTES);  // 585
constexpr int IMAX_LIMIT = static_cast<int>((TABLE_LIMIT_BYTES - 1) / ITEM_REC_BYTES);     // 819

struct HistoryBuffer {
  char bytes[640] = {};
};
static_assert(sizeof(HistoryBuffer) == 640);

struct MacroText {
  char bytes[1024] = {};
};
static_assert(sizeof(MacroText) == 1024);

struct VariableTable {
  char slots[VARIABLE_SLOTS][VARIABLE_BYTES] = {};
};
static_assert(sizeof(VariableTable) == 4608);

struct MacroFrame {
  char macro_name[14] = {};  //  0
  le::U16 macro_pos;         // 14
};
static_assert(sizeof(MacroFrame) == 16);
static_assert(offsetof(MacroFrame, macro_pos) == 14);

struct MacroCallStack {
  uint8_t depth = 0;     // 0: at most 3
  MacroFrame frames[4];  // 1
};
static_assert(sizeof(MacroCallStack) == 65);
static_assert(offsetof(MacroCallStack, frames) == 1);

struct KeyMacroBuffer {
  le::U16 words[256];  // word 0 the header, then the queued KeyCodes up to a 0
};
static_assert(sizeof(KeyMacroBuffer) == 512);

constexpr int DIRECTORY_RECORDS = 512;
constexpr int DIRECTORY_RECORD_BYTES = 43;
constexpr int DIRECTORY_PATH_BYTES = 81;  // 80 characters and a NUL
struct DirectoryBuffer {
  // Records 1-510 hold the entries. The filer's current directory has a
  // field of its own after them, because a path of up to 80 characters
  // does not fit in record 0; record 0 stays empty.
  uint8_t records[DIRECTORY_RECORDS][DIRECTORY_RECORD_BYTES] = {};
  char path[DIRECTORY_PATH_BYTES] = {};
};
static_assert(sizeof(DirectoryBuffer) == 22097);
static_assert(offsetof(DirectoryBuffer, path) == 22016);

// Size in bytes of one buffer; the two tables follow settings().smax/imax.
size_t work_buffer_size(int buffer);

// Allocates the eight buffers with the SMAX and IMAX of Settings and stores
// them in Settings::buffers. A table size of zero, one of 64 KB or more, or a
// failed allocation gives -1 (nothing is then left allocated), else 0.
int work_buffers_allocate();

// The clearing of a fresh start: every buffer zero, the three first-item
// indices of every SectionRec -1 (no items yet).
void work_buffers_clear();

// Gives the buffers back and clears Settings::buffers.
void work_buffers_release();

HistoryBuffer* history_buffer();
MacroText* macro_text();
VariableTable* variable_table();
MacroCallStack* macro_call_stack();
KeyMacroBuffer* key_macro_buffer();
DirectoryBuffer* directory_buffer();
// Sets the filer's directory ("C:\\NET"); false (nothing set) when there is
// no buffer or the path is longer than 80 characters.
bool set_filer_path(const char* dos_path);
uint8_t* section_table();  // smax records of SECTION_REC_BYTES
uint8_t* item_table();     // imax records of ITEM_REC_BYTES
