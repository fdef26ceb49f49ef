/*
 * Walks Shift-JIS text from its start, because a trail byte can equal an ASCII character and only
 * the bytes before it tell the two apart. The loops that test is_lead themselves take a lead byte
 * with nothing after it as a single byte. copy gets its cut from cut_length, while tail drops
 * whole characters from the front.
 */
#include "common/text/sjis.h"

#include <cstring>

namespace sjis {

bool is_trail_at(const char* text, size_t pos) {
  size_t i = 0;
  while (i < pos && text[i] != '\0') {
    if (is_lead(text[i]) && text[i + 1] != '\0') {
      if (i + 1 == pos) return true;
      i += 2;
    } else {
      ++i;
    }
  }
  return false;
}

const char* find_last(const char* text, char c) {
  const char* found = nullptr;
  for (size_t i = 0; text[i] != '\0';) {
    if (text[i] == c) found = text + i;
    i += is_lead(text[i]) && text[i + 1] != '\0' ? 2 : 1;
  }
  return found;
}

size_t cut_length(const char* text, size_t length, size_t max_bytes) {
  size_t i = 0;
  while (i < length) {
    size_t n = char_length(text, i, length);
    if (i + n > max_bytes) break;
    i += n;
  }
  return i;
}

std::string tail(const char* text, size_t max_bytes) {
  constexpr char MARK[] = "...";
  size_t length = std::strlen(text);
  if (length <= max_bytes) return text;
  // A max_bytes below 3 would wrap this unsigned difference. With 12 single-byte characters and a
  // limit of 10, keep is 7 and from stops at 5.
  size_t keep = max_bytes - (sizeof MARK - 1);
  size_t from = 0;
  while (length - from > keep) from += char_length(text, from, length);
  return std::string(MARK) + (text + from);
}

size_t copy(char* dst, const char* src, size_t max_bytes) {
  // The byte past the limit shows cut_length that a lead byte in last place has a trail byte that
  // won't fit.
  size_t n = cut_length(src, strnlen(src, max_bytes + 1), max_bytes);
  std::memcpy(dst, src, n);
  dst[n] = '\0';
  return n;
}

void upper_in_place(char* text) {
  for (size_t i = 0; text[i] != '\0';) {
    auto b = static_cast<uint8_t>(text[i]);
    if (is_lead(b) && text[i + 1] != '\0') {
      auto t = static_cast<uint8_t>(text[i + 1]);
      // Example: 82h 81h becomes 82h 60h.
      if (b == 0x82 && t >= 0x81 && t <= 0x9A) text[i + 1] = static_cast<char>(t - 0x21);
      i += 2;
    } else {
      if (b >= 'a' && b <= 'z') text[i] = static_cast<char>(b - 'a' + 'A');
      ++i;
    }
  }
}

bool equal_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size();) {
    if (is_lead(a[i]) && i + 1 < a.size()) {
      // Pairs must match exactly; folding a trail byte within a-z would equate different
      // characters.
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      i += 2;
      continue;
    }
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
    ++i;
  }
  return true;
}

}  // namespace sjis
