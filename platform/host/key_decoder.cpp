#include "platform/key_decoder.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/encoding.h"

namespace keys {
namespace {

using keyboard::SHIFT_CTRL;
using keyboard::SHIFT_GRPH;
using keyboard::SHIFT_SHIFT;

constexpr uint8_t ESC = 0x1B;

// The JIS layout of the PC-9801 keyboard: each printable character and the
// key that types it, shifted or not.
constexpr struct {
  char c;
  uint8_t scan;
} LAYOUT[] = {
    {'1', 0x01}, {'!', 0x01},  {'2', 0x02},       {'"', 0x02}, {'3', 0x03}, {'#', 0x03},
    {'4', 0x04}, {'$', 0x04},  {'5', 0x05},       {'%', 0x05}, {'6', 0x06}, {'&', 0x06},
    {'7', 0x07}, {'\'', 0x07}, {'8', 0x08},       {'(', 0x08}, {'9', 0x09}, {')', 0x09},
    {'0', 0x0A}, {'-', 0x0B},  {'=', 0x0B},       {'^', 0x0C}, {'`', 0x0C}, {'\\', 0x0D},
    {'|', 0x0D}, {'q', 0x10},  {'w', 0x11},       {'e', 0x12}, {'r', 0x13}, {'t', 0x14},
    {'y', 0x15}, {'u', 0x16},  {'i', 0x17},       {'o', 0x18}, {'p', 0x19}, {'@', 0x1A},
    {'~', 0x1A}, {'[', 0x1B},  {'{', 0x1B},       {'a', 0x1D}, {'s', 0x1E}, {'d', 0x1F},
    {'f', 0x20}, {'g', 0x21},  {'h', 0x22},       {'j', 0x23}, {'k', 0x24}, {'l', 0x25},
    {';', 0x26}, {'+', 0x26},  {':', 0x27},       {'*', 0x27}, {']', 0x28}, {'}', 0x28},
    {'z', 0x29}, {'x', 0x2A},  {'c', 0x2B},       {'v', 0x2C}, {'b', 0x2D}, {'n', 0x2E},
    {'m', 0x2F}, {',', 0x30},  {'<', 0x30},       {'.', 0x31}, {'>', 0x31}, {'/', 0x32},
    {'?', 0x32}, {'_', 0x33},  {' ', SCAN_SPACE},
};

// Modifier bits of a CSI parameter (1 + shift 1, alt 2, ctrl 4, meta 32).
uint8_t mods_of_parameter(uint32_t value) {
  if (value == 0) return 0;
  uint32_t bits = value - 1;
  uint8_t mods = 0;
  if (bits & 1) mods |= SHIFT_SHIFT;
  if (bits & (2 | 32)) mods |= SHIFT_GRPH;
  if (bits & 4) mods |= SHIFT_CTRL;
  return mods;
}

KeyEvent scan_key(uint8_t scan, uint8_t mods, bool known, uint8_t byte = 0) {
  KeyEvent e;
  e.scan = scan;
  e.mods = mods;
  e.mods_known = known;
  if (byte != 0 || scan == SCAN_SPACE) {
    e.length = 1;
    e.text[0] = byte;
  }
  return e;
}

// A key given as the byte a legacy terminal sends for it (below 80h).
KeyEvent key_of_byte(uint8_t b, uint8_t mods, bool known) {
  switch (b) {
    case 0x00:  // CTRL+Space (and CTRL+@)
      return scan_key(SCAN_SPACE, mods | SHIFT_CTRL, known, ' ');
    case 0x08:
    case 0x7F:
      return scan_key(SCAN_BS, mods, known, 0x08);
    case 0x09:
      return scan_key(SCAN_TAB, mods, known, 0x09);
    case 0x0D:
      return scan_key(SCAN_RETURN, mods, known, 0x0D);
    case ESC:
      return scan_key(SCAN_ESC, mods, known, ESC);
    case 0x1C:
      return scan_key(0x0D, mods | SHIFT_CTRL, known, b);
    case 0x1D:
      return scan_key(0x28, mods | SHIFT_CTRL, known, b);
    case 0x1E:
      return scan_key(0x0C, mods | SHIFT_CTRL, known, b);
    case 0x1F:
      return scan_key(0x33, mods | SHIFT_CTRL, known, b);
    default:
      break;
  }
  if (b < 0x20)
    return scan_key(scan_code_of_char(static_cast<uint8_t>('a' + b - 1)), mods | SHIFT_CTRL, known,
                    b);
  return scan_key(scan_code_of_char(b), mods, known, b);
}

using sjis::append_utf8;

// Emits one character event for each character of the Shift-JIS text.
void emit_sjis(const std::string& sj, uint8_t scan, uint8_t mods, bool known,
               std::vector<KeyEvent>* out) {
  for (size_t i = 0; i < sj.size();) {
    uint8_t b = static_cast<uint8_t>(sj[i]);
    KeyEvent e;
    e.mods = mods;
    e.mods_known = known;
    if (sjis::is_lead(b) && i + 1 < sj.size()) {
      e.length = 2;
      e.text[0] = b;
      e.text[1] = static_cast<uint8_t>(sj[i + 1]);
      e.scan = SCAN_NONE;
      i += 2;
    } else {
      e.length = 1;
      e.text[0] = b;
      e.scan = scan != SCAN_NONE ? scan : scan_code_of_char(b);
      i += 1;
    }
    out->push_back(e);
  }
}

// Emits one character event for each Shift-JIS character of the text;
// characters Shift-JIS cannot hold are dropped.
void emit_text(const std::string& utf8, uint8_t scan, uint8_t mods, bool known,
               std::vector<KeyEvent>* out) {
  std::string sj;
  if (utf8.size() == 1 && static_cast<uint8_t>(utf8[0]) < 0x80)
    sj = utf8;
  else
    sjis::from_utf8(utf8, &sj);
  emit_sjis(sj, scan, mods, known, out);
}

// Shift-JIS of a JIS X 0208 row and cell (21h-7Eh each).
void append_jis_as_sjis(unsigned row, unsigned cell, std::string* out) {
  out->push_back(static_cast<char>(((row + 1) >> 1) + (row <= 0x5E ? 0x70 : 0xB0)));
  if (row & 1)
    out->push_back(static_cast<char>(cell + 0x1F + (cell >= 0x60 ? 1 : 0)));
  else
    out->push_back(static_cast<char>(cell + 0x7E));
}

// One character of a legacy encoding at p (its first byte 80h or more): 0
// if incomplete, -1 if it is no character, else its length, with its
// Shift-JIS bytes in `sj` (none for a character Shift-JIS cannot hold).
int decode_legacy(TextEncoding encoding, const uint8_t* p, size_t n, std::string* sj) {
  sj->clear();
  auto in = [](uint8_t b, uint8_t first, uint8_t last) { return b >= first && b <= last; };
  if (encoding == TextEncoding::ShiftJis) {
    if (in(p[0], 0xA1, 0xDF)) {
      sj->push_back(static_cast<char>(p[0]));
      return 1;
    }
    if (!sjis::is_lead(p[0])) return -1;
    if (n < 2) return 0;
    if (!sjis::is_trail(p[1])) return -1;
    sj->assign(reinterpret_cast<const char*>(p), 2);
    return 2;
  }
  // EUC-JP: SS2 and half-width katakana, SS3 and JIS X 0212 (which
  // Shift-JIS does not hold), or two bytes of JIS X 0208.
  if (p[0] == 0x8E) {
    if (n < 2) return 0;
    if (!in(p[1], 0xA1, 0xDF)) return -1;
    sj->push_back(static_cast<char>(p[1]));
    return 2;
  }
  if (p[0] == 0x8F) {
    if (n < 3) return n < 2 || in(p[1], 0xA1, 0xFE) ? 0 : -1;
    return in(p[1], 0xA1, 0xFE) && in(p[2], 0xA1, 0xFE) ? 3 : -1;
  }
  if (!in(p[0], 0xA1, 0xFE)) return -1;
  if (n < 2) return 0;
  if (!in(p[1], 0xA1, 0xFE)) return -1;
  append_jis_as_sjis(p[0] - 0x80u, p[1] - 0x80u, sj);
  return 2;
}

// Length of the UTF-8 sequence a lead byte starts (0: not a lead byte).
size_t utf8_length(uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// Decodes one UTF-8 character; 0 if incomplete, -1 if invalid, else its length.
int decode_utf8(const uint8_t* p, size_t n, uint32_t* cp) {
  size_t len = utf8_length(p[0]);
  if (len == 0) return -1;
  uint32_t v = p[0] & (0xFF >> (len + 1));
  for (size_t k = 1; k < len; ++k) {
    if (k >= n) return 0;
    if ((p[k] & 0xC0) != 0x80) return -1;
    v = (v << 6) | (p[k] & 0x3F);
  }
  if ((len == 3 && v < 0x800) || (len == 4 && v < 0x10000) || (v >= 0xD800 && v <= 0xDFFF))
    return -1;
  *cp = v;
  return static_cast<int>(len);
}

// A character key typed as text (UTF-8, no modifier report), with extra
// modifiers (GRPH after an ESC prefix).
void emit_char(uint32_t cp, uint8_t mods, std::vector<KeyEvent>* out) {
  if (cp < 0x80) {
    out->push_back(key_of_byte(static_cast<uint8_t>(cp), mods, false));
    return;
  }
  std::string utf8;
  append_utf8(cp, &utf8);
  if (cp <= 0xFF && mods == 0) {
    // xterm's eight-bit input sets bit 7 for Alt and sends the result as a
    // Latin-1 character. Those that Shift-JIS holds (the ones an input
    // method types, like × and °) stay text; the rest are Alt keys.
    std::string sj;
    if (!sjis::from_utf8(utf8, &sj, true) || sj.empty()) {
      out->push_back(key_of_byte(static_cast<uint8_t>(cp & 0x7F), SHIFT_GRPH, false));
      return;
    }
  }
  emit_text(utf8, SCAN_NONE, mods, false, out);
}

struct Params {
  static constexpr int FIELDS = 4;
  static constexpr int SUBS = 32;
  uint32_t v[FIELDS][SUBS] = {};
  int subs[FIELDS] = {};  // subfields present in each field
  int fields = 0;
  char marker = 0;

  uint32_t get(int f, int s, uint32_t fallback) const {
    return (f < fields && s < subs[f] && v[f][s] != 0) ? v[f][s] : fallback;
  }
  bool has(int f, int s) const { return f < fields && s < subs[f]; }
};

void parse_params(const uint8_t* p, size_t n, Params* out) {
  size_t i = 0;
  if (n > 0 && (p[0] == '<' || p[0] == '=' || p[0] == '>' || p[0] == '?')) {
    out->marker = static_cast<char>(p[0]);
    i = 1;
  }
  if (i >= n) return;
  int f = 0;
  int s = 0;
  out->fields = 1;
  for (; i < n; ++i) {
    uint8_t c = p[i];
    if (c >= '0' && c <= '9') {
      if (f < Params::FIELDS && s < Params::SUBS) {
        uint32_t& slot = out->v[f][s];
        if (slot < 100000000) slot = slot * 10 + (c - '0');
      }
    } else if (c == ':') {
      if (f < Params::FIELDS && s < Params::SUBS) out->subs[f] = s + 1;
      ++s;
    } else if (c == ';') {
      if (f < Params::FIELDS && s < Params::SUBS) out->subs[f] = s + 1;
      ++f;
      s = 0;
      if (f < Params::FIELDS) out->fields = f + 1;
    }
  }
  if (f < Params::FIELDS && s < Params::SUBS) out->subs[f] = s + 1;
}

// Kitty protocol codes of keys that are not characters.
enum : uint32_t {
  KITTY_F13 = 57376,
  KITTY_F15 = 57378,
  KITTY_KP_0 = 57399,
  KITTY_KP_9 = 57408,
  KITTY_KP_ENTER = 57414,
  KITTY_KP_LEFT = 57417,
  KITTY_KP_BEGIN = 57427,
  KITTY_LEFT_SHIFT = 57441,
  KITTY_RIGHT_META = 57452,
};

// The physical modifier key of a kitty code, or 0.
uint8_t phys_of_code(uint32_t code) {
  switch (code) {
    case 57441:
      return PHYS_LEFT_SHIFT;
    case 57442:
      return PHYS_LEFT_CTRL;
    case 57443:
      return PHYS_LEFT_ALT;
    case 57446:
      return PHYS_LEFT_ALT;  // left meta, which some systems make of Alt
    case 57447:
      return PHYS_RIGHT_SHIFT;
    case 57448:
      return PHYS_RIGHT_CTRL;
    case 57449:
      return PHYS_RIGHT_ALT;
    case 57452:
      return PHYS_RIGHT_ALT;
    default:
      return 0;
  }
}

uint8_t scan_of_keypad(uint32_t code) {
  static constexpr uint8_t NAV[] = {SCAN_LEFT,      SCAN_RIGHT,   SCAN_UP,       SCAN_DOWN,
                                    SCAN_ROLL_DOWN, SCAN_ROLL_UP, SCAN_HOME_CLR, SCAN_HELP,
                                    SCAN_INS,       SCAN_DEL};
  return NAV[code - KITTY_KP_LEFT];
}

// The text a kitty report gives in its text field, as UTF-8.
std::string text_of_field(const Params& params, int text_field) {
  std::string utf8;
  for (int s = 0; s < params.subs[text_field] && s < Params::SUBS; ++s)
    if (params.v[text_field][s] >= 0x20) append_utf8(params.v[text_field][s], &utf8);
  return utf8;
}

// The codes of keys with a scan code of their own, of the keypad and of
// F13-F15, and the private use area's other codes, which give nothing; true
// when the code was one of them. A keypad key that types a character leaves
// the character in code.
bool emit_special_code(uint32_t* code, uint8_t mods, std::vector<KeyEvent>* out) {
  switch (*code) {
    case 27:
      out->push_back(scan_key(SCAN_ESC, mods, true, ESC));
      return true;
    case 13:
      out->push_back(scan_key(SCAN_RETURN, mods, true, 0x0D));
      return true;
    case 9:
      out->push_back(scan_key(SCAN_TAB, mods, true, 0x09));
      return true;
    case 8:
    case 127:
      out->push_back(scan_key(SCAN_BS, mods, true, 0x08));
      return true;
    case 32:
      out->push_back(scan_key(SCAN_SPACE, mods, true, ' '));
      return true;
    default:
      break;
  }
  uint32_t c = *code;
  if (c >= KITTY_KP_0 && c <= KITTY_KP_9) {
    *code = '0' + (c - KITTY_KP_0);
  } else if (c > KITTY_KP_9 && c < KITTY_KP_LEFT) {
    static constexpr char KP[] = {'.', '/', '*', '-', '+', '\r', '=', ','};
    *code = static_cast<uint8_t>(KP[c - KITTY_KP_9 - 1]);
    if (*code == '\r') {
      out->push_back(scan_key(SCAN_RETURN, mods, true, 0x0D));
      return true;
    }
  } else if (c >= KITTY_KP_LEFT && c < KITTY_KP_BEGIN) {
    out->push_back(scan_key(scan_of_keypad(c), mods, true));
    return true;
  } else if (c >= KITTY_F13 && c <= KITTY_F15) {
    out->push_back(scan_key(static_cast<uint8_t>(SCAN_VF1 + 2 + (c - KITTY_F13)), mods, true));
    return true;
  } else if (c >= 57344 && c <= 63743) {
    return true;  // other keys of the private use area: no PC-9801 counterpart
  }
  return false;
}

// CTRL with a letter or with one of @ [ \ ] ^ _: its control byte (ESC for
// CTRL+[); true when the character was one of them.
bool emit_control_character(uint8_t c, uint8_t mods, std::vector<KeyEvent>* out) {
  if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
  if (c >= 'a' && c <= 'z') {
    out->push_back(key_of_byte(static_cast<uint8_t>(c - 'a' + 1), mods, true));
    return true;
  }
  switch (c) {
    case '@':
      out->push_back(key_of_byte(0x00, mods, true));
      return true;
    case '[':
      out->push_back(scan_key(SCAN_ESC, mods, true, ESC));
      return true;
    case '\\':
    case ']':
    case '^':
    case '_':
      out->push_back(key_of_byte(static_cast<uint8_t>(c & 0x1F), mods, true));
      return true;
    default:
      return false;
  }
}

// A key given by its code in a CSI u or modifyOtherKeys report: a Unicode
// character (unshifted, for the kitty protocol) or a kitty key code.
void emit_code_key(uint32_t code, uint32_t shifted, uint8_t mods, const Params& params,
                   int text_field, std::vector<KeyEvent>* out) {
  bool has_text = text_field >= 0 && params.has(text_field, 0) && params.v[text_field][0] != 0;
  if (code == 0) {
    // Text without a key, as an input method sends it.
    if (has_text) emit_text(text_of_field(params, text_field), SCAN_NONE, 0, false, out);
    return;
  }
  if (emit_special_code(&code, mods, out)) return;
  if (code < 0x20) {
    out->push_back(key_of_byte(static_cast<uint8_t>(code), mods, true));
    return;
  }
  if ((mods & SHIFT_CTRL) && code < 0x80 &&
      emit_control_character(static_cast<uint8_t>(code), mods, out))
    return;
  std::string utf8;
  if (has_text)
    utf8 = text_of_field(params, text_field);
  else if ((mods & SHIFT_SHIFT) && shifted != 0)
    append_utf8(shifted, &utf8);
  else if ((mods & SHIFT_SHIFT) && code >= 'a' && code <= 'z')
    append_utf8(code - 'a' + 'A', &utf8);
  else
    append_utf8(code, &utf8);
  uint8_t scan = code < 0x80 ? scan_code_of_char(static_cast<uint8_t>(code)) : uint8_t{SCAN_NONE};
  emit_text(utf8, scan, mods, true, out);
}

// Keys of the legacy "CSI n ~" form.
uint8_t scan_of_tilde(uint32_t n) {
  switch (n) {
    case 1:
    case 7:
      return SCAN_HOME_CLR;
    case 2:
      return SCAN_INS;
    case 3:
      return SCAN_DEL;
    case 4:
    case 8:
      return SCAN_HELP;  // End
    case 5:
      return SCAN_ROLL_DOWN;  // PageUp
    case 6:
      return SCAN_ROLL_UP;  // PageDown
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<uint8_t>(SCAN_F1 + n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<uint8_t>(SCAN_F1 + n - 12);
    case 23:
      return SCAN_VF1;  // F11
    case 24:
      return SCAN_VF1 + 1;  // F12
    default:
      return SCAN_NONE;
  }
}

// Keys of the "CSI 1 ; m X" and "SS3 X" forms.
uint8_t scan_of_letter(uint8_t c) {
  switch (c) {
    case 'A':
      return SCAN_UP;
    case 'B':
      return SCAN_DOWN;
    case 'C':
      return SCAN_RIGHT;
    case 'D':
      return SCAN_LEFT;
    case 'H':
      return SCAN_HOME_CLR;
    case 'F':
      return SCAN_HELP;  // End
    case 'P':
      return SCAN_F1;
    case 'Q':
      return SCAN_F1 + 1;
    case 'R':
      return SCAN_F1 + 2;
    case 'S':
      return SCAN_F1 + 3;
    default:
      return SCAN_NONE;
  }
}

// A mouse report: the button byte of xterm's encoding (low two bits the
// button, 3 a release in the X10 form; 4 SHIFT, 8 Alt, 16 CTRL; 32 motion;
// 64 the wheel) at a cell counted from 1.
void emit_mouse(uint32_t b, uint32_t column, uint32_t line, bool release,
                std::vector<KeyEvent>* out) {
  if (column == 0 || line == 0 || column > 0xFFFF || line > 0xFFFF) return;
  KeyEvent e;
  e.kind = EventKind::Mouse;
  keyboard::MouseEvent& m = e.mouse;
  m.column = static_cast<uint16_t>(column - 1);
  m.line = static_cast<uint16_t>(line - 1);
  if (b & 4) m.mods |= SHIFT_SHIFT;
  if (b & 8) m.mods |= SHIFT_GRPH;
  if (b & 16) m.mods |= SHIFT_CTRL;
  uint32_t button = b & 3;
  if (b & 128) return;  // buttons 8-11
  if (b & 64) {
    if (release || (b & 32) || button > 1) return;  // sideways wheel
    m.action = button == 0 ? keyboard::MouseAction::WheelUp : keyboard::MouseAction::WheelDown;
  } else if (b & 32) {
    m.action = keyboard::MouseAction::Drag;
    m.button = static_cast<uint8_t>(button);
  } else if (release || button == 3) {
    m.action = keyboard::MouseAction::Release;
    m.button =
        release && button != 3 ? static_cast<uint8_t>(button) : uint8_t{keyboard::MOUSE_NO_BUTTON};
  } else {
    m.action = keyboard::MouseAction::Press;
    m.button = static_cast<uint8_t>(button);
  }
  out->push_back(e);
}

// CSI code ; mods:event u, the kitty protocol's report of a key or of a
// modifier key going down or up.
void emit_kitty_key(const Params& p, uint8_t mods, bool release, std::vector<KeyEvent>* out) {
  uint32_t code = p.get(0, 0, 0);
  uint8_t phys = phys_of_code(code);
  if (phys != 0) {
    KeyEvent e;
    e.kind = release ? EventKind::ModifierUp : EventKind::ModifierDown;
    e.phys = phys;
    e.mods = mods;
    e.mods_known = true;
    out->push_back(e);
    return;
  }
  if (code >= KITTY_LEFT_SHIFT && code <= KITTY_RIGHT_META + 2) return;  // other modifiers
  if (release) return;
  emit_code_key(code, p.get(0, 1, 0), mods, p, 2, out);
}

// CSI n ~ and rxvt's finals for the same keys with modifiers, and
// modifyOtherKeys' CSI 27 ; m ; code ~.
void emit_numbered_key(const Params& p, uint8_t final_byte, uint8_t mods, bool known,
                       std::vector<KeyEvent>* out) {
  uint32_t n = p.get(0, 0, 0);
  if (final_byte == '$') mods |= SHIFT_SHIFT;
  if (final_byte == '^') mods |= SHIFT_CTRL;
  if (final_byte == '@') mods |= SHIFT_SHIFT | SHIFT_CTRL;
  if (n == 27 && p.fields >= 3) {
    emit_code_key(p.get(2, 0, 0), 0, mods, p, -1, out);
    return;
  }
  uint8_t scan = scan_of_tilde(n);
  if (scan != SCAN_NONE) out->push_back(scan_key(scan, mods, known || final_byte != '~'));
}

// CSI [1 ; m] letter: a cursor or function key, or the terminal's report of
// the cursor's place.
void emit_lettered_key(const Params& p, uint8_t final_byte, uint8_t mods, bool known,
                       std::vector<KeyEvent>* out) {
  uint8_t scan = scan_of_letter(final_byte);
  if (scan == SCAN_NONE) return;
  // "CSI row ; col R" is a cursor report; F3 comes as CSI R or CSI 1 ; m R.
  if (final_byte == 'R' && p.fields > 0 && p.get(0, 0, 1) != 1) {
    KeyEvent e;
    e.kind = EventKind::CursorReport;
    e.report_line = static_cast<uint16_t>(std::min<uint32_t>(p.get(0, 0, 1), 0xFFFF));
    e.report_col = static_cast<uint16_t>(std::min<uint32_t>(p.get(1, 0, 1), 0xFFFF));
    out->push_back(e);
    return;
  }
  out->push_back(scan_key(scan, mods, known));
}

void emit_event(EventKind kind, std::vector<KeyEvent>* out) {
  KeyEvent e;
  e.kind = kind;
  out->push_back(e);
}

void emit_csi(const Params& p, uint8_t final_byte, std::vector<KeyEvent>* out) {
  if (p.marker == '<') {
    // SGR mouse: CSI < b ; column ; line M (press) or m (release).
    if ((final_byte == 'M' || final_byte == 'm') && p.fields == 3 && p.subs[0] == 1 &&
        p.subs[1] == 1 && p.subs[2] == 1)
      emit_mouse(p.v[0][0], p.v[1][0], p.v[2][0], final_byte == 'm', out);
    return;
  }
  if (p.marker == '?') {
    if (final_byte == 'u') emit_event(EventKind::KittyAnswer, out);
    if (final_byte == 'c') emit_event(EventKind::DeviceAnswer, out);
    return;
  }
  if (p.marker != 0) return;
  uint8_t mods = mods_of_parameter(p.get(1, 0, 1));
  uint32_t event_type = p.get(1, 1, 1);
  bool release = event_type == 3;
  bool known = p.fields >= 2;
  if (final_byte == 'u') {
    emit_kitty_key(p, mods, release, out);
  } else if (release) {
    return;
  } else if (final_byte == '~' || final_byte == '$' || final_byte == '^' || final_byte == '@') {
    emit_numbered_key(p, final_byte, mods, known, out);
  } else if (final_byte == 'Z') {  // back tab
    out->push_back(scan_key(SCAN_TAB, mods | SHIFT_SHIFT, true, 0x09));
  } else if (final_byte == 'O') {
    emit_event(EventKind::FocusLost, out);
  } else {
    emit_lettered_key(p, final_byte, mods, known, out);
  }
}

uint8_t scan_of_ss3(uint8_t c, uint8_t* byte) {
  *byte = 0;
  if (c == 'M') {
    *byte = 0x0D;
    return SCAN_RETURN;
  }
  if (c >= 'j' && c <= 'y') {  // the keypad in application mode
    static constexpr char KP[] = "*+,-./0123456789";
    *byte = static_cast<uint8_t>(KP[c - 'j']);
    return scan_code_of_char(*byte);
  }
  if (c == 'X') {
    *byte = '=';
    return scan_code_of_char('=');
  }
  return scan_of_letter(c);
}

constexpr size_t MAX_SEQUENCE = 48;

// SS3 and a final byte: the keypad in application mode, or a cursor or
// function key as some terminals send them.
void emit_ss3(const Params& params, uint8_t final_byte, std::vector<KeyEvent>* out) {
  uint8_t byte = 0;
  uint8_t scan = scan_of_ss3(final_byte, &byte);
  if (scan == SCAN_NONE) return;
  uint8_t mods = params.fields > 0 ? mods_of_parameter(params.get(params.fields - 1, 0, 1)) : 0;
  if (byte >= 0x20 && byte < 0x7F && scan != SCAN_RETURN)
    out->push_back(key_of_byte(byte, 0, false));
  else
    out->push_back(scan_key(scan, mods, params.fields > 0, byte));
}

// ESC [ or ESC O at p, n bytes: parameter bytes, intermediate bytes, a final
// byte; or the X10 mouse form. The bytes it took, 0 to wait for more.
size_t decode_control_sequence(const uint8_t* p, size_t n, bool final_bytes,
                               std::vector<KeyEvent>* out) {
  size_t j = 2;
  // rxvt ends its SHIFT keys with "$", otherwise an intermediate byte.
  bool rxvt = p[1] == '[' && n > 2 && p[2] >= '0' && p[2] <= '9';
  while (j < n && p[j] >= 0x20 && p[j] <= 0x3F && !(rxvt && p[j] == '$')) ++j;
  if (p[1] == '[' && j == 2 && j < n && p[j] == 'M') {
    // The X10 mouse form: three raw bytes follow, each 32 plus a value.
    if (n < 6 && !final_bytes) return 0;
    if (n >= 6) emit_mouse(p[3] - 32u, p[4] - 32u, p[5] - 32u, false, out);
    return n < 6 ? n : 6;
  }
  if (j < n && ((p[j] >= 0x40 && p[j] <= 0x7E) || p[j] == '$')) {
    Params params;
    size_t start = 2;
    size_t end = j;
    while (end > start && p[end - 1] >= 0x20 && p[end - 1] <= 0x2F) --end;
    bool has_intermediate = end != j;
    parse_params(p + start, end - start, &params);
    if (p[1] == 'O')
      emit_ss3(params, p[j], out);
    else if (!has_intermediate)
      emit_csi(params, p[j], out);
    return j + 1;
  }
  if (j < n || j >= MAX_SEQUENCE) return j;  // broken by a byte that cannot be in a sequence: noise
  if (!final_bytes) return 0;
  if (n == 2) {
    out->push_back(key_of_byte(p[1], SHIFT_GRPH, false));
    return 2;
  }
  return n;
}

}  // namespace

TextEncoding text_encoding_of(const char* codeset) {
  std::string name = codeset ? codeset : "";
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (name == "EUC-JP" || name == "EUCJP" || name == "EUC-JP-MS") return TextEncoding::EucJp;
  if (name == "SHIFT_JIS" || name == "SJIS" || name == "SHIFT-JIS" || name == "CP932" ||
      name == "WINDOWS-31J" || name == "MS_KANJI")
    return TextEncoding::ShiftJis;
  return TextEncoding::Utf8;
}

uint8_t scan_code_of_char(uint8_t c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
  for (const auto& k : LAYOUT)
    if (static_cast<uint8_t>(k.c) == c) return k.scan;
  return SCAN_NONE;
}

bool is_defined_key(uint8_t scan) {
  return (scan >= SCAN_ROLL_UP && scan <= SCAN_HELP) || (scan >= SCAN_VF1 && scan < SCAN_VF1 + 5) ||
         (scan >= SCAN_F1 && scan < SCAN_F1 + 10);
}

void KeyDecoder::feed(std::string_view bytes, int32_t now_ms, std::vector<KeyEvent>* out) {
  for (char ch : bytes) {
    if (length_ == CAPACITY) {
      decode(false, out);
      if (length_ == CAPACITY) decode(true, out);
    }
    buffer_[length_++] = static_cast<uint8_t>(ch);
  }
  if (!bytes.empty()) last_byte_ms_ = now_ms;
  size_t from = out->size();
  decode(false, out);
  mark_double_clicks(out, from, now_ms);
}

void KeyDecoder::tick(int32_t now_ms, std::vector<KeyEvent>* out) {
  size_t from = out->size();
  if (length_ > 0 && now_ms - last_byte_ms_ >= ESC_WAIT_MS) decode(true, out);
  mark_double_clicks(out, from, now_ms);
}

void KeyDecoder::mark_double_clicks(std::vector<KeyEvent>* out, size_t from, int32_t now_ms) {
  for (size_t i = from; i < out->size(); ++i) {
    KeyEvent& e = (*out)[i];
    if (e.kind != EventKind::Mouse) {
      if (e.kind == EventKind::Key) click_armed_ = false;
      continue;
    }
    keyboard::MouseEvent& m = e.mouse;
    if (m.action != keyboard::MouseAction::Press) {
      // The release of a click and a shake within its cell keep it armed.
      bool shake = m.action == keyboard::MouseAction::Drag && m.column == click_column_ &&
                   m.line == click_line_;
      if (m.action != keyboard::MouseAction::Release && !shake) click_armed_ = false;
      continue;
    }
    if (m.button != keyboard::MOUSE_LEFT) {
      click_armed_ = false;
      continue;
    }
    m.double_click = click_armed_ && now_ms - click_ms_ <= DOUBLE_CLICK_MS &&
                     m.column == click_column_ && m.line == click_line_;
    click_armed_ = !m.double_click;
    click_ms_ = now_ms;
    click_column_ = m.column;
    click_line_ = m.line;
  }
}

// Decodes what the buffer holds. With final_bytes no more bytes are coming
// for an unfinished sequence, which is then taken as it stands: a lone ESC
// is the ESC key, ESC and one character an Alt key, anything longer noise.
void KeyDecoder::decode(bool final_bytes, std::vector<KeyEvent>* out) {
  size_t i = 0;
  while (i < length_) {
    const uint8_t* p = buffer_ + i;
    size_t n = length_ - i;
    size_t used =
        p[0] == ESC ? decode_escape(p, n, final_bytes, out) : decode_typed(p, n, final_bytes, out);
    if (used == 0) break;  // the rest waits for its next bytes
    i += used;
  }
  if (i > 0) {
    std::memmove(buffer_, buffer_ + i, length_ - i);
    length_ -= i;
  }
}

size_t KeyDecoder::decode_escape(const uint8_t* p, size_t n, bool final_bytes,
                                 std::vector<KeyEvent>* out) const {
  if (n == 1) {
    if (!final_bytes) return 0;
    out->push_back(key_of_byte(ESC, 0, false));
    return 1;
  }
  if (p[1] == '[' || p[1] == 'O') return decode_control_sequence(p, n, final_bytes, out);
  if (p[1] == 'P' && (n == 2 || p[2] == '>')) return decode_device_string(p, n, final_bytes, out);
  if (p[1] == ESC) {
    out->push_back(key_of_byte(ESC, 0, false));
    return 1;
  }
  if (p[1] < 0x80) {
    out->push_back(key_of_byte(p[1], SHIFT_GRPH, false));
    return 2;
  }
  return decode_alt_character(p, n, final_bytes, out);
}

// DCS: of the answers, only XTVERSION's (DCS > | text ST) is read; ESC P
// alone is GRPH+P.
size_t KeyDecoder::decode_device_string(const uint8_t* p, size_t n, bool final_bytes,
                                        std::vector<KeyEvent>* out) const {
  size_t end = 3;
  while (end < n && p[end] != 0x07 && !(p[end] == ESC && end + 1 < n && p[end + 1] == '\\')) ++end;
  if (n == 2 || end >= n) {
    if (!final_bytes && n < CAPACITY) return 0;
    if (n == 2) out->push_back(key_of_byte('P', SHIFT_GRPH, false));
    return n;
  }
  if (p[3] == '|') {
    KeyEvent e;
    e.kind = EventKind::VersionAnswer;
    size_t length = std::min(end - 4, sizeof e.version - 1);
    std::memcpy(e.version, p + 4, length);
    out->push_back(e);
  }
  return end + (p[end] == 0x07 ? 1 : 2);
}

// ESC and a character of more than one byte: the character with Alt, or the
// ESC key before bytes that make none.
size_t KeyDecoder::decode_alt_character(const uint8_t* p, size_t n, bool final_bytes,
                                        std::vector<KeyEvent>* out) const {
  std::string sj;
  uint32_t cp = 0;
  int len = encoding_ != TextEncoding::Utf8 ? decode_legacy(encoding_, p + 1, n - 1, &sj)
                                            : decode_utf8(p + 1, n - 1, &cp);
  if (len == 0 && !final_bytes) return 0;
  if (len <= 0) {
    out->push_back(key_of_byte(ESC, 0, false));
    return 1;
  }
  if (encoding_ != TextEncoding::Utf8)
    emit_sjis(sj, SCAN_NONE, SHIFT_GRPH, false, out);
  else
    emit_char(cp, SHIFT_GRPH, out);
  return 1 + static_cast<size_t>(len);
}

// Typed text; Alt comes as the ESC prefix only, or in UTF-8 as a byte that
// starts no character.
size_t KeyDecoder::decode_typed(const uint8_t* p, size_t n, bool final_bytes,
                                std::vector<KeyEvent>* out) const {
  if (p[0] < 0x80) {
    out->push_back(key_of_byte(p[0], 0, false));
    return 1;
  }
  std::string sj;
  uint32_t cp = 0;
  bool legacy = encoding_ != TextEncoding::Utf8;
  int len = legacy ? decode_legacy(encoding_, p, n, &sj) : decode_utf8(p, n, &cp);
  if (len == 0) return final_bytes ? n : 0;  // a character cut short
  if (len < 0) {
    if (!legacy) out->push_back(key_of_byte(static_cast<uint8_t>(p[0] & 0x7F), SHIFT_GRPH, false));
    return 1;
  }
  if (legacy)
    emit_sjis(sj, SCAN_NONE, 0, false, out);
  else
    emit_char(cp, 0, out);
  return static_cast<size_t>(len);
}

}  // namespace keys
