// The keyboard that holds decoded keys: the BIOS buffer, the shift-state
// byte and the console's key definitions.
#include <cstring>

#include "platform/key_decoder.h"

namespace keys {
namespace {

using keyboard::SHIFT_CTRL;
using keyboard::SHIFT_GRPH;
using keyboard::SHIFT_SHIFT;

// Zeroing the whole entry first and copying at most size - 1 bytes leaves a 0 at the end, which is
// where expand() stops. Bytes that do not fit are dropped.
void set_entry(uint8_t* entry, size_t size, std::initializer_list<uint8_t> bytes) {
  std::memset(entry, 0, size);
  size_t i = 0;
  for (uint8_t b : bytes)
    if (i + 1 < size) entry[i++] = b;
}

// Left and right keys fold into one bit, so the result stays set until both sides are up.
uint8_t mods_of_phys(uint8_t phys) {
  uint8_t mods = 0;
  if (phys & (PHYS_LEFT_SHIFT | PHYS_RIGHT_SHIFT)) mods |= SHIFT_SHIFT;
  if (phys & (PHYS_LEFT_CTRL | PHYS_RIGHT_CTRL)) mods |= SHIFT_CTRL;
  if (phys & (PHYS_LEFT_ALT | PHYS_RIGHT_ALT)) mods |= SHIFT_GRPH;
  return mods;
}

}  // namespace

keyboard::KeyDefinitions default_key_definitions() {
  keyboard::KeyDefinitions d{};
  static constexpr uint8_t FKEY_LETTERS[] = {'S', 'T', 'U', 'V', 'W', 'E', 'J', 'P', 'Q', 'Z'};
  // Slots 0 to 9 get ESC and a letter, so slot 0 sends 0x1B 'S'. The other function key slots and
  // the shifted and CTRL tables stay as d{} made them.
  for (int i = 0; i < 10; ++i) set_entry(d.fkey[i], sizeof d.fkey[i], {0x1B, FKEY_LETTERS[i]});
  auto edit = [&d](int key, std::initializer_list<uint8_t> bytes) {
    set_entry(d.edit_key[key], sizeof d.edit_key[key], bytes);
  };
  edit(keyboard::EDIT_DEL, {0x7F});
  edit(keyboard::EDIT_UP, {0x0B});
  edit(keyboard::EDIT_LEFT, {0x08});
  edit(keyboard::EDIT_RIGHT, {0x0C});
  edit(keyboard::EDIT_DOWN, {0x0A});
  edit(keyboard::EDIT_HOME_CLR, {0x1E});
  edit(keyboard::EDIT_CLR, {0x1A});
  return d;
}

KeyboardState::KeyboardState() : definitions(default_key_definitions()) {}

// Leaves definitions and source_ as they are. The key counters and the mouse queue must be reset
// together, because each queued mouse event is stamped with a value of keys_pushed_.
void KeyboardState::clear() {
  first_ = 0;
  count_ = 0;
  phys_held_ = 0;
  scripted_held_ = 0;
  pending_length_ = 0;
  pending_pos_ = 0;
  pending_mods_ = 0;
  last_read_ = {};
  keys_pushed_ = 0;
  keys_taken_ = 0;
  mouse_first_ = 0;
  mouse_count_ = 0;
}

// Replaces the earlier scripted set. It is kept apart from phys_held_ so that a lost focus or
// reconcile() cannot release it.
void KeyboardState::set_held(uint8_t mods) { scripted_held_ = mods; }

// Keys and modifier changes share one queue, so a modifier normally takes effect only when head()
// reaches it, in step with the keys typed around it. Mouse events have their own queue, and
// answers are ignored.
void KeyboardState::push(const KeyEvent& event) {
  if (event.kind == EventKind::KittyAnswer || event.kind == EventKind::DeviceAnswer) return;
  if (event.kind == EventKind::Mouse) {
    // A full queue loses its oldest: a burst of wheel steps must not keep
    // the newest click out.
    if (mouse_count_ == MOUSE_QUEUE_SIZE) {
      mouse_first_ = (mouse_first_ + 1) % MOUSE_QUEUE_SIZE;
      --mouse_count_;
    }
    // The stamp is the number of keys pushed so far. With 3 pushed and 1 taken, a click is stamped
    // 3 and becomes due after two more keys leave.
    mouse_[(mouse_first_ + mouse_count_) % MOUSE_QUEUE_SIZE] = {event.mouse, keys_pushed_};
    ++mouse_count_;
    return;
  }
  Entry entry;
  entry.event = event;
  if (event.kind == EventKind::Key && event.scan == SCAN_SPACE && !(event.mods & SHIFT_GRPH)) {
    // CTRL+Space has no other use; SHIFT+Space only types a space, and
    // stands for a tap of SHIFT where held keys are not reported.
    bool ctrl = event.mods & SHIFT_CTRL;
    bool shift = (event.mods & SHIFT_SHIFT) && source_ == ShiftSource::HeadOfInput;
    if (ctrl || shift) {
      entry.tap = true;
      // Only SHIFT and CTRL survive in a tap, and with no text it can never be read as a
      // character.
      entry.event.mods = event.mods & (SHIFT_SHIFT | SHIFT_CTRL);
      entry.event.length = 0;
    }
  }
  if (count_ == QUEUE_SIZE) {
    // A full buffer loses keys, never the state of the modifiers.
    if (event.kind != EventKind::Key) apply_modifier(event);
    return;
  }
  queue_[(first_ + count_) % QUEUE_SIZE] = entry;
  ++count_;
  // Counts only keys that entered the queue. Counting a lost key would leave later mouse events
  // waiting for a key that is never taken.
  if (event.kind == EventKind::Key) ++keys_pushed_;
}

void KeyboardState::apply_modifier(const KeyEvent& event) {
  switch (event.kind) {
    case EventKind::ModifierDown:
      phys_held_ |= event.phys;
      break;
    case EventKind::ModifierUp:
      // Clears only the named key, so the other SHIFT, CTRL or ALT of a pair stays held.
      phys_held_ &= static_cast<uint8_t>(~event.phys);
      break;
    case EventKind::FocusLost:
      phys_held_ = 0;
      break;
    default:
      break;
  }
}

// A key whose report names the held modifiers corrects presses or releases
// the terminal did not report (the window lost the focus meanwhile).
void KeyboardState::reconcile(const KeyEvent& event) {
  // Each row has a modifier bit, both keys that give it, and the left key, which stands in when
  // the report names the modifier but neither key is known to be down. If the right key is already
  // marked, nothing changes.
  struct {
    uint8_t mod;
    uint8_t keys;
    uint8_t left;
  } const MODS[] = {
      {SHIFT_SHIFT, PHYS_LEFT_SHIFT | PHYS_RIGHT_SHIFT, PHYS_LEFT_SHIFT},
      {SHIFT_CTRL, PHYS_LEFT_CTRL | PHYS_RIGHT_CTRL, PHYS_LEFT_CTRL},
      {SHIFT_GRPH, PHYS_LEFT_ALT | PHYS_RIGHT_ALT, PHYS_LEFT_ALT},
  };
  for (const auto& m : MODS) {
    if (!(event.mods & m.mod))
      phys_held_ &= static_cast<uint8_t>(~m.keys);
    else if (!(phys_held_ & m.keys))
      phys_held_ |= m.left;
  }
}

uint8_t KeyboardState::held() const { return mods_of_phys(phys_held_) | scripted_held_; }

// For taps, the first queued key decides, and modifier changes before it are skipped without being
// applied.
bool KeyboardState::needs_polling() const {
  if (source_ == ShiftSource::HeldKeys && held() != 0) return true;
  for (int i = 0; i < count_; ++i) {
    const Entry& e = queue_[(first_ + i) % QUEUE_SIZE];
    if (e.event.kind == EventKind::Key) return e.tap;
  }
  return false;
}

// Every reader of the key queue goes through here: it applies leading modifier changes, retires
// finished taps and returns the first key, or null. The pointer is into queue_, so use or copy the
// entry before dropping it.
KeyboardState::Entry* KeyboardState::head(int32_t now_ms) {
  while (count_ > 0) {
    Entry& e = queue_[first_];
    if (e.event.kind != EventKind::Key) {
      apply_modifier(e.event);
      drop_head();
      continue;
    }
    // The tap's clock starts when the key reaches the front, not when it was typed. Reconciling
    // happens once, after the modifier changes ahead of the key have been applied.
    if (!e.at_head) {
      e.at_head = true;
      e.head_since_ms = now_ms;
      if (source_ == ShiftSource::HeldKeys && e.event.mods_known) reconcile(e.event);
    }
    if (e.tap) {
      int32_t held_ms = now_ms - e.head_since_ms;
      // A tap ends after enough reads and the minimum time, or at the maximum time regardless of
      // reads, so a program that never looks at the shift state still gets the keys behind it.
      if ((e.reads >= TAP_READS && held_ms >= TAP_MIN_MS) || held_ms >= TAP_MAX_MS) {
        drop_head();
        continue;
      }
    }
    return &e;
  }
  return nullptr;
}

void KeyboardState::drop_head() {
  if (queue_[first_].event.kind == EventKind::Key) ++keys_taken_;
  first_ = (first_ + 1) % QUEUE_SIZE;
  --count_;
}

// Leaves the key in the queue, and reports taps too. On false, *key is unchanged.
bool KeyboardState::peek(int32_t now_ms, keyboard::WaitedKey* key) {
  // The rest of a key being read is that key's.
  if (pending_pos_ < pending_length_) return false;
  Entry* e = head(now_ms);
  if (!e) return false;
  key->scan = e->event.scan;
  key->mods = e->event.mods;
  return true;
}

// Pass the same time as to peek(): with a later one a tap may expire in between, and the key
// behind it would be dropped instead.
void KeyboardState::drop_peeked(int32_t now_ms) {
  if (pending_pos_ < pending_length_) return;
  if (head(now_ms)) drop_head();
}

// A mouse event that a key typed after it has overtaken was meant for the
// screen that read that key, which did not want it.
void KeyboardState::drop_overtaken_mouse() {
  // A difference of 0 means the event is due, and a small positive one that it was overtaken.
  // Stamp 5 with 3 keys taken wraps to 0xFFFFFFFE, so that event stays queued.
  while (mouse_count_ > 0 && keys_taken_ - mouse_[mouse_first_].keys_before > 0 &&
         keys_taken_ - mouse_[mouse_first_].keys_before < 0x80000000u) {
    mouse_first_ = (mouse_first_ + 1) % MOUSE_QUEUE_SIZE;
    --mouse_count_;
  }
}

bool KeyboardState::mouse_waiting() {
  drop_overtaken_mouse();
  return mouse_count_ > 0 && mouse_[mouse_first_].keys_before == keys_taken_;
}

bool KeyboardState::mouse_read(keyboard::MouseEvent* out) {
  if (!mouse_waiting()) return false;
  *out = mouse_[mouse_first_].event;
  mouse_first_ = (mouse_first_ + 1) % MOUSE_QUEUE_SIZE;
  --mouse_count_;
  return true;
}

// head() must run before held(), because it applies the queued modifier changes that held() then
// reports.
uint8_t KeyboardState::shift_state(int32_t now_ms) {
  Entry* e = head(now_ms);
  uint8_t tap = 0;
  if (e && e->tap) {
    tap = e->event.mods;
    // Each call counts towards TAP_READS, so asking for the state is what lets a tap end early.
    ++e->reads;
  }
  if (source_ == ShiftSource::HeldKeys) return held() | tap;
  // While a key's bytes are still being read, its own modifiers are reported, not those of the
  // next key.
  if (pending_pos_ < pending_length_) return pending_mods_;
  return e ? e->event.mods : 0;
}

// A tap at the front hides itself and the keys behind it until head() retires it.
bool KeyboardState::bios_key_sense(int32_t now_ms) {
  Entry* e = head(now_ms);
  return e && !e->tap;
}

uint16_t KeyboardState::bios_key_read(int32_t now_ms) {
  Entry* e = head(now_ms);
  if (!e || e->tap) return keyboard::BIOS_NO_KEY;
  const KeyEvent& k = e->event;
  // Only a text of exactly one byte fits the low half. Scan 0x1C with text 0x0D reads as 0x1C0D;
  // longer or missing text gives a low byte of 0.
  uint8_t ch = (k.length == 1) ? k.text[0] : 0;
  uint16_t value = static_cast<uint16_t>((k.scan << 8) | ch);
  drop_head();
  return value;
}

void KeyboardState::expand(const KeyEvent& event) {
  pending_length_ = 0;
  pending_pos_ = 0;
  pending_mods_ = event.mods;
  const uint8_t* entry = nullptr;
  size_t size = 0;
  uint8_t scan = event.scan;
  // CTRL wins when SHIFT is held as well.
  if (scan >= SCAN_F1 && scan < SCAN_F1 + 10) {
    int i = scan - SCAN_F1;
    entry = (event.mods & SHIFT_CTRL)    ? definitions.ctrl_fkey[i]
            : (event.mods & SHIFT_SHIFT) ? definitions.shift_fkey[i]
                                         : definitions.fkey[i];
    size = keyboard::FKEY_DEFINITION_BYTES;
  } else if (scan >= SCAN_VF1 && scan < SCAN_VF1 + 5) {
    // These five keys use slots 10 to 14, so SCAN_VF1 + 2 takes slot 12.
    int i = 10 + scan - SCAN_VF1;
    entry = (event.mods & SHIFT_CTRL)    ? definitions.ctrl_fkey[i]
            : (event.mods & SHIFT_SHIFT) ? definitions.shift_fkey[i]
                                         : definitions.fkey[i];
    size = keyboard::FKEY_DEFINITION_BYTES;
  } else if (scan >= SCAN_ROLL_UP && scan <= SCAN_HELP) {
    // The edit_key slots follow the order of the scan codes from SCAN_ROLL_UP. SHIFT moves
    // HOME_CLR to the separate EDIT_CLR slot.
    int i = scan - SCAN_ROLL_UP;
    if (scan == SCAN_HOME_CLR && (event.mods & SHIFT_SHIFT)) i = keyboard::EDIT_CLR;
    entry = definitions.edit_key[i];
    size = keyboard::EDIT_KEY_DEFINITION_BYTES;
  }
  if (entry) {
    // The size bound also covers a definition that fills its entry without a closing 0.
    while (static_cast<size_t>(pending_length_) < size && entry[pending_length_] != 0) {
      pending_[pending_length_] = entry[pending_length_];
      ++pending_length_;
    }
    // Returns even when nothing was copied, so an emptied definition silences the key and its own
    // text is not sent instead.
    return;
  }
  for (int i = 0; i < event.length; ++i) pending_[pending_length_++] = event.text[i];
}

// Returns -1 at once when no byte is ready. With the default definitions, F1 leaves the queue on
// the first call, which returns 0x1B; the second returns 'S' from pending_.
int KeyboardState::console_read_byte(int32_t now_ms) {
  while (pending_pos_ >= pending_length_) {
    pending_length_ = 0;
    pending_pos_ = 0;
    Entry* e = head(now_ms);
    if (!e || e->tap) return -1;
    // Copied because drop_head() gives the slot back to the queue while expand() still needs the
    // event.
    KeyEvent event = e->event;
    drop_head();
    last_read_ = {event.scan, event.mods};
    expand(event);  // a key whose definition is empty sends nothing
  }
  int b = pending_[pending_pos_++];
  if (pending_pos_ >= pending_length_) {
    pending_length_ = 0;
    pending_pos_ = 0;
  }
  return b;
}

}  // namespace keys
