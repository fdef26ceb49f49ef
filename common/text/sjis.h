// Two-byte aware handling of Shift-JIS text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/encoding.h"

namespace sjis {

inline bool is_lead(char c) { return is_lead(static_cast<uint8_t>(c)); }

// Whether byte `pos` of the text is the trail byte of a two-byte character,
// scanning from the start.
bool is_trail_at(const char* text, size_t pos);

// The last byte c of the text that is not the second half of a two-byte
// character (0x5C is a valid trail byte), or null.
const char* find_last(const char* text, char c);
inline char* find_last(char* text, char c) {
  return const_cast<char*>(find_last(static_cast<const char*>(text), c));
}

// Copies at most max_bytes bytes of src into dst and terminates it, never
// ending on the first half of a two-byte character. dst must hold
// max_bytes + 1 bytes. Returns the bytes copied.
size_t copy(char* dst, const char* src, size_t max_bytes);

// The largest length <= max_bytes at which the text can be cut without
// splitting a two-byte character.
size_t cut_length(const char* text, size_t length, size_t max_bytes);

// The end of a text in at most max_bytes (more than 3), cut at a character
// boundary and led by "..." when it was cut: a path shown in a box keeps
// its file name.
std::string tail(const char* text, size_t max_bytes);

// Upper-cases in place: a-z become A-Z, full-width small letters (82h 81h-9Ah)
// become full-width capitals; other two-byte characters are left whole.
void upper_in_place(char* text);

// Compares two texts ignoring ASCII letter case, two-byte characters as units.
bool equal_ignore_case(std::string_view a, std::string_view b);

}  // namespace sjis
