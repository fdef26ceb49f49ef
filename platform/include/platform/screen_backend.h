// What a display back end of the text VRAM provides (platform internal: the
// terminal and the headless back ends implement it, screen.h dispatches).
#pragma once

#include "platform/screen.h"

namespace vram {

struct CursorState {
  int shape = 0;  // 0 none, 1 block, 2 underline
  int col = 0;
  int row = 0;
};

class ScreenBackend {
 public:
  virtual ~ScreenBackend() = default;
  virtual Geometry probe() = 0;
  // Whether there is a display at all (the terminal back end needs its input
  // and output to be a terminal).
  virtual bool present() { return true; }
  virtual bool open(int lines) = 0;
  virtual void close() = 0;
  // Shows the planes' first `lines` rows and the cursor.
  virtual void flush(const uint16_t* chars, const uint16_t* attrs, const CursorState& cursor) = 0;
  virtual void service() = 0;
  // What flush() left waiting: now, or once it has waited long enough.
  virtual void show_waiting() {}
  virtual void catch_up() {}
  virtual void invalidate() = 0;
  // Shows `lines` lines from now on, drawn afresh.
  virtual void set_lines(int) {}
  // Whether the display may have changed its size since the last call.
  virtual bool size_may_have_changed() { return true; }
  virtual void suspend() = 0;
  virtual bool is_suspended() = 0;
  virtual void tone(int ms, int hz) = 0;
  // Console output while the screen is down: text in the terminal's
  // encoding, or a clear of the terminal.
  virtual void console_text(const char* sjis, size_t count) = 0;
  virtual void console_clear() = 0;
};

ScreenBackend& terminal_backend();
ScreenBackend& headless_backend();

}  // namespace vram
