/*
 * Converts text between Shift-JIS (as CP932), UTF-8 and the terminal's encoding through iconv.
 * Pure ASCII is copied without a converter; other text runs through a Converter, which replaces
 * bad sequences or, when strict, stops at the first. is_valid checks the byte structure alone and
 * needs no iconv.
 */
#include "platform/encoding.h"

#include <iconv.h>
#include <langinfo.h>

#include <cstring>

namespace sjis {
namespace {

// One converter per direction, opened on first use and kept for the run.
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

// One converter serves all callers and holds state during a run, so two threads must not convert
// at once.
Converter& sjis_to_utf8() {
  static Converter c("UTF-8", "CP932");
  return c;
}
Converter& utf8_to_sjis() {
  static Converter c("CP932", "UTF-8");
  return c;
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

bool to_utf8(std::string_view in, std::string* out, bool strict) {
  if (copy_ascii(in, out)) return true;
  // The replacement is U+FFFD in UTF-8.
  return sjis_to_utf8().run(in, out, strict, "\xEF\xBF\xBD", skip_sjis);
}

std::string to_utf8(std::string_view in) {
  std::string out;
  to_utf8(in, &out);
  return out;
}

bool from_utf8(std::string_view in, std::string* out, bool strict) {
  if (copy_ascii(in, out)) return true;
  return utf8_to_sjis().run(in, out, strict, "", skip_utf8);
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
