// Shift-JIS byte classes and conversion between Shift-JIS and the host's
// encodings (file names are UTF-8; the terminal uses the locale's encoding).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sjis {

inline bool is_lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool is_trail(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// Length of the character at text[i] within n bytes: 2 for a lead byte with
// a byte after it, else 1.
inline size_t char_length(const char* text, size_t i, size_t n) {
  return (i + 1 < n && is_lead(static_cast<uint8_t>(text[i]))) ? 2 : 1;
}
inline size_t char_length(std::string_view s, size_t i) {
  return char_length(s.data(), i, s.size());
}

// Shift-JIS (code page 932) to UTF-8. Bytes that do not convert become U+FFFD
// unless strict, in which case the result is false.
bool to_utf8(std::string_view in, std::string* out, bool strict = false);
std::string to_utf8(std::string_view in);

// UTF-8 to Shift-JIS. Characters Shift-JIS cannot hold are dropped unless
// strict, in which case the result is false.
bool from_utf8(std::string_view in, std::string* out, bool strict = false);
std::string from_utf8(std::string_view in);

// Whether every character of the text is a valid Shift-JIS character
// (one-byte or a lead byte with a trail byte).
bool is_valid(std::string_view in);

// Shift-JIS to the terminal's encoding (the locale's; UTF-8 when none).
std::string to_terminal(std::string_view in);

// Appends a code point as UTF-8; one past U+10FFFF appends nothing. Inline,
// as the build's table maker uses it too.
inline void append_utf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x110000) {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace sjis
