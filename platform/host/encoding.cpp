#include "platform/encoding.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cstring>

#include "cp932_tables.h"

namespace sjis {
namespace {

// A converter to the terminal's encoding when that is neither UTF-8 nor
// Shift-JIS, opened for the text at hand.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // iconv_open reports failure as -1, not null. Without a converter run() fails and leaves the
  // output empty.
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts the text; an unconvertible or incomplete sequence of `skip`
  // bytes (found by the caller's rule) is either replaced or fails.
  bool run(std::string_view in, std::string* out, bool strict, const char* replacement,
           size_t (*skip)(const unsigned char*, size_t)) {
    out->clear();
    if (!ok()) return false;
    // The converter is kept between calls, and a strict failure may have left it in the middle of
    // a text.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    char buffer[256];
    bool clean = true;
    // Each round converts up to a bufferful and appends it. E2BIG only means that the buffer is
    // full, so the next round goes on from where src now stands.
    while (left > 0) {
      char* dst = buffer;
      size_t room = sizeof buffer;
      size_t r = iconv(cd_, &src, &left, &dst, &room);
      out->append(buffer, static_cast<size_t>(dst - buffer));
      if (r == static_cast<size_t>(-1)) {
        if (errno == E2BIG) continue;
        clean = false;
        // The output keeps what was converted before the bad sequence.
        if (strict) return false;
        // The skip rules give at least 1, so the loop always moves on.
        size_t n = skip(reinterpret_cast<const unsigned char*>(src), left);
        src += n;
        left -= n;
        out->append(replacement);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    char* dst = buffer;
    size_t room = sizeof buffer;
    // Writes out what the target encoding needs to end in its initial state, such as the closing
    // escape of ISO-2022-JP.
    iconv(cd_, nullptr, nullptr, &dst, &room);
    out->append(buffer, static_cast<size_t>(dst - buffer));
    return clean || !strict;
  }

 private:
  iconv_t cd_;
};

// Drops a well-formed pair whole, so that its trail byte is not read as a character. A lead byte
// without a proper trail goes alone, and the byte after it is kept.
size_t skip_sjis(const unsigned char* p, size_t left) {
  return (is_lead(p[0]) && left >= 2 && is_trail(p[1])) ? 2 : 1;
}

// Takes the first byte and up to three continuation bytes: of E3 81 41 it skips two, and the "A"
// survives.
size_t skip_utf8(const unsigned char* p, size_t left) {
  size_t n = 1;
  while (n < left && n < 4 && (p[n] & 0xC0) == 0x80) ++n;
  return n;
}

// The character of the Shift-JIS code at p, or -1 where the bytes there are
// none; *used is its length.
long sjis_character(const unsigned char* p, size_t left, size_t* used) {
  uint16_t single = cp932::SINGLE[p[0]];
  if (single == cp932::NO_CHARACTER) return -1;
  *used = 1;
  if (single != cp932::LEAD) return single;
  if (left < 2 || p[1] < cp932::TRAIL_FIRST || p[1] >= cp932::TRAIL_FIRST + cp932::TRAIL_COUNT)
    return -1;
  uint16_t pair = cp932::DOUBLE[cp932::lead_index(p[0])][p[1] - cp932::TRAIL_FIRST];
  if (pair == 0) return -1;
  *used = 2;
  return pair;
}

// The character of the UTF-8 sequence at p, or -1 where it is none (a
// stray or missing continuation byte, an overlong form, a surrogate, past
// U+10FFFF); *used is its length.
long utf8_character(const unsigned char* p, size_t left, size_t* used) {
  static constexpr uint32_t SMALLEST[5] = {0, 0, 0x80, 0x800, 0x10000};
  unsigned char b = p[0];
  size_t n = b < 0x80 ? 1 : b < 0xC2 ? 0 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF5 ? 4 : 0;
  if (n == 0 || n > left) return -1;
  uint32_t cp = n == 1 ? b : b & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((p[k] & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (p[k] & 0x3F);
  }
  if (cp < SMALLEST[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return -1;
  *used = n;
  return static_cast<long>(cp);
}

// Appends the character's Shift-JIS code (nothing for one the converter
// passes over); false when it has none.
bool append_sjis(uint32_t cp, std::string* out) {
  if (cp >= cp932::IGNORED_FIRST && cp <= cp932::IGNORED_LAST) return true;
  if (cp > 0xFFFF) return false;
  const cp932::FromUnicode* end = cp932::FROM_UNICODE + cp932::FROM_UNICODE_COUNT;
  const cp932::FromUnicode* at =
      std::lower_bound(cp932::FROM_UNICODE, end, cp,
                       [](const cp932::FromUnicode& e, uint32_t c) { return e.unicode < c; });
  if (at == end || at->unicode != cp) return false;
  if (at->code >= 0x100) out->push_back(static_cast<char>(at->code >> 8));
  out->push_back(static_cast<char>(at->code & 0xFF));
  return true;
}

// Seven-bit text reads the same in both encodings: it needs no converter,
// and most names never load one.
bool copy_ascii(std::string_view in, std::string* out) {
  // Nothing is written to the output until the whole text has passed.
  for (char c : in)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  out->assign(in);
  return true;
}

}  // namespace

// Through the tables, as the C library's converter would convert: a code
// that is none becomes U+FFFD (or fails a strict conversion), the bytes
// skip_sjis says.
bool to_utf8(std::string_view in, std::string* out, bool strict) {
  if (copy_ascii(in, out)) return true;
  out->clear();
  auto p = reinterpret_cast<const unsigned char*>(in.data());
  size_t left = in.size();
  while (left > 0) {
    size_t used = 0;
    long cp = sjis_character(p, left, &used);
    if (cp >= 0) {
      append_utf8(static_cast<uint32_t>(cp), out);
    } else {
      if (strict) return false;
      used = skip_sjis(p, left);
      out->append("\xEF\xBF\xBD");
    }
    p += used;
    left -= used;
  }
  return true;
}

std::string to_utf8(std::string_view in) {
  std::string out;
  to_utf8(in, &out);
  return out;
}

// A character Shift-JIS has not, or bytes that are no UTF-8, are dropped
// (or fail a strict conversion), the bytes skip_utf8 says.
bool from_utf8(std::string_view in, std::string* out, bool strict) {
  if (copy_ascii(in, out)) return true;
  out->clear();
  auto p = reinterpret_cast<const unsigned char*>(in.data());
  size_t left = in.size();
  while (left > 0) {
    size_t used = 0;
    long cp = utf8_character(p, left, &used);
    if (cp < 0 || !append_sjis(static_cast<uint32_t>(cp), out)) {
      if (strict) return false;
      used = skip_utf8(p, left);
    }
    p += used;
    left -= used;
  }
  return true;
}

std::string from_utf8(std::string_view in) {
  std::string out;
  from_utf8(in, &out);
  return out;
}

bool is_valid(std::string_view in) {
  for (size_t i = 0; i < in.size(); ++i) {
    auto b = static_cast<uint8_t>(in[i]);
    if (is_lead(b)) {
      // A trail byte may look like ASCII or a lead byte, as 5C does in 83 5C, so the pair is
      // stepped over together. Whether CP932 assigns the pair a character is not checked.
      if (i + 1 >= in.size() || !is_trail(static_cast<uint8_t>(in[i + 1]))) return false;
      ++i;
    } else if (b == 0x80 || b == 0xA0 || b >= 0xFD) {
      return false;
    }
  }
  return true;
}

std::string to_terminal(std::string_view in) {
  const char* codeset = nl_langinfo(CODESET);
  // The second name is what glibc reports in the plain C locale; like an unknown codeset, it gets
  // UTF-8 rather than losing all Japanese text.
  if (codeset == nullptr || *codeset == '\0' || std::strcmp(codeset, "UTF-8") == 0 ||
      std::strcmp(codeset, "ANSI_X3.4-1968") == 0) {
    return to_utf8(in);
  }
  if (std::strcmp(codeset, "SHIFT_JIS") == 0 || std::strcmp(codeset, "CP932") == 0 ||
      std::strcmp(codeset, "SJIS") == 0) {
    return std::string(in);
  }
  // Opened for this call and closed on return, unlike the two shared converters. An EUC-JP
  // terminal comes here.
  Converter c(codeset, "CP932");
  std::string out;
  if (!c.ok()) return to_utf8(in);
  c.run(in, &out, false, "?", skip_sjis);
  return out;
}

}  // namespace sjis
