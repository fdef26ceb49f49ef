#include "platform/screen_glyphs.h"

#include <array>
#include <string>

#include "platform/encoding.h"

namespace vram {
namespace {

// The PC-9801 one-byte character set; 0 where it shows nothing.
constexpr std::array<char32_t, 256> make_one_byte_table() {
  std::array<char32_t, 256> t{};
  // Arrows of the ANK set.
  t[0x1C] = U'→';
  t[0x1D] = U'←';
  t[0x1E] = U'↑';
  t[0x1F] = U'↓';
  for (int b = 0x20; b <= 0x7E; ++b) t[b] = static_cast<char32_t>(b);
  for (int b = 0x80; b <= 0x87; ++b) t[b] = 0x2581 + (b - 0x80);  // lower blocks
  for (int b = 0x88; b <= 0x8E; ++b) t[b] = 0x258F - (b - 0x88);  // left blocks
  const char32_t graphics_8f[] = {U'┼', U'┴', U'┬', U'┤', U'├', U'▔', U'─', U'│', U'▕',
                                  U'┌', U'┐', U'└', U'┘', U'╭', U'╮', U'╰', U'╯'};
  for (int i = 0; i < 17; ++i) t[0x8F + i] = graphics_8f[i];
  for (int b = 0xA1; b <= 0xDF; ++b) t[b] = 0xFF61 + (b - 0xA1);  // half-width katakana
  // The one-cell kanji F1h-F7h (円年月日時分秒) have no one-column form in
  // Unicode; a letter of the same meaning stands in.
  const char32_t graphics_e0[] = {U'═', U'╞', U'╪', U'╡', U'◢', U'◣', U'◥', U'◤',
                                  U'♠', U'♥', U'♦', U'♣', U'●', U'○', U'╱', U'╲',
                                  U'╳', U'¥', U'Y', U'M', U'D', U'h', U'm', U's'};
  for (int i = 0; i < 24; ++i) t[0xE0 + i] = graphics_e0[i];
  return t;
}
constexpr std::array<char32_t, 256> ONE_BYTE = make_one_byte_table();

// JIS rows 29h-2Bh: one-cell characters that code page 932 does not have.
char32_t one_cell_row_glyph(uint8_t row, uint8_t col) {
  switch (row) {
    case 0x29:  // half-width ASCII
      return (col >= 0x21 && col <= 0x7E) ? col : 0;
    case 0x2A:  // half-width katakana
      return (col >= 0x21 && col <= 0x5F) ? 0xFF61 + (col - 0x21) : 0;
    case 0x2B:  // box drawing in Unicode order
      return (col >= 0x24 && col <= 0x6F) ? 0x2500 + (col - 0x24) : 0;
    default:
      return 0;
  }
}

char32_t decode_single_utf8(const std::string& s) {
  if (s.empty()) return 0;
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  char32_t c = 0;
  size_t n = 0;
  if (b(0) < 0x80) {
    c = b(0);
    n = 1;
  } else if ((b(0) & 0xE0) == 0xC0) {
    c = b(0) & 0x1F;
    n = 2;
  } else if ((b(0) & 0xF0) == 0xE0) {
    c = b(0) & 0x0F;
    n = 3;
  } else if ((b(0) & 0xF8) == 0xF0) {
    c = b(0) & 0x07;
    n = 4;
  } else {
    return 0;
  }
  if (s.size() != n) return 0;
  for (size_t i = 1; i < n; ++i) c = (c << 6) | (b(i) & 0x3F);
  return c;
}

// Glyphs of left halves, looked up through iconv on first use: indexed by
// (second JIS byte << 7) | (cell low byte), holding the glyph + 1 (0: not
// looked up yet). Zero-filled, so that only the pages of characters in use
// are ever touched.
char32_t g_two_byte_cache[0x8000];

char32_t convert_two_byte(uint16_t code) {
  uint8_t lead = 0;
  uint8_t trail = 0;
  cell_to_sjis(code, &lead, &trail);
  if (!sjis::is_lead(lead) || !sjis::is_trail(trail)) return 0;
  const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  std::string utf8;
  if (!sjis::to_utf8(std::string_view(bytes, 2), &utf8, true)) return 0;
  char32_t c = decode_single_utf8(utf8);
  // The user-defined characters (gaiji) have no font here.
  if (c >= 0xE000 && c <= 0xF8FF) return 0;
  return c;
}

}  // namespace

CellKind cell_kind(uint16_t code) {
  if (code < 0x100) return CellKind::Single;
  uint8_t low = code & 0xFF;
  if (low >= 0x09 && low <= 0x0B) return CellKind::Single;
  return low >= 0x80 ? CellKind::RightHalf : CellKind::LeftHalf;
}

void cell_to_sjis(uint16_t left_half, uint8_t* lead, uint8_t* trail) {
  unsigned r = (left_half & 0x7F) + 0x20;  // first JIS byte
  unsigned t = left_half >> 8;             // second JIS byte
  *lead = static_cast<uint8_t>(((r + 1) >> 1) + (r <= 0x5E ? 0x70 : 0xB0));
  if (r & 1) {
    *trail = static_cast<uint8_t>(t + 0x1F + (t >= 0x60 ? 1 : 0));
  } else {
    *trail = static_cast<uint8_t>(t + 0x7E);
  }
}

char32_t cell_glyph(uint16_t code) {
  if (code < 0x100) return ONE_BYTE[code];
  uint8_t low = code & 0xFF;
  uint8_t high = code >> 8;
  if (low >= 0x09 && low <= 0x0B) return one_cell_row_glyph(static_cast<uint8_t>(low + 0x20), high);
  if (low >= 0x80) return 0;
  char32_t& slot = g_two_byte_cache[(high << 7) | low];
  if (slot == 0) slot = convert_two_byte(code) + 1;
  return slot - 1;
}

void append_utf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace vram
