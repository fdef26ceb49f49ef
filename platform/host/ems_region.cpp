#include "platform/ems_region.h"

#include <cstring>

namespace ems {

size_t region_bytes(uint16_t pages) { return PAGES_OFFSET + size_t{pages} * PAGE_BYTES; }

void format_region(uint8_t* region, uint16_t pages) {
  auto* h = reinterpret_cast<RegionHeader*>(region);
  std::memcpy(h->device_name, DEVICE_NAME, sizeof DEVICE_NAME);
  h->total_pages = pages;
  h->handle_count = MAX_HANDLES;
  // Handle 0 is the operating system's and never given out.
  h->handles[0].in_use = 1;
}

}  // namespace ems
