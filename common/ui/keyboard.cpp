#include "common/ui/keyboard.h"

#include "platform/keyboard.h"
#include "platform/run_state.h"
#include "platform/screen.h"

namespace {

// Filled by the duties' own modules before main, so the process's and not a
// run's (a run made before main would not be the program's); constant-
// initialised, so that it is there whichever module's initialiser runs first.
struct PollDuties {
  PollDuty list[POLL_DUTY_SLOTS];
  int count = 0;
};
constinit PollDuties g_duties{};

// Tells the keyboard's wait the soonest time a duty needs a poll.
void tell_wait_when_due() {
  int32_t soonest = keyboard::NOTHING_TIMED;
  for (int i = 0; i < g_duties.count; ++i) {
    if (g_duties.list[i].due_in_ms == nullptr) continue;
    int32_t ms = g_duties.list[i].due_in_ms();
    if (ms >= 0 && (soonest < 0 || ms < soonest)) soonest = ms;
  }
  keyboard::wake_within_ms(soonest);
}

// The modifiers the function keys take: the held ones, or with the lock
// mode the locked ones, toggled by holding SHIFT/CTRL for five polls.
KeyCode effective_modifiers(KeyCode held) {
  KeyLockState& s = key_lock_state();
  if (!s.fkey_lock_mode) return held;
  s.held_flags = held;
  if (held == 0) {
    s.lock_last = 0;
    s.lock_count = 0;
    return s.lock_flags;
  }
  if (held != s.lock_last) {
    s.lock_last = held;
    s.lock_count = 0;
    return s.lock_flags;
  }
  if (s.lock_count == 3) {
    s.lock_flags ^= held;
    s.lock_count = 4;
    return s.lock_flags;
  }
  if (s.lock_count < 3) ++s.lock_count;
  return held;
}

KeyCode grph_key() {
  if (!keyboard::bios_key_sense()) return 0;
  uint8_t scan = static_cast<uint8_t>(keyboard::bios_key_read() >> 8);
  if (scan >= 0x01 && scan <= 0x0A) return KEY_GRPH | (0x30 + scan);
  if (scan >= GRPH_KEY_FIRST_SCAN && scan < GRPH_KEY_FIRST_SCAN + sizeof GRPH_KEY_TABLE)
    return KEY_GRPH | GRPH_KEY_TABLE[scan - GRPH_KEY_FIRST_SCAN];
  return 0;
}

}  // namespace

KeyLockState& key_lock_state() { return run::state<KeyLockState>(); }

int key_poll_add_duty(const PollDuty& duty) {
  if (g_duties.count >= POLL_DUTY_SLOTS) return -1;
  g_duties.list[g_duties.count++] = duty;
  return 0;
}

KeyCode key_poll() {
  // A resize or a return from a suspend is redrawn while the program waits.
  vram::service();
  tell_wait_when_due();
  for (int i = 0; i < g_duties.count; ++i)
    if (g_duties.list[i].before_keys != nullptr) g_duties.list[i].before_keys();
  uint8_t shift = keyboard::shift_state();
  KeyCode held = ((shift & keyboard::SHIFT_SHIFT) ? KEY_SHIFT : 0) |
                 ((shift & keyboard::SHIFT_CTRL) ? KEY_CTRL : 0);
  KeyCode effective = effective_modifiers(held);
  for (int i = 0; i < g_duties.count; ++i)
    if (g_duties.list[i].with_modifiers != nullptr) g_duties.list[i].with_modifiers(effective);

  if (shift & keyboard::SHIFT_GRPH) return grph_key();

  int b = keyboard::console_read_byte();
  if (b < 0) return 0;
  KeyCode key = static_cast<KeyCode>(b);
  if (b == 0xFF) {
    int code = keyboard::console_read_byte();
    if (code < 0) return 0;
    key = KEY_EXT | static_cast<KeyCode>(code);
  }
  // A terminal that reports modifiers only together with a key shows them
  // for that key alone; taken through the lock counting, the first poll that
  // sees them would give the locked state instead and SHIFT+F1 would arrive
  // as F1. There the key's own modifiers count.
  if (key & KEY_EXT) {
    if (held != 0 && !keyboard::terminal_reports_held_keys()) return key | held;
    return key | effective;
  }
  // Control characters take the held modifiers, never the locked ones.
  if (key >= 0x01 && key <= 0x1F) return key | held;
  return key;
}

KeyCode key_wait() {
  KeyCode key;
  while ((key = key_poll()) == 0) {
  }
  if (key < 0xFF && ((key >= 'a' && key <= 'z'))) return key - 'a' + 'A';
  return key;
}

int key_fkey_number(KeyCode key) {
  KeyCode k = key & (KEY_EXT | 0xFF);
  int n = 0;
  for (int i = 0; i < FKEY_CODE_COUNT; ++i)
    if (FKEY_CODES[i] == k) {
      n = i + 1;
      break;
    }
  if (n == 0) return 0;
  bool shift = key & KEY_SHIFT;
  bool ctrl = key & KEY_CTRL;
  if (shift && !ctrl) {
    if (n <= 15) n += 15;
  } else if (ctrl && !shift) {
    if (n <= 15)
      n += 30;
    else if (n <= 30)
      n += 15;
  } else if (shift && ctrl) {
    if (n <= 15)
      n += 45;
    else if (n <= 30)
      n += 30;
    else if (n <= 45)
      n += 15;
  }
  return n;
}

void mouse_reporting(bool wanted) { keyboard::mouse_reporting(wanted); }

bool mouse_poll(MouseEvent* event) {
  keyboard::MouseEvent m;
  if (!keyboard::mouse_read(&m)) return false;
  *event = MouseEvent{};
  event->column = m.column;
  event->line = m.line;
  event->double_click = m.double_click;
  event->button = m.button == keyboard::MOUSE_NO_BUTTON ? -1 : m.button;
  event->mods = ((m.mods & keyboard::SHIFT_SHIFT) ? KEY_SHIFT : 0) |
                ((m.mods & keyboard::SHIFT_CTRL) ? KEY_CTRL : 0) |
                ((m.mods & keyboard::SHIFT_GRPH) ? KEY_GRPH : 0);
  switch (m.action) {
    case keyboard::MouseAction::Press:
      event->action = MouseAction::Press;
      break;
    case keyboard::MouseAction::Release:
      event->action = MouseAction::Release;
      break;
    case keyboard::MouseAction::Drag:
      event->action = MouseAction::Drag;
      break;
    case keyboard::MouseAction::WheelUp:
      event->action = MouseAction::WheelUp;
      break;
    case keyboard::MouseAction::WheelDown:
      event->action = MouseAction::WheelDown;
      break;
  }
  return true;
}

bool mouse_pending() { return keyboard::mouse_waiting(); }
