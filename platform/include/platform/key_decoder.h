// Terminal input to PC-9801 keys, and the keyboard that holds them.
//
// KeyDecoder turns the bytes a terminal sends (legacy sequences, xterm's
// modifyOtherKeys, CSI u, the kitty keyboard protocol, UTF-8 text) into
// PC-9801 key events. KeyboardState queues those events and answers as the
// PC-9801 does: the shift-state byte, the BIOS key sense and read, and the
// console's byte input with its key-definition table. Both take the time as
// an argument and touch no tty, so tests drive them with bytes and times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace keys {

// PC-9801 scan codes of the keys that are not plain characters.
enum : uint8_t {
  SCAN_ESC = 0x00,
  SCAN_BS = 0x0E,
  SCAN_TAB = 0x0F,
  SCAN_RETURN = 0x1C,
  SCAN_SPACE = 0x34,
  SCAN_ROLL_UP = 0x36,
  SCAN_ROLL_DOWN = 0x37,
  SCAN_INS = 0x38,
  SCAN_DEL = 0x39,
  SCAN_UP = 0x3A,
  SCAN_LEFT = 0x3B,
  SCAN_RIGHT = 0x3C,
  SCAN_DOWN = 0x3D,
  SCAN_HOME_CLR = 0x3E,
  SCAN_HELP = 0x3F,
  SCAN_VF1 = 0x52,   // VF1-VF5: 52h-56h
  SCAN_F1 = 0x62,    // F1-F10: 62h-6Bh
  SCAN_NONE = 0xFF,  // a character that no PC-9801 key types
};

// The PC-9801 key (JIS layout) that types a character byte 20h-7Eh, or
// SCAN_NONE.
uint8_t scan_code_of_char(uint8_t c);

// Whether the key's console bytes come from the key-definition table.
bool is_defined_key(uint8_t scan);

enum class EventKind : uint8_t {
  Key,            // a key press (or repeat)
  ModifierDown,   // kitty protocol: a SHIFT, CTRL or ALT key went down
  ModifierUp,     // ... and up again
  KittyAnswer,    // the terminal answered the kitty protocol query
  DeviceAnswer,   // the terminal answered the device-attributes query
  CursorReport,   // the terminal answered a cursor-position query
  VersionAnswer,  // the terminal's name and version (XTVERSION), in `version`
  FocusLost,      // the terminal window lost the focus
  Mouse,          // a mouse report (SGR, or the X10 form)
};

// Physical modifier keys, for ModifierDown/ModifierUp.
enum : uint8_t {
  PHYS_LEFT_SHIFT = 0x01,
  PHYS_RIGHT_SHIFT = 0x02,
  PHYS_LEFT_CTRL = 0x04,
  PHYS_RIGHT_CTRL = 0x08,
  PHYS_LEFT_ALT = 0x10,
  PHYS_RIGHT_ALT = 0x20,
};

struct KeyEvent {
  EventKind kind = EventKind::Key;
  uint8_t scan = SCAN_NONE;    // PC-9801 scan code
  uint8_t mods = 0;            // keyboard::SHIFT_* bits held with the key
  bool mods_known = false;     // the terminal said which modifiers were held
  uint16_t report_line = 0;    // of a CursorReport, 1-based
  uint16_t report_col = 0;     // of a CursorReport, 1-based
  uint8_t phys = 0;            // PHYS_* key of a modifier event
  uint8_t length = 0;          // console bytes of a character key (0-2)
  uint8_t text[2] = {0, 0};    // Shift-JIS, or the control byte
  keyboard::MouseEvent mouse;  // of a Mouse event
  char version[24] = {};       // of a VersionAnswer, NUL-terminated (cut to fit)

  bool operator==(const KeyEvent&) const = default;
};

// A lone ESC is taken as the ESC key once this much time has passed without
// another byte; terminals send a whole sequence in one write.
inline constexpr int32_t ESC_WAIT_MS = 25;

// A second left press on the same cell within this time is a double click;
// a third starts over.
inline constexpr int32_t DOUBLE_CLICK_MS = 400;

// The encoding typed text comes in: the locale's. Only UTF-8 reads a byte
// that is no character as xterm's eight-bit Alt; the others have bytes of
// 80h and more in their characters.
enum class TextEncoding : uint8_t { Utf8, EucJp, ShiftJis };
// The encoding of a codeset as nl_langinfo(CODESET) names it (UTF-8 for
// those it does not know).
TextEncoding text_encoding_of(const char* codeset);

class KeyDecoder {
 public:
  void set_text_encoding(TextEncoding encoding) { encoding_ = encoding; }
  // Decodes the bytes that arrived at now_ms and appends the events.
  void feed(std::string_view bytes, int32_t now_ms, std::vector<KeyEvent>* out);
  // Takes an unfinished sequence as it stands once ESC_WAIT_MS have passed
  // since its last byte.
  void tick(int32_t now_ms, std::vector<KeyEvent>* out);
  // Whether bytes wait for the rest of their sequence.
  bool pending() const { return length_ > 0; }
  // When tick takes a pending sequence as it stands.
  int32_t decision_due_ms() const { return last_byte_ms_ + ESC_WAIT_MS; }
  void reset() { length_ = 0; }

 private:
  void decode(bool final_bytes, std::vector<KeyEvent>* out);
  // Each decodes what starts at p (n bytes) and returns the bytes it took,
  // 0 when it must wait for more.
  size_t decode_escape(const uint8_t* p, size_t n, bool final_bytes,
                       std::vector<KeyEvent>* out) const;
  size_t decode_device_string(const uint8_t* p, size_t n, bool final_bytes,
                              std::vector<KeyEvent>* out) const;
  size_t decode_alt_character(const uint8_t* p, size_t n, bool final_bytes,
                              std::vector<KeyEvent>* out) const;
  size_t decode_typed(const uint8_t* p, size_t n, bool final_bytes,
                      std::vector<KeyEvent>* out) const;
  void mark_double_clicks(std::vector<KeyEvent>* out, size_t from, int32_t now_ms);

  static constexpr size_t CAPACITY = 64;
  TextEncoding encoding_ = TextEncoding::Utf8;
  uint8_t buffer_[CAPACITY] = {};
  size_t length_ = 0;
  int32_t last_byte_ms_ = 0;
  bool click_armed_ = false;  // the last left press may begin a double click
  int32_t click_ms_ = 0;
  uint16_t click_column_ = 0;
  uint16_t click_line_ = 0;
};

// Where the shift-state byte comes from.
enum class ShiftSource : uint8_t {
  HeadOfInput,  // the modifiers of the key waiting at the head of the input
  HeldKeys,     // the held state (kitty protocol presses and releases, or a script)
};

// Without held-key reports, SHIFT+Space and CTRL+Space stand for a tap of
// SHIFT or CTRL alone: the shift-state byte shows the modifiers until this
// many reads of it have seen them and TAP_MIN_MS have passed (or TAP_MAX_MS,
// whichever comes first), long enough for the lock mode to count a hold.
inline constexpr int TAP_READS = 8;
inline constexpr int32_t TAP_MIN_MS = 120;
inline constexpr int32_t TAP_MAX_MS = 1000;

class KeyboardState {
 public:
  KeyboardState();

  void set_shift_source(ShiftSource source) { source_ = source; }
  ShiftSource shift_source() const { return source_; }

  // Queues an event; keys beyond the buffer's room are lost, as when the
  // BIOS buffer is full.
  void push(const KeyEvent& event);
  // Sets the held modifiers directly (scripts; HeldKeys only).
  void set_held(uint8_t mods);
  void clear();  // empties the queue and forgets held keys

  uint8_t shift_state(int32_t now_ms);
  bool bios_key_sense(int32_t now_ms);
  uint16_t bios_key_read(int32_t now_ms);
  int console_read_byte(int32_t now_ms);
  // Forgets the rest of the console bytes of the key being read.
  void discard_pending_bytes() { pending_length_ = pending_pos_ = 0; }
  // The key whose bytes console_read_byte gave last.
  keyboard::WaitedKey last_read() const { return last_read_; }
  // The key at the head (a tap of SHIFT or CTRL alone included), without
  // taking it; and taking it.
  bool peek(int32_t now_ms, keyboard::WaitedKey* key);
  void drop_peeked(int32_t now_ms);
  // Mouse events, apart from the keys: a key read takes none, and a mouse
  // event is given only while no key typed after it has been read.
  bool mouse_read(keyboard::MouseEvent* out);
  bool mouse_waiting();
  bool empty() const { return count_ == 0 && pending_length_ == 0; }
  // Whether the answers change with the reads and the time alone, so that a
  // caller waiting for a key must go on polling: a tap at the head of the
  // input, or modifiers held (the function-key lock counts the polls that
  // see them).
  bool needs_polling() const;

  keyboard::KeyDefinitions definitions;

 private:
  struct Entry {
    KeyEvent event;
    bool tap = false;
    bool at_head = false;
    int reads = 0;
    int32_t head_since_ms = 0;
  };

  Entry* head(int32_t now_ms);
  void drop_head();
  void apply_modifier(const KeyEvent& event);
  void reconcile(const KeyEvent& event);
  uint8_t held() const;
  void expand(const KeyEvent& event);

  static constexpr int QUEUE_SIZE = 128;
  Entry queue_[QUEUE_SIZE];
  int first_ = 0;
  int count_ = 0;
  ShiftSource source_ = ShiftSource::HeadOfInput;
  uint8_t phys_held_ = 0;
  uint8_t scripted_held_ = 0;
  // Console bytes of the key being read, and that key's modifiers.
  uint8_t pending_[keyboard::FKEY_DEFINITION_BYTES + 2] = {};
  int pending_length_ = 0;
  int pending_pos_ = 0;
  uint8_t pending_mods_ = 0;
  keyboard::WaitedKey last_read_;
  // Keys pushed and taken so far, which orders the mouse events among them.
  uint32_t keys_pushed_ = 0;
  uint32_t keys_taken_ = 0;
  struct MouseEntry {
    keyboard::MouseEvent event;
    uint32_t keys_before = 0;
  };
  void drop_overtaken_mouse();
  static constexpr int MOUSE_QUEUE_SIZE = 16;
  MouseEntry mouse_[MOUSE_QUEUE_SIZE];
  int mouse_first_ = 0;
  int mouse_count_ = 0;
};

// When a wait for a key must end without one: at the keyboard's own timed
// events and at those its caller tells it of (the clock's next second, a
// re-scan due after so long without a key), which it cannot see itself.
// Polls that count, and callers that poll between pieces of work, keep the
// short wait all polls had.
inline constexpr int32_t POLLING_WAIT_MS = 5;
// A caller that spent longer than this since the last wait ended is at work.
inline constexpr int32_t WORK_BETWEEN_POLLS_MS = 2;
// A polling loop that times itself without telling (a box shown for a while)
// is not kept waiting longer than this.
inline constexpr int32_t UNTOLD_WAIT_MS = 50;
// No wait sleeps longer, told or not: a loop that waits for something else
// without telling still goes on.
inline constexpr int32_t LONGEST_WAIT_MS = 1000;
// Times told further ahead are taken as this far.
inline constexpr int32_t LONGEST_TOLD_MS = 3600 * 1000;

class WakeSchedule {
 public:
  // The caller's next timed event is due within_ms after now_ms (negative:
  // it has none beyond those told before). A time told holds until it has
  // passed; the earliest counts. Telling at all lets the next wait sleep
  // until that time (LONGEST_WAIT_MS at most), or until a key comes.
  void tell(int32_t now_ms, int32_t within_ms);
  // How long a wait that starts at now_ms may sleep. host_due_ms: a time of
  // the host's own (the idle tasks), or null.
  int32_t timeout_ms(int32_t now_ms, const KeyDecoder& decoder, const KeyboardState& state,
                     const int32_t* host_due_ms) const;
  // A wait begins or ends at now_ms: what was told counted for this one,
  // and a time that has come is forgotten.
  void begin_wait(int32_t now_ms);
  void end_wait(int32_t now_ms);

 private:
  bool told_ = false;
  bool has_due_ = false;
  int32_t due_ms_ = 0;
  bool waited_ = false;
  int32_t wait_end_ms_ = 0;
};

// The console's start-up definitions: the cursor keys send the console's
// cursor controls, DEL sends 7Fh, F1-F10 send ESC S to ESC Z; the rest send
// nothing until a program installs its own table.
keyboard::KeyDefinitions default_key_definitions();

}  // namespace keys
