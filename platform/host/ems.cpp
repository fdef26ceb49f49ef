/*
 * Serves expanded memory calls from a region inside the launcher's shared block. Public calls
 * first look the region up again through driver(), so nothing about it is cached between calls.
 * Allocation only marks entries in the owner table and fills a handle record; mapping then turns a
 * handle's logical page into a place in the block and maps it over one slot of the page frame. The
 * frame and its record of which handle each slot shows are kept per run, and are dropped when
 * another block is attached.
 */
#include "platform/ems.h"

#include <sys/mman.h>

#include <cstring>

#include "platform/ems_region.h"
#include "platform/launcher_link.h"
#include "platform/le.h"
#include "platform/run_state.h"

namespace ems {
namespace {

// The region in the launcher's block as this process sees it: handles and
// page owners live there; the page frame is each process's own.
struct Driver {
  launcher_link::Block block;
  size_t region_offset = 0;
  RegionHeader* header = nullptr;
  uint8_t* owner = nullptr;
};

// Fills *d only partly when it fails, so callers may use it only after true. An offset of 0 means
// the block holds no region.
bool driver(Driver* d) {
  launcher_link::Block b = launcher_link::attached();
  if (b.base == nullptr) return false;
  auto* rec = reinterpret_cast<const launcher_link::LauncherRecord*>(b.base);
  size_t offset = rec->ems_offset.get();
  // What lies ahead of the pages must fit in the block before total_pages can be read from it; the
  // second check below then covers the pages themselves.
  if (offset == 0 || offset + PAGES_OFFSET > b.bytes) return false;
  d->block = b;
  d->region_offset = offset;
  d->header = reinterpret_cast<RegionHeader*>(b.base + offset);
  d->owner = b.base + offset + OWNER_OFFSET;
  uint16_t total = d->header->total_pages.get();
  if (total > MAX_PAGES || offset + region_bytes(total) > b.bytes) return false;
  return true;
}

// The page frame: address space of our own in which pages of the block are
// mapped in and out. It is tied to the block it was made for, and goes with
// the run.
struct Frame {
  uint8_t* base = nullptr;
  uint8_t* block = nullptr;
  // The handle whose page each slot shows, -1 for none; deallocate_pages goes by it to find the
  // slots to blank.
  int mapped_handle[FRAME_PAGES] = {-1, -1, -1, -1};

  Frame() = default;
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
  ~Frame() { release(); }

  void release() {
    if (base) munmap(base, FRAME_PAGES * PAGE_BYTES);
    base = nullptr;
  }
};

Frame& page_frame() { return run::state<Frame>(); }

uint8_t* frame_for(const Driver& d) {
  Frame& f = page_frame();
  // Mappings made from a former block would show the wrong memory, so the whole frame is given up
  // and reserved anew.
  if (f.base && f.block != d.block.base) f.release();
  if (f.base == nullptr) {
    // Only reserves one run of addresses: a slot faults on access until map_page puts a page over
    // it.
    void* p =
        mmap(nullptr, FRAME_PAGES * PAGE_BYTES, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    f.base = static_cast<uint8_t*>(p);
    f.block = d.block.base;
    for (int& h : f.mapped_handle) h = -1;
  }
  return f.base;
}

// Maps an inaccessible page over the slot instead of calling munmap, which would leave a hole in
// the frame that an unrelated mapping could land in.
bool unmap_physical(uint8_t* frame, int physical) {
  void* p = mmap(frame + physical * PAGE_BYTES, PAGE_BYTES, PROT_NONE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
  return p != MAP_FAILED;
}

bool valid_handle(const Driver& d, uint16_t handle) {
  return handle < MAX_HANDLES && d.header->handles[handle].in_use;
}

// Names are fixed fields of NAME_BYTES, compared whole and needing no terminator.
bool all_nul(const char* name) {
  for (size_t i = 0; i < NAME_BYTES; ++i)
    if (name[i] != '\0') return false;
  return true;
}

}  // namespace

const uint8_t* driver_segment() {
  Driver d;
  return driver(&d) ? reinterpret_cast<const uint8_t*>(d.header) : nullptr;
}

uint8_t get_status() {
  Driver d;
  return driver(&d) ? OK : ERR_SOFTWARE;
}

uint8_t get_page_frame(uint8_t** frame) {
  Driver d;
  if (!driver(&d)) return ERR_SOFTWARE;
  uint8_t* f = frame_for(d);
  if (f == nullptr) return ERR_SOFTWARE;
  *frame = f;
  return OK;
}

uint8_t get_unallocated_pages(uint16_t* unallocated, uint16_t* total) {
  Driver d;
  if (!driver(&d)) return ERR_SOFTWARE;
  uint16_t all = d.header->total_pages.get(), free_pages = 0;
  for (uint16_t i = 0; i < all; ++i)
    if (d.owner[i] == 0) ++free_pages;
  *unallocated = free_pages;
  *total = all;
  return OK;
}

uint8_t allocate_pages(uint16_t count, uint16_t* handle) {
  Driver d;
  if (!driver(&d)) return ERR_SOFTWARE;
  uint16_t free_pages = 0, all = 0;
  get_unallocated_pages(&free_pages, &all);
  // The order decides the error: with 128 pages in all and 100 free, a request for 200 gives
  // ERR_TOO_MANY_PAGES and one for 120 gives ERR_NOT_ENOUGH_PAGES.
  if (count == 0) return ERR_ZERO_PAGES;
  if (count > all) return ERR_TOO_MANY_PAGES;
  if (count > free_pages) return ERR_NOT_ENOUGH_PAGES;
  // The search starts at 1 because 0 in the owner table marks a free page.
  uint16_t h = 1;
  while (h < MAX_HANDLES && d.header->handles[h].in_use) ++h;
  if (h == MAX_HANDLES) return ERR_NO_HANDLES;
  HandleRec& rec = d.header->handles[h];
  rec = HandleRec{};
  rec.in_use = 1;
  rec.pages = count;
  // Takes the lowest free pages, which need not be adjacent.
  for (uint16_t i = 0, given = 0; i < all && given < count; ++i) {
    if (d.owner[i] == 0) {
      d.owner[i] = static_cast<uint8_t>(h);
      ++given;
    }
  }
  *handle = h;
  return OK;
}

uint8_t map_page(uint8_t physical, uint16_t logical, uint16_t handle) {
  Driver d;
  if (!driver(&d)) return ERR_SOFTWARE;
  if (!valid_handle(d, handle)) return ERR_INVALID_HANDLE;
  if (physical >= FRAME_PAGES) return ERR_PHYSICAL_PAGE;
  uint8_t* frame = frame_for(d);
  if (frame == nullptr) return ERR_SOFTWARE;
  if (logical == UNMAP) {
    page_frame().mapped_handle[physical] = -1;
    return unmap_physical(frame, physical) ? OK : ERR_SOFTWARE;
  }
  if (logical >= d.header->handles[handle].pages.get()) return ERR_LOGICAL_PAGE;
  uint16_t all = d.header->total_pages.get();
  int seen = -1;
  uint16_t page = 0;
  // Logical pages count the handle's own pages in ascending order: with owners 1, 2, 1, logical
  // page 1 of handle 1 is page 2 of the region.
  for (; page < all; ++page) {
    if (d.owner[page] == handle && ++seen == logical) break;
  }
  if (page == all) return ERR_SOFTWARE;
  off_t offset = static_cast<off_t>(d.region_offset + PAGES_OFFSET + size_t{page} * PAGE_BYTES);
  // A page is mapped in to be copied whole: its table entries made at
  // once, not one fault at a time.
  void* p = mmap(frame + physical * PAGE_BYTES, PAGE_BYTES, PROT_READ | PROT_WRITE,
                 MAP_SHARED | MAP_FIXED | MAP_POPULATE, d.block.fd, offset);
  if (p == MAP_FAILED) return ERR_SOFTWARE;
  page_frame().mapped_handle[physical] = handle;
  return OK;
}

uint8_t deallocate_pages(uint16_t handle) {
  Driver d;
  if (!driver(&d)) return ERR_SOFTWARE;
  if (handle == 0 || !valid_handle(d, handle)) return ERR_INVALID_HANDLE;
  uint16_t all = d.header->total_pages.get();
  for (uint16_t i = 0; i < all; ++i)
    if (d.owner[i] == handle) d.owner[i] = 0;
  d.header->handles[handle] = HandleRec{};
  // No physical page may keep showing pages that now belong to nobody.
  if (Frame& f = page_frame(); f.base && f.block == d.block.base) {
    for (int i = 0; i < FRAME_PAGES; ++i) {
      if (f.mapped_handle[i] == handle) {
        unmap_physical(f.base, i);
        f.mapped_handle[i] = -1;
      }
    }
  }
  return OK;
}

uint8_t set_handle_name(uint16_t handle, const char* name) {
  Driver d;
  if (!driver(&d)) return ERR_SOFTWARE;
  if (!valid_handle(d, handle)) return ERR_INVALID_HANDLE;
  // An all-NUL name means unnamed, so many handles may carry it; other names must be unique,
  // though a handle may be given its own again.
  if (!all_nul(name)) {
    for (int h = 0; h < MAX_HANDLES; ++h) {
      const HandleRec& other = d.header->handles[h];
      if (h != handle && other.in_use && std::memcmp(other.name, name, NAME_BYTES) == 0)
        return ERR_NAME_EXISTS;
    }
  }
  std::memcpy(d.header->handles[handle].name, name, NAME_BYTES);
  return OK;
}

uint8_t search_handle_name(const char* name, uint16_t* handle) {
  Driver d;
  if (!driver(&d)) return ERR_SOFTWARE;
  if (all_nul(name)) return ERR_NAME_EXISTS;
  for (int h = 0; h < MAX_HANDLES; ++h) {
    const HandleRec& rec = d.header->handles[h];
    if (rec.in_use && std::memcmp(rec.name, name, NAME_BYTES) == 0) {
      *handle = static_cast<uint16_t>(h);
      return OK;
    }
  }
  return ERR_NAME_NOT_FOUND;
}

}  // namespace ems
