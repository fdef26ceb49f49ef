// Writes platform/host/cp932_tables.h's tables, asking the C library's
// converter about every byte, every two-byte code and every character:
//   tova_cp932_tables OUTPUT.cpp
// Fails (no output) when the converter is missing or answers outside the
// shape the tables hold.
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../cp932_tables.h"
#include "platform/encoding.h"

namespace {

using sjis::cp932::LEAD;
using sjis::cp932::LEAD_COUNT;
using sjis::cp932::NO_CHARACTER;
using sjis::cp932::TRAIL_COUNT;
using sjis::cp932::TRAIL_FIRST;

// INCOMPLETE means that the input stopped inside a character, which is how a lead byte alone shows
// itself.
enum class Result { OK, INVALID, INCOMPLETE };

// Converts the whole of `in`; OK only when all of it converted.
Result convert(iconv_t cd, const std::string& in, std::string* out) {
  // Puts the converter back into its initial state, so that a failed conversion before this one
  // cannot affect it.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  // Sixteen bytes are ample, as the callers pass one byte, one pair or one character at a time.
  char buffer[16];
  char* dst = buffer;
  size_t room = sizeof buffer;
  size_t r = iconv(cd, &src, &left, &dst, &room);
  out->assign(buffer, static_cast<size_t>(dst - buffer));
  // iconv sets EINVAL for input that ends too early; any other error counts as INVALID. A result
  // of 0 or more is OK, even when iconv counts a conversion as not reversible.
  if (r == static_cast<size_t>(-1)) return errno == EINVAL ? Result::INCOMPLETE : Result::INVALID;
  return Result::OK;
}

// The one character of a UTF-8 text, or -1.
long single_character(const std::string& utf8) {
  std::vector<uint32_t> cps;
  for (size_t i = 0; i < utf8.size();) {
    auto b = static_cast<uint8_t>(utf8[i]);
    int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // The shifted mask strips the length bits from the first byte: for three bytes 0x7F >> 3 is
    // 0x0F. E3 81 82 thus becomes 3, then 0xC1, then 0x3042.
    uint32_t cp = n == 1 ? b : b & (0x7F >> n);
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
    cps.push_back(cp);
    i += n;
  }
  return cps.size() == 1 ? static_cast<long>(cps[0]) : -1;
}

std::string utf8_of(uint32_t cp) {
  std::string s;
  sjis::append_utf8(cp, &s);
  return s;
}

// Returns false so that the readers can report and give up in one statement; main discards the
// value with a comma and returns its own exit status.
bool fail(const char* what) {
  std::fprintf(stderr, "tova_cp932_tables: %s\n", what);
  return false;
}

// The two ranges hold 31 and 29 bytes, together the 60 rows of LEAD_COUNT; lead_index depends on
// the same split.
bool is_lead(int b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The characters of the bytes and of the two-byte codes.
bool read_codes(iconv_t cd, uint16_t* single, std::vector<uint16_t>* pairs) {
  std::string out;
  for (int b = 0; b < 256; ++b) {
    Result r = convert(cd, std::string(1, static_cast<char>(b)), &out);
    long cp = r == Result::OK ? single_character(out) : -1;
    if (r == Result::INCOMPLETE) {
      // These checks hold the converter to the table's shape: exactly the bytes of is_lead may be
      // incomplete alone, since a reader of SINGLE takes LEAD as the sign to fetch a second byte.
      if (!is_lead(b)) return fail("a byte outside the lead bytes begins a character");
      single[b] = LEAD;
    } else if (r == Result::OK) {
      // The upper bound also keeps LEAD and NO_CHARACTER, the two highest 16-bit values, from
      // being mistaken for characters.
      if (is_lead(b) || cp < 0 || cp >= LEAD) return fail("a lead byte is a character alone");
      single[b] = static_cast<uint16_t>(cp);
    } else {
      if (is_lead(b)) return fail("a lead byte is refused alone");
      single[b] = NO_CHARACTER;
    }
  }
  // Every pair starts as 0, "none", and refused pairs stay so. The table is flat, TRAIL_COUNT
  // (189) entries to a lead byte: 0x82 0xA0 lands at 1 * 189 + 96 = 285.
  pairs->assign(LEAD_COUNT * TRAIL_COUNT, 0);
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!is_lead(lead)) continue;
    for (int trail = 0; trail < 256; ++trail) {
      std::string in{static_cast<char>(lead), static_cast<char>(trail)};
      if (convert(cd, in, &out) != Result::OK) continue;
      long cp = single_character(out);
      // Must come before the store below, as a trail byte outside the range would index another
      // row or run off the table.
      if (trail < TRAIL_FIRST || trail >= TRAIL_FIRST + TRAIL_COUNT || trail == 0x7F)
        return fail("a pair ends outside the trail bytes");
      // Catches -1 from single_character, and also 0, which the table could not tell from an
      // unused pair.
      if (cp <= 0 || cp >= 0x10000) return fail("a pair is not one character of the first plane");
      (*pairs)[sjis::cp932::lead_index(static_cast<uint8_t>(lead)) * TRAIL_COUNT +
               (trail - TRAIL_FIRST)] = static_cast<uint16_t>(cp);
    }
  }
  return true;
}

// What every character becomes, by character, and the one run of
// characters the converter passes over (writes nothing for).
bool read_characters(iconv_t cd, std::vector<std::pair<uint16_t, uint16_t>>* from,
                     uint32_t* ignored_first, uint32_t* ignored_last) {
  std::string out;
  *ignored_first = 1;
  *ignored_last = 0;
  // Going upwards leaves the list sorted by character, the order the header promises for
  // FROM_UNICODE.
  for (uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Surrogates are not characters and have no valid UTF-8 form.
    if (cp >= 0xD800 && cp < 0xE000) continue;
    if (convert(cd, utf8_of(cp), &out) != Result::OK) continue;
    if (out.empty()) {
      // The bounds start as 1 and 0, an empty run; the first character passed over sets both, and
      // each later one must follow directly.
      if (*ignored_first > *ignored_last) {
        *ignored_first = *ignored_last = cp;
      } else if (cp == *ignored_last + 1) {
        *ignored_last = cp;
      } else {
        return fail("the characters passed over are not one run");
      }
      continue;
    }
    // FromUnicode holds the character in 16 bits, so a larger one would be cut short.
    if (cp >= 0x10000) return fail("a character beyond the first plane converts");
    uint16_t code;
    if (out.size() == 1) {
      code = static_cast<uint8_t>(out[0]);
    } else if (out.size() == 2 && is_lead(static_cast<uint8_t>(out[0]))) {
      // The lead byte goes into the high half: 0x82 and 0xA0 make 0x82A0. Single bytes stay under
      // 0x100, which tells the two kinds apart.
      code =
          static_cast<uint16_t>(static_cast<uint8_t>(out[0]) << 8 | static_cast<uint8_t>(out[1]));
    } else {
      return fail("a character converts to neither a byte nor a pair");
    }
    from->emplace_back(static_cast<uint16_t>(cp), code);
  }
  return true;
}

void write_array(FILE* f, const uint16_t* values, size_t n) {
  for (size_t i = 0; i < n; ++i)
    std::fprintf(f, "%s0x%04X,", i % 12 == 0 ? "\n    " : " ", values[i]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return fail("usage: tova_cp932_tables OUTPUT.cpp"), 2;
  iconv_t to_unicode = iconv_open("UTF-8", "CP932");
  iconv_t from_unicode = iconv_open("CP932", "UTF-8");
  if (to_unicode == reinterpret_cast<iconv_t>(-1) || from_unicode == reinterpret_cast<iconv_t>(-1))
    return fail("the C library converts no CP932"), 1;
  uint16_t single[256];
  std::vector<uint16_t> pairs;
  std::vector<std::pair<uint16_t, uint16_t>> from;
  uint32_t ignored_first, ignored_last;
  // Both directions are read and checked before the output is opened, so an unfit converter leaves
  // an existing file untouched.
  if (!read_codes(to_unicode, single, &pairs) ||
      !read_characters(from_unicode, &from, &ignored_first, &ignored_last))
    return 1;
  iconv_close(to_unicode);
  iconv_close(from_unicode);

  // The tables are written under another name and renamed at the end, so a run that breaks off
  // does not leave half a source file under the real name for the build to pick up.
  std::string temporary = std::string(argv[1]) + ".part";
  FILE* f = std::fopen(temporary.c_str(), "w");
  if (f == nullptr) return fail("cannot write the tables"), 1;
  std::fprintf(f,
               "// Made by tova_cp932_tables (platform/host/cp932/main.cpp) from the C\n"
               "// library's CP932 converter.\n"
               "#include \"cp932_tables.h\"\n\nnamespace sjis::cp932 {\n\n"
               "const uint16_t SINGLE[256] = {");
  write_array(f, single, 256);
  std::fprintf(f, "\n};\n\nconst uint16_t DOUBLE[LEAD_COUNT][TRAIL_COUNT] = {");
  for (int l = 0; l < LEAD_COUNT; ++l) {
    std::fprintf(f, "\n  {");
    write_array(f, pairs.data() + l * TRAIL_COUNT, TRAIL_COUNT);
    std::fprintf(f, "\n  },");
  }
  std::fprintf(f, "\n};\n\nconst FromUnicode FROM_UNICODE[] = {");
  for (size_t i = 0; i < from.size(); ++i)
    std::fprintf(f, "%s{0x%04X, 0x%04X},", i % 6 == 0 ? "\n    " : " ", from[i].first,
                 from[i].second);
  std::fprintf(f,
               "\n};\nconst size_t FROM_UNICODE_COUNT = %zu;\n\n"
               "const uint32_t IGNORED_FIRST = 0x%X;\nconst uint32_t IGNORED_LAST = 0x%X;\n\n"
               "}  // namespace sjis::cp932\n",
               from.size(), ignored_first, ignored_last);
  // Closing flushes the last buffered text and can be the first to report a full disk, so the
  // rename happens only after it succeeds.
  if (std::fclose(f) != 0 || std::rename(temporary.c_str(), argv[1]) != 0)
    return fail("cannot write the tables"), 1;
  return 0;
}
