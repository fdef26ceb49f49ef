/*
 * Turns the 16-bit codes of the PC-9801 text screen into Unicode characters, and characters into
 * what a terminal can show in one or two columns. One-byte codes come from a constant table and
 * the one-cell rows from plain offsets, while left halves go through Shift JIS and UTF-8, with the
 * result cached for the run. A glyph of 0 means there is nothing to show. The second stage
 * measures a glyph and, where its width does not suit its cells, picks a substitute, so that
 * terminal columns stay in step with screen cells.
 */
#include "platform/screen_glyphs.h"

#include <wchar.h>

#include <algorithm>
#include <array>
#include <climits>
#include <string>

#include "platform/encoding.h"
#include "platform/run_state.h"

namespace vram {
namespace {

// The PC-9801 one-byte character set; 0 where it shows nothing.
constexpr std::array<char32_t, 256> make_one_byte_table() {
  // Zero-filled first, so codes that no line below sets, such as 7Fh, A0h and F8h-FFh, show
  // nothing.
  std::array<char32_t, 256> t{};
  // Arrows of the ANK set.
  t[0x1C] = U'→';
  t[0x1D] = U'←';
  t[0x1E] = U'↑';
  t[0x1F] = U'↓';
  for (int b = 0x20; b <= 0x7E; ++b) t[b] = static_cast<char32_t>(b);
  for (int b = 0x80; b <= 0x87; ++b) t[b] = 0x2581 + (b - 0x80);  // lower blocks
  // Counts down, as Unicode lists the left blocks from wide to narrow: 88h becomes U+258F, one
  // eighth, and 8Eh becomes U+2589, seven eighths.
  for (int b = 0x88; b <= 0x8E; ++b) t[b] = 0x258F - (b - 0x88);  // left blocks
  const char32_t graphics_8f[] = {U'┼', U'┴', U'┬', U'┤', U'├', U'▔', U'─', U'│', U'▕',
                                  U'┌', U'┐', U'└', U'┘', U'╭', U'╮', U'╰', U'╯'};
  // Seventeen glyphs fill 8Fh-9Fh without a gap; the bound has to match the length of the list.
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
  // Each row is a fixed offset from its first column: row 2Ah column 21h is U+FF61, row 2Bh column
  // 24h is U+2500 and column 6Fh is U+254B. A column outside the range gives 0.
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

// Gives the character only when the string holds exactly one, else 0. The first byte tells the
// length and its high bits are masked off, then each further byte adds six bits: E3 81 82 goes 3h,
// C1h, 3042h.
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

// Glyphs of left halves, looked up through iconv on first use and kept in a
// small table, where a code that meets another in its slot takes the slot
// over; the glyph + 1 (0: not looked up yet). One per run.
struct CachedGlyph {
  // The whole code is kept, since different codes can share a slot and only this comparison tells
  // them apart.
  uint16_t code;
  char32_t glyph;
};
constexpr int GLYPH_SLOTS = 2048;
struct GlyphCache {
  CachedGlyph slots[GLYPH_SLOTS] = {};
};
// Fetched anew for each lookup: a run destroys its pieces when it ends, so a reference must not be
// kept beyond it.
GlyphCache& two_byte_cache() { return run::state<GlyphCache>(); }

// Returns 0 for each failure: bytes that form no Shift JIS pair, a failed conversion, or a result
// that is not a single character.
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

// East Asian ambiguous characters (Unicode 14), without those that never
// reach a terminal here (combining marks, private use).
struct Range {
  char32_t first;
  char32_t last;
};
// Must stay sorted and free of overlaps, because is_ambiguous_width searches it by halves.
constexpr Range AMBIGUOUS[] = {
    {0x00A1, 0x00A1}, {0x00A4, 0x00A4}, {0x00A7, 0x00A8}, {0x00AA, 0x00AA}, {0x00AE, 0x00AE},
    {0x00B0, 0x00B4}, {0x00B6, 0x00BA}, {0x00BC, 0x00BF}, {0x00C6, 0x00C6}, {0x00D0, 0x00D0},
    {0x00D7, 0x00D8}, {0x00DE, 0x00E1}, {0x00E6, 0x00E6}, {0x00E8, 0x00EA}, {0x00EC, 0x00ED},
    {0x00F0, 0x00F0}, {0x00F2, 0x00F3}, {0x00F7, 0x00FA}, {0x00FC, 0x00FC}, {0x00FE, 0x00FE},
    {0x0101, 0x0101}, {0x0111, 0x0111}, {0x0113, 0x0113}, {0x011B, 0x011B}, {0x0126, 0x0127},
    {0x012B, 0x012B}, {0x0131, 0x0133}, {0x0138, 0x0138}, {0x013F, 0x0142}, {0x0144, 0x0144},
    {0x0148, 0x014B}, {0x014D, 0x014D}, {0x0152, 0x0153}, {0x0166, 0x0167}, {0x016B, 0x016B},
    {0x01CE, 0x01CE}, {0x01D0, 0x01D0}, {0x01D2, 0x01D2}, {0x01D4, 0x01D4}, {0x01D6, 0x01D6},
    {0x01D8, 0x01D8}, {0x01DA, 0x01DA}, {0x01DC, 0x01DC}, {0x0251, 0x0251}, {0x0261, 0x0261},
    {0x02C4, 0x02C4}, {0x02C7, 0x02C7}, {0x02C9, 0x02CB}, {0x02CD, 0x02CD}, {0x02D0, 0x02D0},
    {0x02D8, 0x02DB}, {0x02DD, 0x02DD}, {0x02DF, 0x02DF}, {0x0391, 0x03A1}, {0x03A3, 0x03A9},
    {0x03B1, 0x03C1}, {0x03C3, 0x03C9}, {0x0401, 0x0401}, {0x0410, 0x044F}, {0x0451, 0x0451},
    {0x2010, 0x2010}, {0x2013, 0x2016}, {0x2018, 0x2019}, {0x201C, 0x201D}, {0x2020, 0x2022},
    {0x2024, 0x2027}, {0x2030, 0x2030}, {0x2032, 0x2033}, {0x2035, 0x2035}, {0x203B, 0x203B},
    {0x203E, 0x203E}, {0x2074, 0x2074}, {0x207F, 0x207F}, {0x2081, 0x2084}, {0x20AC, 0x20AC},
    {0x2103, 0x2103}, {0x2105, 0x2105}, {0x2109, 0x2109}, {0x2113, 0x2113}, {0x2116, 0x2116},
    {0x2121, 0x2122}, {0x2126, 0x2126}, {0x212B, 0x212B}, {0x2153, 0x2154}, {0x215B, 0x215E},
    {0x2160, 0x216B}, {0x2170, 0x2179}, {0x2189, 0x2189}, {0x2190, 0x2199}, {0x21B8, 0x21B9},
    {0x21D2, 0x21D2}, {0x21D4, 0x21D4}, {0x21E7, 0x21E7}, {0x2200, 0x2200}, {0x2202, 0x2203},
    {0x2207, 0x2208}, {0x220B, 0x220B}, {0x220F, 0x220F}, {0x2211, 0x2211}, {0x2215, 0x2215},
    {0x221A, 0x221A}, {0x221D, 0x2220}, {0x2223, 0x2223}, {0x2225, 0x2225}, {0x2227, 0x222C},
    {0x222E, 0x222E}, {0x2234, 0x2237}, {0x223C, 0x223D}, {0x2248, 0x2248}, {0x224C, 0x224C},
    {0x2252, 0x2252}, {0x2260, 0x2261}, {0x2264, 0x2267}, {0x226A, 0x226B}, {0x226E, 0x226F},
    {0x2282, 0x2283}, {0x2286, 0x2287}, {0x2295, 0x2295}, {0x2299, 0x2299}, {0x22A5, 0x22A5},
    {0x22BF, 0x22BF}, {0x2312, 0x2312}, {0x2460, 0x24E9}, {0x24EB, 0x254B}, {0x2550, 0x2573},
    {0x2580, 0x258F}, {0x2592, 0x2595}, {0x25A0, 0x25A1}, {0x25A3, 0x25A9}, {0x25B2, 0x25B3},
    {0x25B6, 0x25B7}, {0x25BC, 0x25BD}, {0x25C0, 0x25C1}, {0x25C6, 0x25C8}, {0x25CB, 0x25CB},
    {0x25CE, 0x25D1}, {0x25E2, 0x25E5}, {0x25EF, 0x25EF}, {0x2605, 0x2606}, {0x2609, 0x2609},
    {0x260E, 0x260F}, {0x261C, 0x261C}, {0x261E, 0x261E}, {0x2640, 0x2640}, {0x2642, 0x2642},
    {0x2660, 0x2661}, {0x2663, 0x2665}, {0x2667, 0x266A}, {0x266C, 0x266D}, {0x266F, 0x266F},
    {0x269E, 0x269F}, {0x26BF, 0x26BF}, {0x26C6, 0x26CD}, {0x26CF, 0x26D3}, {0x26D5, 0x26E1},
    {0x26E3, 0x26E3}, {0x26E8, 0x26E9}, {0x26EB, 0x26F1}, {0x26F4, 0x26F4}, {0x26F6, 0x26F9},
    {0x26FB, 0x26FC}, {0x26FE, 0x26FF}, {0x273D, 0x273D}, {0x2776, 0x277F}, {0x2B56, 0x2B59},
    {0x3248, 0x324F}, {0xFFFD, 0xFFFD},
};

bool in(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

// Box drawing: the light and heavy lines in their order of the block,
// dashed ones included; the rest are corners and crossings.
char32_t box_stand_in(char32_t c) {
  static constexpr char32_t HORIZONTAL[] = {0x2500, 0x2501, 0x2504, 0x2505, 0x2508, 0x2509, 0x254C,
                                            0x254D, 0x2574, 0x2576, 0x2578, 0x257A, 0x257C, 0x257E};
  static constexpr char32_t VERTICAL[] = {0x2502, 0x2503, 0x2506, 0x2507, 0x250A, 0x250B, 0x254E,
                                          0x254F, 0x2575, 0x2577, 0x2579, 0x257B, 0x257D, 0x257F};
  if (std::find(std::begin(HORIZONTAL), std::end(HORIZONTAL), c) != std::end(HORIZONTAL))
    return U'-';
  if (std::find(std::begin(VERTICAL), std::end(VERTICAL), c) != std::end(VERTICAL)) return U'|';
  // Corners and crossings, light, heavy or double, all end here, except the double lines and
  // diagonals that narrow_stand_in takes out beforehand.
  return U'+';
}

// A one-column ASCII look-alike, or 0 where there is none.
char32_t narrow_stand_in(char32_t c) {
  // The single cases come before the ranges below, which would otherwise swallow them: U+2550
  // would turn into a plus sign and U+2594 into a hash.
  switch (c) {
    case U'═':
      return U'=';
    case U'║':
      return U'|';
    case U'╱':
      return U'/';
    case U'╲':
      return U'\\';
    case U'╳':
      return U'X';
    case U'▔':
      return U'~';
    case U'▏':
    case U'▕':
      return U'|';
    case U'◢':
    case U'◤':
      return U'/';
    case U'◣':
    case U'◥':
      return U'\\';
    case U'●':
    case U'◎':
    case U'♠':
    case U'♥':
    case U'♦':
    case U'♣':
    case U'★':
    case U'☆':
      return U'*';
    case U'○':
    case U'◇':
      return U'o';
    case U'←':
      return U'<';
    case U'→':
      return U'>';
    case U'↑':
      return U'^';
    case U'↓':
      return U'v';
    case U'¥':
      return U'Y';
    default:
      break;
  }
  if (in(c, 0x2500, 0x257F)) return box_stand_in(c);
  // Has to precede the next test, whose range includes these three.
  if (in(c, 0x2581, 0x2583)) return U'_';  // low blocks
  if (in(c, 0x2580, 0x259F)) return U'#';  // the other blocks and shades
  return 0;
}

bool is_line(char32_t stand_in) { return stand_in == U'-' || stand_in == U'=' || stand_in == U'_'; }

}  // namespace

// The low byte holds the JIS row less 20h, with bit 7 set for a right half, and the high byte
// holds the JIS column. So 2204h is the left half of row 24h column 22h, and 2284h is its right
// half.
CellKind cell_kind(uint16_t code) {
  if (code < 0x100) return CellKind::Single;
  uint8_t low = code & 0xFF;
  if (low >= 0x09 && low <= 0x0B) return CellKind::Single;
  return low >= 0x80 ? CellKind::RightHalf : CellKind::LeftHalf;
}

// Two JIS rows share one lead byte: the odd row takes the lower trail bytes, the even row those
// from 9Fh up. For 2204h, r is 24h and t is 22h, which gives lead 82h and trail A0h. The lead
// jumps from 9Fh to E0h after row 5Eh, past the half-width katakana, and odd rows skip trail 7Fh.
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
  // A right half has no glyph of its own; the one from the left half stands for both cells.
  if (low >= 0x80) return 0;
  // The JIS row and cell, counted densely.
  CachedGlyph& slot = two_byte_cache().slots[(low * 94u + high) % GLYPH_SLOTS];
  // Failed conversions are cached too: their 0 is stored as 1, so they are not tried again on
  // every draw. The test for 0 marks a slot that is still empty.
  if (slot.code != code || slot.glyph == 0) slot = CachedGlyph{code, convert_two_byte(code) + 1};
  return slot.glyph - 1;
}

// Finds the first range that ends at or after c, then checks that it also starts early enough.
// U+2015 lies in 2013h-2016h; U+2017 lands on 2018h-2019h and fails the second test.
bool is_ambiguous_width(char32_t c) {
  if (c < 0xA1) return false;
  const Range* end = std::end(AMBIGUOUS);
  const Range* r = std::lower_bound(std::begin(AMBIGUOUS), end, c,
                                    [](const Range& range, char32_t v) { return range.last < v; });
  return r != end && c >= r->first;
}

int terminal_width(char32_t c, int ambiguous_width) {
  // ASCII needs no locale; control characters give -1, which matches no cell count.
  if (c < 0x80) return c >= 0x20 && c < 0x7F ? 1 : -1;
  char bytes[MB_LEN_MAX];
  mbstate_t state{};
  // A character the locale's encoding cannot express could not be written out, so it counts as
  // unprintable whatever its width.
  if (wcrtomb(bytes, static_cast<wchar_t>(c), &state) == static_cast<size_t>(-1)) return -1;
  wchar_t wide = static_cast<wchar_t>(c);
  int width = wcswidth(&wide, 1);
  // Only widens: a width of 2 or -1 from the C library stands as it is.
  if (width == 1 && ambiguous_width == 2 && is_ambiguous_width(c)) return 2;
  return width;
}

// Tries the glyph itself, then an ASCII look-alike, then a filler. The width comes from a
// callback, so a caller can supply its own measure and pass data through context.
TerminalText terminal_text_with(char32_t glyph, int cells, int (*width_of)(char32_t, void*),
                                void* context) {
  TerminalText t;
  // Two cells start out as two characters with a blank second; the branches where one wide
  // character covers both set the count back to 1.
  if (cells == 2) {
    t.chars[1] = U' ';
    t.count = 2;
  }
  if (glyph == 0) return t;
  int width = width_of(glyph, context);
  if (width == cells) {
    t.chars[0] = glyph;
    t.count = 1;
    return t;
  }
  if (cells == 2 && width == 1) {
    t.chars[0] = glyph;  // and a blank
    return t;
  }
  char32_t stand_in = narrow_stand_in(glyph);
  // Reached by a glyph too wide for the cell or not printable; one column is filled in either
  // case.
  if (cells == 1) {
    t.chars[0] = stand_in != 0 ? stand_in : U'?';
    return t;
  }
  if (stand_in != 0) {
    t.chars[0] = stand_in;
    // Doubled so that a horizontal rule has no gaps: a two-cell line becomes two dashes, while a
    // star keeps its blank.
    if (is_line(stand_in)) t.chars[1] = stand_in;
    return t;
  }
  // The geta mark, the customary sign for a missing character in Japanese print, but only if it
  // really takes two columns here.
  if (width_of(U'〓', context) == 2) {
    t.chars[0] = U'〓';
    t.count = 1;
    return t;
  }
  t.chars[0] = t.chars[1] = U'?';
  return t;
}

// The address of the parameter is enough as context, since the callback runs only before this call
// returns.
TerminalText terminal_text(char32_t glyph, int cells, int ambiguous_width) {
  return terminal_text_with(
      glyph, cells,
      [](char32_t c, void* width) { return terminal_width(c, *static_cast<int*>(width)); },
      &ambiguous_width);
}

}  // namespace vram
