// What the terminal is sent for each kind of cell, in each locale and for
// both widths of ambiguous characters: every cell must land in its own
// column, and nothing may turn into nothing.
#include <gtest/gtest.h>
#include <wchar.h>

#include <clocale>
#include <string>
#include <vector>

#include "common/ui/screen_cells.h"
#include "platform/encoding.h"
#include "platform/screen.h"
#include "platform/screen_glyphs.h"

namespace {

// Switches LC_CTYPE for one test; false (and the test skips) when the
// system lacks the locale.
class Locale {
 public:
  explicit Locale(const char* name) {
    before_ = setlocale(LC_CTYPE, nullptr);
    ok_ = setlocale(LC_CTYPE, name) != nullptr;
  }
  ~Locale() { setlocale(LC_CTYPE, before_.c_str()); }
  bool ok() const { return ok_; }

 private:
  std::string before_;
  bool ok_ = false;
};

uint16_t two_byte(uint8_t lead, uint8_t trail) { return sjis_to_cell(lead, trail); }

// The columns a terminal of this locale and ambiguous width gives what is
// sent for the cell (-1: something it cannot show was sent).
int columns_sent(const vram::TerminalText& t, int ambiguous) {
  int total = 0;
  for (int i = 0; i < t.count; ++i) {
    int w = vram::terminal_width(t.chars[i], ambiguous);
    if (w <= 0) return -1;
    total += w;
  }
  return total;
}

vram::TerminalText text_of_code(uint16_t code, int ambiguous) {
  bool two = vram::cell_kind(code) == vram::CellKind::LeftHalf;
  return vram::terminal_text(vram::cell_glyph(code), two ? 2 : 1, ambiguous);
}

std::string utf8(const vram::TerminalText& t) {
  std::string out;
  for (int i = 0; i < t.count; ++i) sjis::append_utf8(t.chars[i], &out);
  return out;
}

struct Kind {
  const char* what;
  uint16_t code;
};

// One of each kind of glyph the screen holds.
const std::vector<Kind>& kinds() {
  static const std::vector<Kind> k = {
      {"ASCII letter", 'A'},
      {"half-width katakana", 0xB1},
      {"one-byte horizontal line", 0x95},
      {"one-byte vertical line", 0x96},
      {"one-byte rounded corner", 0x9C},
      {"one-byte full block", 0x87},
      {"one-byte lower block", 0x80},
      {"one-byte spade", 0xE8},
      {"one-byte kanji 円", 0xF1},
      {"one-cell box drawing of row 2Bh", 0x240B},
      {"one-cell half-width ASCII of row 29h", 0x4109},
      {"two-byte kanji 連", two_byte(0x98, 0x41)},
      {"two-byte mark ◎", two_byte(0x81, 0x9D)},
      {"two-byte mark ○", two_byte(0x81, 0x9B)},
      {"two-byte Greek α", two_byte(0x83, 0xBF)},
      {"two-byte heavy line ━", two_byte(0x84, 0xAA)},
      {"two-byte circled ① (NEC row 13)", two_byte(0x87, 0x40)},
      {"two-byte full-width space", two_byte(0x81, 0x40)},
  };
  return k;
}

struct Setting {
  const char* locale;
  int ambiguous;
};

class CellMapping : public ::testing::TestWithParam<Setting> {};

TEST_P(CellMapping, EveryKindCoversExactlyItsCellsWithSomethingShown) {
  Locale locale(GetParam().locale);
  if (!locale.ok()) GTEST_SKIP() << "no locale " << GetParam().locale;
  int ambiguous = GetParam().ambiguous;
  for (const Kind& k : kinds()) {
    SCOPED_TRACE(k.what);
    int cells = vram::cell_kind(k.code) == vram::CellKind::LeftHalf ? 2 : 1;
    ASSERT_NE(vram::cell_glyph(k.code), 0u);
    vram::TerminalText t = text_of_code(k.code, ambiguous);
    EXPECT_EQ(columns_sent(t, ambiguous), cells) << utf8(t);
    // Never nothing: at least one character other than a blank, unless the
    // cell is a blank itself.
    if (k.code != two_byte(0x81, 0x40)) {
      EXPECT_NE(t.chars[0], U' ') << utf8(t);
    }
  }
}

// The screen shows archive text as it comes, so any code can be in a cell:
// whatever is sent for it prints (no control reaches the terminal) and
// covers exactly its cells.
TEST_P(CellMapping, EveryCodeSendsPrintingCharactersOverItsCells) {
  Locale locale(GetParam().locale);
  if (!locale.ok()) GTEST_SKIP() << "no locale " << GetParam().locale;
  int ambiguous = GetParam().ambiguous;
  int wrong = 0;
  for (uint32_t code = 0; code <= 0xFFFF && wrong < 5; ++code) {
    auto c = static_cast<uint16_t>(code);
    if (vram::cell_kind(c) == vram::CellKind::RightHalf || vram::cell_glyph(c) == 0) continue;
    vram::TerminalText t = text_of_code(c, ambiguous);
    int cells = vram::cell_kind(c) == vram::CellKind::LeftHalf ? 2 : 1;
    bool printing = true;
    for (int i = 0; i < t.count; ++i)
      printing = printing && t.chars[i] >= 0x20 && !(t.chars[i] >= 0x7F && t.chars[i] < 0xA0);
    if (!printing || columns_sent(t, ambiguous) != cells) {
      ADD_FAILURE() << "code " << std::hex << code << " sends " << utf8(t);
      ++wrong;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, CellMapping,
                         ::testing::Values(Setting{"C.UTF-8", 1}, Setting{"C.UTF-8", 2},
                                           Setting{"ja_JP.UTF-8", 2}, Setting{"ja_JP.EUC-JP", 1},
                                           Setting{"ja_JP.EUC-JP", 2}, Setting{"C", 1},
                                           Setting{"C", 2}));

struct Expected {
  const char* locale;
  int ambiguous;
  uint16_t code;
  const char* sent;
};

TEST(CellMapping, WhatIsSentForTheFramesMarksAndKanji) {
  const Expected cases[] = {
      // Narrow ambiguous characters: as they are; a two-cell one with a blank.
      {"C.UTF-8", 1, 0x95, "─"},
      {"C.UTF-8", 1, 0x9C, "╭"},
      {"C.UTF-8", 1, two_byte(0x81, 0x9D), "◎ "},
      {"C.UTF-8", 1, two_byte(0x98, 0x41), "連"},
      // Wide ambiguous characters: a two-cell one fills its cells, a one-cell
      // one gets a one-column stand-in.
      {"C.UTF-8", 2, 0x95, "-"},
      {"C.UTF-8", 2, 0x96, "|"},
      {"C.UTF-8", 2, 0x9C, "+"},
      {"C.UTF-8", 2, 0xE0, "="},
      {"C.UTF-8", 2, 0x240B, "-"},
      {"C.UTF-8", 2, two_byte(0x81, 0x9D), "◎"},
      {"C.UTF-8", 2, two_byte(0x83, 0xBF), "α"},
      {"C.UTF-8", 2, 0xB1, "ｱ"},
      // EUC-JP: no rounded corners and no NEC row 13; its own lines are two
      // columns wide.
      {"ja_JP.EUC-JP", 1, 0x9C, "+"},
      {"ja_JP.EUC-JP", 1, 0x95, "-"},
      {"ja_JP.EUC-JP", 1, two_byte(0x84, 0xAA), "━"},
      {"ja_JP.EUC-JP", 1, two_byte(0x87, 0x40), "〓"},
      {"ja_JP.EUC-JP", 1, two_byte(0x81, 0x9D), "◎"},
      {"ja_JP.EUC-JP", 1, 0xB1, "ｱ"},
      // Nothing beyond ASCII.
      {"C", 1, 0x9C, "+"},
      {"C", 1, two_byte(0x84, 0xAA), "--"},
      {"C", 1, two_byte(0x81, 0x9B), "o "},
      {"C", 1, two_byte(0x98, 0x41), "??"},
      {"C", 1, 0xB1, "?"},
  };
  for (const Expected& e : cases) {
    Locale locale(e.locale);
    if (!locale.ok()) continue;
    SCOPED_TRACE(std::string(e.locale) + " width " + std::to_string(e.ambiguous) + " code " +
                 std::to_string(e.code));
    EXPECT_EQ(utf8(text_of_code(e.code, e.ambiguous)), e.sent);
  }
}

// A list row as the shell draws it, split as the renderer splits it: the
// column where each VRAM cell starts on the terminal is its own index.
TEST_P(CellMapping, EveryCellOfAListRowStartsInItsOwnColumn) {
  Locale locale(GetParam().locale);
  if (!locale.ok()) GTEST_SKIP() << "no locale " << GetParam().locale;
  int ambiguous = GetParam().ambiguous;
  uint16_t chars[vram::COLUMNS];
  uint16_t attrs[vram::COLUMNS];
  for (int c = 0; c < vram::COLUMNS; ++c) {
    chars[c] = ' ';
    attrs[c] = vram::ATTR_VISIBLE | vram::ATTR_RED | vram::ATTR_GREEN | vram::ATTR_BLUE;
  }
  int col = 0;
  auto put = [&](uint16_t code) {
    chars[col++] = code;
    if (vram::cell_kind(code) == vram::CellKind::LeftHalf)
      chars[col++] = static_cast<uint16_t>(code + 0x80);
  };
  put(0x96);                  // │
  put(two_byte(0x81, 0x9D));  // ◎
  put(' ');
  for (uint8_t trail : {0x41, 0x8D})  // 連載
    put(two_byte(0x98, trail));
  put(0x9C);                  // ╭
  put(0x95);                  // ─
  put(two_byte(0x83, 0xBF));  // α
  put(0xB1);                  // ｱ
  put(two_byte(0x87, 0x40));  // ①
  put(0x240B);                // row 2Bh ─
  put(0x96);
  int last = col;

  int terminal_col = 0;
  std::vector<int> starts;
  vram::split_row(chars, attrs, vram::COLUMNS, [&](const vram::Glyph& g) {
    EXPECT_EQ(terminal_col, g.col);
    vram::TerminalText t = vram::terminal_text(g.glyph, g.cells, ambiguous);
    int w = columns_sent(t, ambiguous);
    ASSERT_GT(w, 0);
    terminal_col += w;
  });
  EXPECT_EQ(terminal_col, vram::COLUMNS);
  EXPECT_GT(last, 10);
}

TEST(CellMapping, AmbiguousCharactersAreKnown) {
  for (char32_t c : {U'─', U'○', U'◎', U'α', U'①', U'╭', U'▁', U'→'})
    EXPECT_TRUE(vram::is_ambiguous_width(c)) << static_cast<uint32_t>(c);
  for (char32_t c : {U'A', U'連', U'ｱ', U'〓', U'　'})
    EXPECT_FALSE(vram::is_ambiguous_width(c)) << static_cast<uint32_t>(c);
}

}  // namespace
