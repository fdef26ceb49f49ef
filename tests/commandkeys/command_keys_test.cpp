// The command-key reader over its filters: bindings from [KEY]
// specifications, typed keys as the terminal sends them, and the keys a
// macro queued.
#include "common/startup/command_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/startup/key_notation.h"
#include "common/state/settings.h"
#include "common/state/work_buffers.h"
#include "common/ui/fkey_line.h"
#include "common/ui/keyboard.h"
#include "common/ui/screen.h"
#include "platform/encoding.h"
#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "support/program_state.h"

namespace {

namespace headless = keyboard::headless;

// [KEY] lines as the configuration reader stores them: slot, first and
// second specification.
struct Binding {
  int slot;  // 1-19
  const char* first;
  const char* second;
};
// A key bound to slot n is reported as 0x1000 + n, so slot 19 gives 0x1013. A is bound to slots 7
// and 12 on purpose, to show which one wins.
const Binding BINDINGS[] = {
    {1, "[UP]", "K"},       {2, "[DN]", "J"},       {3, "\\[F01]", nullptr},
    {5, "[RLDN]", nullptr}, {6, "[RLUP]", nullptr}, {7, "A", nullptr},
    {10, "[CLR]", nullptr}, {12, "A", "[SPACE]"},   {19, "Q", "^[F01]"},
};

class CommandKeys : public ProgramStateTest {
 protected:
  void SetUp() override {
    clock_line() = 0;
    key_lock_state() = {};
    // The reader finds the queue through this pointer, so the tests can fill queue_ and then watch
    // the reader change its header word.
    settings().buffers[BUFFER_KEY_MACRO] = reinterpret_cast<uint8_t*>(&queue_);
    restart_keyboard();
    bind();
  }
  void TearDown() override {
    // The queue is the fixture's, not a work buffer to give back.
    settings().buffers[BUFFER_KEY_MACRO] = nullptr;
    key_lock_state() = {};
  }

  static void restart_keyboard() {
    headless::reset(headless::Shift::HeadOfInput);
    fkey_definitions(FKEY_DEFS_SAVE_AND_INSTALL);
  }
  // ASSERT_EQ returns from bind alone, but GoogleTest skips the test body after a fatal failure
  // during SetUp, so no test runs with half of the bindings.
  static void bind() {
    for (const Binding& b : BINDINGS) {
      const char* specs[2] = {b.first, b.second};
      for (int k = 0; k < 2; ++k) {
        // A missing second specification leaves its entry as it was.
        if (specs[k] == nullptr) continue;
        KeyCode code = 0;
        ASSERT_EQ(key_spec::parse(specs[k], &code), 0) << specs[k];
        settings().command_keys[b.slot - 1][k] = code;
      }
    }
  }
  // Word 0 the header, then the queued keys.
  void queue(uint16_t header, const std::vector<uint16_t>& keys) {
    // Cleared first, so that keys of an earlier queue cannot follow the new ones. There is no
    // bounds check: the keys must fit behind the header word.
    queue_ = KeyMacroBuffer{};
    queue_.words[0] = header;
    for (size_t i = 0; i < keys.size(); ++i) queue_.words[1 + i] = keys[i];
  }
  // One result per call; the ESC wait is over before the first.
  static std::vector<uint16_t> calls(unsigned filter, size_t n) {
    // A lone ESC could be the start of a longer terminal sequence, so it counts as a key of its
    // own once the wait has run out.
    headless::advance_ms(keys::ESC_WAIT_MS + 1);
    std::vector<uint16_t> out;
    for (size_t i = 0; i < n; ++i) out.push_back(read_command_key(filter));
    return out;
  }

  KeyMacroBuffer queue_{};
};

struct Case {
  const char* name;
  unsigned filter;
  const char* typed;               // terminal bytes (UTF-8 text)
  std::vector<uint16_t> expected;  // results of successive calls
};

// The filter bits add up: 0x01 digits, 0x02 letters, 0x04 function and editing keys, 0x08 GRPH
// keys, 0x10 RETURN and ESC as 0x1000 and 0x1100, 0x20 BS, 0x40 the slots after the fifth. Thus
// 0x4D is 0x40 + 0x08 + 0x04 + 0x01. Bindings come before the other classes: "A" gives 0x1007
// under 0x40 without the letter bit. Modifiers are added to the key code, 0x200 for SHIFT, 0x400
// for CTRL and 0x800 for GRPH, so SHIFT+RETURN is 0x20D.
const Case CASES[] = {
    // Bindings.
    {"a key bound to two slots gives the lower", 0x40, "A", {0x1007, 0}},
    {"a small letter matches a capital binding", 0x40, "a", {0x1007, 0}},
    {"second key of a pair", 0x40, "k", {0x1001, 0}},
    {"SHIFT+F1 bound by \\[F01]", 0x00, "\x1b[1;2P", {0x1003, 0}},
    {"[CLR] matches SHIFT+Home as typed", 0x40, "\x1b[1;2H", {0x100A, 0}},
    {"slots after 0x1005 need 0x40", 0x00, "Q\x1b[1;5P", {0}},
    {"all 19 slots with 0x40", 0x40, "Q\x1b[1;5P", {0x1013, 0x1013, 0}},
    {"under 0x00 0x1006 is dropped and 0x1005 read at once", 0x00, "\x1b[6~\x1b[5~", {0x1005, 0}},
    {"0x1006 with 0x40", 0x40, "\x1b[6~\x1b[5~", {0x1006, 0x1005, 0}},
    // Letters and digits.
    {"unbound small letter stays small", 0x02, "z", {0x7A, 0}},
    {"a bound letter outside the slots looked up comes as typed", 0x02, "a", {0x61, 0}},
    {"letters dropped without 0x02", 0x01, "z5", {0x35, 0}},
    {"digits", 0x01, "09", {0x30, 0x39, 0}},
    {"numbered menu", 0x11, "\r7\x1b", {0x1000, 0x37, 0x1100, 0}},
    // RETURN and ESC.
    {"RETURN and ESC with 0x10", 0x10, "\r\x1b", {0x1000, 0x1100, 0}},
    {"RETURN is itself without 0x10, ESC is dropped", 0x00, "\r\x1b", {0x0D, 0}},
    {"modified RETURN is never 0x1000", 0x10, "\x1b[13;2u\x1b\r", {0x20D, 0x80D, 0}},
    {"modified RETURN comes back under 0x00", 0x00, "\x1b[13;5u", {0x40D, 0}},
    {"SHIFT+ESC is not ESC", 0x10, "\x1b[27;2u", {0}},
    // Function, editing, GRPH keys and BS.
    {"function and editing keys with 0x04",
     0x04,
     "\x1bOP\x1b[1;5P\x1b[F\x1b[H\x1b[21;6~",
     {0x13B, 0x55E, 0x14F, 0x147, 0x767, 0}},
    {"function keys dropped without 0x04", 0x00, "\x1bOP\x1b[F", {0}},
    {"GRPH keys with 0x08",
     0x08,
     "\x1b"
     "b\x1b"
     "0",
     {0x842, 0x83A, 0}},
    {"GRPH keys dropped without 0x08",
     0x02,
     "\x1b"
     "b",
     {0}},
    {"BS with 0x20", 0x20, "\x7f", {0x08, 0}},
    {"BS dropped without 0x20", 0x00, "\x7f\t", {0}},
    {"TOVA main loop",
     0x4D,
     "1z\x1b"
     "c\x1bOQ ",
     {0x31, 0x843, 0x13C, 0x100C, 0}},
    {"TOVAD main loop", 0x6D, "\x7f\x1b[6~", {0x08, 0x1006, 0}},
    // Two-byte characters are dropped whole.
    {"a typed ア does not give its second byte A", 0x42, "ア", {0}},
    {"the key after it still counts", 0x42, "日アA", {0x1007, 0}},
};

TEST_F(CommandKeys, FiltersOverTypedKeys) {
  for (const Case& c : CASES) {
    // Each row starts from a fresh keyboard, so keys left over by a failing row do not disturb the
    // next.
    restart_keyboard();
    headless::push_terminal_bytes(c.typed);
    // The length of the expected list sets the number of calls; its closing 0 checks that nothing
    // more is delivered.
    EXPECT_EQ(calls(c.filter, c.expected.size()), c.expected) << c.name;
    // Dropped keys must have been consumed as well, not left waiting for a later call with another
    // filter.
    EXPECT_EQ(key_poll(), 0) << c.name << ": keys left over";
  }
}

TEST_F(CommandKeys, WithoutKeyBindingsOnlyReturnComesBack) {
  settings() = Settings{};
  // The assignment above cleared the queue pointer together with the bindings, so it has to be set
  // again.
  settings().buffers[BUFFER_KEY_MACRO] = reinterpret_cast<uint8_t*>(&queue_);
  headless::push_terminal_bytes(
      "\x1b[A"
      "AK\r");
  // The cursor key and both letters are skipped within the first call, which goes on to RETURN;
  // without 0x10 that stays 0x0D.
  EXPECT_EQ(calls(0x40, 2), (std::vector<uint16_t>{0x0D, 0}));
  headless::push_terminal_bytes("\r\x1b[A");
  EXPECT_EQ(calls(0x50, 2), (std::vector<uint16_t>{0x1000, 0}));
}

TEST_F(CommandKeys, QueuedKeysComeFirstAndDroppedOnesAreSkippedAtOnce) {
  headless::push_terminal_bytes("J");
  // The z in word 1 passes no filter, so the same call moves on to KEY_UP in word 2. The header
  // then holds the playing flag 0x8000 plus index 2.
  queue(KEY_MACRO_PLAYING, {'z', KEY_UP, 0});
  EXPECT_EQ(read_command_key(0x00), 0x1001);
  EXPECT_EQ(queue_.words[0], 0x8002);    // index of the word last delivered
  // The end of the queue is reported as one 0 of its own, even though a typed J is waiting. The
  // header is cleared by then, and the next call turns to the keyboard.
  EXPECT_EQ(read_command_key(0x00), 0);  // the end of the queue
  EXPECT_EQ(queue_.words[0], 0);
  EXPECT_EQ(read_command_key(0x00), 0x1002);  // the typed key waited
  EXPECT_EQ(read_command_key(0x00), 0);
}

TEST_F(CommandKeys, QueuedKeysGoThroughTheSameFilter) {
  // The filter 0x53 is 0x40 + 0x10 + 0x02 + 0x01. Letters are allowed, yet the a comes back as
  // slot 7, because the binding is looked up first.
  queue(KEY_MACRO_PLAYING, {'a', '5', 0x0D, 0x1B, KEY_CLR | KEY_SHIFT, 0});
  EXPECT_EQ(read_command_key(0x53), 0x1007);
  EXPECT_EQ(read_command_key(0x53), '5');
  EXPECT_EQ(read_command_key(0x53), 0x1000);
  EXPECT_EQ(read_command_key(0x53), 0x1100);
  EXPECT_EQ(read_command_key(0x53), 0x100A);
  EXPECT_EQ(read_command_key(0x53), 0);
}

TEST_F(CommandKeys, AQueueWhoseFirstWordIsZeroEndsAtOnce) {
  headless::push_terminal_bytes("K");
  queue(KEY_MACRO_PLAYING, {0, KEY_UP});
  EXPECT_EQ(read_command_key(0x00), 0);
  EXPECT_EQ(queue_.words[0], 0);
  EXPECT_EQ(read_command_key(0x00), 0x1001);  // the keyboard's K, not the word after the 0
  // K and KEY_UP both belong to slot 1, so the code above cannot tell them apart. This 0 does: had
  // the queued key been delivered, the typed K would still be waiting here.
  EXPECT_EQ(read_command_key(0x00), 0);
}

TEST_F(CommandKeys, PlaybackGoesOnFromTheIndexInTheHeader) {
  // As after a restart in the middle of a playback.
  queue(0x8002, {KEY_UP, KEY_UP, KEY_DN, 0});
  EXPECT_EQ(read_command_key(0x00), 0x1002);
  EXPECT_EQ(read_command_key(0x00), 0);
}

TEST_F(CommandKeys, AQueueFullToTheLastWordEndsAfterIt) {
  // 0xFE is 254, so word 255, the last one, is next. It has no 0 after it: the reader must end by
  // the index 0xFF and not look for a word 256.
  queue(0x80FE, {});
  queue_.words[255] = KEY_DN;
  EXPECT_EQ(read_command_key(0x00), 0x1002);
  EXPECT_EQ(queue_.words[0], 0x80FF);
  EXPECT_EQ(read_command_key(0x00), 0);
  EXPECT_EQ(queue_.words[0], 0);
}

TEST_F(CommandKeys, WithoutPlaybackTheQueueIsNotRead) {
  // The header lacks the playing flag, so KEY_UP in word 1 stays unread and the call finds no key.
  queue(0x0000, {KEY_UP, 0});
  EXPECT_EQ(read_command_key(0x00), 0);
  headless::push_terminal_bytes("J");
  EXPECT_EQ(read_command_key(0x00), 0x1002);
}

TEST_F(CommandKeys, NoWorkBuffersMeansNoQueue) {
  // With a null pointer there is no header to test, and the reader has to go straight to the typed
  // keys.
  settings().buffers[BUFFER_KEY_MACRO] = nullptr;
  headless::push_terminal_bytes("K");
  EXPECT_EQ(read_command_key(0x00), 0x1001);
  EXPECT_EQ(read_command_key(0x00), 0);
}

}  // namespace
