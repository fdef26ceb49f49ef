// Keys from the terminal to KeyCode values, the function-key numbers and the
// function-key lock.
#include "common/ui/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ui/screen.h"
#include "platform/key_decoder.h"
#include "platform/keyboard.h"

namespace {

namespace headless = keyboard::headless;
using keyboard::SHIFT_CTRL;
using keyboard::SHIFT_GRPH;
using keyboard::SHIFT_SHIFT;

// The definitions the programs install: every function and editing key
// sends FFh and the low byte of its code.
void install_program_definitions() {
  keyboard::KeyDefinitions d{};
  // An entry holds FFh and only the low byte, so the modifier part of a code is lost here: F1's
  // 13Bh is stored as FFh 3Bh. The codes expected below have it again because the poll adds the
  // modifiers it sees.
  auto set = [](uint8_t* entry, KeyCode code) {
    entry[0] = 0xFF;
    entry[1] = static_cast<uint8_t>(code);
  };
  // FKEY_CODES is one flat list: 15 plain codes, then 15 for SHIFT, then 15 for CTRL. There is no
  // set for SHIFT+CTRL; the table below expects those keys to use the CTRL entry, as in 75Eh for
  // SHIFT+CTRL+F1.
  for (int i = 0; i < 15; ++i) {
    set(d.fkey[i], FKEY_CODES[i]);
    set(d.shift_fkey[i], FKEY_CODES[15 + i]);
    set(d.ctrl_fkey[i], FKEY_CODES[30 + i]);
  }
  // The 11 editing keys follow the 45 function keys in the list, at 45 to 55.
  for (int i = 0; i < 11; ++i) set(d.edit_key[i], FKEY_CODES[45 + i]);
  keyboard::console_set_key_definitions(d);
}

// Each test begins with the clock off, an empty lock state and a freshly reset headless keyboard
// holding the programs' definitions. Keys then go in through the headless functions and come out
// of key_poll or key_wait.
class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_line() = 0;
    // The lock state lives outside the fixture, so a lock left by one test would change the codes
    // seen by the next.
    key_lock_state() = {};
    start(headless::Shift::HeadOfInput);
  }
  void TearDown() override { key_lock_state() = {}; }

  // Tests call this again to change the source of the shift state. It does not assign the lock
  // state, so a lock mode switched on earlier still holds afterwards.
  void start(headless::Shift shift) {
    headless::reset(shift);
    install_program_definitions();
  }

  // Every key the poll delivers, with time passing between polls.
  std::vector<KeyCode> drain() {
    std::vector<KeyCode> keys;
    // The number of polls is fixed because a 0 does not mean the input is used up: an ESC may
    // still be undecided, or a tap may be showing. Sixty polls of 10 ms give 600 ms of simulated
    // time, well beyond ESC_WAIT_MS.
    for (int i = 0; i < 60; ++i) {
      headless::advance_ms(10);
      if (KeyCode k = key_poll()) keys.push_back(k);
    }
    return keys;
  }
};

// Legacy rows run with the shift state taken from the key at the head of the input, Kitty rows
// with the scripted one.
enum class Term { Legacy, Kitty };

struct Case {
  const char* name;
  Term term;
  // A C string, so a row cannot carry a NUL byte: the string ends there.
  const char* bytes;
  // The codes in order of delivery; an empty list means that the bytes must give no key at all.
  std::vector<KeyCode> expected;
};

// In the high byte 100h marks function and editing keys, 200h SHIFT, 400h CTRL and 800h GRPH. In
// the CSI sequences the modifier parameter is one more than the sum of SHIFT 1, Alt 2 and CTRL 4.
// So ESC [1;6P is F1 with 6 - 1 = 5, SHIFT+CTRL: low byte 5Eh from the CTRL definitions, plus
// 700h, gives 75Eh.
const Case CASES[] = {
    // Plain keys and control keys.
    {"a", Term::Legacy, "a", {0x61}},
    {"A typed with SHIFT", Term::Legacy, "A", {0x41}},
    {"digits and signs", Term::Legacy, "1~\\", {0x31, 0x7E, 0x5C}},
    {"space", Term::Legacy, " ", {0x20}},
    {"CTRL+A", Term::Legacy, "\x01", {0x401}},
    {"CTRL+Z", Term::Legacy, "\x1a", {0x41A}},
    {"RETURN", Term::Legacy, "\r", {0x0D}},
    {"TAB", Term::Legacy, "\t", {0x09}},
    {"Backspace 7Fh", Term::Legacy, "\x7f", {0x08}},
    {"Backspace 08h", Term::Legacy, "\x08", {0x08}},
    {"SHIFT+TAB", Term::Legacy, "\x1b[Z", {0x209}},
    {"ESC alone", Term::Legacy, "\x1b", {0x1B}},
    // F1-F12 and their SHIFT, CTRL and SHIFT+CTRL variants.
    {"F1", Term::Legacy, "\x1bOP", {0x13B}},
    {"F1-F4 in CSI form", Term::Legacy, "\x1b[P\x1b[Q\x1b[R\x1b[S", {0x13B, 0x13C, 0x13D, 0x13E}},
    {"F1-F5 VT form",
     Term::Legacy,
     "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
     {0x13B, 0x13C, 0x13D, 0x13E, 0x13F}},
    {"F6-F10",
     Term::Legacy,
     "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
     {0x140, 0x141, 0x142, 0x143, 0x144}},
    {"F11 F12 are VF1 VF2", Term::Legacy, "\x1b[23~\x1b[24~", {0x185, 0x186}},
    {"SHIFT+F1", Term::Legacy, "\x1b[1;2P", {0x354}},
    {"SHIFT+F3", Term::Legacy, "\x1b[1;2R", {0x356}},
    {"SHIFT+F5 SHIFT+F10", Term::Legacy, "\x1b[15;2~\x1b[21;2~", {0x358, 0x35D}},
    {"SHIFT+F11 SHIFT+F12", Term::Legacy, "\x1b[23;2~\x1b[24;2~", {0x387, 0x388}},
    {"CTRL+F1", Term::Legacy, "\x1b[1;5P", {0x55E}},
    {"CTRL+F10", Term::Legacy, "\x1b[21;5~", {0x567}},
    {"CTRL+F11 CTRL+F12", Term::Legacy, "\x1b[23;5~\x1b[24;5~", {0x589, 0x58A}},
    {"SHIFT+CTRL+F1", Term::Legacy, "\x1b[1;6P", {0x75E}},
    {"SHIFT+CTRL+F12", Term::Legacy, "\x1b[24;6~", {0x78A}},
    {"rxvt SHIFT+F5 CTRL+F5", Term::Legacy, "\x1b[15$\x1b[15^", {0x358, 0x562}},
    // Arrows and editing keys, with modifiers.
    {"arrows", Term::Legacy, "\x1b[A\x1b[B\x1b[C\x1b[D", {0x148, 0x150, 0x14D, 0x14B}},
    {"arrows SS3", Term::Legacy, "\x1bOA\x1bOB\x1bOC\x1bOD", {0x148, 0x150, 0x14D, 0x14B}},
    {"SHIFT+up CTRL+left", Term::Legacy, "\x1b[1;2A\x1b[1;5D", {0x348, 0x54B}},
    {"PageDown is ROLL UP", Term::Legacy, "\x1b[6~", {0x151}},
    {"PageUp is ROLL DOWN", Term::Legacy, "\x1b[5~", {0x149}},
    {"CTRL+PageDown", Term::Legacy, "\x1b[6;5~", {0x551}},
    {"Insert Delete", Term::Legacy, "\x1b[2~\x1b[3~", {0x152, 0x153}},
    {"SHIFT+Delete", Term::Legacy, "\x1b[3;2~", {0x353}},
    {"every Home", Term::Legacy, "\x1b[H\x1bOH\x1b[1~\x1b[7~", {0x147, 0x147, 0x147, 0x147}},
    {"every End is HELP", Term::Legacy, "\x1b[F\x1bOF\x1b[4~\x1b[8~", {0x14F, 0x14F, 0x14F, 0x14F}},
    {"SHIFT+Home is CLR", Term::Legacy, "\x1b[1;2H", {0x377}},
    {"CTRL+Home", Term::Legacy, "\x1b[1;5H", {0x547}},
    {"keypad in application mode", Term::Legacy, "\x1bOM\x1bOq\x1bOk", {0x0D, 0x31, 0x2B}},
    // Alt is GRPH.
    {"Alt+a Alt+A Alt+z",
     Term::Legacy,
     "\x1b"
     "a\x1b"
     "A\x1bz",
     {0x841, 0x841, 0x85A}},
    {"Alt+0 is GRPH+0",
     Term::Legacy,
     "\x1b"
     "0",
     {0x83A}},
    {"Alt+1 Alt+9",
     Term::Legacy,
     "\x1b"
     "1\x1b"
     "9",
     {0x831, 0x839}},
    {"Alt+colon", Term::Legacy, "\x1b:", {0x83A}},
    {"Alt+Enter", Term::Legacy, "\x1b\r", {0x80D}},
    {"Alt+@ Alt+[ (after the wait)", Term::Legacy, "\x1b@\x1b[", {0x840, 0x85B}},
    {"Alt+F1 gives nothing", Term::Legacy, "\x1b[1;3P", {}},
    {"Alt+Space gives nothing", Term::Legacy, "\x1b ", {}},
    {"eight-bit Alt+A Alt+1", Term::Legacy, "\xc1\xb1", {0x841, 0x831}},
    {"eight-bit Alt+a in UTF-8", Term::Legacy, "\xc3\xa1", {0x841}},
    {"Alt+up", Term::Legacy, "\x1b[1;3A", {}},
    {"ESC ESC", Term::Legacy, "\x1b\x1b", {0x1B, 0x1B}},
    // modifyOtherKeys and CSI u.
    {"SHIFT+Enter modifyOtherKeys", Term::Legacy, "\x1b[27;2;13~", {0x20D}},
    {"SHIFT+Enter CSI u", Term::Legacy, "\x1b[13;2u", {0x20D}},
    {"CTRL+Enter", Term::Legacy, "\x1b[13;5u", {0x40D}},
    {"SHIFT+CTRL+Enter", Term::Legacy, "\x1b[27;6;13~", {0x60D}},
    {"Alt+Enter CSI u", Term::Legacy, "\x1b[13;3u", {0x80D}},
    {"CTRL+1 is 1", Term::Legacy, "\x1b[49;5u", {0x31}},
    {"Alt+1 CSI u", Term::Legacy, "\x1b[49;3u", {0x831}},
    {"SHIFT+TAB CSI u", Term::Legacy, "\x1b[9;2u", {0x209}},
    {"CTRL+Backspace", Term::Legacy, "\x1b[127;5u", {0x408}},
    {"SHIFT+ESC", Term::Legacy, "\x1b[27;2u", {0x21B}},
    {"CTRL+a modifyOtherKeys", Term::Legacy, "\x1b[27;5;97~", {0x401}},
    {"SHIFT+Space is a tap, not a key", Term::Legacy, "\x1b[32;2u", {}},
    {"CTRL+Space is a tap, not a key", Term::Legacy, "\x00", {}},
    // Text in UTF-8 reaches the program as Shift-JIS bytes.
    {"日本語", Term::Legacy, "日本語", {0x93, 0xFA, 0x96, 0x7B, 0x8C, 0xEA}},
    {"half-width katakana", Term::Legacy, "ｱ", {0xB1}},
    {"yen sign", Term::Legacy, "¥", {0x5C}},
    {"× from an input method", Term::Legacy, "×", {0x81, 0x7E}},
    {"characters Shift-JIS lacks are dropped", Term::Legacy, "a😀€b", {0x61, 0x62}},
    // The kitty keyboard protocol (flags 1+2+8+16).
    {"kitty a", Term::Kitty, "\x1b[97;;97u\x1b[97;1:3u", {0x61}},
    {"kitty SHIFT+a", Term::Kitty, "\x1b[57441;2u\x1b[97;2;65u\x1b[57441;1:3u", {0x41}},
    {"kitty SHIFT+1 takes the layout's text", Term::Kitty, "\x1b[49;2;33u", {0x21}},
    {"kitty SHIFT+F1 with SHIFT's press and release",
     Term::Kitty,
     "\x1b[57441;2u\x1b[1;2P\x1b[1;2:3P\x1b[57441;1:3u",
     {0x354}},
    {"kitty CTRL+a", Term::Kitty, "\x1b[57442;5u\x1b[97;5u\x1b[57442;1:3u", {0x401}},
    {"kitty Alt+a", Term::Kitty, "\x1b[57443;3u\x1b[97;3u\x1b[57443;1:3u", {0x841}},
    {"kitty right Alt+Enter", Term::Kitty, "\x1b[57449;3u\x1b[13;3u\x1b[57449;1:3u", {0x80D}},
    {"kitty ESC Enter BS TAB",
     Term::Kitty,
     "\x1b[27u\x1b[13u\x1b[127u\x1b[9u",
     {0x1B, 0x0D, 0x08, 0x09}},
    {"kitty F1 press and release", Term::Kitty, "\x1b[P\x1b[1;1:3P", {0x13B}},
    {"kitty SHIFT+CTRL+F1", Term::Kitty, "\x1b[1;6P", {0x75E}},
    {"kitty F13-F15 are VF3-VF5", Term::Kitty, "\x1b[57376u\x1b[57378u", {0x1F0, 0x1F2}},
    {"kitty keypad", Term::Kitty, "\x1b[57414u\x1b[57400u\x1b[57421u", {0x0D, 0x31, 0x149}},
    {"kitty input method text", Term::Kitty, "\x1b[0;;26085:26412u", {0x93, 0xFA, 0x96, 0x7B}},
    {"kitty plain text", Term::Kitty, "日本", {0x93, 0xFA, 0x96, 0x7B}},
    {"kitty SHIFT alone", Term::Kitty, "\x1b[57441;2u\x1b[57441;1:3u", {}},
    {"kitty SHIFT+Space is a space", Term::Kitty, "\x1b[32;2;32u", {0x20}},
};

TEST_F(KeyboardTest, TerminalBytesToKeyCodes) {
  for (const Case& c : CASES) {
    // The restart keeps a pending sequence or tap of one row out of the next. The mode also
    // decides what SHIFT+Space is: a tap without a code in the Legacy row, 20h in the Kitty row.
    start(c.term == Term::Kitty ? headless::Shift::Scripted : headless::Shift::HeadOfInput);
    std::string bytes(c.bytes);
    if (bytes.empty()) bytes.push_back('\0');  // the CTRL+Space row
    headless::push_terminal_bytes(bytes);
    EXPECT_EQ(drain(), c.expected) << c.name;
  }
}

TEST_F(KeyboardTest, LoneEscArrivesWellUnder100ms) {
  headless::push_terminal_bytes("\x1b");
  EXPECT_EQ(key_poll(), 0);  // could still be the start of a sequence
  // Exactly the wait is enough; the decision does not need a millisecond more.
  headless::advance_ms(keys::ESC_WAIT_MS);
  EXPECT_EQ(key_poll(), 0x1B);
  EXPECT_LT(keys::ESC_WAIT_MS, 50);
}

// With the scripted shift state, a key's modifiers are given twice: as the state the poll reads
// and with the pushed key itself. The two must agree. GRPH folds letters to upper case, so 'a'
// (61h) gives 841h, and '0' shares 83Ah with ':', directly after 839h for '9'.
TEST_F(KeyboardTest, DocumentedKeyValues) {
  start(headless::Shift::Scripted);
  struct {
    uint8_t shift;
    uint8_t scan;  // keys::SCAN_NONE: the character below
    uint8_t ch;
    // 0 stands for a key without a code, such as GRPH+F1; the poll answers the same when nothing
    // waits.
    KeyCode expected;
  } const cases[] = {
      {0, keys::SCAN_F1, 0, 0x13B},
      {SHIFT_SHIFT, keys::SCAN_F1, 0, 0x354},
      {SHIFT_CTRL, keys::SCAN_F1, 0, 0x55E},
      {SHIFT_CTRL, keys::SCAN_NONE, 0x01, 0x401},
      {SHIFT_SHIFT, keys::SCAN_ESC, 0, 0x21B},
      {SHIFT_SHIFT, keys::SCAN_NONE, 'A', 0x41},
      {SHIFT_GRPH, keys::SCAN_NONE, 'a', 0x841},
      {SHIFT_GRPH, keys::SCAN_RETURN, 0, 0x80D},
      {SHIFT_GRPH, keys::SCAN_NONE, '1', 0x831},
      {SHIFT_GRPH, keys::SCAN_NONE, '0', 0x83A},
      {SHIFT_GRPH, keys::SCAN_NONE, ':', 0x83A},
      {SHIFT_GRPH | SHIFT_SHIFT, keys::SCAN_NONE, 'm', 0x84D},
      {SHIFT_GRPH, keys::SCAN_F1, 0, 0},
      {SHIFT_GRPH, keys::SCAN_NONE, ',', 0},
  };
  for (const auto& c : cases) {
    headless::set_shift_state(c.shift);
    if (c.scan == keys::SCAN_NONE)
      headless::push_char(c.ch, c.shift);
    else
      headless::push_scan(c.scan, c.shift);
    EXPECT_EQ(key_poll(), c.expected) << std::hex << c.expected;
    // The modifiers are released before the rest of the input is read, so that neither a held key
    // nor a leftover byte reaches the next case.
    headless::set_shift_state(0);
    while (key_poll() != 0) {
    }
  }
}

TEST_F(KeyboardTest, PollReturnsZeroWhenNothingWaits) {
  EXPECT_EQ(key_poll(), 0);
  start(headless::Shift::Scripted);
  // A modifier held on its own is not a key, so the poll still returns 0.
  headless::set_shift_state(SHIFT_GRPH);
  EXPECT_EQ(key_poll(), 0);
}

TEST_F(KeyboardTest, WaitUpperCasesOnlyLetters) {
  // B1h is a half-width katakana and 8Ah the first byte of a Shift-JIS kanji; changing either
  // would damage text. Of the letters, 'y' (79h) becomes 59h and 'A' stays as it is.
  for (uint8_t b : {uint8_t{'y'}, uint8_t{0xB1}, uint8_t{0x8A}, uint8_t{'A'}, uint8_t{'z'}})
    headless::push_char(b);
  EXPECT_EQ(key_wait(), 0x59);
  EXPECT_EQ(key_wait(), 0xB1);
  EXPECT_EQ(key_wait(), 0x8A);
  EXPECT_EQ(key_wait(), 0x41);
  EXPECT_EQ(key_wait(), 0x5A);
}

// Numbers run 1-15 plain, 16-30 SHIFT, 31-45 CTRL and 46-60 SHIFT+CTRL. A code with the low byte
// of a lower set moves up to the set of its modifiers: 33Bh is F1's plain byte with SHIFT, hence
// 16. It does not move down: 35Eh, a CTRL byte with SHIFT, stays 31. Editing keys ignore modifiers
// and take 46-56, which overlaps the last set. 13Ah and 145h lie just outside F1-F10 and give 0.
TEST(KeyFkeyNumber, MovesKeysIntoTheModifiersSet) {
  struct {
    KeyCode key;
    int number;
  } const cases[] = {
      {0x13B, 1},     {0x144, 10},   {0x185, 11}, {0x1F2, 15}, {0x354, 16},
      {0x33B, 16},    {0x154, 16},   {0x55E, 31}, {0x53B, 31}, {0x554, 31},
      {0x5F2, 45},    {0x5F5, 45},   {0x73B, 46}, {0x754, 46}, {0x75E, 46},
      {0x7F2, 60},    {0x15E, 31},   {0x35E, 31}, {0x1F8, 45}, {0x7F8, 60},
      {KEY_RLUP, 46}, {KEY_CLR, 56}, {0x377, 56}, {0x751, 46}, {KEY_HELP | 0x400, 55},
      {0x0D, 0},      {0x20D, 0},    {0x841, 0},  {0x145, 0},  {0x13A, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(key_fkey_number(c.key), c.number) << std::hex << c.key;
}

// --- The function-key lock -------------------------------------------------------

class LockTest : public KeyboardTest {
 protected:
  void SetUp() override {
    // The base set-up must come first: it clears the whole lock state, and would clear the lock
    // mode too.
    KeyboardTest::SetUp();
    start(headless::Shift::Scripted);
    key_lock_state().fkey_lock_mode = true;
  }
  // Polls n times with the given modifiers held and nothing typed.
  void hold(uint8_t shift, int polls) {
    headless::set_shift_state(shift);
    // A failed ASSERT leaves only this helper, not the test that called it, and then the modifiers
    // stay held.
    for (int i = 0; i < polls; ++i) ASSERT_EQ(key_poll(), 0);
    headless::set_shift_state(0);
    // This poll lets the keyboard code see the release. Without it, a second hold would look like
    // the first one going on and would not toggle again.
    ASSERT_EQ(key_poll(), 0);
  }
  // Reads the key with a single poll while the modifiers are down. The release after it goes
  // unseen until the next poll.
  KeyCode press(uint8_t scan, uint8_t shift = 0) {
    headless::set_shift_state(shift);
    headless::push_scan(scan, shift);
    KeyCode k = key_poll();
    headless::set_shift_state(0);
    return k;
  }
};

TEST_F(LockTest, AShortTapChangesNothing) {
  // Four polls are one short of a hold; the tests below lock with five.
  hold(SHIFT_SHIFT, 4);
  EXPECT_EQ(press(keys::SCAN_F1), 0x13B);
  EXPECT_EQ(key_lock_state().lock_flags, 0);
}

TEST_F(LockTest, AHoldLocksAndTheNextHoldUnlocks) {
  hold(SHIFT_SHIFT, 5);
  EXPECT_EQ(key_lock_state().lock_flags, KEY_SHIFT);
  // The lock adds only its flag, 13Bh + 200h = 33Bh, and leaves the low byte plain, whereas a held
  // SHIFT gives 354h. key_fkey_number brings both to 16.
  EXPECT_EQ(press(keys::SCAN_F1), 0x33B);
  EXPECT_EQ(key_fkey_number(0x33B), 16);
  EXPECT_EQ(press(keys::SCAN_VF1 + 1), 0x386);  // F12 with SHIFT locked
  hold(SHIFT_SHIFT, 40);                        // however long the hold, one toggle
  EXPECT_EQ(key_lock_state().lock_flags, 0);
  EXPECT_EQ(press(keys::SCAN_F1), 0x13B);
}

TEST_F(LockTest, AfterReleaseTheLockCountsWhileHeldTheHeldKeys) {
  hold(SHIFT_CTRL, 5);
  EXPECT_EQ(press(keys::SCAN_VF1 + 4), 0x5F2);  // F15 with CTRL locked
  EXPECT_EQ(key_fkey_number(0x5F2), 45);
  hold(SHIFT_SHIFT, 5);  // locks SHIFT too
  // SHIFT is held by hand here, not with hold(), because the next press must find it still down.
  // The toggle comes by the fifth poll, without waiting for the release.
  headless::set_shift_state(SHIFT_SHIFT);
  for (int i = 0; i < 5; ++i) key_poll();
  EXPECT_EQ(key_lock_state().lock_flags, KEY_CTRL);     // the second hold unlocked it
  EXPECT_EQ(press(keys::SCAN_F1, SHIFT_SHIFT), 0x354);  // held: SHIFT only
  EXPECT_EQ(press(keys::SCAN_F1), 0x53B);               // released: the CTRL lock
}

TEST_F(LockTest, ShiftAndCtrlTogetherToggleBoth) {
  hold(SHIFT_SHIFT | SHIFT_CTRL, 5);
  EXPECT_EQ(key_lock_state().lock_flags, KEY_SHIFT | KEY_CTRL);
  EXPECT_EQ(press(keys::SCAN_F1), 0x73B);
  EXPECT_EQ(key_fkey_number(0x73B), 46);
  // Each modifier toggles by itself: a CTRL hold clears CTRL and leaves the SHIFT lock.
  hold(SHIFT_CTRL, 5);
  EXPECT_EQ(key_lock_state().lock_flags, KEY_SHIFT);
}

TEST_F(LockTest, EscKeepsOnlyTheHeldModifiers) {
  hold(SHIFT_SHIFT, 5);
  // The SHIFT lock would make this 21Bh if it counted for ESC; only a modifier that is really down
  // does, as in 41Bh below.
  EXPECT_EQ(press(keys::SCAN_ESC), 0x1B);
  EXPECT_EQ(press(keys::SCAN_RETURN), 0x0D);
  EXPECT_EQ(press(keys::SCAN_ESC, SHIFT_CTRL), 0x41B);
  EXPECT_EQ(press(keys::SCAN_F1), 0x33B);  // the lock itself stays
}

TEST_F(LockTest, WithoutTheLockModeHoldsDoNothing) {
  key_lock_state().fkey_lock_mode = false;
  // Ten polls, twice what locks when the mode is on.
  hold(SHIFT_SHIFT, 10);
  EXPECT_EQ(press(keys::SCAN_F1), 0x13B);
}

TEST_F(LockTest, TerminalWithoutHeldKeysLocksWithModifiedSpace) {
  start(headless::Shift::HeadOfInput);
  headless::push_terminal_bytes("\x1b[32;2u");  // SHIFT+Space
  // The keys returned do not matter here; the polls are needed for the tap to be seen and to end.
  drain();
  EXPECT_EQ(key_lock_state().lock_flags, KEY_SHIFT);
  headless::push_terminal_bytes("\x1bOP");
  EXPECT_EQ(drain(), std::vector<KeyCode>{0x33B});
  // The length is given because a plain "\0" would make an empty string.
  headless::push_terminal_bytes(std::string("\0", 1));  // CTRL+Space
  drain();
  EXPECT_EQ(key_lock_state().lock_flags, KEY_SHIFT | KEY_CTRL);
  // Two taps back to back must count as two holds: the first clears SHIFT, the second CTRL, so the
  // flags go from both to none.
  headless::push_terminal_bytes("\x1b[32;2u\x1b[32;5u");
  drain();
  EXPECT_EQ(key_lock_state().lock_flags, 0);
}

TEST_F(LockTest, TerminalWithoutHeldKeysKeepsTheModifiersOfTheKeyItself) {
  // The modifiers show only while their key waits, so the first poll that
  // sees them is also the one that reads the key.
  start(headless::Shift::HeadOfInput);
  headless::push_terminal_bytes("\x1b[1;2P");  // SHIFT+F1
  EXPECT_EQ(drain(), std::vector<KeyCode>{0x354});
  headless::push_terminal_bytes("\x1b[1;2H");  // SHIFT+HOME is CLR
  EXPECT_EQ(drain(), std::vector<KeyCode>{0x377});
  headless::push_terminal_bytes("\x1b[1;5A");  // CTRL+UP
  EXPECT_EQ(drain(), std::vector<KeyCode>{0x548});
  // Three modified keys were read with the lock mode on, and none of them counted as a hold.
  EXPECT_EQ(key_lock_state().lock_flags, 0);
}

}  // namespace
