#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "common/ui/screen.h"
#include "platform/encoding.h"
#include "platform/screen_glyphs.h"

namespace {

// One converter for the whole test program.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // The converted bytes, or empty when iconv refuses the input.
  std::string run(const std::string& in) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    char buffer[16];
    char* dst = buffer;
    size_t room = sizeof buffer;
    if (iconv(cd_, &src, &left, &dst, &room) == static_cast<size_t>(-1)) return "";
    return std::string(buffer, static_cast<size_t>(dst - buffer));
  }

 private:
  iconv_t cd_;
};

char32_t utf32(const std::string& le) {
  if (le.size() != 4) return 0;
  auto b = [&](int i) { return static_cast<char32_t>(static_cast<unsigned char>(le[i])); };
  return b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
}

// Every two-byte code that code page 932 defines: the cell code drawn on the
// screen shows the same character as iconv gives for the bytes, and where the
// EUC form holds the JIS bytes directly, the cell code is made of them.
TEST(SjisToCellAgainstIconv, EveryValidTwoByteCode) {
  Iconv to_unicode("UTF-32LE", "CP932");
  Iconv to_euc("EUC-JP-MS", "CP932");
  Iconv from_euc("CP932", "EUC-JP-MS");
  ASSERT_TRUE(to_unicode.ok());
  ASSERT_TRUE(to_euc.ok());
  ASSERT_TRUE(from_euc.ok());
  int checked = 0;
  int checked_jis = 0;
  int nec_row_13 = 0;
  int ibm_extensions = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead >= 0xA0 && lead <= 0xDF) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
      char32_t expected = utf32(to_unicode.run(bytes));
      if (expected == 0) continue;                             // not a character of code page 932
      if (expected >= 0xE000 && expected <= 0xF8FF) continue;  // user-defined: no font
      SCOPED_TRACE(testing::Message() << std::hex << lead << " " << trail);
      uint16_t cell = sjis_to_cell(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
      ASSERT_EQ(vram::cell_kind(cell), vram::CellKind::LeftHalf);
      ASSERT_EQ(vram::cell_kind(static_cast<uint16_t>(cell + 0x80)), vram::CellKind::RightHalf);
      ASSERT_EQ(vram::cell_glyph(cell), expected);
      uint8_t l = 0;
      uint8_t t = 0;
      vram::cell_to_sjis(cell, &l, &t);
      ASSERT_EQ(l, lead);
      ASSERT_EQ(t, trail);
      ++checked;
      if (lead == 0x87) ++nec_row_13;
      if (lead >= 0xED && lead != 0xEF) ++ibm_extensions;
      // Where the two-byte EUC form is this code's own (not that of a
      // duplicate elsewhere in code page 932), it holds the JIS bytes.
      std::string euc = to_euc.run(bytes);
      if (euc.size() == 2 && static_cast<unsigned char>(euc[0]) >= 0xA1 &&
          from_euc.run(euc) == bytes) {
        int j1 = static_cast<unsigned char>(euc[0]) & 0x7F;
        int j2 = static_cast<unsigned char>(euc[1]) & 0x7F;
        ASSERT_EQ(cell, (j2 << 8) | (j1 - 0x20));
        ++checked_jis;
      }
    }
  }
  EXPECT_GT(checked_jis, 6800);  // JIS X 0208 has 6879 characters, row 13 another 83
  EXPECT_GT(nec_row_13, 80);
  EXPECT_GT(ibm_extensions, 700);
  EXPECT_GT(checked, 7700);
}

TEST(CellGlyphs, OneByteAndOneCellCharacters) {
  struct Case {
    uint16_t code;
    char32_t glyph;
  };
  const Case cases[] = {
      {0x41, U'A'},    {0x5C, U'\\'},  {0x7E, U'~'},   {0x20, U' '}, {0x1C, U'→'},
      {0x1F, U'↓'},    {0x0D, 0},      {0x7F, 0},      {0x80, U'▁'}, {0x87, U'█'},
      {0x88, U'▏'},    {0x8E, U'▉'},   {0x8F, U'┼'},   {0x95, U'─'}, {0x96, U'│'},
      {0x98, U'┌'},    {0x9B, U'┘'},   {0x9C, U'╭'},   {0x9F, U'╯'}, {0xA0, 0},
      {0xA1, U'｡'},    {0xB1, U'ｱ'},   {0xDF, U'ﾟ'},   {0xE0, U'═'}, {0xE4, U'◢'},
      {0xE7, U'◤'},    {0xE8, U'♠'},   {0xEC, U'●'},   {0xF0, U'╳'}, {0xF1, U'¥'},
      {0xF2, U'Y'},    {0xF7, U's'},   {0xF8, 0},      {0xFF, 0},    {0x2109, U'!'},
      {0x5C09, U'\\'}, {0x210A, U'｡'}, {0x5F0A, U'ﾟ'}, {0x600A, 0},  {0x240B, U'─'},
      {0x270B, U'┃'},  {0x360B, U'┒'}, {0x6F0B, U'╋'}, {0x230B, 0},  {0x3F0B, U'┛'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vram::cell_kind(c.code), vram::CellKind::Single) << std::hex << c.code;
    EXPECT_EQ(vram::cell_glyph(c.code), c.glyph) << std::hex << c.code;
  }
  // Row 2Ch has no characters; its codes are ordinary two-cell codes.
  EXPECT_EQ(vram::cell_kind(0x210C), vram::CellKind::LeftHalf);
  EXPECT_EQ(vram::cell_glyph(0x210C), 0U);
}

TEST(CellGlyphs, RowsSplitIntoCharacters) {
  const uint16_t chars[] = {0x41, 0x2110, 0x2190, 0x2110, 0x42, 0x2190, 0x2110};
  const uint16_t attrs[] = {0xE1, 0x41, 0x21, 0xE1, 0xE1, 0xE1, 0xE1};
  std::string drawn;
  vram::split_row(chars, attrs, 7, [&](const vram::Glyph& g) {
    drawn += std::to_string(g.col) + ":" + std::to_string(g.cells) + ":";
    sjis::append_utf8(g.glyph ? g.glyph : U'_', &drawn);
    drawn += " ";
  });
  // A half without its other half next to it is a blank; the pair takes the
  // left half's attribute.
  EXPECT_EQ(drawn, "0:1:A 1:2:亜 3:1:_ 4:1:B 5:1:_ 6:1:_ ");
}

}  // namespace
