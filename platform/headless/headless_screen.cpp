/*
 * Stands in for the terminal so that tests can drive the screen code and read back the result. The
 * backend draws nothing: it records tones, console text, the cursor and the number of flushes in a
 * per-run object. The text and colour readers bypass that record and look at the vram cells
 * directly, so they show what was written even before a flush. A test sets the size first, runs
 * the code, then reads the cells and the logs.
 */
#include "platform/headless_screen.h"

#include <string>
#include <vector>

#include "platform/encoding.h"
#include "platform/run_state.h"
#include "platform/screen_glyphs.h"

namespace headless_screen {
namespace {

// The make-believe terminal of a run and what it was asked to do.
class HeadlessBackend : public vram::ScreenBackend {
 public:
  vram::Geometry probe() override { return size; }
  bool open(int) override {
    suspended = false;
    return true;
  }
  void close() override { suspended = false; }
  void flush(const uint16_t*, const uint16_t*, const vram::CursorState& shown) override {
    suspended = false;
    cursor = shown;
    ++flushes;
  }
  // Like the terminal, a screen lent to a child is taken back by the next
  // flush or service.
  void service() override { suspended = false; }
  void invalidate() override {}
  void suspend() override { suspended = true; }
  bool is_suspended() override { return suspended; }
  void tone(int ms, int hz) override { tones.push_back({ms, hz}); }
  void console_text(const char* sjis, size_t count) override { console.append(sjis, count); }
  void console_clear() override { console += "<CLS>"; }

  vram::Geometry size;
  std::vector<Tone> tones;
  std::string console;
  vram::CursorState cursor;
  int flushes = 0;
  bool suspended = false;
};

HeadlessBackend& backend() { return run::state<HeadlessBackend>(); }

// A negative last row means the bottom line of the screen as it is now, so screen_text(0, -1)
// covers the whole screen.
int last_row(int last) { return last < 0 ? vram::lines() - 1 : last; }

std::string trim_right(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

void set_terminal_size(int columns, int lines) { backend().size = {columns, lines}; }

std::string row_text(int row) {
  std::string out;
  // The limit is the buffer's MAX_LINES, not the current line count, so rows below the visible
  // screen can be read too.
  if (row < 0 || row >= vram::MAX_LINES) return out;
  const uint16_t* chars = vram::chars() + vram::index(0, row);
  const uint16_t* attrs = vram::attrs() + vram::index(0, row);
  vram::split_row(chars, attrs, vram::COLUMNS, [&](const vram::Glyph& g) {
    // A glyph of 0 has no character to print; one space for each of its cells keeps what follows
    // in its column.
    if (g.glyph == 0) {
      out.append(static_cast<size_t>(g.cells), ' ');
    } else {
      sjis::append_utf8(g.glyph, &out);
    }
  });
  return out;
}

std::string screen_text(int first, int last) {
  std::string out;
  for (int r = first; r <= last_row(last); ++r) out += trim_right(row_text(r)) + "\n";
  return out;
}

// Gives one letter per cell, so a two-cell character yields two letters, unlike in row_text.
std::string row_colours(int row) {
  std::string out;
  if (row < 0 || row >= vram::MAX_LINES) return out;
  for (int c = 0; c < vram::COLUMNS; ++c) {
    auto a = static_cast<uint8_t>(vram::attrs()[vram::index(c, row)]);
    if (!(a & vram::ATTR_VISIBLE)) {
      out += '.';
      continue;
    }
    // The colour bits are regrouped into an index for the letters: blue and red give 1 + 4 = 5,
    // which is 'm', and with reverse set 'M'.
    int index = ((a & vram::ATTR_BLUE) ? 1 : 0) | ((a & vram::ATTR_GREEN) ? 2 : 0) |
                ((a & vram::ATTR_RED) ? 4 : 0);
    char letter = "kbgcrmyw"[index];
    out += (a & vram::ATTR_REVERSE) ? static_cast<char>(letter - 'a' + 'A') : letter;
  }
  return out;
}

std::string screen_colours(int first, int last) {
  std::string out;
  for (int r = first; r <= last_row(last); ++r) out += row_colours(r) + "\n";
  return out;
}

const std::vector<Tone>& tones() { return backend().tones; }
const std::string& console_log() { return backend().console; }
vram::CursorState cursor() { return backend().cursor; }
int flush_count() { return backend().flushes; }

// Clears the logs only; the terminal size, the last cursor and the suspended flag stay.
void reset_logs() {
  HeadlessBackend& b = backend();
  b.tones.clear();
  b.console.clear();
  b.flushes = 0;
}

}  // namespace headless_screen

namespace vram {
ScreenBackend& headless_backend() { return headless_screen::backend(); }
}  // namespace vram
