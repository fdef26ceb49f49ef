// Shift-JIS converts through the platform's own tables: every byte, pair and
// character, and text that is no Shift-JIS or no UTF-8, comes out as the C
// library's converter makes it, and no converter module is loaded for it.
#include <iconv.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/encoding.h"

namespace {

// The conversion as it was made through iconv: an unconvertible sequence of
// `skip` bytes is replaced (or fails a strict conversion).
struct Reference {
  bool ok;
  std::string out;
};
Reference through_iconv(iconv_t cd, const std::string& in, bool strict, const char* replacement,
                        size_t (*skip)(const unsigned char*, size_t)) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  Reference r{true, {}};
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  while (left > 0) {
    char buffer[256];
    char* dst = buffer;
    size_t room = sizeof buffer;
    size_t n = iconv(cd, &src, &left, &dst, &room);
    r.out.append(buffer, static_cast<size_t>(dst - buffer));
    if (n != static_cast<size_t>(-1) || errno == E2BIG) continue;
    if (strict) {
      r.ok = false;
      break;
    }
    size_t k = skip(reinterpret_cast<const unsigned char*>(src), left);
    src += k;
    left -= k;
    r.out += replacement;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return r;
}
size_t skip_sjis(const unsigned char* p, size_t left) {
  return (sjis::is_lead(p[0]) && left >= 2 && sjis::is_trail(p[1])) ? 2 : 1;
}
size_t skip_utf8(const unsigned char* p, size_t left) {
  size_t n = 1;
  while (n < left && n < 4 && (p[n] & 0xC0) == 0x80) ++n;
  return n;
}

std::string utf8_of(uint32_t cp) {
  std::string s;
  if (cp < 0x80) return std::string(1, static_cast<char>(cp));
  if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  }
  s += static_cast<char>(0x80 | (cp & 0x3F));
  return s;
}

// The texts both directions are tried on: each alone, and all of them in
// one text each way.
std::vector<std::string> sjis_cases() {
  std::vector<std::string> cases;
  for (int a = 0; a < 256; ++a) {
    cases.emplace_back(1, static_cast<char>(a));
    for (int b = 0; b < 256; ++b) cases.push_back({static_cast<char>(a), static_cast<char>(b)});
  }
  // Lead bytes before a lead byte, a byte that is no trail, or the end.
  std::mt19937 random(932);
  const std::string bytes = "\x81\x82\x88\x9F\xE0\xEA\xFC\x40\x7E\x7F\x80\xA0\xA1\xDF\xFD\x5C";
  for (int i = 0; i < 20000; ++i) {
    std::string s;
    for (int n = 1 + static_cast<int>(random() % 6); n > 0; --n)
      s += bytes[random() % bytes.size()];
    cases.push_back(s);
  }
  return cases;
}
std::vector<std::string> utf8_cases() {
  std::vector<std::string> cases;
  // Every character of the first plane; of the others, a sample and the
  // language tags, which the C library passes over.
  for (uint32_t cp = 0x80; cp < 0x10000; ++cp)
    if (cp < 0xD800 || cp >= 0xE000) cases.push_back(utf8_of(cp));
  for (uint32_t cp = 0x10000; cp <= 0x10FFFF; cp += 251) cases.push_back(utf8_of(cp));
  for (uint32_t cp = 0xE0000; cp < 0xE0100; ++cp) cases.push_back(utf8_of(cp));
  for (int a = 0x80; a < 256; ++a) {
    cases.emplace_back(1, static_cast<char>(a));
    for (int b = 0; b < 256; ++b) cases.push_back({static_cast<char>(a), static_cast<char>(b)});
  }
  // Overlong forms, surrogates, stray and missing continuation bytes.
  std::mt19937 random(8);
  const std::string bytes =
      "\xC0\xC1\xC2\xDF\xE0\xE3\xED\xEF\xF0\xF3\xF4\xF5\x80\x81\x9F\xA0\xBF\x41";
  for (int i = 0; i < 40000; ++i) {
    std::string s;
    for (int n = 1 + static_cast<int>(random() % 6); n > 0; --n)
      s += bytes[random() % bytes.size()];
    cases.push_back(s);
  }
  return cases;
}

struct Converted {
  bool ok;
  std::string out;
};

bool maps_a_converter() {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find("gconv") != std::string::npos;
}

TEST(EncodingTables, EveryCodeConvertsAsTheCLibraryDoesWithoutLoadingItsConverter) {
  // In a process of its own: another test may have loaded a converter.
  if (std::getenv("TOVA_ENCODING_TABLES_CHILD") == nullptr) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setenv("TOVA_ENCODING_TABLES_CHILD", "1", 1);
      execl("/proc/self/exe", "encoding_tables",
            "--gtest_filter=EncodingTables."
            "EveryCodeConvertsAsTheCLibraryDoesWithoutLoadingItsConverter",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    return;
  }
  const std::vector<std::string> from_sjis = sjis_cases();
  const std::vector<std::string> from_utf8 = utf8_cases();
  std::string all_sjis, all_utf8;
  for (const std::string& s : from_sjis) all_sjis += s;
  for (const std::string& s : from_utf8) all_utf8 += s;
  // Ours first, before the reference loads the C library's converter.
  std::vector<Converted> to_utf8[2], to_sjis[2];
  for (int strict = 0; strict < 2; ++strict) {
    for (const std::string& s : from_sjis) {
      Converted c;
      c.ok = sjis::to_utf8(s, &c.out, strict);
      to_utf8[strict].push_back(c);
    }
    for (const std::string& s : from_utf8) {
      Converted c;
      c.ok = sjis::from_utf8(s, &c.out, strict);
      to_sjis[strict].push_back(c);
    }
  }
  const std::string whole_utf8 = sjis::to_utf8(all_sjis);
  const std::string whole_sjis = sjis::from_utf8(all_utf8);
  ASSERT_FALSE(maps_a_converter());

  iconv_t sjis_utf8 = iconv_open("UTF-8", "CP932");
  iconv_t utf8_sjis = iconv_open("CP932", "UTF-8");
  ASSERT_NE(sjis_utf8, reinterpret_cast<iconv_t>(-1));
  ASSERT_NE(utf8_sjis, reinterpret_cast<iconv_t>(-1));
  for (int strict = 0; strict < 2; ++strict) {
    for (size_t i = 0; i < from_sjis.size(); ++i) {
      Reference r = through_iconv(sjis_utf8, from_sjis[i], strict, "\xEF\xBF\xBD", skip_sjis);
      ASSERT_EQ(to_utf8[strict][i].ok, r.ok) << "Shift-JIS case " << i << " strict " << strict;
      if (r.ok) {
        ASSERT_EQ(to_utf8[strict][i].out, r.out) << "Shift-JIS case " << i;
      }
    }
    for (size_t i = 0; i < from_utf8.size(); ++i) {
      Reference r = through_iconv(utf8_sjis, from_utf8[i], strict, "", skip_utf8);
      ASSERT_EQ(to_sjis[strict][i].ok, r.ok) << "UTF-8 case " << i << " strict " << strict;
      if (r.ok) {
        ASSERT_EQ(to_sjis[strict][i].out, r.out) << "UTF-8 case " << i;
      }
    }
  }
  EXPECT_EQ(whole_utf8, through_iconv(sjis_utf8, all_sjis, false, "\xEF\xBF\xBD", skip_sjis).out);
  EXPECT_EQ(whole_sjis, through_iconv(utf8_sjis, all_utf8, false, "", skip_utf8).out);
  iconv_close(sjis_utf8);
  iconv_close(utf8_sjis);
}

}  // namespace
