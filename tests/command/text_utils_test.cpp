/*
 * Tests the text helpers that work on Shift JIS bytes. The splitting functions work in place: they
 * overwrite separators with NUL and return a pointer to the next piece, or null when there is
 * none. Their tests therefore check both the returned offset and the bytes left behind, on a fresh
 * copy of the text for each table row. The remaining tests cover the mapping of $ references to
 * slot numbers, the expansion of %NAME% into bounded buffers, and the shortening of long texts
 * from the left.
 */
#include "common/text/text_utils.h"
#include "common/text/sjis.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/encoding.h"

namespace {

// Offsets in the tables count the converted bytes, not the UTF-8 ones of the source: a full-width
// space or a kanji is two bytes here.
std::string sj(const char* utf8) { return sjis::from_utf8(utf8); }

// A text in a heap block of exactly its size, so that AddressSanitizer sees
// any byte read past its terminating NUL.
class Text {
 public:
  explicit Text(const std::string& s) : size_(s.size()), bytes_(new char[s.size() + 1]) {
    // The size comes from the string object, so NULs inside the text are copied too; the extra
    // byte is the terminating NUL.
    std::memcpy(bytes_.get(), s.c_str(), s.size() + 1);
  }
  char* at(size_t i) { return bytes_.get() + i; }
  const char* end() const { return bytes_.get() + size_; }
  // Offset of a result pointer, -1 for null.
  long offset(const char* p) const { return p ? p - bytes_.get() : -1; }
  // The bytes with NULs shown as '|'.
  std::string shown() const {
    // Built with an explicit length, because a split leaves NULs inside the text and a plain C
    // string would stop at the first of them.
    std::string s(bytes_.get(), size_);
    for (char& c : s)
      if (c == '\0') c = '|';
    return s;
  }

 private:
  size_t size_;
  std::unique_ptr<char[]> bytes_;
};

struct SplitCase {
  std::string text;
  size_t start;
  long result;  // offset of the returned position, -1 for null
  std::string after;
};

// The split functions take the end of the text as well as the start, since after an earlier split
// a NUL no longer marks the end. The copy is made inside the loop because the call changes it.
void check_splits(char* (*split)(char*, const char*), const std::vector<SplitCase>& cases) {
  for (const auto& c : cases) {
    Text t(c.text);
    long r = t.offset(split(t.at(c.start), t.end()));
    EXPECT_EQ(r, c.result) << "text [" << c.text << "] from " << c.start;
    EXPECT_EQ(t.shown(), c.after) << "text [" << c.text << "] from " << c.start;
  }
}

TEST(SkipBlanks, SkipsBlanksControlBlanksAndFullWidthSpaces) {
  // The expected value is the number of bytes skipped: two spaces and five control blanks give 7,
  // and a space, a full-width space and a space give 1 + 2 + 1 = 4.
  struct {
    std::string text;
    long expected;
  } cases[] = {
      {"abc", 0},       {"  \t\r\n\v\fx", 7},
      {sj("　　x"), 4}, {" " + sj("　") + " y", 4},
      {"   ", 3},       {"", 0},
      {"\x81", 0},       // a lone lead byte is not a blank
      {"\x81\x41z", 0},  // another two-byte character
  };
  for (const auto& c : cases) {
    Text t(c.text);
    EXPECT_EQ(t.offset(skip_blanks(t.at(0))), c.expected) << c.text;
    EXPECT_EQ(t.shown(), c.text);  // nothing is overwritten
  }
}

// A whole run of separators counts as one split. "A" gives null but "A " gives 2, the terminating
// NUL, so a trailing separator yields one last empty word. In "A", space, full-width space, ",B"
// the run covers bytes 1 to 4 and the result is 5; the 40h at byte 3 stays because just the lead
// byte of the full-width space is cleared.
TEST(NextWord, SplitsAtBlankCommaAndFullWidthSpaceRuns) {
  check_splits(next_word, {
                              {"A  B", 0, 3, "A||B"},
                              {"A, B", 0, 3, "A||B"},
                              {"A,B", 0, 2, "A|B"},
                              {"A ", 0, 2, "A|"},  // empty word at the end
                              {"A", 0, -1, "A"},
                              {"", 0, -1, ""},
                              {"AB  CD EF", 0, 4, "AB||CD EF"},
                              {"AB\tCD", 0, 3, "AB|CD"},
                              // only the lead byte of the full-width space is overwritten
                              {"A" + sj("　") + "B", 0, 3,
                               "A|\x40"
                               "B"},
                              {"A " + sj("　") + ",B", 0, 5, "A||\x40|B"},
                              // a two-byte character whose trail byte is 5Ch or 40h stays whole
                              {sj("表") + " x", 0, 3, sj("表") + "|x"},
                              {"\x81\x40\x81\x40", 0, 4, "|\x40|\x40"},
                              {" A", 0, 1, "|A"},  // a leading separator ends an empty word
                          });
}

TEST(NextWord, NulOfAnEarlierSplitCountsAsSeparator) {
  // The caller steps to the next argument by scanning from one byte after
  // the start of the previous word.
  Text t("A B C");
  char* b = next_word(t.at(0), t.end());
  ASSERT_EQ(t.offset(b), 2);
  EXPECT_EQ(t.offset(next_word(t.at(1), t.end())), 2);  // starts on the NUL
  // Starting on the word B, the scan finds the blank at 3 and returns 4, the start of C.
  char* c = next_word(b, t.end());
  EXPECT_EQ(t.offset(c), 4);
  EXPECT_STREQ(t.at(0), "A");
  EXPECT_STREQ(b, "B");
  // A rescan of an already split text gives the same words.
  EXPECT_EQ(t.offset(next_word(t.at(0), t.end())), 2);
  // After the last word there is nothing more, and nothing past the text is read.
  EXPECT_EQ(next_word(c + 1, t.end()), nullptr);
  EXPECT_EQ(next_word(c, t.end()), nullptr);

  // Tells apart the two positions at the end of a text: starting on the terminating NUL gives
  // null, while starting on the NUL that replaced the blank still leads to the empty word at 2.
  Text u("A ");
  char* empty = next_word(u.at(0), u.end());
  ASSERT_EQ(u.offset(empty), 2);
  EXPECT_EQ(next_word(empty, u.end()), nullptr);  // on the terminating NUL
  EXPECT_EQ(u.offset(next_word(u.at(1), u.end())), 2);

  Text v("AB, CD");
  ASSERT_EQ(v.offset(next_word(v.at(0), v.end())), 4);
  EXPECT_EQ(v.offset(next_word(v.at(1), v.end())), 4);  // over the whole NUL run
}

// Just commas are overwritten; the blanks around them keep their bytes. In "ab  ,  cd" the comma
// at 4 becomes NUL, the blanks at 5 and 6 are stepped over and 7 is returned, so the first field
// keeps its trailing blanks. In "a,,b" both commas go in one step, with no empty field between
// them.
TEST(NextCommaField, KeepsBlanksBeforeTheCommaAndSkipsThoseAfterIt) {
  check_splits(next_comma_field, {
                                     {"ab  ,  cd", 0, 7, "ab  |  cd"},
                                     {"a b,c", 0, 4, "a b|c"},
                                     {"abc", 0, -1, "abc"},
                                     {"abc,", 0, 4, "abc|"},
                                     {"abc,  ", 0, 6, "abc|  "},
                                     {"a,,b", 0, 3, "a||b"},
                                     {",x", 0, 1, "|x"},
                                     {"a," + sj("　") + "b", 0, 4, "a|" + sj("　") + "b"},
                                     {sj("表") + ",x", 0, 3, sj("表") + "|x"},
                                     {"", 0, -1, ""},
                                 });
}

TEST(NextTabField, OverwritesTheWholeTabRun) {
  check_splits(next_tab_field, {
                                   {"ab\t\t\tcd", 0, 5, "ab|||cd"},
                                   {"a b\tc", 0, 4, "a b|c"},
                                   {"abc", 0, -1, "abc"},
                                   {"abc\t", 0, 4, "abc|"},
                                   {"\tx", 0, 1, "|x"},
                                   {sj("ラベル") + "\tcmd", 0, 7, sj("ラベル") + "|cmd"},
                                   {"", 0, -1, ""},
                               });
}

// Unlike next_word, this function does not take the NUL of an earlier split as a separator: from
// offset 1 the scan ends at once with null, although "b" follows.
TEST(NextTabField, StopsAtTheEndWhenStartedOnASplitNul) {
  Text t("a\tb");
  char* b = next_tab_field(t.at(0), t.end());
  ASSERT_EQ(t.offset(b), 2);
  EXPECT_EQ(next_tab_field(b, t.end()), nullptr);
  EXPECT_EQ(next_tab_field(t.at(1), t.end()), nullptr);
  EXPECT_EQ(next_tab_field(t.at(3), t.end()), nullptr);
}

// The left side ends at the first blank or operator, and the result points behind the operator and
// the blanks after it. For "$1 = abc" bytes 2, 3 and 4 become NUL and 5 is returned. Without an
// operator the result is null and op is 0, yet the blank after the left side has already been
// overwritten. A word between the left side and the operator is stepped over and keeps its bytes.
TEST(SplitCondition, FindsTheOperatorAndTheRightHandSide) {
  struct {
    std::string text;
    long result;
    char op;
    std::string after;
  } cases[] = {
      {"$1 = abc", 5, '=', "$1|||abc"},
      {"$1 abc", -1, 0, "$1|abc"},
      {"$1!=abc", 4, '=', "$1||abc"},
      {"$1<abc", 3, '<', "$1|abc"},
      {"$1 > abc", 5, '>', "$1|||abc"},
      {"$1!abc", 3, '!', "$1|abc"},
      {"=x", 1, '=', "|x"},
      {"$1=", 3, '=', "$1|"},
      {"$1 " + sj("表") + "=x", 6, '=', "$1|" + sj("表") + "|x"},
      {"$1=" + sj("　") + "x", 5, '=', "$1||\x40x"},
      {"", -1, 0, ""},
  };
  for (const auto& c : cases) {
    Text t(c.text);
    // Preset to a value no case expects, so that the rows with op 0 prove that the function stores
    // the 0 itself.
    char op = 'X';
    EXPECT_EQ(t.offset(split_condition(t.at(0), t.end(), &op)), c.result) << c.text;
    EXPECT_EQ(op, c.op) << c.text;
    EXPECT_EQ(t.shown(), c.after) << c.text;
  }
}

// Digits 1 to 9 map to 0 to 8, $0 to 10, and letters of either case count from 11, so y is 11 + 24
// = 35 and z falls outside. What follows the second character does not matter, as "$1ABC" shows.
TEST(VariableIndex, MapsReferencesToSlots) {
  struct {
    const char* text;
    int slot;
  } cases[] = {
      {"$1", 0},   {"$9", 8},  {"$0", 10},   {"$a", 11},        {"$A", 11},  {"$y", 35},
      {"$Y", 35},  {"$z", -1}, {"$Z", -1},   {"$#", -1},        {"$", -1},   {"1", -1},
      {"A$1", -1}, {"", -1},   {"$1ABC", 0}, {"$\x82\xa0", -1}, {"$ 1", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(variable_index(c.text), c.slot) << c.text;
  EXPECT_EQ(variable_index(nullptr), -1);
}

class EnvExpansion : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TOVA_TEST_TMP", "A:\\TEMP", 1);
    // Removed explicitly, because a variable inherited from the calling environment would spoil
    // the cases that expect an empty value.
    unsetenv("TOVA_TEST_UNSET");
  }
  void TearDown() override { unsetenv("TOVA_TEST_TMP"); }
};

TEST_F(EnvExpansion, ArgumentJoinsTheValueAndTheRest) {
  struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"%TOVA_TEST_TMP%\\WORK", "A:\\TEMP\\WORK"},
      {"%TOVA_TEST_UNSET%\\WORK", "\\WORK"},
      {"%TOVA_TEST_TMP%", "A:\\TEMP"},
      {"%TOVA_TEST_TMP", "A:\\TEMP"},  // no closing '%': the rest is the name
      {"%tova_test_tmp%X", "X"},       // names are not upper-cased
      {"%%rest", "rest"},
      {"plain", "plain"},
  };
  for (const auto& c : cases) {
    // Old content in the buffer shows that the result replaces it and is not appended to it.
    char out[128] = "garbage";
    EXPECT_EQ(expand_env_argument(c.text, out, sizeof out), out);
    EXPECT_STREQ(out, c.expected) << c.text;
  }
}

TEST_F(EnvExpansion, ArgumentIsCutOnAWholeCharacter) {
  std::string text = "%TOVA_TEST_TMP%" + sj("漢字");
  char out[10];
  // Filled with a byte other than NUL, so that the string read back ends where the function put
  // its terminator.
  std::memset(out, 'x', sizeof out);
  expand_env_argument(text.c_str(), out, 10);
  EXPECT_EQ(std::string(out), "A:\\TEMP" + sj("漢"));  // 7 + 2 bytes, the second kanji does not fit
}

TEST_F(EnvExpansion, ReferenceWritesTheValueAndTellsWhereToResume) {
  const char* text = "%TOVA_TEST_TMP%\\X";
  char out[64];
  std::strcpy(out, "> ");
  const char* after = nullptr;
  // Writing starts behind the "> " already there, so the capacity passed is reduced by the same 2
  // bytes. The returned pointer is on the new terminating NUL, where a caller can go on appending.
  char* end = expand_env_reference(out + 2, sizeof out - 2, text, &after);
  EXPECT_STREQ(out, "> A:\\TEMP");
  EXPECT_EQ(end, out + std::strlen(out));
  EXPECT_STREQ(after, "\\X");

  end = expand_env_reference(out, sizeof out, "%TOVA_TEST_UNSET%rest", &after);
  EXPECT_EQ(end, out);
  EXPECT_STREQ(out, "");
  EXPECT_STREQ(after, "rest");

  const char* open = "%TOVA_TEST_TMP";
  expand_env_reference(out, sizeof out, open, &after);
  EXPECT_STREQ(out, "A:\\TEMP");
  EXPECT_EQ(after, open + std::strlen(open));  // the scan ends with the text

  char small[5];
  // Five bytes hold four characters and the NUL; the returned pointer follows the cut value, not
  // the full one. The last argument may be left out.
  end = expand_env_reference(small, sizeof small, "%TOVA_TEST_TMP%");
  EXPECT_STREQ(small, "A:\\T");
  EXPECT_EQ(end, small + 4);
}

// The three dots count towards the limit. With a limit of 6, three bytes are left for the end of
// the text, but the third from last is the trail byte of the first kanji, so just the second kanji
// is kept and the result has 5 bytes.
TEST(Tail, KeepsTheEndOfALongTextAndNeverSplitsACharacter) {
  const std::string kanji = sjis::from_utf8("漢字");  // four bytes
  struct {
    std::string text;
    size_t max;
    std::string shown;
  } const cases[] = {
      {"C:\\A.TXT", 8, "C:\\A.TXT"},
      {"C:\\DIR\\A.TXT", 8, "...A.TXT"},
      {"C:\\" + kanji, 6, "..." + sjis::from_utf8("字")},
      {"C:\\" + kanji, 5, "..." + sjis::from_utf8("字")},
      {"C:\\X" + kanji, 6, "..." + sjis::from_utf8("字")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sjis::tail(c.text.c_str(), c.max), c.shown) << c.text << " in " << c.max;
    EXPECT_LE(sjis::tail(c.text.c_str(), c.max).size(), c.max);
  }
}

}  // namespace
