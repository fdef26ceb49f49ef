/*
 * Feeds complete TOVA.CFG texts to read_config and checks what arrives in Settings, SharedState,
 * the function-key labels and the colour table, along with the messages printed. The Config
 * fixture maps drive C to a temporary tree; its read() writes the text, runs the reader and keeps
 * the console output for the test. Several tests call read() repeatedly on the same state, so they
 * also show which values a new reading resets and which it keeps. The cases go from valid and
 * faulty lines through each section's syntax to random bytes, and the demo configuration is read
 * at the end.
 */
#include "common/startup/config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "common/startup/key_notation.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/ui/colours.h"
#include "common/ui/fkey_labels.h"
#include "common/ui/keyboard.h"
#include "platform/dos.h"
#include "platform/encoding.h"
#include "support/program_state.h"
#include "support/temp_tree.h"

namespace {

// Converts to the encoding of the configuration file. Label widths are counted in these bytes, so
// a kanji counts two and a half-width kana one.
std::string sj(const char* utf8) { return sjis::from_utf8(utf8); }

// Left in UTF-8, because it is compared with the console output and not with bytes from the file.
const char* BAD_KEY = "ｷｰの指定がおかしいです\n";

class Config : public ProgramStateTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tree.map({{'C', "c"}}));
    std::strcpy(shared_state().cfg_path, "C:\\TOVA.CFG");
  }

  // Writes the file, reads it and returns the result; the console output
  // (in UTF-8) goes to output.
  int read(const std::string& content) {
    // Each call replaces the file, so a test can read one text after another. The capture is ended
    // before returning, whether the reading failed or not.
    tree.file("c/TOVA.CFG", content);
    testing::internal::CaptureStdout();
    int result = read_config();
    output = testing::internal::GetCapturedStdout();
    return result;
  }

  TempTree tree;
  std::string output;
  // Both references are bound once and show the state after each read(), so a test need not fetch
  // it again.
  Settings& s = settings();
  SharedState& state = shared_state();
};

TEST_F(Config, OnlyListWithSmaxAndImaxIsAValidConfiguration) {
  // The old command, key and label must be gone afterwards, although the text has no [FUNC] or
  // [KEY] section: reading starts from cleared settings.
  std::strcpy(s.func_commands[3], "stale");
  s.command_keys[2][1] = 7;
  fkey_label_set(5, "OLD");
  const std::string content = "[LIST]\r\nSMAX=10\r\nIMAX=20\r\n";
  ASSERT_EQ(read(content), 0);
  EXPECT_EQ(output, "");
  EXPECT_EQ(s.smax, 10);
  EXPECT_EQ(s.imax, 20);
  // The MENU position is the offset just behind the IMAX line, which here is the end of the file.
  EXPECT_EQ(s.menu_pos, content.size());
  EXPECT_EQ(s.menu_count, 0);
  for (auto& pair : s.command_keys) EXPECT_EQ(pair[0] | pair[1], 0);
  for (int i = 0; i < SETTINGS_COLORS; ++i) {
    const ColorEntry& c = s.colors[i];
    // Or-ing the fields gives 0 only when each of them is 0.
    EXPECT_EQ(c.frame_style | c.frame_color | c.title_color | c.body_color | c.select_color |
                  c.extra_color,
              0);
  }
  for (auto& command : s.func_commands) EXPECT_STREQ(command, "");
  for (int slot = 1; slot <= FKEY_SLOTS; ++slot) EXPECT_STREQ(fkey_label(slot), "") << slot;
  EXPECT_EQ(s.mode_flags, 0);
  EXPECT_EQ(s.mcr_pos, 0u);
  for (uint32_t pos : s.browse_pos) EXPECT_EQ(pos, 0u);
}

// A message gives the file, the line counted from 1, the kind of error and the text. Comments and
// empty lines count as lines. A header is cut at its first blank, so [FOO BAR] is reported as
// [FOO]. The text of a [MODE] line appears in capitals, while [FUNC] and [GRPH] lines are shown as
// written.
TEST_F(Config, ErrorsNameTheFileTheLineAndTheText) {
  std::string nine_color_lines;
  for (int i = 0; i < 9; ++i) nine_color_lines += "1:1:2:3:4\r\n";
  struct {
    std::string content;
    std::string message;
  } cases[] = {
      {"; comment\r\n[MSG]\r\nDELETE=Y\r\n[msg]\r\n", "C:\\TOVA.CFG(4) Section Error [msg]\n"},
      {"[LIST]\r\n[FOO BAR]\r\n", "C:\\TOVA.CFG(2) Section Error [FOO]\n"},
      {"[MSG\tx]\r\n[KEYS]\r\n", "C:\\TOVA.CFG(2) Section Error [KEYS]\n"},
      {"[]\r\n", "C:\\TOVA.CFG(1) Section Error []\n"},
      {"[MODE]\r\n\r\n\r\n  warp 1\r\n", "C:\\TOVA.CFG(4) Syntax Error!! [WARP 1]\n"},
      // a ';' after leading blanks is no comment: the line is cut there and has no '='
      {"[MSG]\r\n  ;DELETE=Y\r\n", "C:\\TOVA.CFG(2) Syntax Error!! []\n"},
      {"[LIST]\nSMAX=1\nMENU\n", "C:\\TOVA.CFG(3) Syntax Error!! [MENU]\n"},
      {"[FUNC]\r\n41 x\tcmd\r\n", "C:\\TOVA.CFG(2) Syntax Error!! [41 x\tcmd]\n"},
      {"[FUNC]\r\n00 x\tcmd\r\n", "C:\\TOVA.CFG(2) Syntax Error!! [00 x\tcmd]\n"},
      {"[FUNC]\r\nAB x\tcmd\r\n", "C:\\TOVA.CFG(2) Syntax Error!! [AB x\tcmd]\n"},
      {"[FUNC]\r\n1 x\r\n", "C:\\TOVA.CFG(2) Syntax Error!! [1 x]\n"},
      {"[GRPH]\r\n1=cmd\r\n", "C:\\TOVA.CFG(2) Syntax Error!! [1=cmd]\n"},
      {"[GRPH]\r\nA cmd\r\n", "C:\\TOVA.CFG(2) Syntax Error!! [A cmd]\n"},
      {"[KEY]\r\n20 [UP]\r\n", "C:\\TOVA.CFG(2) Syntax Error!! [20 [UP]]\n"},
      {"[KEY]\r\n00 [UP]\r\n", "C:\\TOVA.CFG(2) Syntax Error!! [00 [UP]]\n"},
      {"[KEY]\r\n01 \t \r\n", "C:\\TOVA.CFG(2) Syntax Error!! [01]\n"},
      {"[KEY]\r\nX1 A\r\n", "C:\\TOVA.CFG(2) Syntax Error!! [X1 A]\n"},
      {"[COLOR]\r\n" + nine_color_lines + "; ten\r\n2:2\r\n",
       "C:\\TOVA.CFG(12) Syntax Error!! [2:2]\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read(c.content), -1) << c.content;
    EXPECT_EQ(output, c.message) << c.content;
  }
}

// Each SMAX or IMAX line starts the MENU count anew. It is an error only if no MENU line follows
// the last of them, so the third case is valid although MENU=A is set aside. The message names the
// line that set the entries aside, not the MENU line.
TEST_F(Config, MenuLinesThatALaterSmaxOrImaxSetsAsideAreAnErrorAtThatLine) {
  const char* NOTE = "MENU lines count only after the last SMAX and IMAX lines of [LIST]\n";
  struct {
    const char* content;
    const char* message;  // "" for a valid file
  } const cases[] = {
      {"[LIST]\r\nMENU=A\r\nSMAX=10\r\nIMAX=20\r\n", "C:\\TOVA.CFG(3) Syntax Error!! [SMAX=10]\n"},
      {"[LIST]\r\nSMAX=10\r\nMENU=A\r\nIMAX=20\r\n", "C:\\TOVA.CFG(4) Syntax Error!! [IMAX=20]\n"},
      {"[LIST]\r\nMENU=A\r\nSMAX=10\r\nIMAX=20\r\nMENU=B\r\n", ""},
      {"[LIST]\r\nSMAX=10\r\nIMAX=20\r\nMENU=A\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    bool valid = c.message[0] == '\0';
    EXPECT_EQ(read(c.content), valid ? 0 : -1);
    EXPECT_EQ(output, valid ? std::string() : std::string(c.message) + NOTE);
  }
}

TEST_F(Config, MissingFileIsReported) {
  std::strcpy(state.cfg_path, "C:\\NOPE\\TOVA.CFG");
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_config(), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "File Not Found [C:\\NOPE\\TOVA.CFG]\n");
}

TEST_F(Config, SectionNamesInSmallLettersAreSectionErrors) {
  for (const char* name : CONFIG_SECTION_NAMES) {
    std::string lower = name;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(read("[" + std::string(name) + "]\r\n[" + lower + "]\r\n"), -1) << name;
    EXPECT_EQ(output, "C:\\TOVA.CFG(2) Section Error [" + lower + "]\n");
  }
}

TEST_F(Config, LinesLongerThan127BytesAreReadAsSeveralLines) {
  // 127 bytes and CR LF: the line ends up exactly full, its CR LF is a second
  // (empty) line.
  std::string full = "A=" + std::string(125, 'c');
  ASSERT_EQ(read("[GRPH]\r\n" + full + "\r\n[X]\r\n"), -1);
  EXPECT_EQ(output, "C:\\TOVA.CFG(4) Section Error [X]\n");
  EXPECT_EQ(std::string(s.grph_commands[0]), std::string(125, 'c'));

  // 126 bytes and LF fit in one read.
  ASSERT_EQ(read("[GRPH]\n" + ("B=" + std::string(124, 'c')) + "\n[X]\n"), -1);
  EXPECT_EQ(output, "C:\\TOVA.CFG(3) Section Error [X]\n");

  // 128 bytes: the last one comes back as a line of its own.
  ASSERT_EQ(read("[GRPH]\r\n" + full + "x\r\n"), -1);
  EXPECT_EQ(output, "C:\\TOVA.CFG(3) Syntax Error!! [x]\n");

  // 1000 bytes: eight reads (seven of 127 bytes, then 111 with CR LF).
  ASSERT_EQ(read("[BROWSE1]\r\n" + std::string(1000, 'a') + "\r\n[X]\r\n"), -1);
  EXPECT_EQ(output, "C:\\TOVA.CFG(10) Section Error [X]\n");
}

TEST_F(Config, CommentsAndLinesBeforeTheFirstHeader) {
  // Text before the first header is ignored. A semicolon or slash at the start makes a line a
  // comment, even in front of a bracket, and a line of blanks, tabs or a full-width blank counts
  // as empty.
  ASSERT_EQ(read("no header yet\r\n;[BOGUS]\r\n/[BOGUS]\r\n\r\n\n[LIST]\r\n;x\r\n/y\r\n"
                 "\t \r\n" +
                 sj("　") + "\r\nSMAX=3 ; trailing comment\r\nIMAX=4\t\r\n"),
            0);
  EXPECT_EQ(output, "");
  EXPECT_EQ(s.smax, 3);
  EXPECT_EQ(s.imax, 4);
}

TEST_F(Config, EndOfFileCtrlZAndMissingLineEnd) {
  ASSERT_EQ(read("[LIST]\nSMAX=5\nIMAX=7"), 0);
  EXPECT_EQ(s.imax, 7);

  // Ctrl-Z at the start of a line ends the file, so the unknown header behind it gives no error.
  // IMAX goes back to 0 and does not keep the 7 of the reading before.
  ASSERT_EQ(read("[LIST]\r\nSMAX=5\r\n\x1a[BOGUS]\r\nIMAX=7\r\n"), 0);
  EXPECT_EQ(s.smax, 5);
  EXPECT_EQ(s.imax, 0);

  // Inside a line Ctrl-Z is just a byte.
  ASSERT_EQ(read("[GRPH]\r\nA=ab\x1a"
                 "cd\r\n"),
            0);
  // The literal is split because a hex escape takes all the hex digits that follow it; in one
  // piece, c and d would become part of the escape.
  EXPECT_STREQ(s.grph_commands[0],
               "ab\x1a"
               "cd");
}

// Keys are accepted in small letters, unlike section names, and y or yes both switch a flag on.
// Unknown keys are passed over without an error.
TEST_F(Config, KeyValueSections) {
  ASSERT_EQ(
      read("[MSG]\r\ndelete=yes\r\nWARNING=N\r\n"
           "[MODE]\r\nWARP=2\r\nJUMP=Y\r\nDELAY=20\r\nFUNC=Y\r\nCHECK=30\r\nRTN=y\r\n"
           "BTYPE=2\r\nFTYPE=5\r\nUNKNOWN=1\r\n"
           "[TOOL]\r\nFILER=kyra\r\nEDITOR=" +
           std::string(80, 'e') +
           "\r\n"
           "[LIST]\r\nSMAX=200\t; sections\r\nMENU=a\r\nIMAX=300\tjunk\r\nMENU=b\r\nMENU=c\r\n"),
      0);
  EXPECT_EQ(output, "");
  // DELAY keeps only its low four bits, so 20 becomes 4. WARNING=N adds nothing, and FUNC is kept
  // in the key lock state instead of this word.
  EXPECT_EQ(s.mode_flags, MODE_DELETE_CONFIRM | (2 << MODE_WARP_SHIFT) | MODE_JUMP |
                              (4 << MODE_DELAY_SHIFT) | MODE_RTN);
  EXPECT_TRUE(key_lock_state().fkey_lock_mode);
  // CHECK is multiplied by 100 to give milliseconds, so 30 becomes 3000.
  EXPECT_EQ(state.check_interval_ms, 3000u);
  // BTYPE and FTYPE count from 1 in the file and from 0 in the state.
  EXPECT_EQ(btype(state), 1);
  EXPECT_EQ(column_mode(state), 4);
  // Tool commands are stored in capitals, and the editor line is cut to 63 characters.
  EXPECT_STREQ(s.filer_command, "KYRA");
  EXPECT_EQ(std::string(s.editor_command), std::string(63, 'E'));
  EXPECT_EQ(s.smax, 200);
  EXPECT_EQ(s.imax, 300);
  EXPECT_EQ(s.menu_count, 2);  // counted again from the IMAX line
}

TEST_F(Config, KeyValueDetails) {
  struct {
    std::string lines;
    uint16_t mode_flags;
  } cases[] = {
      {"[MSG]\nDELETE = Y\n", 0},                            // the key "DELETE " matches nothing
      {"[MSG]\nDELETE=Y\nDELETE=N\n", MODE_DELETE_CONFIRM},  // a flag once set stays set
      {"[MODE]\nWARP=1\nWARP=3\n", 0},                       // the last value counts
      {"[MODE]\nWARP=2\nWARP=1\n", 1 << MODE_WARP_SHIFT},
      {"[MODE]\nDELAY=31\n", 15 << MODE_DELAY_SHIFT},
      {"[MODE]\nDELAY=x\n", 0},
      {"[MODE]\nJUMP=\n", 0},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(read(c.lines), 0) << c.lines;
    EXPECT_EQ(s.mode_flags, c.mode_flags) << c.lines;
  }

  struct {
    const char* value;
    int btype;
  } btypes[] = {{"1", 0}, {"3", 2}, {"4", 3}, {"5", 0}, {"0", 3}};
  // The stored value is the low two bits of the number less one: 5 gives 4 and so 0, while 0 gives
  // -1 and so 3.
  for (const auto& b : btypes) {
    ASSERT_EQ(read(std::string("[MODE]\nBTYPE=") + b.value + "\n"), 0);
    EXPECT_EQ(btype(state), b.btype) << b.value;
  }
  struct {
    const char* value;
    int column_mode;
  } ftypes[] = {{"1", 0}, {"5", 4}, {"6", 0}, {"8", 0}, {"0", 0}, {"3", 2}};
  // Here a number outside 1 to 5 gives 0 and does not wrap around as BTYPE does.
  for (const auto& f : ftypes) {
    ASSERT_EQ(read(std::string("[MODE]\nFTYPE=") + f.value + "\n"), 0);
    EXPECT_EQ(column_mode(state), f.column_mode) << f.value;
  }

  // Without the keys the SharedState fields keep their values.
  set_btype(state, 2);
  // These values live in SharedState, which a reading changes only where the file has the key. The
  // mode flags in Settings, by contrast, are built anew each time.
  set_column_mode(state, 3);
  state.check_interval_ms = 1234;
  ASSERT_EQ(read("[MODE]\nWARP=1\n"), 0);
  EXPECT_EQ(btype(state), 2);
  EXPECT_EQ(column_mode(state), 3);
  EXPECT_EQ(state.check_interval_ms, 1234u);
  EXPECT_FALSE(key_lock_state().fkey_lock_mode);

  // Numbers too large for their field stop at its maximum, CHECK after its multiplication by 100,
  // and a negative IMAX becomes 0.
  ASSERT_EQ(read("[MODE]\nCHECK=99999999999\n[LIST]\nSMAX=70000\nIMAX=-5\n"), 0);
  EXPECT_EQ(state.check_interval_ms, UINT32_MAX);
  EXPECT_EQ(s.smax, INT16_MAX);
  EXPECT_EQ(s.imax, 0);
}

// For these sections only the byte offset of the first line behind the header is kept, and 0 means
// that the section is absent. When a header is repeated, the later position replaces the earlier
// one.
TEST_F(Config, PositionsOfBrowseAndMcr) {
  std::string first = "[BROWSE1]\r\nless $@\r\n=*.TXT\r\n";
  std::string second = "[BROWSE1]\r\n";
  std::string third = "vi $@\r\n[BROWSE3]\r\n";
  std::string mcr = "[MCR]\r\n";
  ASSERT_EQ(read(first + second + third + mcr + "(DOS\r\n)\r\n"), 0);
  EXPECT_EQ(s.browse_pos[0], (first + second).size());  // the last header wins
  EXPECT_EQ(s.browse_pos[1], 0u);
  EXPECT_EQ(s.browse_pos[2], (first + second + third).size());
  EXPECT_EQ(s.browse_pos[3], 0u);
  EXPECT_EQ(s.mcr_pos, (first + second + third + mcr).size());

  // Lines of the sections read later are not looked at here, errors or not.
  std::string macros = "[MCR]\r\n(DOS\r\n  .X $1\r\nno equals sign\r\n)\r\n";
  ASSERT_EQ(read(macros + "[BROWSE4]\r\n=*\r\n"), 0);
  // The seven bytes are "[MCR]" with its CR LF; "[BROWSE4]" with its line end makes the 11 in the
  // next check.
  EXPECT_EQ(s.mcr_pos, 7u);
  EXPECT_EQ(s.browse_pos[3], macros.size() + 11);
}

// The file numbers the keys 01 to 40 in four groups of ten, while the slots come in groups of 15.
// Number n goes to slot (n - 1) / 10 * 15 + (n - 1) % 10 + 1, so 40 is 3 * 15 + 9 + 1 = 55. Labels
// count slots from 1, commands from 0. A run of tabs separates label and command.
TEST_F(Config, FunctionKeySlotsAndLabels) {
  ASSERT_EQ(read(sj("[FUNC]\r\n"
                    "01 ﾍﾙﾌﾟ\tHELP.EXE $@\r\n"
                    "10 LONGLABEL\t\t\tcmd ten\r\n"
                    "11 S-F1\tshift one\r\n"
                    "21 C-F1\r\n"
                    "40 SC10\tlast\r\n"
                    "05 日本語だ\tcmd\r\n")),
            0);
  EXPECT_EQ(output, "");
  EXPECT_STREQ(s.func_commands[0], "HELP.EXE $@");
  EXPECT_STREQ(fkey_label(1), sj("ﾍﾙﾌﾟ  ").c_str());  // padded to six bytes
  EXPECT_STREQ(s.func_commands[9], "cmd ten");
  // Cut to the same six bytes to which shorter labels are padded.
  EXPECT_STREQ(fkey_label(10), "LONGLA");
  EXPECT_STREQ(s.func_commands[15], "shift one");  // 11 is slot 16, SHIFT+F1
  EXPECT_STREQ(fkey_label(16), "S-F1  ");
  EXPECT_STREQ(s.func_commands[30], "");  // 21 is slot 31, CTRL+F1; no tab: no command
  EXPECT_STREQ(fkey_label(31), "C-F1  ");
  EXPECT_STREQ(s.func_commands[54], "last");  // 40 is slot 55
  EXPECT_STREQ(fkey_label(55), "SC10  ");
  EXPECT_STREQ(fkey_label(5), sj("日本語").c_str());  // whole characters within six bytes
  // Apart from slot 2, which has no line in the text, these slots lie in the gaps behind the ten
  // keys of each group.
  for (int slot : {2, 11, 15, 26, 45, 56, 60}) EXPECT_STREQ(fkey_label(slot), "") << slot;
}

// The letter picks the entry in either case, A being 0 and Z 25. Only the first equals sign
// separates, so Z=x=y stores x=y, and the command keeps its small letters.
TEST_F(Config, GrphLines) {
  ASSERT_EQ(read("[GRPH]\r\na=cmd One\r\nZ=x=y\r\nQ=\r\n"), 0);
  EXPECT_STREQ(s.grph_commands[0], "cmd One");
  EXPECT_STREQ(s.grph_commands[25], "x=y");
  EXPECT_STREQ(s.grph_commands[16], "");
}

TEST_F(Config, KeyLines) {
  ASSERT_EQ(read("[KEY]\r\n01 [UP],^E\r\n02 [DN] ^X\r\n03\t[F16]\t\\[F01]\r\n04 ^a, [rlup]\r\n"
                 "19 *Q\r\n"),
            0);
  EXPECT_EQ(output, "");
  // The high byte tells the kind of key and the low byte its code: 1 for a cursor key such as
  // [UP], 4 for Ctrl with a letter, where E is 05.
  EXPECT_EQ(s.command_keys[0][0], 0x148);
  EXPECT_EQ(s.command_keys[0][1], 0x405);
  EXPECT_EQ(s.command_keys[1][0], 0x150);  // a blank does not separate
  EXPECT_EQ(s.command_keys[1][1], 0);
  // [F16] and \[F01] are two spellings of the same key and give the same code.
  EXPECT_EQ(s.command_keys[2][0], 0x354);
  EXPECT_EQ(s.command_keys[2][1], 0x354);
  EXPECT_EQ(s.command_keys[3][0], 0x401);
  EXPECT_EQ(s.command_keys[3][1], 0x151);
  EXPECT_EQ(s.command_keys[18][0], 0x851);
}

// Unlike a syntax error, a bad key name does not stop the reading: the result is 0 and there is
// one message for each bad name. The entry is marked INVALID, and a good second key on the same
// line is still stored.
TEST_F(Config, BadKeySpecificationsAreReportedAndReadingGoesOn) {
  ASSERT_EQ(read("[KEY]\r\n01 [F\r\n02 [\r\n03 ^\r\n04 \\\r\n05 *[F01],[UP]\r\n"
                 "[LIST]\r\nSMAX=1\r\n"),
            0);
  std::string expected;
  for (int i = 0; i < 5; ++i) expected += BAD_KEY;
  EXPECT_EQ(output, expected);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s.command_keys[i][0], key_spec::INVALID) << i;
  EXPECT_EQ(s.command_keys[4][1], 0x148);
  EXPECT_EQ(s.smax, 1);
}

// Lines are placed by their order, not by the number in front, which is only the frame style. The
// first three go to the settings and the fourth to ninth to entries 3 to 8 of the UI table. A line
// without usable digits still takes its place, and fields after the sixth are dropped.
TEST_F(Config, ColorLines) {
  ASSERT_EQ(read("[COLOR]\r\n"
                 "1:E1:c1:41:A5:25\r\n"
                 "2::e1:zz:\r\n"
                 "x:y\r\n"
                 "3:1:2:3:4:5\r\n"
                 "4:6:7\r\n"
                 "5:8\r\n"
                 "6:9\r\n"
                 "7:A:B\r\n"
                 "8:C:D:E:F:10:99\r\n"),
            0);
  auto fields = [](const ColorEntry& c) {
    return std::vector<int>{c.frame_style, c.frame_color,  c.title_color,
                            c.body_color,  c.select_color, c.extra_color};
  };
  using V = std::vector<int>;
  EXPECT_EQ(fields(s.colors[0]), (V{1, 0xE1, 0xC1, 0x41, 0xA5, 0x25}));
  EXPECT_EQ(fields(s.colors[1]), (V{2, 0xE1, 0, 0, 0, 0}));  // "zz" adds nothing but shifts
  EXPECT_EQ(fields(s.colors[2]), (V{0, 0, 0, 0, 0, 0}));
  ColorEntry* ui = ui_colour_table();
  EXPECT_EQ(fields(ui[3]), (V{3, 1, 2, 3, 4, 5}));
  EXPECT_EQ(fields(ui[4]), (V{4, 6, 7, 0, 0, 0}));
  EXPECT_EQ(fields(ui[6]), (V{6, 9, 0, 0, 0, 0}));
  EXPECT_EQ(fields(ui[7]), (V{0, 0xA, 0xB, 0, 0, 0}));  // no frame on the function-key line
  EXPECT_EQ(fields(ui[8]), (V{0, 0xC, 0xD, 0xE, 0xF, 0x10}));

  // A hex field shifts for every character and keeps 16 bits.
  ASSERT_EQ(read("[COLOR]\r\n1:7 :12345\r\n"), 0);
  // The blank after the 7 shifts it to 0x70. Of 12345 the last four digits remain, because the
  // first is shifted out.
  EXPECT_EQ(fields(s.colors[0]), (V{1, 0x70, 0x2345, 0, 0, 0}));
  // Each header starts the count again.
  ASSERT_EQ(read("[COLOR]\r\n1:1\r\n2:2\r\n[MSG]\r\n[COLOR]\r\n9:9\r\n"), 0);
  // The second [COLOR] header starts again at the first entry, so 9:9 replaces 1:1 while the
  // second line of the earlier section stays.
  EXPECT_EQ(fields(s.colors[0]), (V{9, 9, 0, 0, 0, 0}));
  EXPECT_EQ(fields(s.colors[1]), (V{2, 2, 0, 0, 0, 0}));
}

TEST_F(Config, BinaryGarbageNeverReadsPastALine) {
  // The fixed seed gives the same texts in every run, so a failing round can be repeated.
  std::mt19937 random(12345);
  for (int round = 0; round < 200; ++round) {
    std::string content = round % 2 ? "[KEY]\n" : "[COLOR]\n";
    int length = static_cast<int>(random() % 2000);
    for (int i = 0; i < length; ++i) {
      int r = static_cast<int>(random() % 16);
      // Line ends, brackets and zero bytes each come up about once in 16 characters, far more
      // often than in plain random bytes. This gives lines of many lengths as well as headers and
      // strings that end early.
      content += r == 0 ? '\n' : r == 1 ? '[' : r == 2 ? '\0' : static_cast<char>(random());
    }
    int result = read(content);
    // Either result is right for such input; what counts is that the reader gets through it.
    EXPECT_TRUE(result == 0 || result == -1);
  }
}

}  // namespace

namespace {

// Has its own fixture because drive C is mapped to the demo directory of the source tree instead
// of a temporary one.
class DemoConfig : public ProgramStateTest {};

TEST_F(DemoConfig, ReadsCompletelyWithoutErrors) {
  std::string error;
  // TOVA_SOURCE_DIR must be a string literal, since it is joined with its neighbours at compile
  // time.
  ASSERT_TRUE(dos::drives_init_for_test("C=" TOVA_SOURCE_DIR "/demo", &error)) << error;
  std::strcpy(shared_state().cfg_path, "C:\\TOVA.CFG");
  testing::internal::CaptureStdout();
  ASSERT_EQ(read_config(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  const Settings& s = settings();
  EXPECT_GT(s.smax, 0);
  EXPECT_GT(s.imax, 0);
  EXPECT_GT(s.menu_count, 0);
  // An offset of 0 would mean a missing section, so the demo has to contain each BROWSE section as
  // well as [MCR].
  for (uint32_t pos : s.browse_pos) EXPECT_GT(pos, 0u);
  EXPECT_GT(s.mcr_pos, 0u);
  EXPECT_GT(s.menu_pos, 0u);
  EXPECT_NE(s.colors[0].body_color, 0);
  EXPECT_NE(ui_colour_table()[8].body_color, 0);
  // Each command needs a usable first key. The second may be missing and is not checked.
  for (int slot = 0; slot < COMMAND_SLOTS; ++slot) {
    EXPECT_NE(s.command_keys[slot][0], 0) << slot;
    EXPECT_NE(s.command_keys[slot][0], key_spec::INVALID) << slot;
  }
  EXPECT_STRNE(fkey_label(1), "");
  // The list shell goes down on 0x1005: PageDown (ROLL UP) and Ctrl+C do
  // that, PageUp (ROLL DOWN) and Ctrl+R go up, as a newcomer expects.
  EXPECT_EQ(s.command_keys[4][0], KEY_RLUP);
  EXPECT_EQ(s.command_keys[5][0], KEY_RLDN);
  // The sort box shows its current order in the choice dialogs' tag colour:
  // never black on black.
  EXPECT_NE(ui_colour_table()[5].extra_color & 7, 0) << "black";
}

}  // namespace
