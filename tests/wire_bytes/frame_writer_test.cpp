// The frame writer on its own, on tables of frames: what a terminal makes of
// its bytes (a small emulator of the ECMA-48 it sends) is the frame, at every
// size and whichever characters the terminal repeats; and REP goes only to a
// terminal known to repeat that character.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/ui/screen_cells.h"
#include "platform/screen.h"
#include "platform/terminal_frame.h"
#include "support/terminal_emulator.h"

namespace {

using vram::Repeat;

// The escapes of an xterm-like description.
vram::TerminalCaps ecma_caps(Repeat repeat) {
  vram::TerminalCaps c;
  c.cup = "\x1b[%i%p1%d;%p2%dH";
  c.hpa = "\x1b[%i%p1%dG";
  c.cuf = "\x1b[%p1%dC";
  c.cuf1 = "\x1b[C";
  c.cub1 = "\b";
  c.cr = "\r";
  c.cud1 = "\n";
  c.sgr0 = "\x1b(B\x1b[m";
  c.clear = "\x1b[H\x1b[2J";
  c.rev = "\x1b[7m";
  c.blink = "\x1b[5m";
  c.smul = "\x1b[4m";
  c.bold = "\x1b[1m";
  c.colours = true;
  c.ecma = true;
  c.repeat = repeat;
  return c;
}

// A frame of the VRAM and the text it shows.
struct Frame {
  std::vector<uint16_t> chars = std::vector<uint16_t>(vram::ATTR_PLANE_WORDS, 0x20);
  std::vector<uint16_t> attrs = std::vector<uint16_t>(vram::ATTR_PLANE_WORDS, 0xE1);

  // One-byte PC-9801 codes at a place.
  void put(int col, int row, const std::string& codes, uint8_t attr = 0xE1) {
    for (char b : codes) {
      chars[vram::index(col, row)] = static_cast<uint8_t>(b);
      attrs[vram::index(col, row)] = attr;
      ++col;
    }
  }
  // Shift-JIS two-byte characters at a place.
  void put_kanji(int col, int row, const std::string& sjis, uint8_t attr = 0xE1) {
    for (size_t i = 0; i + 1 < sjis.size(); i += 2) {
      uint16_t left =
          sjis_to_cell(static_cast<uint8_t>(sjis[i]), static_cast<uint8_t>(sjis[i + 1]));
      chars[vram::index(col, row)] = left;
      chars[vram::index(col + 1, row)] = static_cast<uint16_t>(left + 0x80);
      attrs[vram::index(col, row)] = attrs[vram::index(col + 1, row)] = attr;
      col += 2;
    }
  }
  vram::FrameView view() const { return {chars.data(), attrs.data()}; }
};

// A box of one-byte frame characters over the whole width, and kanji.
Frame list_frame(int lines) {
  Frame f;
  f.put(0, 0, "\x9c" + std::string(78, '\x95') + "\x9d", 0xA1);
  for (int r = 1; r < lines - 1; ++r) {
    f.put(0, r, "\x96", 0xA1);
    f.put(79, r, "\x96", 0xA1);
  }
  f.put_kanji(2, 1, "\x98\x41\x8d\xda\x8f\xac\x90\xe0", 0xC1);  // 連載小説
  f.put(10, 1, " LIST", 0xC1);
  f.put(2, 2, std::string(20, '-'));
  f.put(0, lines - 1, "\x9e" + std::string(78, '\x95') + "\x9f", 0xA1);
  return f;
}

std::string expected_row(const Frame& f, int row, int lines, int cols) {
  static const char* const ONE_BYTE[] = {"╭", "─", "╮", "│", "╰", "╯"};
  static const uint16_t CODES[] = {0x9C, 0x95, 0x9D, 0x96, 0x9E, 0x9F};
  std::string out;
  if (row < lines) {
    for (int c = 0; c < vram::COLUMNS; ++c) {
      uint16_t code = f.chars[vram::index(c, row)];
      std::string s(1, static_cast<char>(code));
      for (int k = 0; k < 6; ++k)
        if (code == CODES[k]) s = ONE_BYTE[k];
      if (code == sjis_to_cell(0x98, 0x41)) s = "連";
      if (code == sjis_to_cell(0x8D, 0xDA)) s = "載";
      if (code == sjis_to_cell(0x8F, 0xAC)) s = "小";
      if (code == sjis_to_cell(0x90, 0xE0)) s = "説";
      if (code >= 0x100 && (code & 0x80)) s = "";
      out += s;
    }
  }
  out += std::string(static_cast<size_t>(cols - (row < lines ? vram::COLUMNS : 0)), ' ');
  return out;
}

class FrameWriter : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { std::setlocale(LC_CTYPE, "C.UTF-8"); }
};

TEST_F(FrameWriter, TheTerminalShowsEveryFrameAtEverySizeAndRepeat) {
  struct Size {
    int lines;
    int rows;
    int cols;
  };
  for (Repeat repeat : {Repeat::None, Repeat::Ascii, Repeat::Any}) {
    for (Size size : {Size{20, 20, 80}, Size{20, 25, 100}, Size{50, 50, 80}}) {
      SCOPED_TRACE(::testing::Message()
                   << "repeat " << static_cast<int>(repeat) << ", " << size.lines << " lines on "
                   << size.cols << "x" << size.rows);
      vram::TerminalCaps caps = ecma_caps(repeat);
      vram::GlyphTable glyphs("UTF-8", 1);
      vram::WireState state;
      vram::WireSize wire{size.lines, size.rows, size.cols};
      TerminalEmulator terminal(size.rows, size.cols);
      Frame first = list_frame(size.lines);
      std::string bytes = vram::write_frame(nullptr, first.view(), wire, caps, glyphs, state);
      terminal.feed(bytes, repeat != Repeat::None, repeat == Repeat::Any);
      for (int r = 0; r < size.rows; ++r)
        ASSERT_EQ(terminal.row(r), expected_row(first, r, size.lines, size.cols)) << "row " << r;
      // A box over it, and the kanji moved by one cell.
      Frame next = first;
      next.put(10, 5, "\x9c" + std::string(20, '\x95') + "\x9d", 0xA5);
      next.put(10, 6, "\x9e" + std::string(20, '\x95') + "\x9f", 0xA5);
      next.put(2, 1, " ", 0xC1);
      next.put_kanji(3, 1, "\x98\x41\x8d\xda\x8f\xac\x90\xe0", 0xC1);
      vram::FrameView shown = first.view();
      terminal.feed(vram::write_frame(&shown, next.view(), wire, caps, glyphs, state),
                    repeat != Repeat::None, repeat == Repeat::Any);
      for (int r = 0; r < size.rows; ++r)
        ASSERT_EQ(terminal.row(r), expected_row(next, r, size.lines, size.cols)) << "row " << r;
      EXPECT_FALSE(terminal.bad_repeat());
      EXPECT_FALSE(terminal.out_of_bounds());
    }
  }
}

// Random rows of letters, kanji, halves without their partner and colours,
// changed in a few random cells: what the terminal shows after the change is
// what a whole frame of the new screen shows.
TEST_F(FrameWriter, AChangeShowsWhatTheWholeNewFrameShows) {
  const uint16_t kanji[] = {sjis_to_cell(0x98, 0x41), sjis_to_cell(0x8D, 0xDA),
                            sjis_to_cell(0x8F, 0xAC)};
  const uint16_t colours[] = {0xE1, 0xA1, 0xC1, 0x41};
  uint32_t seed = 12345;
  auto next_random = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  // One cell: a letter, either half of a kanji, or the start of a whole one.
  auto put_random = [&](Frame& f, int col, int row) {
    uint16_t k = kanji[next_random(3)];
    uint16_t a = colours[next_random(4)];
    switch (next_random(4)) {
      case 0:
        f.chars[vram::index(col, row)] = static_cast<uint16_t>('A' + next_random(26));
        break;
      case 1:
        f.chars[vram::index(col, row)] = k;
        break;
      case 2:
        f.chars[vram::index(col, row)] = static_cast<uint16_t>(k + 0x80);
        break;
      default:
        f.chars[vram::index(col, row)] = k;
        if (col + 1 < vram::COLUMNS) {
          f.chars[vram::index(col + 1, row)] = static_cast<uint16_t>(k + 0x80);
          f.attrs[vram::index(col + 1, row)] = a;
        }
    }
    f.attrs[vram::index(col, row)] = a;
  };
  const vram::TerminalCaps caps = ecma_caps(Repeat::None);
  const vram::WireSize wire{25, 25, 80};
  vram::GlyphTable glyphs("UTF-8", 1);
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    Frame first;
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < vram::COLUMNS; ++c)
        if (next_random(3) != 0) put_random(first, c, r);
    Frame next = first;
    for (int edits = 1 + static_cast<int>(next_random(12)); edits > 0; --edits)
      put_random(next, static_cast<int>(next_random(vram::COLUMNS)),
                 static_cast<int>(next_random(25)));
    vram::WireState state;
    TerminalEmulator changed(25, 80);
    changed.feed(vram::write_frame(nullptr, first.view(), wire, caps, glyphs, state), false);
    vram::FrameView shown = first.view();
    changed.feed(vram::write_frame(&shown, next.view(), wire, caps, glyphs, state), false);
    vram::WireState whole_state;
    TerminalEmulator whole(25, 80);
    whole.feed(vram::write_frame(nullptr, next.view(), wire, caps, glyphs, whole_state), false);
    for (int r = 0; r < 25; ++r) ASSERT_EQ(changed.row(r), whole.row(r)) << "row " << r;
  }
}

// Whether a blank is followed by a REP of it.
bool repeats_a_blank(const std::string& bytes) {
  for (size_t at = bytes.find(" \x1b["); at != std::string::npos;
       at = bytes.find(" \x1b[", at + 1)) {
    size_t end = bytes.find_first_not_of("0123456789", at + 3);
    if (end != std::string::npos && end > at + 3 && bytes[end] == 'b') return true;
  }
  return false;
}

TEST_F(FrameWriter, ARunOfALineRepeatsOnlyWhereTheTerminalRepeatsIt) {
  struct Case {
    Repeat repeat;
    bool blanks_repeated;
    bool line_repeated;
  };
  for (const Case& c : {Case{Repeat::None, false, false}, Case{Repeat::Ascii, true, false},
                        Case{Repeat::Any, true, true}}) {
    SCOPED_TRACE(static_cast<int>(c.repeat));
    vram::GlyphTable glyphs("UTF-8", 1);
    vram::WireState state;
    Frame f = list_frame(25);
    std::string bytes = vram::write_frame(nullptr, f.view(), vram::WireSize{25, 25, 80},
                                          ecma_caps(c.repeat), glyphs, state);
    EXPECT_EQ(repeats_a_blank(bytes), c.blanks_repeated);
    EXPECT_EQ(bytes.find("─\x1b[77b") != std::string::npos, c.line_repeated);
    std::string line = "╭";
    for (int i = 0; i < 78; ++i) line += "─";
    EXPECT_EQ(bytes.find(line + "╮") != std::string::npos, !c.line_repeated);
  }
}

// A frame with box drawing, kana, marks and kanji in each codeset: the
// bytes are the codeset's own, and the terminal shows every character in its
// cells, with stand-ins of the same width for what the codeset lacks (no
// rounded corners; the one-cell lines of a legacy encoding are two columns
// wide there).
TEST_F(FrameWriter, EveryCodesetGetsItsOwnBytesAndEveryCellItsColumn) {
  Frame f;
  f.put(0, 0, "\x9c" + std::string(10, '\x95') + "\x9d", 0xA1);
  f.put(0, 1, "\x96", 0xA1);
  f.put(1, 1, "\xb1");
  // あ 連 ○ ◎ ① ～
  f.put_kanji(2, 1, "\x82\xa0\x98\x41\x81\x9b\x81\x9d\x87\x40\x81\x60");
  f.put(14, 1, "\x96x", 0xA1);
  struct Case {
    const char* codeset;
    std::vector<std::string> bytes;  // found in the frame
    std::string row0;
    std::string row1;
  };
  const Case cases[] = {
      {"EUC-JP",
       {"\x8e\xb1\xa4\xa2\xcf\xa2\xa1\xfb\xa1\xfd\xa2\xae\xa1\xc1", "+----------+"},
       "+----------+",
       "|ｱあ連○◎〓〜|x"},
      {"CP932",
       {"\xb1\x82\xa0\x98\x41\x81\x9b\x81\x9d\x87\x40\x81\x60", "+----------+"},
       "+----------+",
       "|ｱあ連○◎①～|x"},
      {"UTF-8", {"╭──────────╮"}, "╭──────────╮", "│ｱあ連○ ◎ ① ～│x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codeset);
    vram::GlyphTable glyphs(c.codeset, 1);
    vram::WireState state;
    std::string bytes = vram::write_frame(nullptr, f.view(), vram::WireSize{25, 25, 80},
                                          ecma_caps(Repeat::None), glyphs, state);
    for (const std::string& b : c.bytes) EXPECT_NE(bytes.find(b), std::string::npos) << b;
    TerminalEmulator terminal(25, 80, c.codeset);
    terminal.feed(bytes, false);
    EXPECT_EQ(terminal.row(0).substr(0, c.row0.size()), c.row0);
    EXPECT_EQ(terminal.row(1).substr(0, c.row1.size()), c.row1);
    EXPECT_EQ(terminal.row(1).find("\xff"), std::string::npos);
  }
}

// The attributes each letter of the bytes is sent in, as a terminal takes
// the SGR sequences before it.
std::map<char, uint8_t> looks_of(const std::string& bytes) {
  std::map<char, uint8_t> looks;
  uint8_t now = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      size_t end = bytes.find_first_not_of("0123456789;", i + 2);
      if (end != std::string::npos && bytes[end] == 'm') {
        std::string params = bytes.substr(i + 2, end - i - 2);
        for (size_t k = 0; k <= params.size();) {
          size_t semi = std::min(params.find(';', k), params.size());
          int p = semi > k ? std::stoi(params.substr(k, semi - k)) : 0;
          if (p == 0) now = 0;
          if (p == 1) now |= vram::STYLE_BOLD;
          if (p == 22) now &= static_cast<uint8_t>(~vram::STYLE_BOLD);
          if (p == 4) now |= vram::STYLE_UNDERLINE;
          if (p == 24) now &= static_cast<uint8_t>(~vram::STYLE_UNDERLINE);
          if (p == 7) now |= vram::STYLE_REVERSE;
          if (p == 27) now &= static_cast<uint8_t>(~vram::STYLE_REVERSE);
          k = semi + 1;
        }
      }
      i = end == std::string::npos ? bytes.size() : end;
    } else if (bytes[i] >= 'a' && bytes[i] <= 'z') {
      looks[bytes[i]] = now;
    }
  }
  return looks;
}

// Without colours a tag (a colour) and the cursor bar (reverse) still look
// different from plain text and from each other, with the attributes the
// terminal has: bold where it has bold, else underline.
TEST(CellStyles, WithoutColoursTagsAndTheCursorBarStandApart) {
  constexpr uint8_t NORMAL = 0xE1;         // white
  constexpr uint8_t TAGGED = 0xC1;         // yellow
  constexpr uint8_t CURSOR = 0xE5;         // reverse white
  constexpr uint8_t TAGGED_CURSOR = 0xC5;  // reverse yellow
  struct Case {
    const char* what;
    bool bold;
    uint8_t tag_flag;
  };
  for (const Case& c : {Case{"vt100", true, vram::STYLE_BOLD},
                        Case{"reverse and underline only", false, vram::STYLE_UNDERLINE}}) {
    SCOPED_TRACE(c.what);
    vram::TerminalCaps caps = ecma_caps(Repeat::None);
    caps.colours = false;
    if (!c.bold) caps.bold.clear();
    vram::CellStyle styles[] = {vram::style_of(NORMAL, caps), vram::style_of(TAGGED, caps),
                                vram::style_of(CURSOR, caps), vram::style_of(TAGGED_CURSOR, caps)};
    for (int i = 0; i < 4; ++i)
      for (int j = i + 1; j < 4; ++j) EXPECT_FALSE(styles[i] == styles[j]) << i << " " << j;
    for (const vram::CellStyle& s : styles) EXPECT_EQ(s.fg, -1);
    // And so they are sent: a row of the four, each in its attributes.
    Frame f;
    f.put(0, 0, "n", NORMAL);
    f.put(1, 0, "t", TAGGED);
    f.put(2, 0, "c", CURSOR);
    f.put(3, 0, "b", TAGGED_CURSOR);
    vram::GlyphTable glyphs("UTF-8", 1);
    vram::WireState state;
    std::map<char, uint8_t> looks = looks_of(
        vram::write_frame(nullptr, f.view(), vram::WireSize{20, 20, 80}, caps, glyphs, state));
    EXPECT_EQ(looks['n'], 0);
    EXPECT_EQ(looks['t'], c.tag_flag);
    EXPECT_EQ(looks['c'], vram::STYLE_REVERSE);
    EXPECT_EQ(looks['b'], vram::STYLE_REVERSE | c.tag_flag);
  }
}

TEST(RepeatSource, TheEnvironmentAndTheTerminalsAnswerDecide) {
  struct Case {
    const char* what;
    const char* term;
    const char* tmux;
    const char* sty;
    const char* answer;  // null: none came
    Repeat repeat;
  };
  const Case cases[] = {
      {"xterm-256color in tmux", "xterm-256color", "/tmp/tmux-0/default,1,0", nullptr, nullptr,
       Repeat::Ascii},
      {"tmux's own TERM", "tmux-256color", nullptr, nullptr, nullptr, Repeat::Ascii},
      {"screen's TERM in tmux", "screen", "/tmp/tmux-0/default,1,0", nullptr, nullptr,
       Repeat::Ascii},
      {"GNU screen", "screen.xterm-256color", nullptr, "1234.pts-0", nullptr, Repeat::None},
      {"xterm-256color in GNU screen", "xterm-256color", nullptr, "1234.pts-0", nullptr,
       Repeat::None},
      {"xterm-256color, no answer yet", "xterm-256color", nullptr, nullptr, nullptr, Repeat::None},
      {"xterm by its answer", "xterm-256color", nullptr, nullptr, "XTerm(379)", Repeat::Any},
      {"tmux by its answer", "xterm-256color", nullptr, nullptr, "tmux 3.3a", Repeat::Ascii},
      {"an xterm answer through screen", "xterm-256color", nullptr, "1234.pts-0", "XTerm(379)",
       Repeat::None},
      {"another terminal's answer", "xterm-256color", nullptr, nullptr, "kitty(0.26.5)",
       Repeat::None},
      {"an empty $TMUX", "xterm-256color", "", nullptr, nullptr, Repeat::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vram::RepeatSource source = vram::repeat_from_environment(c.term, c.tmux, c.sty);
    Repeat got = c.answer ? vram::repeat_from_version(source, c.answer) : source.repeat;
    EXPECT_EQ(got, c.repeat);
  }
}

}  // namespace
