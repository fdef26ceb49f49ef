// Keyboard input: one non-waiting poll that folds the key and the state of
// SHIFT, CTRL and GRPH into a 16-bit KeyCode, a waiting read, the mapping of
// keys to function-key numbers 1-60, and the optional function-key lock.
#pragma once

#include <cstdint>

using KeyCode = uint16_t;

inline constexpr KeyCode KEY_EXT = 0x100;    // function or editing key
inline constexpr KeyCode KEY_SHIFT = 0x200;  // SHIFT held (or locked)
inline constexpr KeyCode KEY_CTRL = 0x400;   // CTRL held (or locked)
inline constexpr KeyCode KEY_GRPH = 0x800;   // GRPH held; the low byte is the key's legend

inline constexpr KeyCode KEY_F1 = 0x13B;  // F1-F10: 13Bh-144h
inline constexpr KeyCode KEY_RLUP = 0x151;
inline constexpr KeyCode KEY_RLDN = 0x149;
inline constexpr KeyCode KEY_INS = 0x152;
inline constexpr KeyCode KEY_DEL = 0x153;
inline constexpr KeyCode KEY_UP = 0x148;
inline constexpr KeyCode KEY_LEFT = 0x14B;
inline constexpr KeyCode KEY_RIGHT = 0x14D;
inline constexpr KeyCode KEY_DN = 0x150;
inline constexpr KeyCode KEY_HOME = 0x147;
inline constexpr KeyCode KEY_HELP = 0x14F;
inline constexpr KeyCode KEY_CLR = 0x177;

inline constexpr KeyCode KEY_BS = 0x08;
inline constexpr KeyCode KEY_TAB = 0x09;
inline constexpr KeyCode KEY_RETURN = 0x0D;
inline constexpr KeyCode KEY_ESC = 0x1B;
inline constexpr KeyCode KEY_SPACE = 0x20;

// F1-F15, SHIFT+F1-F15, CTRL+F1-F15 (without the added modifier bits), then
// the editing keys ROLL UP, ROLL DOWN, INS, DEL, up, left, right, down,
// HOME/CLR, HELP, SHIFT+HOME/CLR. The console's key definitions send FFh and
// the low byte of each.
inline constexpr int FKEY_CODE_COUNT = 56;
inline constexpr KeyCode FKEY_CODES[FKEY_CODE_COUNT] = {
    0x13B,     0x13C,    0x13D,    0x13E,    0x13F,   0x140,
    0x141,     0x142,    0x143,    0x144,            // F1-F10
    0x185,     0x186,    0x1F0,    0x1F1,    0x1F2,  // F11-F15
    0x154,     0x155,    0x156,    0x157,    0x158,   0x159,
    0x15A,     0x15B,    0x15C,    0x15D,            // SHIFT+F1-F10
    0x187,     0x188,    0x1F3,    0x1F4,    0x1F5,  // SHIFT+F11-F15
    0x15E,     0x15F,    0x160,    0x161,    0x162,   0x163,
    0x164,     0x165,    0x166,    0x167,            // CTRL+F1-F10
    0x189,     0x18A,    0x1F6,    0x1F7,    0x1F8,  // CTRL+F11-F15
    KEY_RLUP,  KEY_RLDN, KEY_INS,  KEY_DEL,  KEY_UP,  KEY_LEFT,
    KEY_RIGHT, KEY_DN,   KEY_HOME, KEY_HELP, KEY_CLR,
};

// The legends of the keys with scan codes 10h-2Fh, for GRPH combinations.
inline constexpr uint8_t GRPH_KEY_FIRST_SCAN = 0x10;
inline constexpr uint8_t GRPH_KEY_TABLE[32] = {
    'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '@', '[', 0x0D, 'A', 'S', 'D',
    'F', 'G', 'H', 'J', 'K', 'L', ';', ':', ']', 'Z', 'X', 'C', 'V',  'B', 'N', 'M',
};

// The function-key lock (FUNC=Y): tapping SHIFT or CTRL alone locks it until
// the next tap. The state lives for the whole run.
struct KeyLockState {
  bool fkey_lock_mode = false;  // the setting; off by default
  KeyCode lock_flags = 0;       // KEY_SHIFT / KEY_CTRL bits locked
  KeyCode lock_last = 0;        // the last non-zero held SHIFT/CTRL combination
  int lock_count = 0;           // consecutive polls that saw lock_last
  KeyCode held_flags = 0;       // SHIFT/CTRL held at the last poll
};
KeyLockState& key_lock_state();

// Work that other parts of the UI do on every key poll, before it looks for a
// key (the clock, the function-key line). They add it here themselves, so
// that the keyboard knows none of them and each can be changed and tested
// alone. Every step may be null.
struct PollDuty {
  // Asked first: in how many ms the duty next needs a poll (the clock's next
  // second), or keyboard::NOTHING_TIMED. The poll tells the keyboard's wait
  // the soonest of them.
  int32_t (*due_in_ms)() = nullptr;
  // Then, before the keyboard's shift state is read.
  void (*before_keys)() = nullptr;
  // Then with the modifiers in force (held, or locked with FUNC=Y), as the
  // function keys of this poll take them.
  void (*with_modifiers)(KeyCode modifiers) = nullptr;
};
inline constexpr int POLL_DUTY_SLOTS = 8;
// Adds a duty for every poll from now on; each step runs in the order the
// duties were added. Returns 0, or -1 when all POLL_DUTY_SLOTS are taken.
// Modules add theirs while the program starts (a namespace-scope
// initialiser, there whenever anything of the module is linked in), so that
// no poll runs without them; that order is the linker's, so no duty may
// count on running before another one's same step.
int key_poll_add_duty(const PollDuty& duty);

// The next key, or 0 when none waits. Never waits.
KeyCode key_poll();
// Polls until a key comes; letters below FFh come upper-case.
KeyCode key_wait();
// 1-60 for a function key (F1-F15 1-15, with SHIFT 16-30, with CTRL 31-45,
// with both 46-60), 46-56 for the editing keys, 0 for anything else.
int key_fkey_number(KeyCode key);

// --- Mouse ---------------------------------------------------------------------

// What the mouse did at a cell of the screen (column and line counted from
// 0, as the VRAM counts them). A double click is a second left press on the
// same cell soon after the first, which arrived as a press of its own.
enum class MouseAction : uint8_t { Press, Release, Drag, WheelUp, WheelDown };
inline constexpr int MOUSE_BUTTON_LEFT = 0;
inline constexpr int MOUSE_BUTTON_MIDDLE = 1;
inline constexpr int MOUSE_BUTTON_RIGHT = 2;
struct MouseEvent {
  MouseAction action = MouseAction::Press;
  int button = -1;  // MOUSE_BUTTON_*, -1 for none (wheel, a release of any)
  bool double_click = false;
  int column = 0;
  int line = 0;
  KeyCode mods = 0;  // KEY_SHIFT, KEY_CTRL, KEY_GRPH held with it
};

// A screen that acts on the mouse asks the terminal to report it (true)
// while the screen is up; without it the mouse is the terminal's.
void mouse_reporting(bool wanted);
// The next mouse event, or false. Never waits. A loop that reads the mouse
// calls this before each key poll: a mouse event ends the poll's wait, and
// one that a later key overtook (a dialog read the key) is dropped.
bool mouse_poll(MouseEvent* event);
// Whether mouse_poll has an event now (a long piece of work may stop for it).
bool mouse_pending();
