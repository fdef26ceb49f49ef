// The PC-9801 keyboard as the programs read it: the BIOS shift-state byte,
// the BIOS key sense and read (scan codes), and the console's byte input
// without echo, whose function and editing keys send what the console's
// key-definition table holds.
//
// On the host the keys come from the user's terminal while the screen is up
// (see terminal_hooks.h); tests script them with the headless functions at
// the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace keys {
struct KeyEvent;
}

namespace keyboard {

// Bits of the shift-state byte (BIOS work area 0000:053A).
enum : uint8_t {
  SHIFT_SHIFT = 0x01,
  SHIFT_GRPH = 0x08,
  SHIFT_CTRL = 0x10,
};

uint8_t shift_state();

// INT 18h AH=01h: whether a key waits in the BIOS buffer.
bool bios_key_sense();
// INT 18h AH=00h: the next key, scan code in the high byte and character in
// the low byte (0 for keys without one). Never waits: BIOS_NO_KEY when the
// buffer is empty.
inline constexpr uint16_t BIOS_NO_KEY = 0xFFFF;
uint16_t bios_key_read();

// DOS function 06h with DL=FFh: one console byte without waiting and without
// echo, or -1 when none waits.
int console_read_byte();

// A poll that finds nothing (the key sense, the console byte input) gives the
// processor away until a key comes or something timed is due. The keyboard
// knows its own timed work (a lone ESC, the idle tasks); a caller tells it
// of its own before it polls: its next timed event is due within ms from
// now (the clock's next second, a re-scan after so long without a key; 0
// for a caller that polls between pieces of work), or, with NOTHING_TIMED,
// only that it has told all. A time told holds until it has passed. A poll
// that nothing was told before waits only briefly, for loops that time
// themselves; none sleeps longer than a second.
inline constexpr int32_t NOTHING_TIMED = -1;
void wake_within_ms(int32_t ms);

// Waits for one key without echo, also while the screen is down (the "press
// a key" after a command), and returns its first console byte. Returns -1
// when there is no terminal to read. With the screen down the terminal is
// asked meanwhile to report modified keys (and held SHIFT and CTRL where it
// answers the kitty protocol), so that SHIFT+Space differs from Space;
// key, when given, receives which key it was.
struct WaitedKey {
  uint8_t scan = 0xFF;  // PC-9801 scan code (SCAN_CODE_ESC for ESC)
  uint8_t mods = 0;     // SHIFT_* bits held with it
};
inline constexpr uint8_t SCAN_CODE_ESC = 0x00;
int console_wait_key(WaitedKey* key = nullptr);

// The key waiting at the head of the input, without taking it (a lone ESC
// that came is first given its short wait); false when none waits. A tap of
// SHIFT or CTRL alone (SHIFT+Space, CTRL+Space where held keys are not
// reported) counts, with its modifiers.
bool peek_key(WaitedKey* key);
// Takes the key peek_key saw.
void drop_key();

// The console's key-definition table (INT DCh CL=0Ch/0Dh, 786 bytes). Each
// entry holds the bytes the key sends, NUL-terminated.
inline constexpr size_t FKEY_DEFINITION_BYTES = 16;
inline constexpr size_t EDIT_KEY_DEFINITION_BYTES = 6;
inline constexpr int DEFINED_FKEYS = 15;
inline constexpr int DEFINED_EDIT_KEYS = 11;

// Editing keys in table order.
enum EditKey : int {
  EDIT_ROLL_UP = 0,
  EDIT_ROLL_DOWN,
  EDIT_INS,
  EDIT_DEL,
  EDIT_UP,
  EDIT_LEFT,
  EDIT_RIGHT,
  EDIT_DOWN,
  EDIT_HOME_CLR,
  EDIT_HELP,
  EDIT_CLR,  // SHIFT+HOME/CLR
};

struct KeyDefinitions {
  uint8_t fkey[DEFINED_FKEYS][FKEY_DEFINITION_BYTES];              // 0: F1-F15
  uint8_t shift_fkey[DEFINED_FKEYS][FKEY_DEFINITION_BYTES];        // 240: SHIFT+F1-F15
  uint8_t edit_key[DEFINED_EDIT_KEYS][EDIT_KEY_DEFINITION_BYTES];  // 480
  uint8_t ctrl_fkey[DEFINED_FKEYS][FKEY_DEFINITION_BYTES];         // 546: CTRL+F1-F15
};
static_assert(offsetof(KeyDefinitions, fkey) == 0);
static_assert(offsetof(KeyDefinitions, shift_fkey) == 240);
static_assert(offsetof(KeyDefinitions, edit_key) == 480);
static_assert(offsetof(KeyDefinitions, ctrl_fkey) == 546);
static_assert(sizeof(KeyDefinitions) == 786);

// INT DCh CL=0Ch, AX=00FFh: reads all key definitions.
void console_get_key_definitions(KeyDefinitions* out);
// INT DCh CL=0Dh, AX=00FFh: sets all key definitions.
void console_set_key_definitions(const KeyDefinitions& definitions);
// INT DCh CL=0Fh: the console's follow-up call after the definitions change;
// nothing to do on a terminal.
void console_key_definitions_done(uint16_t ax);

// --- Mouse -------------------------------------------------------------------

// A mouse report of the terminal, in VRAM cells counted from 0.
enum class MouseAction : uint8_t { Press, Release, Drag, WheelUp, WheelDown };
enum : uint8_t { MOUSE_LEFT = 0, MOUSE_MIDDLE = 1, MOUSE_RIGHT = 2, MOUSE_NO_BUTTON = 3 };
struct MouseEvent {
  MouseAction action = MouseAction::Press;
  uint8_t button = MOUSE_NO_BUTTON;
  uint8_t mods = 0;           // SHIFT_* bits held with it
  bool double_click = false;  // a left press soon after one on the same cell
  uint16_t column = 0;
  uint16_t line = 0;

  bool operator==(const MouseEvent&) const = default;
};

// Whether the terminal is to report the mouse while the screen is up. Off
// until a screen that reads the mouse asks; reporting is switched off on
// every way out with the other terminal modes and on again on return.
void mouse_reporting(bool wanted);
// The oldest mouse event that no key typed after it has overtaken. Never
// waits. A reader that looks here is woken from the key waits by a mouse
// event; events that no reader took are dropped once a later key is read.
bool mouse_read(MouseEvent* out);
// Whether mouse_read would give an event now.
bool mouse_waiting();

// --- Host terminal -----------------------------------------------------------

// Whether the terminal answered the kitty keyboard protocol query, so that
// the shift-state byte is the real held state. False until it answers.
bool terminal_reports_held_keys();

// --- Scripted keyboard for tests ---------------------------------------------

namespace headless {

// Switches the keyboard to scripts (the terminal is no longer read), empties
// it, puts back the console's start-up definitions, forgets what the waits
// were told and sets the clock to 0.
// Scripted: the shift state is what set_shift_state says (as with the kitty
// protocol); HeadOfInput: the modifiers of the key at the head of the input,
// as on a terminal without it.
enum class Shift : uint8_t { Scripted, HeadOfInput };
void reset(Shift shift = Shift::Scripted);

void push_event(const keys::KeyEvent& event);
// A one-byte character key: ASCII, a control byte, half-width katakana.
void push_char(uint8_t byte, uint8_t mods = 0);
// Shift-JIS text, one key per character.
void push_text(std::string_view sjis);
// A key by its scan code (function and editing keys, ESC, RETURN, ...).
void push_scan(uint8_t scan, uint8_t mods = 0);
// Terminal bytes, decoded as the host decodes them, arriving at the clock's
// current time.
void push_terminal_bytes(std::string_view bytes);
void set_shift_state(uint8_t state);

// The keyboard's clock, for the ESC wait and the modifier taps.
void set_time_ms(int32_t now_ms);
void advance_ms(int32_t ms);

// A poll's wait for a key does not sleep here: it calls the hook with the
// time it would have slept, so that a test can let that much time pass
// (null: none; reset removes it).
using WaitHook = void (*)(int32_t ms);
void on_wait(WaitHook hook);

}  // namespace headless

}  // namespace keyboard
