#include "common/ui/line_input.h"

#include <cstring>

#include "common/text/sjis.h"
#include "common/ui/keyboard.h"
#include "common/ui/screen.h"
#include "common/ui/window.h"

namespace {

constexpr KeyCode KEY_SHIFT_LEFT = KEY_SHIFT | KEY_LEFT;
constexpr KeyCode KEY_SHIFT_RIGHT = KEY_SHIFT | KEY_RIGHT;
constexpr KeyCode KEY_MODIFIER_BITS = 0xF00;

bool is_trail_byte(KeyCode key) {
  return (key >= 0x40 && key <= 0x7E) || (key >= 0x80 && key <= 0xFC);
}

constexpr int REFUSED_BEEP_MS = 50;
constexpr int REFUSED_BEEP_HZ = 800;

class Editor {
 public:
  Editor(int id, char* buffer, int limit, int cells, int x0, int y0)
      : id_(id), buffer_(buffer), limit_(limit), cells_(cells), x0_(x0), y0_(y0) {
    length_ = static_cast<int>(std::strlen(buffer));
    cursor_ = length_;
  }

  void place_cursor() {
    if (scroll_to_cursor()) draw();
    win_goto(id_, x0_ + cursor_ - offset_, y0_);
  }

  // The length of the character at i: 2 for a lead byte that has its trail
  // byte within the text.
  int char_length(int i) const {
    return static_cast<int>(
        sjis::char_length(buffer_, static_cast<size_t>(i), static_cast<size_t>(length_)));
  }
  int previous_start(int i) const {
    int start = 0;
    for (int k = 0; k < i; k += char_length(k)) start = k;
    return start;
  }

  void back_space() {
    if (cursor_ == 0) return;
    cursor_ = previous_start(cursor_);
    delete_at_cursor();
  }
  void left() {
    if (cursor_ > 0) cursor_ = previous_start(cursor_);
  }
  void right() {
    if (cursor_ < limit_ && cursor_ < length_) cursor_ += char_length(cursor_);
  }
  void home() { cursor_ = 0; }
  void end() { cursor_ = length_; }

  void delete_at_cursor() {
    if (cursor_ >= length_) return;
    int n = char_length(cursor_);
    std::memmove(buffer_ + cursor_, buffer_ + cursor_ + n,
                 static_cast<size_t>(length_ - cursor_ - n + 1));
    length_ -= n;
    show();
  }

  // A held-back lead byte takes the next key as its trail byte; any key
  // that cannot be one drops it and is handled on its own.
  bool completes_character(KeyCode key) {
    if (lead_ == 0) return false;
    uint8_t lead = lead_;
    lead_ = 0;
    if (!is_trail_byte(key)) return false;
    put(lead, static_cast<uint8_t>(key), 2);
    return true;
  }

  // One typed byte; a lead byte waits for its trail byte.
  void type(KeyCode key) {
    auto byte = static_cast<uint8_t>(key);
    if (sjis::is_lead(byte)) {
      lead_ = byte;
      return;
    }
    if (byte < 0x20) return;
    put(byte, 0, 1);
  }

  void toggle_mode() {
    overwrite_ = !overwrite_;
    win_set_cursor_shape(id_, overwrite_ ? CURSOR_BLOCK : CURSOR_UNDERLINE);
  }

  void clear() { buffer_[0] = '\0'; }

  // The part of the text the field has room for, from the first character
  // shown, with blanks after it.
  void show() {
    scroll_to_cursor();
    draw();
  }

 private:
  void draw() {
    int end = offset_;
    while (end < length_ && end + char_length(end) - offset_ <= cells_) end += char_length(end);
    win_goto(id_, x0_, y0_);
    win_write(id_, buffer_ + offset_, end - offset_);
    for (int cell = end - offset_; cell < cells_; ++cell) win_write(id_, " ", 1);
  }

  // A text longer than the field scrolls so that the cursor stays in it;
  // true when it did.
  bool scroll_to_cursor() {
    int before = offset_;
    // A text the field holds whole stays whole; the cursor after its last
    // character may stand just past the field.
    if (length_ <= cells_) {
      offset_ = 0;
      return offset_ != before;
    }
    if (cursor_ < offset_) offset_ = cursor_;
    int under = cursor_ < length_ ? char_length(cursor_) : 1;
    while (cursor_ - offset_ + under > cells_ && offset_ < cursor_) offset_ += char_length(offset_);
    return offset_ != before;
  }

  // What does not fit is refused as it is typed, never cut afterwards.
  void refuse() { beep(REFUSED_BEEP_MS, REFUSED_BEEP_HZ); }

  void put(uint8_t first, uint8_t second, int n) {
    if (overwrite_ && cursor_ < length_) {
      overwrite(first, second, n);
      return;
    }
    if (length_ + n > limit_) {
      refuse();
      return;
    }
    std::memmove(buffer_ + cursor_ + n, buffer_ + cursor_,
                 static_cast<size_t>(length_ - cursor_ + 1));
    buffer_[cursor_] = static_cast<char>(first);
    if (n == 2) buffer_[cursor_ + 1] = static_cast<char>(second);
    length_ += n;
    cursor_ += n;
    show();
  }

  void overwrite(uint8_t first, uint8_t second, int n) {
    int old = char_length(cursor_);
    int end = cursor_ + n;  // the first byte after the new character
    if (end > length_) {
      // A two-byte character over a one-byte last character: the text grows
      // by one byte, so it has to fit the limit like an inserted one.
      if (end > limit_) {
        refuse();
        return;
      }
      buffer_[end] = '\0';
      length_ = end;
    } else if (n == 2 && old == 1 && char_length(cursor_ + 1) == 2) {
      // It covers the first half of the next character too.
      buffer_[cursor_ + 2] = ' ';
    } else if (n == 1 && old == 2) {
      buffer_[cursor_ + 1] = ' ';  // the orphaned second half
    }
    buffer_[cursor_] = static_cast<char>(first);
    if (n == 2) buffer_[cursor_ + 1] = static_cast<char>(second);
    cursor_ += n;
    show();
  }

  int id_;
  char* buffer_;
  int limit_;
  int cells_;
  int x0_;
  int y0_;
  int length_ = 0;
  int cursor_ = 0;
  int offset_ = 0;  // the first byte shown
  bool overwrite_ = false;
  uint8_t lead_ = 0;
};

}  // namespace

namespace {

// One key for the field: 0 while the input goes on, else the key that ends
// it (RETURN, ESC with the text cleared, or a key with a modifier).
int take_key(Editor& editor, KeyCode key) {
  if (editor.completes_character(key)) return 0;
  switch (key) {
    case KEY_BS:
      editor.back_space();
      return 0;
    case KEY_LEFT:
      editor.left();
      return 0;
    case KEY_RIGHT:
      editor.right();
      return 0;
    case KEY_SHIFT_LEFT:
      editor.home();
      return 0;
    case KEY_SHIFT_RIGHT:
      editor.end();
      return 0;
    case KEY_DEL:
      editor.delete_at_cursor();
      return 0;
    case KEY_INS:
      editor.toggle_mode();
      return 0;
    case KEY_RETURN:
      return KEY_RETURN;
    case KEY_ESC:
      editor.clear();
      return KEY_ESC;
    default:
      if (key & KEY_MODIFIER_BITS) return key;
      editor.type(key);
      return 0;
  }
}

}  // namespace

int line_input(int id, char* buffer, int limit, uint16_t colour, int cells) {
  const Window* w = win_get(id);
  if (w == nullptr || buffer == nullptr) return -1;
  if (cells <= 0 || cells > limit) cells = limit;
  int x0 = w->cur_col - w->margin + 1;
  int y0 = w->cur_row - w->margin + 1;
  win_paint(id, x0, y0, x0 + cells - 1, y0, colour);
  win_set_colour(id, colour);
  win_activate(id);
  win_set_cursor_shape(id, CURSOR_UNDERLINE);

  Editor editor(id, buffer, limit, cells, x0, y0);
  editor.show();
  int result = 0;
  while (result == 0) {
    editor.place_cursor();
    KeyCode key = 0;
    while ((key = key_poll()) == 0) {
    }
    result = take_key(editor, key);
  }
  win_activate(ROOT_WINDOW);
  return result;
}
