/*
 * Owns the memory behind the work buffers and publishes it as raw pointers in Settings::buffers,
 * which the typed accessors read. The two table sizes come from smax and imax, so both must be set
 * before allocation. Allocation gives all the buffers or none and leaves their bytes
 * uninitialised, so they must be cleared or filled before they are read. Release drops memory and
 * pointers together.
 */
#include "common/state/work_buffers.h"

#include <cstring>
#include <memory>
#include <new>

#include "common/state/settings.h"
#include "platform/run_state.h"

namespace {

// Indexed by WorkBuffer 0 to 5, so the order must follow that enum.
constexpr size_t FIXED_SIZES[6] = {sizeof(HistoryBuffer),  sizeof(MacroText),
                                   sizeof(VariableTable),  sizeof(MacroCallStack),
                                   sizeof(KeyMacroBuffer), sizeof(DirectoryBuffer)};

// The three view_first fields of a SectionRec.
constexpr size_t VIEW_FIRST_OFFSETS[3] = {5, 9, 13};

// The memory behind Settings::buffers.
struct WorkBlocks {
  std::unique_ptr<uint8_t[]> blocks[WORK_BUFFER_COUNT];
  // Sizes as allocated, so a later change of smax or imax cannot make a clear run past a block.
  size_t sizes[WORK_BUFFER_COUNT] = {};
};
WorkBlocks& work() { return run::state<WorkBlocks>(); }

size_t table_bytes(int16_t count, size_t record_bytes) {
  // Without the test, a count of -1 would become a huge size_t.
  return count > 0 ? static_cast<size_t>(count) * record_bytes : 0;
}

}  // namespace

size_t work_buffer_size(int buffer) {
  if (buffer >= 0 && buffer < 6) return FIXED_SIZES[buffer];
  if (buffer == BUFFER_SECTIONS) return table_bytes(settings().smax, SECTION_REC_BYTES);
  if (buffer == BUFFER_ITEMS) return table_bytes(settings().imax, ITEM_REC_BYTES);
  return 0;
}

int work_buffers_allocate() {
  // A second call starts over, so pointers taken before it are dead.
  work_buffers_release();
  WorkBlocks& w = work();
  for (int i = 0; i < WORK_BUFFER_COUNT; ++i) {
    size_t size = work_buffer_size(i);
    // A table of 64 KB or more could not be had on the original machine, and
    // the work-data store only holds the stream of tables below that size.
    if (size == 0 || (i >= BUFFER_SECTIONS && size >= TABLE_LIMIT_BYTES)) {
      work_buffers_release();
      return -1;
    }
    w.blocks[i].reset(new (std::nothrow) uint8_t[size]);
    if (!w.blocks[i]) {
      work_buffers_release();
      return -1;
    }
    w.sizes[i] = size;
    settings().buffers[i] = w.blocks[i].get();
  }
  return 0;
}

void work_buffers_clear() {
  WorkBlocks& w = work();
  for (int i = 0; i < WORK_BUFFER_COUNT; ++i)
    if (w.blocks[i]) std::memset(w.blocks[i].get(), 0, w.sizes[i]);
  if (uint8_t* sections = w.blocks[BUFFER_SECTIONS].get()) {
    // With smax 2 the block is 224 bytes; the second record's fields lie at 117, 121 and 125.
    for (size_t r = 0; r < w.sizes[BUFFER_SECTIONS] / SECTION_REC_BYTES; ++r)
      for (size_t offset : VIEW_FIRST_OFFSETS)
        le::store16(sections + r * SECTION_REC_BYTES + offset, 0xFFFF);
  }
}

void work_buffers_release() {
  WorkBlocks& w = work();
  for (int i = 0; i < WORK_BUFFER_COUNT; ++i) {
    w.blocks[i].reset();
    w.sizes[i] = 0;
    settings().buffers[i] = nullptr;
  }
}

HistoryBuffer* history_buffer() {
  // The cast runs no constructor, so the struct's member defaults do not apply. Null before
  // allocation and after release.
  return reinterpret_cast<HistoryBuffer*>(settings().buffers[BUFFER_HISTORY]);
}
MacroText* macro_text() {
  return reinterpret_cast<MacroText*>(settings().buffers[BUFFER_MACRO_TEXT]);
}
VariableTable* variable_table() {
  return reinterpret_cast<VariableTable*>(settings().buffers[BUFFER_VARIABLES]);
}
MacroCallStack* macro_call_stack() {
  return reinterpret_cast<MacroCallStack*>(settings().buffers[BUFFER_MACRO_CALLS]);
}
KeyMacroBuffer* key_macro_buffer() {
  return reinterpret_cast<KeyMacroBuffer*>(settings().buffers[BUFFER_KEY_MACRO]);
}
DirectoryBuffer* directory_buffer() {
  return reinterpret_cast<DirectoryBuffer*>(settings().buffers[BUFFER_DIRECTORY]);
}
bool set_filer_path(const char* dos_path) {
  DirectoryBuffer* dir = directory_buffer();
  size_t n = std::strlen(dos_path);
  if (dir == nullptr || n >= sizeof dir->path) return false;
  // Zeroed whole, so nothing of a longer earlier path stays behind the new one.
  std::memset(dir->path, 0, sizeof dir->path);
  std::memcpy(dir->path, dos_path, n);
  return true;
}
uint8_t* section_table() { return settings().buffers[BUFFER_SECTIONS]; }
uint8_t* item_table() { return settings().buffers[BUFFER_ITEMS]; }
