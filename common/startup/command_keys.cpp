#include "common/startup/command_keys.h"

#include "common/state/work_buffers.h"
#include "platform/encoding.h"

namespace {

constexpr int FEW_SLOTS = 5;
constexpr int KEY_MACRO_WORDS = 256;

enum class Source : uint8_t { None, Queue, Keyboard };

struct Taken {
  KeyCode key = 0;
  Source source = Source::None;
};

// The next queued key while a playback runs; the end of the queue stops the
// playback and counts as no key.
Taken take_key() {
  KeyMacroBuffer* queue = key_macro_buffer();
  if (queue != nullptr && (queue->words[0].get() & KEY_MACRO_PLAYING)) {
    uint16_t header = queue->words[0].get();
    int index = (header & 0xFF) + 1;
    // A queue filled to its last word has no 0 after it.
    KeyCode key = index < KEY_MACRO_WORDS ? queue->words[index].get() : 0;
    if (key == 0) {
      queue->words[0] = 0;
      return {0, Source::Queue};
    }
    queue->words[0] = static_cast<uint16_t>((header & 0xFF00) | index);
    return {key, Source::Queue};
  }
  KeyCode key = key_poll();
  return {key, key ? Source::Keyboard : Source::None};
}

bool is_digit(KeyCode key) { return key >= '0' && key <= '9'; }
bool is_letter(KeyCode key) { return (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z'); }

// The key as the filter sees it, or 0 to drop it.
uint16_t filter_key(KeyCode key, unsigned filter) {
  KeyCode match = (key >= 'a' && key <= 'z') ? static_cast<KeyCode>(key - 'a' + 'A') : key;
  const Settings& s = settings();
  int slots = (filter & KEYS_ALL_SLOTS) ? COMMAND_SLOTS : FEW_SLOTS;
  for (int slot = 0; slot < slots; ++slot)
    for (KeyCode bound : s.command_keys[slot])
      if (bound != 0 && bound == match) return command_code(slot);

  if (filter & KEYS_RETURN_ESC) {
    if (key == KEY_RETURN) return CMD_RETURN;
    if (key == KEY_ESC) return CMD_ESC;
  }
  if ((filter & KEYS_DIGITS) && is_digit(key)) return key;
  if ((filter & KEYS_LETTERS) && is_letter(key)) return key;
  if ((filter & KEYS_FUNCTION) && key_fkey_number(key) != 0) return key;
  if ((filter & KEYS_GRPH) && (key & KEY_GRPH)) return key;
  if ((filter & KEYS_BS) && key == KEY_BS) return key;
  if ((key & 0xFF) == KEY_RETURN) return key;
  return 0;
}

}  // namespace

uint16_t read_command_key(unsigned filter) {
  for (;;) {
    Taken taken = take_key();
    if (taken.key == 0) return 0;
    if (uint16_t result = filter_key(taken.key, filter)) return result;
    // A two-byte character typed here is dropped whole: its second byte
    // could be a letter that is bound to a command.
    if (taken.source == Source::Keyboard && taken.key < 0x100 &&
        sjis::is_lead(static_cast<uint8_t>(taken.key)))
      key_poll();
  }
}
