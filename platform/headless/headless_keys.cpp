// Keys scripted by tests, delivered through the same keyboard as the
// terminal's.
#include "platform/encoding.h"
#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "platform/keyboard_feed.h"

namespace keyboard::headless {

// Gives a test a known starting point: no queued events, the default key definitions, a fresh
// decoder and no wait hook. The shift source is chosen here, so call this before set_shift_state.
void reset(Shift shift) {
  detail::use_script(0);
  keys::KeyboardState& s = detail::state();
  s.clear();
  s.definitions = keys::default_key_definitions();
  s.set_shift_source(shift == Shift::Scripted ? keys::ShiftSource::HeldKeys
                                              : keys::ShiftSource::HeadOfInput);
  detail::decoder().reset();
  detail::set_wait_hook(nullptr);
  detail::forget_waits();
}

void push_event(const keys::KeyEvent& event) { detail::state().push(event); }

void push_char(uint8_t byte, uint8_t mods) {
  keys::KeyEvent e;
  // Only ASCII bytes have a scan code looked up; from 0x80 up the event carries SCAN_NONE and the
  // byte as its text.
  e.scan = byte < 0x80 ? keys::scan_code_of_char(byte) : uint8_t{keys::SCAN_NONE};
  e.mods = mods;
  e.length = 1;
  e.text[0] = byte;
  push_event(e);
}

void push_text(std::string_view sjis) {
  for (size_t i = 0; i < sjis.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(sjis[i]);
    // A lead byte and its follower travel as one event of length 2, and the ++i below skips the
    // follower. A lead byte that ends the text has no partner and goes out alone through
    // push_char.
    if (sjis::is_lead(b) && i + 1 < sjis.size()) {
      keys::KeyEvent e;
      e.length = 2;
      e.text[0] = b;
      e.text[1] = static_cast<uint8_t>(sjis[++i]);
      push_event(e);
    } else {
      push_char(b);
    }
  }
}

void push_scan(uint8_t scan, uint8_t mods) {
  keys::KeyEvent e;
  e.scan = scan;
  e.mods = mods;
  uint8_t byte = 0;
  switch (scan) {
    case keys::SCAN_ESC:
      byte = 0x1B;
      break;
    case keys::SCAN_BS:
      byte = 0x08;
      break;
    case keys::SCAN_TAB:
      byte = 0x09;
      break;
    case keys::SCAN_RETURN:
      byte = 0x0D;
      break;
    case keys::SCAN_SPACE:
      byte = ' ';
      break;
    default:
      break;
  }
  // 0 stands for a key without a character: its event keeps KeyEvent's default length and carries
  // the scan code and modifiers alone.
  if (byte != 0) {
    e.length = 1;
    e.text[0] = byte;
  }
  push_event(e);
}

void push_terminal_bytes(std::string_view bytes) {
  // The bytes go in with the scripted time, so their timing follows set_time_ms and advance_ms,
  // not the real clock.
  detail::feed_terminal_bytes(bytes.data(), static_cast<long>(bytes.size()), detail::script_time());
}

void set_shift_state(uint8_t state) { detail::state().set_held(state); }

void set_time_ms(int32_t now_ms) { detail::set_script_time(now_ms); }
void advance_ms(int32_t ms) { detail::set_script_time(detail::script_time() + ms); }

void on_wait(WaitHook hook) { detail::set_wait_hook(hook); }

}  // namespace keyboard::headless
