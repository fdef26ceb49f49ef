// The frame writer: the bytes that take a terminal from one picture of the
// text VRAM to the next. Pure: it is given what the terminal can do, what it
// shows and what it should show, and touches no terminal, so tests call it
// on tables of frames.
#pragma once

#include <iconv.h>

#include <cstdint>
#include <string>

#include "platform/screen.h"
#include "platform/screen_glyphs.h"

namespace vram {

// Which characters the terminal is known to repeat with REP (CSI n b).
enum class Repeat : uint8_t { None, Ascii, Any };

// What the writer knows of the terminal, read once from its description (and
// the repeat from what the terminal or the environment says it is). Escapes
// are without the description's padding; an empty one is absent.
// A line feed (cud1) is taken to go straight down: the terminal's modes add
// no carriage return to it.
struct TerminalCaps {
  std::string cup, hpa, cuf, cuf1, cub1, cr, cud1, sgr0, clear;
  std::string rev, blink, smul, bold, setaf, setab;
  bool colours = false;  // the eight ANSI colours
  // Attributes go as ECMA-48 SGR parameters, each of which can be turned off
  // by itself; otherwise every change is a reset and the attributes again.
  bool ecma = false;
  bool last_cell_scrolls = false;  // writing the screen's last cell scrolls it
  Repeat repeat = Repeat::None;
};

// How a cell is sent: the writer's own attribute bits and the foreground
// (-1: the terminal's own colours; otherwise an ANSI index on black).
enum : uint8_t { STYLE_REVERSE = 1, STYLE_BLINK = 2, STYLE_UNDERLINE = 4, STYLE_BOLD = 8 };
struct CellStyle {
  uint8_t flags = 0;
  int8_t fg = -1;
  bool operator==(const CellStyle&) const = default;
};

// The attribute byte as the terminal can show it. Without colours the
// colour index becomes an attribute the terminal has (bold, else
// underline), so that a coloured cell (a tag) still differs from a white one
// and from a reversed one (the cursor bar).
CellStyle style_of(uint8_t attr, const TerminalCaps& caps);

// What the terminal has now, as far as the writer knows.
struct WireState {
  bool sgr_known = true;
  CellStyle style;
  // -1: unknown. A known row with an unknown column is the right edge, where
  // the terminal waits to wrap: a carriage return still finds column 0.
  int row = -1;
  int col = -1;
};

// What is sent for each cell code in one encoding (the locale's codeset) and
// ambiguous width: the characters of terminal_text() in that encoding,
// looked up once per code and kept. Characters the codeset lacks get
// stand-ins of the same width.
struct GlyphText {
  char32_t chars[2] = {U' ', 0};
  int count = 1;
  uint8_t length[2] = {1, 0};
  char bytes[2][6] = {{' '}, {}};
};

class GlyphTable {
 public:
  // codeset: as nl_langinfo(CODESET) names it ("UTF-8", "EUC-JP",
  // "SHIFT_JIS", ...). An encoding iconv does not know is taken as UTF-8.
  GlyphTable(const char* codeset, int ambiguous_width);
  ~GlyphTable();
  GlyphTable(const GlyphTable&) = delete;
  GlyphTable& operator=(const GlyphTable&) = delete;

  bool utf8() const { return utf8_; }
  int ambiguous_width() const { return ambiguous_width_; }
  // The columns this terminal gives the character; -1 when the codeset
  // cannot carry it or it does not print.
  int width(char32_t c);
  // What a one-cell code or the left half of a two-cell character (cells 2)
  // is sent as.
  const GlyphText& text(uint16_t code, int cells);

 private:
  bool encode(char32_t c, std::string* out);

  bool utf8_ = true;
  bool euc_ = false;
  int ambiguous_width_ = 1;
  iconv_t to_codeset_ = reinterpret_cast<iconv_t>(-1);
  iconv_t check_ = reinterpret_cast<iconv_t>(-1);  // the plain codeset, back to UTF-32
  struct Slot {
    uint16_t code = 0;
    bool known = false;
    GlyphText text;
  };
  static constexpr int TWO_BYTE_SLOTS = 2048;
  Slot one_byte_[0x100];
  Slot two_byte_[TWO_BYTE_SLOTS];
};

// The size the writer draws for: VRAM lines shown, the terminal's rows and
// columns.
struct WireSize {
  int lines = 25;
  int rows = 25;
  int cols = 80;
};

// The planes of one picture (COLUMNS cells a row).
struct FrameView {
  const uint16_t* chars = nullptr;
  const uint16_t* attrs = nullptr;
};

// The bytes that change what the terminal shows (`shown`) into `next`, and
// the state they leave. Without `shown` the frame goes whole: a clear and
// every cell over it, the terminal beyond the VRAM blank on black.
std::string write_frame(const FrameView* shown, const FrameView& next, const WireSize& size,
                        const TerminalCaps& caps, GlyphTable& glyphs, WireState& state);

// The shortest way from where the state says the cursor is to (row, col).
std::string write_move(const WireState& state, int row, int col, const TerminalCaps& caps,
                       int rows);

}  // namespace vram

namespace vram {

// Which characters REP may repeat, as far as the environment tells: tmux
// ($TMUX, or TERM=tmux*) repeats ASCII only, whatever TERM says, and GNU
// screen ($STY, TERM=screen* outside tmux) and everything unknown get plain
// runs until the terminal says what it is.
struct RepeatSource {
  Repeat repeat = Repeat::None;
  bool multiplexer = false;  // a multiplexer stands between us and the terminal
};
RepeatSource repeat_from_environment(const char* term, const char* tmux, const char* sty);
// After the terminal's XTVERSION answer (the text between "DCS >|" and ST):
// xterm repeats every character, tmux ASCII only; a multiplexer the
// environment names never repeats more than ASCII.
Repeat repeat_from_version(const RepeatSource& environment, const std::string& version);

}  // namespace vram
