// The line editor on the headless screen with keys as the terminal sends
// them: the buffer, its length, the cursor and the key that ended the edit,
// and the field's cells.
#include "common/ui/line_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/ui/keyboard.h"
#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "ui/ui_fixture.h"

namespace {

namespace headless = keyboard::headless;

// Keys by name; anything else is typed as text (UTF-8).
const char* key_bytes(const std::string& key) {
  struct Named {
    const char* name;
    const char* bytes;
  };
  static const Named NAMED[] = {
      {"<-", "\x1b[D"},     {"->", "\x1b[C"},        {"S<-", "\x1b[1;2D"}, {"S->", "\x1b[1;2C"},
      {"INS", "\x1b[2~"},   {"DEL", "\x1b[3~"},      {"BS", "\x7f"},       {"RET", "\r"},
      {"UP", "\x1b[A"},     {"DN", "\x1b[B"},        {"RLUP", "\x1b[6~"},  {"F1", "\x1bOP"},
      {"^A", "\x01"},       {"GRPH+X", "\x1bx"},     {"TAB", "\t"},        {"S-ESC", "\x1b[27;2u"},
      {"C<-", "\x1b[1;5D"}, {"S-BS", "\x1b[127;2u"},
  };
  for (const Named& n : NAMED)
    if (key == n.name) return n.bytes;
  return nullptr;
}

struct Case {
  const char* name;
  const char* initial;  // UTF-8
  int limit;
  std::vector<std::string> keys;
  const char* buffer;  // UTF-8, afterwards
  int cursor;          // byte offset of the cursor when the edit ended
  int result;
  const char* field;  // what the field shows, UTF-8, trailing blanks cut
  int shape = CURSOR_UNDERLINE;
};

const Case CASES[] = {
    // Limits and modes.
    {"a fourth byte over limit 3 is ignored", "abc", 3, {"d", "RET"}, "abc", 3, 0x0D, "abc"},
    {"INS, <- and a character replace the third",
     "abc",
     3,
     {"d", "INS", "<-", "x", "RET"},
     "abx",
     3,
     0x0D,
     "abx",
     CURSOR_BLOCK},
    {"INS twice is insert again",
     "abc",
     4,
     {"INS", "INS", "<-", "x", "RET"},
     "abxc",
     3,
     0x0D,
     "abxc"},
    {"insert in the middle", "ac", 10, {"<-", "b", "RET"}, "abc", 2, 0x0D, "abc"},
    {"overwrite at the end appends",
     "ab",
     10,
     {"INS", "c", "RET"},
     "abc",
     3,
     0x0D,
     "abc",
     CURSOR_BLOCK},
    {"overwrite one byte", "abc", 10, {"S<-", "INS", "x", "RET"}, "xbc", 1, 0x0D, "xbc", 1},
    // Two-byte characters.
    {"a two-byte character takes two bytes", "", 40, {"日", "RET"}, "日", 2, 0x0D, "日"},
    {"BS removes both bytes", "", 40, {"日", "BS", "RET"}, "", 0, 0x0D, ""},
    {"<- and -> step over two cells",
     "日本",
     40,
     {"<-", "<-", "->", "RET"},
     "日本",
     2,
     0x0D,
     "日本"},
    {"-> at the end stays", "日本", 40, {"->", "RET"}, "日本", 4, 0x0D, "日本"},
    {"<- at the start stays", "日本", 40, {"S<-", "<-", "RET"}, "日本", 0, 0x0D, "日本"},
    {"BS after a two-byte character in the middle",
     "a日b",
     40,
     {"<-", "BS", "RET"},
     "ab",
     1,
     0x0D,
     "ab"},
    {"DEL on a two-byte character removes both bytes",
     "a日b",
     40,
     {"S<-", "->", "DEL", "RET"},
     "ab",
     1,
     0x0D,
     "ab"},
    {"DEL at the end changes nothing", "abc", 40, {"DEL", "RET"}, "abc", 3, 0x0D, "abc"},
    {"BS at the start changes nothing", "abc", 40, {"S<-", "BS", "RET"}, "abc", 0, 0x0D, "abc"},
    {"a two-byte character does not fit one byte", "ab", 3, {"日", "RET"}, "ab", 2, 0x0D, "ab"},
    {"a two-byte character inserted at the start",
     "ab",
     4,
     {"S<-", "日", "RET"},
     "日ab",
     2,
     0x0D,
     "日ab"},
    {"SHIFT+-> goes to the end", "abc", 10, {"S<-", "S->", "d", "RET"}, "abcd", 4, 0x0D, "abcd"},
    {"one byte over a two-byte character blanks its second cell",
     "日本",
     40,
     {"S<-", "INS", "x", "RET"},
     "x 本",
     1,
     0x0D,
     "x 本",
     CURSOR_BLOCK},
    {"two bytes over two bytes",
     "日本",
     40,
     {"S<-", "INS", "月", "RET"},
     "月本",
     2,
     0x0D,
     "月本",
     CURSOR_BLOCK},
    {"two bytes over one byte and the first half of the next character",
     "a日",
     40,
     {"S<-", "INS", "本", "RET"},
     "本 ",
     2,
     0x0D,
     "本",
     CURSOR_BLOCK},
    {"two bytes over two one-byte characters",
     "abc",
     40,
     {"S<-", "INS", "本", "RET"},
     "本c",
     2,
     0x0D,
     "本c",
     CURSOR_BLOCK},
    // Two bytes over a last one-byte character: the text grows by one byte
    // when the limit allows it, else the key is ignored.
    {"two bytes over the last one-byte character",
     "ab",
     3,
     {"<-", "INS", "日", "RET"},
     "a日",
     3,
     0x0D,
     "a日",
     CURSOR_BLOCK},
    {"... ignored at the limit",
     "ab",
     2,
     {"<-", "INS", "日", "RET"},
     "ab",
     1,
     0x0D,
     "ab",
     CURSOR_BLOCK},
    {"half-width katakana is one byte", "", 5, {"ｱｲ", "RET"}, "ｱｲ", 2, 0x0D, "ｱｲ"},
    {"TAB alone is ignored", "a", 5, {"TAB", "RET"}, "a", 1, 0x0D, "a"},
    // Endings.
    {"ESC empties the buffer, the field keeps its text",
     "abc",
     10,
     {"d", "ESC"},
     "",
     4,
     0x1B,
     "abcd"},
    {"UP ends with the text", "abc", 10, {"d", "UP"}, "abcd", 4, 0x148, "abcd"},
    {"DN ends with the text", "abc", 10, {"DN"}, "abc", 3, 0x150, "abc"},
    {"ROLL UP ends with the text", "abc", 10, {"<-", "RLUP"}, "abc", 2, 0x151, "abc"},
    {"F1 ends with the text", "abc", 10, {"F1"}, "abc", 3, 0x13B, "abc"},
    {"CTRL+A ends with the text", "abc", 10, {"^A"}, "abc", 3, 0x401, "abc"},
    {"GRPH+X ends with the text", "abc", 10, {"GRPH+X"}, "abc", 3, 0x858, "abc"},
    {"SHIFT+ESC ends and keeps the text", "abc", 10, {"S-ESC"}, "abc", 3, 0x21B, "abc"},
    {"CTRL+<- ends", "abc", 10, {"C<-"}, "abc", 3, 0x54B, "abc"},
};

class LineInput : public HeadlessScreen {
 protected:
  void SetUp() override {
    // The screen installs the program's key definitions into this keyboard.
    headless::reset(headless::Shift::HeadOfInput);
    HeadlessScreen::SetUp();
  }
  static void press(const std::string& key) {
    if (key == "ESC") {
      headless::push_scan(keys::SCAN_ESC);
      return;
    }
    const char* bytes = key_bytes(key);
    headless::push_terminal_bytes(bytes ? bytes : key.c_str());
    headless::advance_ms(keys::ESC_WAIT_MS + 1);
  }
};

// The field starts at interior column 4 of row 2 of a framed window at
// screen column 10 (0-based 9), line 5 (0-based 4).
constexpr int FIELD_COL = 9 + 1 + 3;
constexpr int FIELD_ROW = 4 + 1 + 1;
constexpr uint16_t FIELD_COLOUR = 0x0206;  // reverse yellow

TEST_F(LineInput, Keys) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.name);
    int id = win_open(10, 5, 60, 4, 0x000F);
    ASSERT_GE(id, 0);
    win_decorate(id, 2, 0x0003, 0x000E, nullptr, 0);
    win_puts(id, "X");
    win_goto(id, 4, 2);
    // The buffer of limit + 1 bytes, with guard bytes after it.
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    std::string initial = sj(c.initial);
    std::memcpy(buffer, initial.c_str(), initial.size() + 1);
    for (const std::string& key : c.keys) press(key);

    int result = line_input(id, buffer, c.limit, FIELD_COLOUR);

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(std::string(buffer), sj(c.buffer));
    EXPECT_LE(std::strlen(buffer), static_cast<size_t>(c.limit));
    for (size_t i = static_cast<size_t>(c.limit) + 1; i < sizeof buffer; ++i)
      ASSERT_EQ(buffer[i], '#') << "byte " << i;
    const Window* w = win_get(id);
    EXPECT_EQ(w->cur_col - w->margin + 1 - 4, c.cursor);
    EXPECT_EQ(w->cur_row, 2);
    EXPECT_EQ(w->flags & 0xFF, c.shape);
    EXPECT_EQ(win_active(), ROOT_WINDOW);
    // All keys were taken, and the window is still up with the field.
    EXPECT_EQ(key_poll(), 0);
    // Past the frame and the three blank cells before the field.
    std::string row = headless_screen::row_text(FIELD_ROW);
    std::string shown = row.substr(row.find("│") + std::strlen("│") + 3);
    std::string want = c.field;
    EXPECT_EQ(shown.substr(0, want.size()), want) << row;
    // The rest of the row up to the frame is blank.
    std::string rest = shown.substr(want.size());
    EXPECT_EQ(rest.substr(0, rest.find("│")).find_first_not_of(' '), std::string::npos) << row;
    // The field's cells in its colour, the cells before it not.
    std::string colours = headless_screen::row_colours(FIELD_ROW);
    EXPECT_EQ(colours.substr(FIELD_COL - 3, 3), "www");
    EXPECT_EQ(colours.substr(FIELD_COL, static_cast<size_t>(c.limit)),
              std::string(static_cast<size_t>(c.limit), 'Y'));
    EXPECT_EQ(colours[FIELD_COL + c.limit], 'w');
    EXPECT_EQ(cell(10, FIELD_ROW - 1), 'X');
    win_close(id);
  }
}

TEST_F(LineInput, FieldCellsOfTwoByteCharacters) {
  // The cell codes themselves: both halves of each character, blanks where
  // text was deleted.
  int id = plain_window(1, 3, 20, 1);
  char buffer[11] = "";
  std::string text = sj("日本語");
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  for (const char* key : {"<-", "<-", "DEL", "RET"}) press(key);
  ASSERT_EQ(line_input(id, buffer, 10, 0x000F), 0x0D);
  EXPECT_EQ(std::string(buffer), sj("日語"));
  std::string s = sj("日語");
  uint16_t nichi = sjis_to_cell(static_cast<uint8_t>(s[0]), static_cast<uint8_t>(s[1]));
  uint16_t go = sjis_to_cell(static_cast<uint8_t>(s[2]), static_cast<uint8_t>(s[3]));
  std::vector<uint16_t> row;
  for (int col = 0; col < 8; ++col) row.push_back(cell(col, 2));
  EXPECT_EQ(row, (std::vector<uint16_t>{nichi, static_cast<uint16_t>(nichi + 0x80), go,
                                        static_cast<uint16_t>(go + 0x80), 0x20, 0x20, 0x20, 0x20}));
}

TEST_F(LineInput, InvalidWindow) {
  char buffer[4] = "abc";
  EXPECT_EQ(line_input(7, buffer, 3, 0x000F), -1);
  EXPECT_EQ(line_input(-1, buffer, 3, 0x000F), -1);
  EXPECT_EQ(line_input(WINDOW_SLOTS, buffer, 3, 0x000F), -1);
  EXPECT_STREQ(buffer, "abc");
}

}  // namespace
