#include "common/startup/key_notation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(KeySpec, ParsesCharactersFunctionKeysAndNames) {
  struct {
    const char* spec;
    uint16_t code;
  } cases[] = {
      {"A", 0x41},
      {"\\A", 0x241},
      {"*A", 0x841},
      {"^A", 0x401},
      {"^E", 0x405},
      {"^@", 0x400},
      {"^_", 0x41F},
      {"^[UP]", 0x548},
      {"^1", 0x431},  // no control conversion outside "@" to "_"
      {"^a", 0x461},  // the caller converts to capitals; a small letter is just a character
      {"1", 0x31},
      {"\xB1", 0xB1},  // half-width katakana
      {"[F01]", 0x13B},
      {"[F1]", 0x13B},
      {"[F10]", 0x144},
      {"[F11]", 0x185},
      {"[F15]", 0x1F2},
      // SHIFT and CTRL function keys carry the modifier bit the keyboard adds
      {"[F16]", 0x354},
      {"\\[F01]", 0x354},
      {"\\[F1]", 0x354},
      {"\\[F15]", 0x3F5},
      {"^[F01]", 0x55E},
      {"[F31]", 0x55E},
      {"[F45]", 0x5F8},
      {"\\[F16]", 0x55E},  // index 30: the first CTRL function key
      {"[UP]", 0x148},
      {"\\[UP]", 0x348},
      {"*[UP]", 0x948},
      {"[DN]", 0x150},
      {"[<-]", 0x14B},
      {"[->]", 0x14D},
      {"[RLUP]", 0x151},
      {"[RLDN]", 0x149},
      {"[INS]", 0x152},
      {"[DEL]", 0x153},
      {"[DELETE]", 0x153},  // compared over the length of the table name
      {"[HOME]", 0x147},
      {"[HELP]", 0x14F},
      {"[CLR]", 0x377},  // SHIFT+HOME/CLR arrives with the SHIFT that types it
      {"^[CLR]", 0x777},
      {"[BS]", 0x08},
      {"[TAB]", 0x09},
      {"[ESC]", 0x1B},
      {"[SPACE]", 0x20},
      {"\\[ESC]", 0x1B},  // these four ignore the prefix
      {"^[TAB]", 0x09},
      {"*[SPACE]", 0x20},
      {"[UP", 0x148},
      {"AB", 0x41},  // one character; the rest is not looked at
  };
  for (const auto& c : cases) {
    KeyCode code = 0;
    EXPECT_EQ(key_spec::parse(c.spec, &code), 0) << c.spec;
    EXPECT_EQ(code, c.code) << c.spec;
  }
}

TEST(KeySpec, RejectsWhatCannotBeParsed) {
  for (const char* spec : {"",      "[",      "[F",      "^",      "\\",    "*",    "[F0]", "[F00]",
                           "[F46]", "^[F16]", "\\[F31]", "*[F01]", "*[F1]", "[F1",  "[FX]", "[FOO]",
                           "[XYZ]", "[up]",   "[U",      "[]",     "^[",    "[ UP]"}) {
    KeyCode code = 0;
    EXPECT_EQ(key_spec::parse(spec, &code), -1) << spec;
    EXPECT_EQ(code, key_spec::INVALID) << spec;
  }
  KeyCode code = 0;
  EXPECT_EQ(key_spec::parse(nullptr, &code), -1);
}

}  // namespace
