// Code page 932 as the C library's converter has it, in tables made from
// that converter when the platform is built (platform/host/cp932/main.cpp):
// converting through the tables loads no converter module into the program.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sjis::cp932 {

// Each single byte's character; NO_CHARACTER for a byte that is none, LEAD
// for the first byte of a two-byte character.
constexpr uint16_t NO_CHARACTER = 0xFFFF;
constexpr uint16_t LEAD = 0xFFFE;
extern const uint16_t SINGLE[256];

// The characters of the two-byte codes, by lead byte (0x81-0x9F, then
// 0xE0-0xFC) and trail byte (0x40-0xFC); 0 for a pair that is none.
constexpr int LEAD_COUNT = 60;
constexpr int TRAIL_FIRST = 0x40;
constexpr int TRAIL_COUNT = 0xFD - TRAIL_FIRST;
extern const uint16_t DOUBLE[LEAD_COUNT][TRAIL_COUNT];

inline int lead_index(uint8_t lead) { return lead < 0xA0 ? lead - 0x81 : lead - 0xE0 + 31; }

// Every character the converter writes in code page 932, in order of the
// character: its code, one byte (under 0x100) or lead and trail.
struct FromUnicode {
  uint16_t unicode;
  uint16_t code;
};
extern const FromUnicode FROM_UNICODE[];
extern const size_t FROM_UNICODE_COUNT;

// The characters the converter passes over, writing nothing (the language
// tags); none when IGNORED_FIRST > IGNORED_LAST.
extern const uint32_t IGNORED_FIRST;
extern const uint32_t IGNORED_LAST;

}  // namespace sjis::cp932
