// The terminal decoder and the keyboard state on their own: what the
// KeyCode table cannot show (timing, split reads, answers, held keys).
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using keyboard::SHIFT_CTRL;
using keyboard::SHIFT_GRPH;
using keyboard::SHIFT_SHIFT;
using keys::EventKind;
using keys::KeyDecoder;
using keys::KeyEvent;

std::vector<KeyEvent> decode(const std::string& bytes, int32_t now = 0) {
  KeyDecoder d;
  std::vector<KeyEvent> out;
  d.feed(bytes, now, &out);
  d.tick(now + 1000, &out);
  return out;
}

TEST(KeyDecoder, LoneEscWaitsOnlyTheShortWait) {
  KeyDecoder d;
  std::vector<KeyEvent> out;
  d.feed("\x1b", 100, &out);
  EXPECT_TRUE(out.empty());
  d.tick(100 + keys::ESC_WAIT_MS - 1, &out);
  EXPECT_TRUE(out.empty());
  d.tick(100 + keys::ESC_WAIT_MS, &out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].scan, keys::SCAN_ESC);
  EXPECT_EQ(out[0].mods, 0);
  EXPECT_LT(keys::ESC_WAIT_MS, 100);
}

TEST(KeyDecoder, SequenceSplitAcrossReadsIsOneKey) {
  KeyDecoder d;
  std::vector<KeyEvent> out;
  d.feed("\x1b[1", 0, &out);
  d.feed(";5", 5, &out);
  EXPECT_TRUE(out.empty());
  d.feed("P", 10, &out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].scan, keys::SCAN_F1);
  EXPECT_EQ(out[0].mods, SHIFT_CTRL);
}

TEST(KeyDecoder, Utf8SplitAcrossReadsIsOneCharacter) {
  KeyDecoder d;
  std::vector<KeyEvent> out;
  d.feed("\xe6\x97", 0, &out);  // 日, first two bytes
  EXPECT_TRUE(out.empty());
  d.feed("\xa5", 1, &out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].length, 2);
  EXPECT_EQ(out[0].text[0], 0x93);
  EXPECT_EQ(out[0].text[1], 0xFA);
}

TEST(KeyDecoder, EscBracketAloneAfterTheWaitIsAltBracket) {
  auto out = decode("\x1b[");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].scan, 0x1B);  // the [ key
  EXPECT_EQ(out[0].mods, SHIFT_GRPH);
}

TEST(KeyDecoder, TruncatedAndBrokenSequencesAreDropped) {
  EXPECT_TRUE(decode("\x1b[1;5").empty());
  // A control byte inside a sequence ends it; the byte itself is a key.
  auto out = decode("\x1b[12\x0d");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].scan, keys::SCAN_RETURN);
  EXPECT_TRUE(decode("\x1b[?25h\x1b[3 q\x1b[200~").empty());  // not keys
  EXPECT_TRUE(decode("\xe6\x97").empty());                    // a cut character
}

TEST(KeyDecoder, TerminalAnswersAreNotKeys) {
  auto out = decode("\x1b[?0u\x1b[?62;22c\x1b[12;40R");
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].kind, EventKind::KittyAnswer);
  EXPECT_EQ(out[1].kind, EventKind::DeviceAnswer);
  EXPECT_EQ(out[2].kind, EventKind::CursorReport);
  EXPECT_EQ(out[2].report_line, 12);
  EXPECT_EQ(out[2].report_col, 40);
  // Line 1 is F3 with modifiers, never a report.
  out = decode("\x1b[1;2R");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].kind, EventKind::Key);
}

// The terminal's name (XTVERSION) comes as a DCS string, ended by ST or
// BEL, split anywhere; ESC P alone stays GRPH+P.
TEST(KeyDecoder, TheTerminalsNameIsAnAnswerNotKeys) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* version;
  };
  const Case cases[] = {
      {"xterm, ended by ST", "\x1bP>|XTerm(379)\x1b\\", "XTerm(379)"},
      {"tmux, ended by BEL", "\x1bP>|tmux 3.3a\x07", "tmux 3.3a"},
      {"too long for the event", "\x1bP>|" + std::string(40, 'v') + "\x1b\\",
       "vvvvvvvvvvvvvvvvvvvvvvv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t split = 1; split < c.bytes.size(); ++split) {
      KeyDecoder d;
      std::vector<KeyEvent> out;
      d.feed(c.bytes.substr(0, split), 0, &out);
      d.feed(c.bytes.substr(split) + "a", 1, &out);
      ASSERT_EQ(out.size(), 2u) << split;
      EXPECT_EQ(out[0].kind, EventKind::VersionAnswer);
      EXPECT_STREQ(out[0].version, c.version);
      EXPECT_EQ(out[1].text[0], 'a');
    }
  }
  auto out = decode("\x1bP");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].kind, EventKind::Key);
  EXPECT_EQ(out[0].mods, SHIFT_GRPH);
  EXPECT_EQ(out[0].text[0], 'P');
}

// Typed text in the locale's encoding arrives as Shift-JIS characters,
// whole however it is split; only UTF-8 reads a stray high byte as an
// eight-bit Alt key, and the ESC prefix is Alt in every encoding.
TEST(KeyDecoder, TextInEveryEncodingIsText) {
  struct Case {
    const char* what;
    keys::TextEncoding encoding;
    std::string bytes;
    std::string sjis;  // the characters' bytes, one event each
    uint8_t mods;
  };
  const Case cases[] = {
      {"EUC-JP kanji", keys::TextEncoding::EucJp, "\xb4\xc1\xbb\xfa", "\x8a\xbf\x8e\x9a", 0},
      {"EUC-JP kana and NEC row 13", keys::TextEncoding::EucJp, "\xa4\xa2\xad\xa1",
       "\x82\xa0\x87\x40", 0},
      {"EUC-JP half-width katakana", keys::TextEncoding::EucJp, "\x8e\xb1", "\xb1", 0},
      {"EUC-JP JIS X 0212, which Shift-JIS lacks", keys::TextEncoding::EucJp,
       "\x8f\xb0\xa1"
       "a",
       "a", 0},
      {"EUC-JP stray bytes", keys::TextEncoding::EucJp,
       "\x80\xa1"
       "a",
       "a", 0},
      {"EUC-JP after ESC", keys::TextEncoding::EucJp, "\x1b\xb4\xc1", "\x8a\xbf", SHIFT_GRPH},
      {"Shift-JIS kanji and katakana", keys::TextEncoding::ShiftJis, "\x8a\xbf\xb1", "\x8a\xbf\xb1",
       0},
      {"Shift-JIS stray bytes", keys::TextEncoding::ShiftJis,
       "\x80\xfd"
       "a",
       "a", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t split = 0; split < c.bytes.size(); ++split) {
      KeyDecoder d;
      d.set_text_encoding(c.encoding);
      std::vector<KeyEvent> out;
      d.feed(c.bytes.substr(0, split), 0, &out);
      d.feed(c.bytes.substr(split), 1, &out);
      d.tick(1000, &out);
      std::string got;
      for (const KeyEvent& e : out) {
        EXPECT_EQ(e.kind, EventKind::Key);
        EXPECT_EQ(e.mods, c.mods);
        got.append(reinterpret_cast<const char*>(e.text), e.length);
      }
      EXPECT_EQ(got, c.sjis) << "split at " << split;
    }
  }
  // The same byte in UTF-8 is an eight-bit Alt key.
  auto out = decode("\xc1");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].mods, SHIFT_GRPH);
  EXPECT_EQ(out[0].text[0], 'A');
}

TEST(KeyDecoder, EncodingsAreKnownByTheirCodesetNames) {
  EXPECT_EQ(keys::text_encoding_of("EUC-JP"), keys::TextEncoding::EucJp);
  EXPECT_EQ(keys::text_encoding_of("eucJP"), keys::TextEncoding::EucJp);
  EXPECT_EQ(keys::text_encoding_of("SHIFT_JIS"), keys::TextEncoding::ShiftJis);
  EXPECT_EQ(keys::text_encoding_of("CP932"), keys::TextEncoding::ShiftJis);
  EXPECT_EQ(keys::text_encoding_of("UTF-8"), keys::TextEncoding::Utf8);
  EXPECT_EQ(keys::text_encoding_of("ANSI_X3.4-1968"), keys::TextEncoding::Utf8);
}

TEST(KeyDecoder, KittyModifierKeysPressAndRelease) {
  auto out = decode("\x1b[57441;2u\x1b[57448;6:1u\x1b[57448;2:3u\x1b[57441;1:3u\x1b[57443;3u");
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].kind, EventKind::ModifierDown);
  EXPECT_EQ(out[0].phys, keys::PHYS_LEFT_SHIFT);
  EXPECT_EQ(out[1].kind, EventKind::ModifierDown);
  EXPECT_EQ(out[1].phys, keys::PHYS_RIGHT_CTRL);
  EXPECT_EQ(out[2].kind, EventKind::ModifierUp);
  EXPECT_EQ(out[2].phys, keys::PHYS_RIGHT_CTRL);
  EXPECT_EQ(out[3].kind, EventKind::ModifierUp);
  EXPECT_EQ(out[4].phys, keys::PHYS_LEFT_ALT);
  // Releases of other keys, and caps lock, report nothing.
  EXPECT_TRUE(decode("\x1b[97;1:3u\x1b[1;1:3P\x1b[57358u").empty());
}

TEST(KeyDecoder, EveryByteStringDecodesWithoutHarm) {
  // Every two-byte input, with and without a leading ESC, finishes cleanly.
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; b += 7) {
      std::string s{static_cast<char>(a), static_cast<char>(b)};
      for (const std::string& in : {s, "\x1b" + s, "\x1b[" + s}) {
        KeyDecoder d;
        std::vector<KeyEvent> out;
        d.feed(in, 0, &out);
        d.tick(1000, &out);
        EXPECT_FALSE(d.pending());
        for (const KeyEvent& e : out) EXPECT_LE(e.length, 2);
      }
    }
}

// --- The keyboard state --------------------------------------------------------

KeyEvent key(uint8_t scan, uint8_t mods, uint8_t byte = 0) {
  KeyEvent e;
  e.scan = scan;
  e.mods = mods;
  e.mods_known = true;
  if (byte) {
    e.length = 1;
    e.text[0] = byte;
  }
  return e;
}

KeyEvent modifier(EventKind kind, uint8_t phys) {
  KeyEvent e;
  e.kind = kind;
  e.phys = phys;
  return e;
}

TEST(KeyboardState, WithoutHeldKeysTheShiftStateIsTheWaitingKeys) {
  keys::KeyboardState s;
  EXPECT_EQ(s.shift_state(0), 0);
  s.push(key(keys::SCAN_F1, SHIFT_SHIFT | SHIFT_CTRL));
  s.push(key(0x1D, SHIFT_GRPH, 'a'));
  EXPECT_EQ(s.shift_state(0), SHIFT_SHIFT | SHIFT_CTRL);
  EXPECT_TRUE(s.bios_key_sense(0));
  // The console bytes of the key being read keep its modifiers.
  keyboard::KeyDefinitions d{};
  d.ctrl_fkey[0][0] = 0xFF;
  d.ctrl_fkey[0][1] = 0x5E;
  s.definitions = d;
  EXPECT_EQ(s.console_read_byte(0), 0xFF);
  EXPECT_EQ(s.shift_state(0), SHIFT_SHIFT | SHIFT_CTRL);
  EXPECT_EQ(s.console_read_byte(0), 0x5E);
  // GRPH is held exactly while the Alt key waits.
  EXPECT_EQ(s.shift_state(0), SHIFT_GRPH);
  EXPECT_EQ(s.bios_key_read(0), 0x1D61);
  EXPECT_EQ(s.shift_state(0), 0);
  EXPECT_EQ(s.bios_key_read(0), keyboard::BIOS_NO_KEY);
  EXPECT_EQ(s.console_read_byte(0), -1);
}

TEST(KeyboardState, HeldKeysFollowPressesAndReleasesInInputOrder) {
  keys::KeyboardState s;
  s.set_shift_source(keys::ShiftSource::HeldKeys);
  s.push(modifier(EventKind::ModifierDown, keys::PHYS_LEFT_SHIFT));
  EXPECT_EQ(s.shift_state(0), SHIFT_SHIFT);
  s.push(modifier(EventKind::ModifierDown, keys::PHYS_RIGHT_SHIFT));
  s.push(modifier(EventKind::ModifierUp, keys::PHYS_LEFT_SHIFT));
  EXPECT_EQ(s.shift_state(0), SHIFT_SHIFT);  // the other SHIFT is still down
  // A key and the release behind it: the release counts once the key is read.
  s.push(key(keys::SCAN_F1, SHIFT_SHIFT));
  s.push(modifier(EventKind::ModifierUp, keys::PHYS_RIGHT_SHIFT));
  EXPECT_EQ(s.shift_state(0), SHIFT_SHIFT);
  EXPECT_TRUE(s.bios_key_sense(0));
  EXPECT_NE(s.bios_key_read(0), keyboard::BIOS_NO_KEY);
  EXPECT_EQ(s.shift_state(0), 0);
}

TEST(KeyboardState, AKeyReportCorrectsMissedPressesAndReleases) {
  keys::KeyboardState s;
  s.set_shift_source(keys::ShiftSource::HeldKeys);
  s.push(modifier(EventKind::ModifierDown, keys::PHYS_LEFT_CTRL));  // release never came
  EXPECT_EQ(s.shift_state(0), SHIFT_CTRL);
  s.push(key(keys::SCAN_F1, SHIFT_SHIFT));
  EXPECT_EQ(s.shift_state(0), SHIFT_SHIFT);
  KeyEvent lost;
  lost.kind = EventKind::FocusLost;
  s.bios_key_read(0);
  s.push(lost);
  EXPECT_EQ(s.shift_state(0), 0);
}

TEST(KeyboardState, ModifiedSpaceStandsForATapOfTheModifier) {
  keys::KeyboardState s;
  s.push(key(keys::SCAN_SPACE, SHIFT_SHIFT, ' '));
  s.push(key(0x1D, 0, 'a'));
  // Shown until read TAP_READS times and TAP_MIN_MS have passed.
  for (int i = 0; i < keys::TAP_READS; ++i) {
    EXPECT_EQ(s.shift_state(10 * i), SHIFT_SHIFT) << i;
    EXPECT_EQ(s.console_read_byte(10 * i), -1);
  }
  EXPECT_EQ(s.shift_state(keys::TAP_MIN_MS - 1), SHIFT_SHIFT);
  EXPECT_EQ(s.shift_state(keys::TAP_MIN_MS), 0);
  EXPECT_EQ(s.console_read_byte(keys::TAP_MIN_MS), 'a');

  // Unread, a tap ends after TAP_MAX_MS.
  s.push(key(keys::SCAN_SPACE, SHIFT_CTRL, ' '));
  EXPECT_FALSE(s.bios_key_sense(1000));
  EXPECT_EQ(s.shift_state(1000 + keys::TAP_MAX_MS), 0);

  // With held keys reported, SHIFT+Space is a space; CTRL+Space still taps.
  s.set_shift_source(keys::ShiftSource::HeldKeys);
  s.push(key(keys::SCAN_SPACE, SHIFT_SHIFT, ' '));
  EXPECT_EQ(s.console_read_byte(5000), ' ');
  s.push(key(keys::SCAN_SPACE, SHIFT_CTRL, ' '));
  EXPECT_EQ(s.shift_state(5000), SHIFT_CTRL);
}

TEST(KeyboardState, AFullBufferLosesKeysButKeepsModifierState) {
  keys::KeyboardState s;
  s.set_shift_source(keys::ShiftSource::HeldKeys);
  KeyEvent a = key(0x1D, 0, 'a');
  a.mods_known = false;  // typed text says nothing about SHIFT
  for (int i = 0; i < 200; ++i) s.push(a);
  s.push(modifier(EventKind::ModifierDown, keys::PHYS_LEFT_SHIFT));
  int keys_read = 0;
  while (s.console_read_byte(0) == 'a') ++keys_read;
  EXPECT_EQ(keys_read, 128);
  EXPECT_EQ(s.shift_state(0), SHIFT_SHIFT);
}

}  // namespace
