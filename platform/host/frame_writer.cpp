// The frame writer (terminal_frame.h). It leaves the terminal in the
// attributes it last set, moves the cursor the shortest way it knows, sends
// unchanged cells again where that is shorter than moving over them, and
// repeats a run of one character with REP only where the terminal is known
// to repeat it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/encoding.h"
#include "platform/terminal_frame.h"

// From <term.h>, whose capability macros would rename ordinary words here.
extern "C" char* tiparm(const char* cap, ...);

namespace vram {
namespace {

bool is_ascii_utf8_name(const std::string& name) {
  return name.empty() || name == "UTF-8" || name == "UTF8" || name == "ANSI_X3.4-1968";
}

std::string upper(const char* s) {
  std::string out = s ? s : "";
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// A capability with numeric parameters. The ECMA-48 forms every terminal of
// today has are formatted here; others go through the description's
// language.
std::string with_params(const std::string& cap, int a, int b = 0) {
  char buffer[32];
  if (cap == "\x1b[%i%p1%d;%p2%dH") {
    std::snprintf(buffer, sizeof buffer, "\x1b[%d;%dH", a + 1, b + 1);
    return buffer;
  }
  if (cap == "\x1b[%i%p1%dG") {
    std::snprintf(buffer, sizeof buffer, "\x1b[%dG", a + 1);
    return buffer;
  }
  if (cap == "\x1b[%p1%dC") {
    std::snprintf(buffer, sizeof buffer, "\x1b[%dC", a);
    return buffer;
  }
  const char* done = tiparm(cap.c_str(), a, b);
  return done ? done : "";
}

const GlyphText BLANK_ONE{};
const GlyphText BLANK_TWO{{U' ', U' '}, 2, {1, 1}, {{' '}, {' '}}};

}  // namespace

CellStyle style_of(uint8_t attr, const TerminalCaps& caps) {
  CellStyle s;
  if ((attr & ATTR_REVERSE) && !caps.rev.empty()) s.flags |= STYLE_REVERSE;
  if ((attr & ATTR_BLINK) && !caps.blink.empty()) s.flags |= STYLE_BLINK;
  if ((attr & ATTR_UNDERLINE) && !caps.smul.empty()) s.flags |= STYLE_UNDERLINE;
  int ansi =
      ((attr & ATTR_RED) ? 1 : 0) | ((attr & ATTR_GREEN) ? 2 : 0) | ((attr & ATTR_BLUE) ? 4 : 0);
  if (caps.colours) {
    s.fg = static_cast<int8_t>(ansi);
  } else if (ansi != 0 && ansi != 7) {
    if (!caps.bold.empty())
      s.flags |= STYLE_BOLD;
    else if (!caps.smul.empty())
      s.flags |= STYLE_UNDERLINE;
  }
  return s;
}

// --- Glyphs ---------------------------------------------------------------

GlyphTable::GlyphTable(const char* codeset, int ambiguous_width)
    : ambiguous_width_(ambiguous_width) {
  std::string name = upper(codeset);
  if (is_ascii_utf8_name(name)) return;
  std::string target = name;
  const char* plain = nullptr;
  if (name == "EUC-JP" || name == "EUCJP" || name == "EUC-JP-MS") {
    // The code page 932 forms (～ －) exist in eucJP-ms only; what comes out
    // must still be plain EUC-JP, which is what the terminal reads.
    target = "EUC-JP-MS";
    plain = "EUC-JP";
    euc_ = true;
  } else if (name == "SHIFT_JIS" || name == "SJIS" || name == "SHIFT-JIS" || name == "CP932" ||
             name == "WINDOWS-31J" || name == "MS_KANJI") {
    target = "CP932";
  }
  to_codeset_ = iconv_open(target.c_str(), "UTF-32LE");
  if (to_codeset_ == reinterpret_cast<iconv_t>(-1) && plain != nullptr)
    to_codeset_ = iconv_open(plain, "UTF-32LE");
  if (to_codeset_ == reinterpret_cast<iconv_t>(-1)) {
    euc_ = false;
    return;
  }
  if (plain != nullptr) check_ = iconv_open("UTF-32LE", plain);
  utf8_ = false;
}

GlyphTable::~GlyphTable() {
  if (to_codeset_ != reinterpret_cast<iconv_t>(-1)) iconv_close(to_codeset_);
  if (check_ != reinterpret_cast<iconv_t>(-1)) iconv_close(check_);
}

bool GlyphTable::encode(char32_t c, std::string* out) {
  out->clear();
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
    return true;
  }
  if (utf8_) {
    sjis::append_utf8(c, out);
    return true;
  }
  unsigned char in[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
                         static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 24)};
  char buffer[16];
  char* src = reinterpret_cast<char*>(in);
  size_t left = sizeof in;
  char* dst = buffer;
  size_t room = sizeof buffer;
  iconv(to_codeset_, nullptr, nullptr, nullptr, nullptr);
  if (iconv(to_codeset_, &src, &left, &dst, &room) == static_cast<size_t>(-1) || left != 0)
    return false;
  iconv(to_codeset_, nullptr, nullptr, &dst, &room);
  out->assign(buffer, static_cast<size_t>(dst - buffer));
  if (out->empty()) return false;
  if (check_ != reinterpret_cast<iconv_t>(-1)) {
    char back[8];
    char* from = out->data();
    size_t from_left = out->size();
    char* to = back;
    size_t to_room = sizeof back;
    iconv(check_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(check_, &from, &from_left, &to, &to_room) == static_cast<size_t>(-1) ||
        from_left != 0)
      return false;
  }
  return true;
}

int GlyphTable::width(char32_t c) {
  if (c < 0x80) return c >= 0x20 && c < 0x7F ? 1 : -1;
  if (utf8_) return terminal_width(c, ambiguous_width_);
  if (c < 0xA0) return -1;
  std::string bytes;
  if (!encode(c, &bytes)) return -1;
  // A legacy encoding fixes the width by the bytes: one column for one byte
  // (and EUC-JP's half-width katakana, SS2 and a byte), two for the others.
  if (bytes.size() == 1) return 1;
  if (euc_ && static_cast<unsigned char>(bytes[0]) == 0x8E) return 1;
  return 2;
}

const GlyphText& GlyphTable::text(uint16_t code, int cells) {
  Slot* slot = &one_byte_[code & 0xFF];
  if (code >= 0x100) {
    // The JIS row and cell, counted densely.
    unsigned dense = (code & 0x7Fu) * 94u + ((code >> 8) & 0xFFu);
    slot = &two_byte_[dense % TWO_BYTE_SLOTS];
  }
  if (slot->known && slot->code == code) return slot->text;
  TerminalText t = terminal_text_with(
      cell_glyph(code), cells,
      [](char32_t c, void* table) { return static_cast<GlyphTable*>(table)->width(c); }, this);
  GlyphText g;
  g.count = t.count;
  std::string bytes;
  for (int i = 0; i < t.count; ++i) {
    char32_t c = t.chars[i];
    if (!encode(c, &bytes) || bytes.size() > sizeof g.bytes[i]) {
      c = U'?';
      bytes = "?";
    }
    g.chars[i] = c;
    g.length[i] = static_cast<uint8_t>(bytes.size());
    std::memcpy(g.bytes[i], bytes.data(), bytes.size());
  }
  slot->code = code;
  slot->known = true;
  slot->text = g;
  return slot->text;
}

// --- Writing ----------------------------------------------------------------

namespace {

struct Writer {
  const TerminalCaps& caps;
  GlyphTable& glyphs;
  WireState& s;
  const WireSize& size;
  std::string* out;
};

// The parameters that take the terminal from `s` to the style: from a
// reset, or (s known) by turning off and on only what differs.
std::string sgr_params(const WireState& s, const CellStyle& to, bool reset) {
  std::string params = reset ? "0" : "";
  auto add = [&](const char* p) {
    if (!params.empty()) params += ';';
    params += p;
  };
  uint8_t added = reset ? to.flags : static_cast<uint8_t>(to.flags & ~s.style.flags);
  uint8_t removed = reset ? 0 : static_cast<uint8_t>(s.style.flags & ~to.flags);
  if (removed & STYLE_REVERSE) add("27");
  if (removed & STYLE_BLINK) add("25");
  if (removed & STYLE_UNDERLINE) add("24");
  if (removed & STYLE_BOLD) add("22");
  if (added & STYLE_REVERSE) add("7");
  if (added & STYLE_BLINK) add("5");
  if (added & STYLE_UNDERLINE) add("4");
  if (added & STYLE_BOLD) add("1");
  // Every colour is on black.
  static const char* const FOREGROUND[8] = {"30", "31", "32", "33", "34", "35", "36", "37"};
  if (to.fg >= 0 && (reset || to.fg != s.style.fg)) add(FOREGROUND[to.fg & 7]);
  if (to.fg >= 0 && (reset || s.style.fg < 0)) add("40");
  if (to.fg < 0 && !reset && s.style.fg >= 0) add("39;49");
  return params;
}

void send_style(const Writer& w, const CellStyle& style) {
  WireState& s = w.s;
  if (s.sgr_known && style == s.style) return;
  if (w.caps.ecma) {
    std::string params = sgr_params(s, style, true);
    if (s.sgr_known) {
      std::string change = sgr_params(s, style, false);
      if (change.size() < params.size()) params = change;
    }
    *w.out += "\x1b[" + params + "m";
  } else {
    *w.out += w.caps.sgr0;
    if (style.flags & STYLE_REVERSE) *w.out += w.caps.rev;
    if (style.flags & STYLE_BLINK) *w.out += w.caps.blink;
    if (style.flags & STYLE_UNDERLINE) *w.out += w.caps.smul;
    if (style.flags & STYLE_BOLD) *w.out += w.caps.bold;
    if (style.fg >= 0) {
      *w.out += with_params(w.caps.setaf, style.fg);
      *w.out += with_params(w.caps.setab, 0);
    }
  }
  s.sgr_known = true;
  s.style = style;
}

// Along a row, from column `from` (known) to `to`.
std::string move_across(const TerminalCaps& caps, int from, int to) {
  if (from == to) return "";
  std::string best;
  auto consider = [&](const std::string& m) {
    if (!m.empty() && (best.empty() || m.size() < best.size())) best = m;
  };
  if (!caps.hpa.empty()) consider(with_params(caps.hpa, to));
  if (to == 0) consider(caps.cr);
  if (to < from && !caps.cub1.empty() && from - to <= 4) {
    std::string back;
    for (int i = to; i < from; ++i) back += caps.cub1;
    consider(back);
  }
  if (to == from + 1) consider(caps.cuf1);
  if (to > from && !caps.cuf.empty()) consider(with_params(caps.cuf, to - from));
  return best;
}

struct WireCell {
  int col;
  int cells;
  GlyphText text;  // a copy: the table may give its slot to another code
  CellStyle style;
  bool changed;
};

bool same_text(const GlyphText& a, const GlyphText& b) {
  return a.count == b.count && a.chars[0] == b.chars[0] && a.chars[1] == b.chars[1];
}

// Whether a run of two cells can go as one character and a repeat of it.
bool repeats(const TerminalCaps& caps, const WireCell& a, const WireCell& b) {
  if (caps.repeat == Repeat::None) return false;
  return a.cells == 1 && b.cells == 1 && a.text.count == 1 && b.text.count == 1 &&
         a.text.chars[0] == b.text.chars[0] &&
         (a.text.chars[0] < 0x80 || caps.repeat == Repeat::Any) && a.style == b.style;
}

// Repeats the character just sent `times` times more (CSI n b) where the
// terminal repeats it and that is shorter than sending them, of `bytes` each.
bool append_repeat(const Writer& w, int times, size_t bytes) {
  if (w.caps.repeat == Repeat::None || times < 1) return false;
  std::string rep = "\x1b[" + std::to_string(times) + "b";
  if (rep.size() >= static_cast<size_t>(times) * bytes) return false;
  *w.out += rep;
  return true;
}

// The columns of a row the writer may write: where the screen's last cell
// would scroll it, that cell is left alone.
int writable_columns(const Writer& w, int row, int columns) {
  if (w.caps.last_cell_scrolls && row == w.size.rows - 1 && columns >= w.size.cols)
    return w.size.cols - 1;
  return columns;
}

// Sends cells [from, to) of a row from where the cursor is.
void send_cells(const Writer& w, const WireCell* cells, int from, int to, int columns) {
  WireState& s = w.s;
  for (int k = from; k < to;) {
    const WireCell& c = cells[k];
    send_style(w, c.style);
    const GlyphText& t = c.text;
    bool room_for_two = c.col + 1 < columns;
    // A wide character cut by the terminal's right edge would wrap.
    if (t.count == 1 && c.cells == 2 && !room_for_two)
      w.out->push_back(' ');
    else
      w.out->append(t.bytes[0], t.length[0]);
    if (t.count == 2 && room_for_two) w.out->append(t.bytes[1], t.length[1]);
    int run = 1;
    while (k + run < to && repeats(w.caps, c, cells[k + run])) ++run;
    if (run > 1 && !append_repeat(w, run - 1, t.length[0])) run = 1;
    s.col = cells[k + run - 1].col + cells[k + run - 1].cells;
    k += run;
  }
  // At the right edge the terminal waits to wrap: which column the cursor
  // is in then depends on the terminal.
  if (s.col >= w.size.cols) s.col = -1;
}

// The glyphs of a row as they are sent.
// The glyphs that begin in columns from .. end - 1, from being where one
// begins.
int row_cells(const Writer& w, const uint16_t* chars, const uint16_t* attrs, int from, int end,
              WireCell* cells) {
  int count = 0;
  for (int c = from; c < end;) {
    uint16_t code = chars[c];
    uint8_t attr = static_cast<uint8_t>(attrs[c]);
    int width = 1;
    const GlyphText* text = &BLANK_ONE;
    switch (cell_kind(code)) {
      case CellKind::LeftHalf:
        if (c + 1 < COLUMNS && chars[c + 1] == static_cast<uint16_t>(code + 0x80)) {
          width = 2;
          text = (attr & ATTR_VISIBLE) ? &w.glyphs.text(code, 2) : &BLANK_TWO;
        }
        break;
      case CellKind::RightHalf:
        break;
      case CellKind::Single:
        if (attr & ATTR_VISIBLE) text = &w.glyphs.text(code, 1);
        break;
    }
    cells[count++] = WireCell{c, width, *text, style_of(attr, w.caps), true};
    c += width;
  }
  return count;
}

// The glyphs of one row that differ from what the terminal shows (the old
// planes; none: every glyph is sent), in few bytes: unchanged glyphs
// between two changes are sent again where that is shorter than moving over
// them.
void send_row(const Writer& w, int row, const uint16_t* chars, const uint16_t* attrs,
              const uint16_t* old_chars, const uint16_t* old_attrs) {
  WireState& s = w.s;
  int columns = writable_columns(w, row, std::min(COLUMNS, w.size.cols));
  WireCell cells[COLUMNS];
  int count = row_cells(w, chars, attrs, 0, columns, cells);
  if (old_chars != nullptr) {
    // A glyph depends on its own cell and the next, and the glyphs of the
    // two versions begin in the same columns again two after the last cell
    // that differs: only the glyphs that begin from the one before the
    // first difference up to one after the last can have changed.
    auto same = [&](int c) { return chars[c] == old_chars[c] && attrs[c] == old_attrs[c]; };
    int first = 0;
    while (first < columns && same(first)) ++first;
    int last = columns - 1;
    while (last > first && same(last)) --last;
    int from = 0;  // a glyph of both versions begins there
    for (int i = 0; i < count && cells[i].col <= first - 1; ++i) from = cells[i].col;
    const int end = std::min(columns, last + 2);
    // What the terminal shows there, by the column each glyph begins at.
    WireCell old[COLUMNS];
    int old_count = row_cells(w, old_chars, old_attrs, from, end, old);
    int8_t at[COLUMNS];
    std::memset(at, -1, sizeof at);
    for (int j = 0; j < old_count; ++j) at[old[j].col] = static_cast<int8_t>(j);
    for (int i = 0; i < count; ++i) {
      WireCell& c = cells[i];
      if (c.col < from || c.col >= end) {
        c.changed = false;
        continue;
      }
      int j = at[c.col];
      c.changed = !(j >= 0 && old[j].cells == c.cells && old[j].style == c.style &&
                    same_text(old[j].text, c.text));
    }
  }
  int done = -1;  // the cells before this one are sent
  for (int i = 0; i < count;) {
    if (!cells[i].changed) {
      ++i;
      continue;
    }
    // The change and the repeats of it that follow, up to the last changed.
    int end = i + 1;
    for (int k = i + 1; k < count && repeats(w.caps, cells[i], cells[k]); ++k)
      if (cells[k].changed) end = k + 1;
    WireState moved = s;
    std::string by_move = write_move(s, row, cells[i].col, w.caps, w.size.rows);
    moved.row = row;
    moved.col = cells[i].col;
    send_cells(Writer{w.caps, w.glyphs, moved, w.size, &by_move}, cells, i, end, columns);
    if (done >= 0 && s.row == row && s.col == cells[done].col) {
      WireState across = s;
      std::string again;
      send_cells(Writer{w.caps, w.glyphs, across, w.size, &again}, cells, done, end, columns);
      if (again.size() <= by_move.size()) {
        *w.out += again;
        s = across;
        i = done = end;
        continue;
      }
    }
    *w.out += by_move;
    s = moved;
    i = done = end;
  }
}

// Cells [from, to) of a row blank on black (beyond the VRAM).
void send_blanks(const Writer& w, int row, int from, int to) {
  to = writable_columns(w, row, to);
  if (from >= to) return;
  WireState& s = w.s;
  *w.out += write_move(s, row, from, w.caps, w.size.rows);
  s.row = row;
  s.col = from;
  send_style(w, style_of(0, w.caps));
  w.out->push_back(' ');
  if (!append_repeat(w, to - from - 1, 1)) w.out->append(static_cast<size_t>(to - from - 1), ' ');
  s.col = to >= w.size.cols ? -1 : to;
}

}  // namespace

std::string write_move(const WireState& s, int row, int col, const TerminalCaps& caps, int rows) {
  if (s.row == row && s.col == col) return "";
  std::string best = with_params(caps.cup, row, col);
  auto consider = [&](const std::string& m, bool ok) {
    if (ok && m.size() < best.size()) best = m;
  };
  if (s.row == row && s.col >= 0) {
    std::string m = move_across(caps, s.col, col);
    consider(m, !m.empty());
  }
  if (s.row == row && s.col < 0 && !caps.cr.empty()) {
    std::string m = move_across(caps, 0, col);
    consider(caps.cr + m, col == 0 || !m.empty());
  }
  // One line down, never from the last line, where a line feed scrolls.
  if (s.row >= 0 && s.row + 1 == row && row < rows && !caps.cud1.empty()) {
    if (s.col >= 0) {
      std::string m = move_across(caps, s.col, col);
      consider(caps.cud1 + m, s.col == col || !m.empty());
    }
    if (!caps.cr.empty()) {
      std::string m = move_across(caps, 0, col);
      consider(caps.cr + caps.cud1 + m, col == 0 || !m.empty());
    }
  }
  return best;
}

std::string write_frame(const FrameView* shown, const FrameView& next, const WireSize& size,
                        const TerminalCaps& caps, GlyphTable& glyphs, WireState& state) {
  std::string out;
  Writer w{caps, glyphs, state, size, &out};
  bool whole = shown == nullptr;
  if (whole) {
    out.reserve(8192);
    if (!state.sgr_known || !(state.style == CellStyle{})) out += caps.sgr0;
    state = WireState{};
    if (!caps.clear.empty()) {
      out += caps.clear;
      state.row = state.col = 0;
    }
  }
  int rows = std::min(size.lines, size.rows);
  for (int r = 0; r < rows; ++r) {
    const uint16_t* c = next.chars + index(0, r);
    const uint16_t* a = next.attrs + index(0, r);
    if (!whole) {
      const uint16_t* sc = shown->chars + index(0, r);
      const uint16_t* sa = shown->attrs + index(0, r);
      if (std::memcmp(c, sc, COLUMNS * 2) == 0 && std::memcmp(a, sa, COLUMNS * 2) == 0) continue;
      send_row(w, r, c, a, sc, sa);
    } else {
      send_row(w, r, c, a, nullptr, nullptr);
      send_blanks(w, r, COLUMNS, size.cols);
    }
  }
  if (whole)
    for (int r = rows; r < size.rows; ++r) send_blanks(w, r, 0, size.cols);
  return out;
}

}  // namespace vram
