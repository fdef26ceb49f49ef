// Little-endian loads and stores for the fixed binary layouts.
#pragma once

#include <cstdint>

namespace le {

// Reads byte by byte, so p needs no alignment and the host's own byte order does not matter: the
// bytes 34h 12h give 1234h.
inline uint16_t load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t load32(const uint8_t* p) {
  // Each byte is widened before its shift; as a plain int, a top byte of 80h or more shifted by 24
  // would run into the sign bit.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void store16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void store32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// A 16- or 32-bit little-endian field inside a packed record.
struct U16 {
  uint8_t b[2] = {0, 0};
  uint16_t get() const { return load16(b); }
  void set(uint16_t v) { store16(b, v); }
  operator uint16_t() const { return get(); }
  U16& operator=(uint16_t v) {
    set(v);
    return *this;
  }
};
// Negative values are kept as two's complement: -1 is stored as FFh FFh, load16 returns FFFFh, and
// the cast turns it back into -1.
struct I16 {
  uint8_t b[2] = {0, 0};
  int16_t get() const { return static_cast<int16_t>(load16(b)); }
  void set(int16_t v) { store16(b, static_cast<uint16_t>(v)); }
  operator int16_t() const { return get(); }
  I16& operator=(int16_t v) {
    set(v);
    return *this;
  }
};
struct U32 {
  uint8_t b[4] = {0, 0, 0, 0};
  uint32_t get() const { return load32(b); }
  void set(uint32_t v) { store32(b, v); }
  operator uint32_t() const { return get(); }
  U32& operator=(uint32_t v) {
    set(v);
    return *this;
  }
};
struct I32 {
  uint8_t b[4] = {0, 0, 0, 0};
  int32_t get() const { return static_cast<int32_t>(load32(b)); }
  void set(int32_t v) { store32(b, static_cast<uint32_t>(v)); }
  operator int32_t() const { return get(); }
  I32& operator=(int32_t v) {
    set(v);
    return *this;
  }
};
// Byte arrays keep the alignment at 1, so a record built from these fields gets no padding and its
// offsets stay as laid out.
static_assert(sizeof(U16) == 2 && alignof(U16) == 1);
static_assert(sizeof(I16) == 2 && alignof(I16) == 1);
static_assert(sizeof(U32) == 4 && alignof(U32) == 1);
static_assert(sizeof(I32) == 4 && alignof(I32) == 1);

}  // namespace le
