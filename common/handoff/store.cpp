#include "common/handoff/store.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "common/state/launcher_block.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/state/work_buffers.h"
#include "common/text/messages.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/ems.h"
#include "platform/keyboard.h"
#include "platform/run_state.h"

namespace {

constexpr char RECORD_MAGIC[4] = {'T', 'V', 'S', 'W'};

struct Store {
  int count = 0;
  uint8_t* pages[STORE_MAX_PAGES] = {};
  bool heap = false;     // pages are heap blocks (else the EMS frame)
  int ems_handle = -1;   // -1: not in EMS
  int mapped_page = -1;  // -1: none
  bool failed = false;   // a page could not be mapped
  // The temporary file this run wrote or was handed, "" when none.
  char file_path[sizeof StoreRecord::file_path] = {};
  uint8_t* frame = nullptr;  // the EMS page frame, once ems_present found it
  bool fail_heap = false;    // tests: heap pages cannot be had
  // Without the launcher the record is ours.
  StoreRecord own_record;

  Store() = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  // Heap pages still held when the run ends go with it; a file or an EMS
  // handle stays for the restore that may follow.
  ~Store() {
    if (heap)
      for (uint8_t* page : pages) std::free(page);
  }
};

Store& store() { return run::state<Store>(); }

StoreRecord* record() {
  uint8_t* segment = launcher_segment();
  if (segment == nullptr) return &store().own_record;
  return reinterpret_cast<StoreRecord*>(segment + STORE_RECORD_SEGMENT_OFFSET);
}

// Fields of one size are copied whole; a longer source is cut.
void copy_field(char* to, size_t to_bytes, const char* from, size_t from_bytes) {
  size_t n = std::min(strnlen(from, from_bytes), to_bytes - 1);
  std::memcpy(to, from, n);
  to[n] = '\0';
}

bool record_valid(const StoreRecord& r) {
  return std::memcmp(r.magic, RECORD_MAGIC, sizeof RECORD_MAGIC) == 0;
}

void free_heap_pages() {
  Store& st = store();
  if (st.heap) {
    for (uint8_t*& page : st.pages) {
      std::free(page);
      page = nullptr;
    }
  }
  st.heap = false;
}

uint8_t* new_heap_page() {
  Store& st = store();
  if (st.fail_heap) return nullptr;
  return static_cast<uint8_t*>(std::calloc(1, STORE_PAGE_BYTES));
}

bool map_page(int page) {
  Store& st = store();
  if (page < 0 || page >= st.count) return false;
  if (page == st.mapped_page) return true;
  if (st.ems_handle >= 0 && ems::map_page(0, static_cast<uint16_t>(page),
                                          static_cast<uint16_t>(st.ems_handle)) != ems::OK)
    return false;
  st.mapped_page = page;
  return true;
}

void unmap_frame() {
  Store& st = store();
  if (st.ems_handle >= 0) ems::map_page(0, ems::UNMAP, static_cast<uint16_t>(st.ems_handle));
  st.mapped_page = -1;
}

bool write_all(int handle, const void* data, size_t bytes) {
  return private_file::write(handle, data, bytes) == dos::OK;
}

// A new temporary file under a name of its own, so that another store
// (another launcher's, or that of a program this one runs) never meets it.
bool create_file(int* handle) {
  Store& st = store();
  return private_file::create(st.file_path, sizeof st.file_path, handle) == dos::OK;
}

void remove_file() {
  Store& st = store();
  if (st.file_path[0] != '\0') private_file::remove(st.file_path);
  st.file_path[0] = '\0';
}

// Writes all the pieces into a new temporary file; on any failure nothing
// of it stays behind.
template <typename Pieces>
bool write_file(Pieces pieces) {
  int handle = -1;
  if (!create_file(&handle)) return false;
  bool ok = pieces(handle);
  if (private_file::close(handle) != dos::OK) ok = false;
  if (!ok) remove_file();
  return ok;
}

// FNV-1a over the stream's eight-byte words (a byte at a time would take
// longer than copying the stream), the same however the stream is cut into
// pieces.
class StreamHash {
 public:
  void add(const uint8_t* data, size_t bytes) {
    while (bytes > 0 && filled_ > 0) take(*data++, bytes);
    for (; bytes >= 8; data += 8, bytes -= 8) {
      uint64_t word = 0;
      std::memcpy(&word, data, 8);
      mix(word);
    }
    while (bytes > 0) take(*data++, bytes);
  }
  uint32_t value() const {
    uint64_t h = hash_;
    if (filled_ > 0) {
      uint64_t word = 0;
      std::memcpy(&word, pending_, filled_);
      h = (h ^ word ^ filled_) * PRIME;
    }
    return static_cast<uint32_t>(h ^ (h >> 32));
  }

 private:
  static constexpr uint64_t PRIME = 1099511628211u;
  void mix(uint64_t word) { hash_ = (hash_ ^ word) * PRIME; }
  void take(uint8_t byte, size_t& bytes) {
    pending_[filled_++] = byte;
    --bytes;
    if (filled_ == 8) {
      uint64_t word = 0;
      std::memcpy(&word, pending_, 8);
      mix(word);
      filled_ = 0;
    }
  }
  uint64_t hash_ = 14695981039346656037u;
  uint8_t pending_[8] = {};
  size_t filled_ = 0;
};

// The stream's checksum, over its eight pieces wherever they lie.
uint32_t pieces_checksum(uint8_t* const* pieces) {
  StreamHash h;
  for (int i = 0; i < WORK_BUFFER_COUNT; ++i) h.add(pieces[i], work_buffer_size(i));
  return h.value();
}

uint32_t buffers_checksum() { return pieces_checksum(settings().buffers); }

// Gives back what store_open took without keeping anything.
void store_discard() {
  Store& st = store();
  unmap_frame();
  if (st.ems_handle >= 0) {
    ems::deallocate_pages(static_cast<uint16_t>(st.ems_handle));
    st.ems_handle = -1;
  }
  free_heap_pages();
}

int write_direct() {
  bool ok = write_file([](int handle) {
    for (int i = 0; i < WORK_BUFFER_COUNT; ++i)
      if (!write_all(handle, settings().buffers[i], work_buffer_size(i))) return false;
    return true;
  });
  return ok ? 0 : -1;
}

bool read_direct(uint8_t* const* pieces) {
  Store& st = store();
  int handle = -1;
  bool ok = st.file_path[0] != '\0' && private_file::open(st.file_path, &handle) == dos::OK;
  for (int i = 0; ok && i < WORK_BUFFER_COUNT; ++i)
    ok = private_file::read(handle, pieces[i], static_cast<uint32_t>(work_buffer_size(i))) ==
         work_buffer_size(i);
  if (handle >= 0) private_file::close(handle);
  remove_file();
  return ok;
}

// The file a restore reads is the one the record names (it carries the full
// path, wherever the save was made); without a record, the one this run
// wrote.
void take_recorded_path(const StoreRecord& rec) {
  Store& st = store();
  if (record_valid(rec) && rec.file_path[0] != '\0')
    copy_field(st.file_path, sizeof st.file_path, rec.file_path, sizeof rec.file_path);
}

// A restart that cannot have its work data starts from what a fresh start
// has, rather than from tables that no longer match its run state.
void start_over() {
  work_buffers_clear();
  SharedState& state = shared_state();
  state.run_flags &= static_cast<uint8_t>(~RUN_MACRO_RUNNING);
  set_run_mode(state, 0);
  state.run_flags2 &= static_cast<uint8_t>(~RUN2_TAG_RUN);
  state.tag_run_active = 0;
  state.tag_scan = 0;
  state.tag_count = 0;
  state.section_top = 0;
  state.section_row = 0;
  state.item_top = 0;
  state.item_row = 0;
  std::memset(state.pending_command, 0, sizeof state.pending_command);
  state.view_flags = static_cast<uint16_t>(state.view_flags | VIEW_REFRESH);
  console::puts(text::MSG_WORK_DATA_LOST);
  console::puts(text::MSG_PRESS_ANY_KEY);
  keyboard::console_wait_key();
}

}  // namespace

int ems_present() {
  Store& st = store();
  const uint8_t* segment = ems::driver_segment();
  if (segment == nullptr) return -1;
  if (std::memcmp(segment + ems::DEVICE_NAME_OFFSET, ems::DEVICE_NAME, sizeof ems::DEVICE_NAME) !=
      0)
    return -1;
  if (ems::get_status() != ems::OK) return -1;
  uint8_t* frame = nullptr;
  if (ems::get_page_frame(&frame) != ems::OK) return -1;
  st.frame = frame;
  return 0;
}

int store_page_count() {
  const Settings& s = settings();
  return static_cast<int>((static_cast<int32_t>(s.imax) * 80 + static_cast<int32_t>(s.smax) * 112) /
                              static_cast<int32_t>(STORE_PAGE_BYTES) +
                          5);
}

uint32_t store_stream_bytes() {
  uint32_t total = 0;
  for (int i = 0; i < WORK_BUFFER_COUNT; ++i) total += static_cast<uint32_t>(work_buffer_size(i));
  return total;
}

namespace {

// EMS pages under our name, when the driver has more free than count.
bool create_ems_pages(Store& st, const char* name, int count) {
  if (ems_present() != 0) return false;
  uint16_t handle = 0;
  // A handle of our name is left from a save that never got its restore; it
  // would take the pages and the name.
  if (ems::search_handle_name(name, &handle) == ems::OK) ems::deallocate_pages(handle);
  uint16_t free_pages = 0, total = 0;
  if (ems::get_unallocated_pages(&free_pages, &total) != ems::OK || free_pages <= count ||
      ems::allocate_pages(static_cast<uint16_t>(count), &handle) != ems::OK)
    return false;
  if (ems::set_handle_name(handle, name) != ems::OK) {
    ems::deallocate_pages(handle);
    return false;
  }
  st.ems_handle = handle;
  return true;
}

// Heap pages for the whole store, each filled from the file when one is
// given; false (none kept) when one cannot be had.
bool take_heap_pages(Store& st, int count, int file = -1) {
  st.heap = true;
  for (int i = 0; i < count; ++i) {
    st.pages[i] = new_heap_page();
    if (st.pages[i] == nullptr) {
      free_heap_pages();
      return false;
    }
    if (file >= 0) private_file::read(file, st.pages[i], STORE_PAGE_BYTES);
  }
  return true;
}

// The pages of a save: in EMS when there is room, else on the heap.
bool create_pages(Store& st, const char* name, int count) {
  return create_ems_pages(st, name, count) || take_heap_pages(st, count);
}

// The pages of a restore: the EMS handle of our name, else heap pages read
// from the temporary file.
bool open_pages(Store& st, const char* name, int count) {
  uint16_t handle = 0;
  if (ems_present() == 0 && ems::search_handle_name(name, &handle) == ems::OK) {
    st.ems_handle = handle;
    return true;
  }
  int file = -1;
  if (st.file_path[0] == '\0' || private_file::open(st.file_path, &file) != dos::OK) return false;
  bool ok = take_heap_pages(st, count, file);
  private_file::close(file);
  return ok;
}

}  // namespace

int store_open(int mode, const char* name, int count) {
  Store& st = store();
  // A handle kept after writing belongs to the restore, not to this open.
  free_heap_pages();
  st.ems_handle = -1;
  if (count <= 0 || count > STORE_MAX_PAGES) return -1;
  st.count = count;
  st.failed = false;
  if (mode == STORE_OPEN_READ) take_recorded_path(*record());
  bool opened = mode == STORE_CREATE ? create_pages(st, name, count) : open_pages(st, name, count);
  if (!opened) return -1;
  if (st.ems_handle >= 0)
    for (int i = 0; i < count; ++i) st.pages[i] = st.frame;
  st.mapped_page = -1;
  map_page(0);
  return 0;
}

uint32_t store_write(uint32_t position, const void* source, uint32_t length) {
  Store& st = store();
  uint32_t end = position + length;
  const uint8_t* from = static_cast<const uint8_t*>(source);
  while (position < end) {
    int page = static_cast<int>(position / STORE_PAGE_BYTES);
    uint32_t offset = position % STORE_PAGE_BYTES;
    uint32_t n = std::min(end - position, STORE_PAGE_BYTES - offset);
    if (!map_page(page)) {
      st.failed = true;
      break;
    }
    std::memcpy(st.pages[page] + offset, from, n);
    from += n;
    position += n;
  }
  return end;
}

uint32_t store_read(uint32_t position, void* destination, uint32_t length) {
  Store& st = store();
  uint32_t end = position + length;
  uint8_t* to = static_cast<uint8_t*>(destination);
  while (position < end) {
    int page = static_cast<int>(position / STORE_PAGE_BYTES);
    uint32_t offset = position % STORE_PAGE_BYTES;
    uint32_t n = std::min(end - position, STORE_PAGE_BYTES - offset);
    if (!map_page(page)) {
      st.failed = true;
      break;
    }
    std::memcpy(to, st.pages[page] + offset, n);
    to += n;
    position += n;
  }
  return end;
}

int store_close(int mode) {
  Store& st = store();
  int result = 0;
  if (mode == STORE_CLOSE_WRITTEN) {
    if (st.ems_handle >= 0) {
      unmap_frame();  // the handle stays for the restore
    } else {
      bool ok = write_file([&st](int handle) {
        for (int i = 0; i < st.count; ++i)
          if (!write_all(handle, st.pages[i], STORE_PAGE_BYTES)) return false;
        return true;
      });
      if (!ok) result = -1;
      free_heap_pages();
    }
  } else {
    if (st.ems_handle >= 0) {
      unmap_frame();
      if (ems::deallocate_pages(static_cast<uint16_t>(st.ems_handle)) != ems::OK) {
        console::puts(text::MSG_EMS_FREE_FAILED);
        console::puts("\r\n");
      }
      st.ems_handle = -1;
    } else {
      free_heap_pages();
      remove_file();
    }
  }
  st.mapped_page = -1;
  return result;
}

int save_work_data() {
  Store& st = store();
  Settings& s = settings();
  StoreRecord* rec = record();
  // A save that never got its restore (its program was killed) left a file
  // that nothing will read: it is ours, and only takes room.
  if (record_valid(*rec) && rec->file_path[0] != '\0') {
    take_recorded_path(*rec);
    remove_file();
  }
  *rec = StoreRecord{};
  st.file_path[0] = '\0';
  if (s.buffers[0] == nullptr) return -1;
  int count = store_page_count();
  StoreBacking backing = StoreBacking::None;
  if (store_open(STORE_CREATE, STORE_NAME, count) == 0) {
    uint32_t position = 0;
    for (int i = 0; i < WORK_BUFFER_COUNT; ++i)
      position = store_write(position, s.buffers[i], static_cast<uint32_t>(work_buffer_size(i)));
    bool in_ems = st.ems_handle >= 0;
    if (st.failed) {
      // An EMS page that cannot be mapped holds nothing; the file still can.
      store_discard();
    } else if (store_close(STORE_CLOSE_WRITTEN) == 0) {
      backing = in_ems ? StoreBacking::Ems : StoreBacking::HeapPages;
    }
  }
  if (backing == StoreBacking::None) {
    if (write_direct() != 0) return -1;
    backing = StoreBacking::DirectFile;
  }
  std::memcpy(rec->magic, RECORD_MAGIC, sizeof RECORD_MAGIC);
  rec->backing = static_cast<uint8_t>(backing);
  rec->smax = s.smax;
  rec->imax = s.imax;
  rec->stream_bytes = store_stream_bytes();
  rec->checksum = buffers_checksum();
  if (backing != StoreBacking::Ems)
    copy_field(rec->file_path, sizeof rec->file_path, st.file_path, sizeof st.file_path);
  return 0;
}

int restore_work_data(RestoreFailure failure) {
  Store& st = store();
  Settings& s = settings();
  StoreRecord* rec = record();
  StoreRecord saved = *rec;
  uint32_t bytes = store_stream_bytes();
  int count = store_page_count();
  bool ok = false;
  // A restart reads straight into the buffers, which a failed restore
  // clears anyway; a restore around a command keeps them until the whole
  // stream is known good.
  bool into_buffers = failure == RestoreFailure::ClearBuffers && s.buffers[0] != nullptr;
  std::unique_ptr<uint8_t[]> stream(into_buffers ? nullptr : new (std::nothrow) uint8_t[bytes]);
  uint8_t* pieces[WORK_BUFFER_COUNT] = {};
  for (uint32_t i = 0, position = 0; i < WORK_BUFFER_COUNT && (into_buffers || stream); ++i) {
    pieces[i] = into_buffers ? s.buffers[i] : stream.get() + position;
    position += static_cast<uint32_t>(work_buffer_size(static_cast<int>(i)));
  }
  if (!record_valid(saved)) {
    // Nothing of ours to read; a handle of our name is left over and only
    // takes room.
    uint16_t handle = 0;
    if (ems_present() == 0 && ems::search_handle_name(STORE_NAME, &handle) == ems::OK)
      ems::deallocate_pages(handle);
  } else if (saved.smax.get() != s.smax || saved.imax.get() != s.imax ||
             saved.stream_bytes.get() != bytes || pieces[0] == nullptr) {
    // Saved with other table sizes: the stream does not fit these tables.
    if (store_open(STORE_OPEN_READ, STORE_NAME, count) == 0) {
      store_close(STORE_CLOSE_READ);
    } else {
      remove_file();
    }
  } else if (store_open(STORE_OPEN_READ, STORE_NAME, count) == 0) {
    uint32_t position = 0;
    for (int i = 0; i < WORK_BUFFER_COUNT; ++i)
      position = store_read(position, pieces[i], static_cast<uint32_t>(work_buffer_size(i)));
    ok = !st.failed;
    store_close(STORE_CLOSE_READ);
  } else {
    take_recorded_path(saved);
    ok = read_direct(pieces);
  }
  if (ok) ok = pieces_checksum(pieces) == saved.checksum.get();
  *record() = StoreRecord{};
  if (ok) {
    if (!into_buffers)
      for (int i = 0; i < WORK_BUFFER_COUNT; ++i)
        std::memcpy(s.buffers[i], pieces[i], work_buffer_size(i));
    return 0;
  }
  if (failure == RestoreFailure::ClearBuffers && s.buffers[0] != nullptr) start_over();
  return -1;
}

StoreBacking saved_backing() {
  const StoreRecord* rec = record();
  return record_valid(*rec) ? static_cast<StoreBacking>(rec->backing) : StoreBacking::None;
}

const char* store_file_path() { return store().file_path; }

void store_fail_heap_pages_for_test(bool fail) { store().fail_heap = fail; }
