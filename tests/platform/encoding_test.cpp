// Shift-JIS and UTF-8 both ways: seven-bit text, which most names are,
// passes as it is; anything else still goes through the converter.
#include "platform/encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Encoding, EverySevenBitByteCrossesUnchangedBothWays) {
  std::string all;
  for (int b = 0; b < 0x80; ++b) all += static_cast<char>(b);
  std::string out;
  ASSERT_TRUE(sjis::to_utf8(all, &out, true));
  EXPECT_EQ(out, all);
  ASSERT_TRUE(sjis::from_utf8(all, &out, true));
  EXPECT_EQ(out, all);
}

TEST(Encoding, TextWithEightBitBytesIsStillConverted) {
  // 表 ends in the byte of a backslash; the backslash and tilde after it are
  // ASCII again.
  const std::string sjis_text = "\x95\x5C\\~A";
  const std::string utf8_text = "\xE8\xA1\xA8\\~A";
  std::string out;
  ASSERT_TRUE(sjis::to_utf8(sjis_text, &out, true));
  EXPECT_EQ(out, utf8_text);
  ASSERT_TRUE(sjis::from_utf8(utf8_text, &out, true));
  EXPECT_EQ(out, sjis_text);
  // A byte that is no UTF-8 fails a strict conversion and is dropped
  // otherwise.
  EXPECT_FALSE(sjis::from_utf8("A\xFF", &out, true));
  EXPECT_TRUE(sjis::from_utf8("A\xFF", &out, false));
  EXPECT_EQ(out, "A");
  // A lone lead byte is no Shift-JIS either.
  EXPECT_FALSE(sjis::to_utf8("A\x95", &out, true));
}

}  // namespace
