#include "filer/sort.h"

#include <cstring>
#include <utility>

#include "common/state/shared_state.h"

namespace {

enum SortKind : int { SORT_NONE = 0, SORT_NAME = 1, SORT_EXTENSION = 2, SORT_DATE = 3 };

constexpr size_t NAME_BYTES = 12;

// The attribute byte without the archive bit: directories (16 and above)
// outrank files, and hidden, system and read-only files plain ones.
int attribute_class(const DirEntry& e) { return e.attribute & 0x1F; }

struct NameParts {
  const char* base;
  size_t base_length;
  const char* extension;
  size_t extension_length;
};

NameParts split_name(const DirEntry& e) {
  size_t length = strnlen(e.name, NAME_BYTES);
  const void* dot = std::memchr(e.name, '.', length);
  if (dot == nullptr) return {e.name, length, e.name + length, 0};
  size_t at = static_cast<size_t>(static_cast<const char*>(dot) - e.name);
  return {e.name, at, e.name + at + 1, length - at - 1};
}

// Over the shorter length in byte order, then the shorter first (ascending)
// or last (descending).
bool parts_out_of_order(const char* a, size_t a_length, const char* b, size_t b_length,
                        bool descending) {
  size_t common = a_length < b_length ? a_length : b_length;
  int order = common == 0 ? 0 : std::memcmp(a, b, common);
  if (!descending) return order > 0 || (order == 0 && b_length < a_length);
  return order < 0 || (order == 0 && b_length > a_length);
}

bool out_of_order(const DirEntry& a, const DirEntry& b, int kind, bool descending) {
  int a_class = attribute_class(a);
  int b_class = attribute_class(b);
  if (a_class != b_class) return a_class < b_class;
  if (kind == SORT_DATE) {
    uint16_t a_date = a.date, b_date = b.date, a_time = a.time, b_time = b.time;
    if (!descending) return a_date < b_date || (a_date == b_date && a_time < b_time);
    return a_date > b_date || (a_date == b_date && a_time > b_time);
  }
  NameParts pa = split_name(a);
  NameParts pb = split_name(b);
  if (kind == SORT_NAME)
    return parts_out_of_order(pa.base, pa.base_length, pb.base, pb.base_length, descending);
  // Names without an extension come first in both orders.
  if (pa.extension_length == 0 || pb.extension_length == 0)
    return pb.extension_length == 0 && pa.extension_length != 0;
  return parts_out_of_order(pa.extension, pa.extension_length, pb.extension, pb.extension_length,
                            descending);
}

}  // namespace

void sort_entries(DirEntry* table, int n) {
  const SharedState& s = shared_state();
  int kind = sort_kind(s);
  bool descending = (s.run_flags2 & RUN2_SORT_DESCENDING) != 0;
  if (kind < SORT_NAME || kind > SORT_DATE || table == nullptr || n <= 0) return;
  // A comb sort: the gaps 9 and 10 become 11, which avoids the gap
  // sequences that leave small entries far back.
  int gap = n;
  bool swapped = true;
  while (gap > 1 || swapped) {
    gap = gap * 10 / 13;
    if (gap == 0) gap = 1;
    if (gap == 9 || gap == 10) gap = 11;
    swapped = false;
    for (int i = 0; i + gap < n; ++i) {
      if (out_of_order(table[i], table[i + gap], kind, descending)) {
        std::swap(table[i], table[i + gap]);
        swapped = true;
      }
    }
  }
}
