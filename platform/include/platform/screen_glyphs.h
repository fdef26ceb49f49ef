// What the cells of the text VRAM look like on a Unicode display.
//
// Two-byte cells go through Shift-JIS and code page 932 (NEC special rows
// included); JIS rows 29h-2Bh, which code page 932 lacks, are one-cell
// characters of their own; one-byte cells are the PC-9801 character set.
#pragma once

#include <cstdint>
#include <string>

namespace vram {

enum class CellKind : uint8_t { Single, LeftHalf, RightHalf };
CellKind cell_kind(uint16_t code);

// Unicode character of a one-cell code or of the left half of a two-byte
// character; 0 when the PC-9801 shows nothing there (undefined codes).
char32_t cell_glyph(uint16_t code);

// Shift-JIS bytes of the two-byte character whose left half is the code.
void cell_to_sjis(uint16_t left_half, uint8_t* lead, uint8_t* trail);

// One thing to draw: a cell, or a two-byte character over two cells. A
// glyph of 0 is drawn as blanks; `attr` is the attribute byte of its (left)
// cell.
struct Glyph {
  int col = 0;
  int cells = 1;
  char32_t glyph = 0;
  uint8_t attr = 0;
};

// Splits one VRAM row into what is drawn. A half of a two-byte character
// whose other half is not next to it shows as a blank.
template <typename Sink>
void split_row(const uint16_t* chars, const uint16_t* attrs, int count, Sink&& sink) {
  for (int c = 0; c < count;) {
    uint16_t code = chars[c];
    Glyph g;
    g.col = c;
    g.attr = static_cast<uint8_t>(attrs[c]);
    switch (cell_kind(code)) {
      case CellKind::LeftHalf:
        if (c + 1 < count && chars[c + 1] == static_cast<uint16_t>(code + 0x80)) {
          g.cells = 2;
          g.glyph = cell_glyph(code);
        }
        break;
      case CellKind::RightHalf:
        break;
      case CellKind::Single:
        g.glyph = cell_glyph(code);
        break;
    }
    sink(g);
    c += g.cells;
  }
}

// --- What the terminal is sent ------------------------------------------

// Whether the terminal's width of a character depends on how it draws East
// Asian ambiguous characters (box drawing, Greek, circles, arrows, ...).
bool is_ambiguous_width(char32_t c);

// The columns the terminal gives a character, with ambiguous characters
// drawn `ambiguous_width` (1 or 2) columns wide; -1 when the locale's
// encoding cannot carry it or it does not print.
int terminal_width(char32_t c, int ambiguous_width);

// What is sent for one Glyph: one or two characters that together cover
// exactly its cells, so that every later cell of the row keeps its column.
// A character the terminal cannot show in its cells gets a stand-in of the
// same width: a one-column ASCII look-alike (frames become + - |), or for a
// two-cell character the geta mark 〓 where the locale has it.
struct TerminalText {
  char32_t chars[2] = {U' ', 0};
  int count = 1;
};
TerminalText terminal_text(char32_t glyph, int cells, int ambiguous_width);
// The same for a terminal whose widths the function gives (the columns of a
// character, -1 when it cannot be shown).
TerminalText terminal_text_with(char32_t glyph, int cells, int (*width)(char32_t, void*),
                                void* context);

}  // namespace vram
