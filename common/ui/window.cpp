/*
 * Keeps up to ten overlapping windows, each with its own buffer of cells and colours, and shows
 * the parts that nothing covers. Drawing operations change the buffer first; win_refresh_span then
 * asks the owner map which cells belong to the window and writes those to video memory. The map is
 * filled from the stacking list by screen_repaint_rows, which must run when a window appears,
 * disappears or uncovers others. Nested operations are counted, so the terminal is flushed once,
 * when the outermost ends. windows_reset and then windows_make_root have to run before any other
 * window is opened.
 */
#include "common/ui/window.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/text/messages.h"
#include "common/text/sjis.h"
#include "common/ui/screen_cells.h"
#include "platform/run_state.h"
#include "platform/screen.h"

// Indexed by style, then by FramePart. Row 0 is empty because style 0 means no frame. The codes of
// style 4 end in 0Bh, which neither half test accepts, so each one stands in a single cell.
const uint16_t FRAME_STYLES[5][10] = {
    {},
    {0x95, 0x96, 0x98, 0x99, 0x9A, 0x9B, 0x91, 0x90, 0x92, 0x93},
    {0x95, 0x96, 0x9C, 0x9D, 0x9E, 0x9F, 0x91, 0x90, 0x92, 0x93},
    {0x87, 0x87, 0x87, 0x87, 0x87, 0x87, 0x87, 0x87, 0x87, 0x87},
    {0x240B, 0x260B, 0x300B, 0x360B, 0x390B, 0x3F0B, 0x500B, 0x5B0B, 0x4C0B, 0x400B},
};

namespace {

// The order must match the columns of FRAME_STYLES; the right junction comes before the left one.
enum FramePart {
  HORIZONTAL = 0,
  VERTICAL,
  TOP_LEFT,
  TOP_RIGHT,
  BOTTOM_LEFT,
  BOTTOM_RIGHT,
  JUNCTION_TOP,
  JUNCTION_BOTTOM,
  JUNCTION_RIGHT,
  JUNCTION_LEFT,
};
// Style 4 draws its right and bottom edges heavier, as a shadow.
constexpr uint16_t STYLE4_RIGHT_EDGE = 0x270B;
constexpr uint16_t STYLE4_BOTTOM_EDGE = 0x250B;
constexpr uint16_t HINT_KEY_COLOUR = 0x020E;
constexpr uint16_t HINT_TEXT_COLOUR = 0x000F;
constexpr uint8_t NO_OWNER = 0xFF;

// The slots are fixed storage, and a window's id is its slot number. Stacking order is separate: a
// doubly linked list runs through the slots from bottom to top.
struct WindowStack {
  Window windows[WINDOW_SLOTS];
  Window* bottom = nullptr;
  Window* top = nullptr;
  // Id of the window whose cursor is shown; it has no bearing on the stacking order.
  int active = 0;
  // Which window shows at each cell of the screen (NO_OWNER: none).
  uint8_t* owner_map = nullptr;
  int map_lines = 0;
  int map_cols = 0;           // the owner map's width, the screen's when it was made
  int allocations_left = -1;  // tests: allocations that succeed, -1 all
  // Every public operation shows its result in the terminal once it is
  // done; nested operations leave that to the outermost.
  int depth = 0;

  WindowStack() = default;
  WindowStack(const WindowStack&) = delete;
  WindowStack& operator=(const WindowStack&) = delete;
  // The buffers go with the run; the screen is the screen's to put back.
  ~WindowStack() {
    for (Window& w : windows) delete[] w.chars;
    delete[] owner_map;
  }
};

WindowStack& stack() { return run::state<WindowStack>(); }

// Returns null instead of throwing when there is no memory. A positive countdown drops by one per
// request and stays at 0 once it gets there, so later requests fail too; -1 is left alone.
template <typename T>
T* allocate(size_t count) {
  int& left = stack().allocations_left;
  if (left == 0) return nullptr;
  if (left > 0) --left;
  return new (std::nothrow) T[count];
}

}  // namespace

ScreenBatch::ScreenBatch() { ++stack().depth; }
// A win_printf, for example, passes through win_write and perhaps win_scroll, but only the return
// to depth 0 flushes.
ScreenBatch::~ScreenBatch() {
  if (--stack().depth == 0) vram::flush();
}

namespace {

using Update = ScreenBatch;

// The gate for operations that take an id: a free slot has id -1, and after windows_release a slot
// may keep its id but has no buffer.
Window* usable(int id) {
  if (id < 0 || id >= WINDOW_SLOTS) return nullptr;
  Window* w = &stack().windows[id];
  if (w->id < 0 || w->chars == nullptr) return nullptr;
  return w;
}

bool is_shown(const Window* w) { return !(w->flags & WIN_HIDDEN); }
// With width 20 and margin 1 the last interior column is 18; columns 0 and 19 hold the frame.
int last_col(const Window* w) { return w->width - w->margin - 1; }
int last_row(const Window* w) { return w->height - w->margin - 1; }

// Drops cells outside the buffer, so callers such as put_pair and win_vline can pass a column
// without checking it first.
void set_cell(Window* w, int col, int row, uint16_t cell, uint16_t colour) {
  if (col < 0 || col >= w->width || row < 0 || row >= w->height) return;
  w->chars[row * w->width + col] = cell;
  w->attrs[row * w->width + col] = colour;
}

// Checks against the map's own size, not the current screen size, because the map keeps the
// dimensions it was allocated with.
uint8_t owner_at(const WindowStack& s, int col, int row) {
  if (s.owner_map == nullptr || col < 0 || col >= s.map_cols || row < 0 || row >= s.map_lines)
    return NO_OWNER;
  return s.owner_map[row * s.map_cols + col];
}

// A window on the lines below the root's, which are the function-key
// line's, stays in front of every box: a box too tall for the screen is
// cut above it instead of covering it.
bool in_front(const WindowStack& s, const Window* w) {
  const Window* root = &s.windows[ROOT_WINDOW];
  return w != root && root->id == ROOT_WINDOW && root->chars != nullptr &&
         w->top >= root->top + root->height;
}

// Overwrites whatever owner was there, so the last window marked wins. Callers must therefore mark
// from the bottom of the stack to the top.
void mark(WindowStack& s, const Window* w, uint8_t value) {
  if (s.owner_map == nullptr) return;
  int r0 = std::max<int>(w->top, 0);
  int r1 = std::min<int>(w->top + w->height, s.map_lines);
  int c0 = std::max<int>(w->left, 0);
  int c1 = std::min<int>(w->left + w->width, s.map_cols);
  for (int r = r0; r < r1; ++r)
    for (int c = c0; c < c1; ++c) s.owner_map[r * s.map_cols + c] = value;
}

// Takes a hidden or closed window's marks away, so that cells no other
// window covers stop naming it.
void unmark(const Window* w) {
  WindowStack& s = stack();
  if (s.owner_map == nullptr) return;
  uint8_t self = static_cast<uint8_t>(w->id);
  int r0 = std::max<int>(w->top, 0);
  int r1 = std::min<int>(w->top + w->height, s.map_lines);
  int c0 = std::max<int>(w->left, 0);
  int c1 = std::min<int>(w->left + w->width, s.map_cols);
  for (int r = r0; r < r1; ++r)
    for (int c = c0; c < c1; ++c)
      if (s.owner_map[r * s.map_cols + c] == self) s.owner_map[r * s.map_cols + c] = NO_OWNER;
}

// Cells that a closed or hidden window gave up and no other window covers
// are blanked, so that nothing of it stays behind on the screen.
void blank_unowned(int left, int top, int width, int height) {
  const WindowStack& s = stack();
  if (s.owner_map == nullptr) return;
  int r0 = std::max(top, 0);
  int r1 = std::min(top + height, s.map_lines);
  int c0 = std::max(left, 0);
  int c1 = std::min<int>(left + width, s.map_cols);
  for (int r = r0; r < r1; ++r) {
    for (int c = c0; c < c1; ++c) {
      // Callers repaint first, which marks the remaining windows again; a cell still without an
      // owner here is covered by none of them.
      if (s.owner_map[r * s.map_cols + c] != NO_OWNER) continue;
      vram::chars()[vram::index(c, r)] = 0x20;
      vram::attrs()[vram::index(c, r)] = colour_to_attr(0x0007);
    }
  }
}

// Moves the terminal cursor only for the active window, and only if its shape is not CURSOR_NONE
// and its column is not left of the window.
void place_cursor(const Window* w) {
  if (w->id != stack().active || (w->flags & 0xFF) == 0 || w->cur_col < 0) return;
  vram::cursor_place(w->left + w->cur_col, w->top + w->cur_row);
}

void apply_cursor(const Window* w) {
  vram::cursor_shape(w->flags & 0xFF);
  place_cursor(w);
}

void refresh_rows(Window* w, int first_row, int last_row_incl) {
  for (int r = std::max(first_row, 0); r <= std::min<int>(last_row_incl, w->height - 1); ++r)
    win_refresh_span(w->id, 0, w->width, r);
}

void repaint_window_lines(const Window* w) { screen_repaint_rows(w->top, w->top + w->height - 1); }

// The cells written since the last copy to the screen, on the current row.
struct Span {
  int row = 0;
  int lo = 0;
  int hi = -1;
  // A span covers one row. Touching another row starts afresh and forgets the old cells, so they
  // must have been copied by then.
  void touch(int r, int col) {
    if (hi < lo || r != row) {
      row = r;
      lo = hi = col;
    } else {
      lo = std::min(lo, col);
      hi = std::max(hi, col);
    }
  }
  // Leaves the span empty, so a second copy without new cells does nothing.
  void copy(const Window* w) {
    if (hi >= lo) win_refresh_span(w->id, lo, hi - lo + 1, row);
    hi = lo - 1;
  }
};

// At a negative column the cell is not stored but the cursor still advances: text started at
// column -3 loses its first three cells and goes on at the left edge.
void put_text_cell(Window* w, Span* span, uint16_t cell) {
  if (w->cur_col >= 0) {
    set_cell(w, w->cur_col, w->cur_row, cell, w->text_attr);
    span->touch(w->cur_row, w->cur_col);
  }
  ++w->cur_col;
}

// Copies before moving, because the next touch on a new row would discard the pending cells.
void new_line(Window* w, Span* span) {
  span->copy(w);
  win_newline(w->id);
}

// Fills the buffer only; the caller's repaint brings the frame to the screen.
void draw_frame(Window* w, int style, uint16_t colour) {
  const uint16_t* codes = FRAME_STYLES[style];
  int right = w->width - 1;
  int bottom = w->height - 1;
  uint16_t bottom_edge = style == 4 ? STYLE4_BOTTOM_EDGE : codes[HORIZONTAL];
  uint16_t right_edge = style == 4 ? STYLE4_RIGHT_EDGE : codes[VERTICAL];
  for (int c = 0; c <= right; ++c) {
    set_cell(w, c, 0, codes[HORIZONTAL], colour);
    set_cell(w, c, bottom, bottom_edge, colour);
  }
  for (int r = 0; r <= bottom; ++r) {
    set_cell(w, 0, r, codes[VERTICAL], colour);
    set_cell(w, right, r, right_edge, colour);
  }
  // The corners come last, since both loops above have written edge codes into them.
  set_cell(w, 0, 0, codes[TOP_LEFT], colour);
  set_cell(w, right, 0, codes[TOP_RIGHT], colour);
  set_cell(w, 0, bottom, codes[BOTTOM_LEFT], colour);
  set_cell(w, right, bottom, codes[BOTTOM_RIGHT], colour);
}

// attrs points into the block that chars owns, so there is one delete for both. The null pointer
// makes usable() reject the window from here on.
void free_buffers(Window* w) {
  delete[] w->chars;
  w->chars = nullptr;
  w->attrs = nullptr;
}

// The ends of the list are moved while the window's own links are still intact; those are cleared
// last.
void unlink(Window* w) {
  WindowStack& s = stack();
  if (w == s.bottom) s.bottom = w->above;
  if (w == s.top) s.top = w->below;
  if (w->below) w->below->above = w->above;
  if (w->above) w->above->below = w->below;
  w->above = w->below = nullptr;
}

}  // namespace

const Window* win_get(int id) { return usable(id); }
Window* win_record(int id) { return usable(id); }
const uint8_t* owner_map() { return stack().owner_map; }
void ui_fail_allocations_after(int n) { stack().allocations_left = n; }

// The buffers must be freed before the slots are overwritten, or their pointers would be lost.
void windows_reset() {
  windows_release();
  WindowStack& s = stack();
  for (int i = 0; i < WINDOW_SLOTS; ++i) s.windows[i] = Window{};
  s.bottom = s.top = nullptr;
  s.active = 0;
}

// Ids and stacking links stay as they are. win_open looks for a slot with a negative id, so
// windows_reset has to run before the slots can be used again.
void windows_release() {
  WindowStack& s = stack();
  for (Window& w : s.windows) free_buffers(&w);
  delete[] s.owner_map;
  s.owner_map = nullptr;
  s.map_lines = 0;
  s.map_cols = 0;
}

// Expects freshly reset slots, so that win_open hands out slot 0, and a screen size that is
// already set. With 25 lines and 1 reserved, the root gets 24 lines and the last one is left to
// the function keys.
int windows_make_root(int reserved_lines) {
  WindowStack& s = stack();
  s.map_lines = screen_lines();
  s.map_cols = screen_cols();
  s.owner_map = allocate<uint8_t>(static_cast<size_t>(s.map_cols) * s.map_lines);
  if (s.owner_map == nullptr) {
    s.map_lines = 0;
    s.map_cols = 0;
    return -1;
  }
  std::memset(s.owner_map, NO_OWNER, static_cast<size_t>(s.map_cols) * s.map_lines);
  int id = win_open(1, 1, screen_cols(), screen_lines() - reserved_lines, 0x000F);
  if (id != ROOT_WINDOW) {
    windows_release();
    return -1;
  }
  Window* root = &s.windows[ROOT_WINDOW];
  // win_open leaves a window hidden. The root is shown by clearing its flags and marking its cells
  // directly, which needs no stacking pass while it is the only window.
  root->flags = 0;
  s.active = ROOT_WINDOW;
  mark(s, root, ROOT_WINDOW);
  return 0;
}

// Returns the id, -1 when no slot is free, or -2 for a bad size or lack of memory. x and y are
// 1-based screen positions. The window starts on top of the stack but hidden, so nothing appears
// until win_decorate or win_show.
int win_open(int x, int y, int w, int h, uint16_t colour) {
  WindowStack& s = stack();
  int id = -1;
  for (int i = 0; i < WINDOW_SLOTS; ++i) {
    if (s.windows[i].id < 0) {
      id = i;
      break;
    }
  }
  if (id < 0) return -1;
  if (w <= 0 || h <= 0 || w > 0x7FFF / 2 || h > 0x7FFF / 2) return -2;
  size_t cells = static_cast<size_t>(w) * static_cast<size_t>(h);
  // One block holds both halves: for 80 x 25 it has 4000 entries, with the colours starting at
  // entry 2000.
  uint16_t* block = allocate<uint16_t>(cells * 2);
  if (block == nullptr) return -2;
  Window& win = s.windows[id];
  win = Window{};
  win.id = static_cast<int16_t>(id);
  win.width = static_cast<int16_t>(w);
  win.height = static_cast<int16_t>(h);
  win.left = static_cast<int16_t>(x - 1);
  win.top = static_cast<int16_t>(y - 1);
  win.flags = WIN_HIDDEN;
  win.fill_attr = win.text_attr = colour;
  win.chars = block;
  win.attrs = block + cells;
  std::fill_n(win.chars, cells, uint16_t{0x20});
  std::fill_n(win.attrs, cells, colour);
  win.below = s.top;
  if (s.top) s.top->above = &win;
  s.top = &win;
  if (s.bottom == nullptr) s.bottom = &win;
  return id;
}

// Frame, title and hint are drawn with margin 0, so that they can reach the border; the margin
// becomes 1 afterwards if there is a frame. Unless WIN_KEEP_HIDDEN is set, all flags are cleared,
// which shows the window but also removes WIN_NOWRAP and the cursor shape. Set those after this
// call.
void win_decorate(int id, int style, uint16_t frame_colour, uint16_t title_colour,
                  const char* title, int esc_hint) {
  Window* w = usable(id);
  if (w == nullptr) return;
  Update update;
  if (style < 0 || style > 4) style = 0;
  w->margin = 0;
  w->lead_byte = 0;
  if (style != 0) draw_frame(w, style, frame_colour);
  uint16_t saved_attr = w->text_attr;
  if (title != nullptr) {
    w->cur_col = 2;
    w->cur_row = 0;
    w->text_attr = title_colour;
    // A leading 'c' asks for centring and is not printed: "cMenu" shows Menu in the middle of the
    // top edge.
    if (title[0] == 'c') {
      win_center(id, title + 1);
    } else {
      win_puts(id, title);
    }
    w->text_attr = saved_attr;
  }
  if (esc_hint != 0) {
    w->lead_byte = 0;  // a title cut inside a character must not swallow the hint
    w->cur_row = static_cast<int16_t>(w->height - 1);
    // Leaves ten cells at the right end of the bottom row: column 30 in a window 40 wide.
    w->cur_col = static_cast<int16_t>(w->width - 10);
    w->text_attr = HINT_KEY_COLOUR;
    win_puts(id, text::HINT_ESC);
    w->text_attr = HINT_TEXT_COLOUR;
    win_puts(id, text::HINT_CANCEL);
    w->text_attr = saved_attr;
  }
  w->cur_col = w->cur_row = 0;
  w->lead_byte = 0;
  if (style != 0) {
    w->margin = 1;
    w->cur_col = w->cur_row = 1;
  }
  if (!(w->flags & WIN_KEEP_HIDDEN)) w->flags = 0;
  screen_repaint_rows(w->top, w->top + w->height + 1);
}

// The marks go first, while the id that identifies them is still in the slot. Then the windows
// beneath are repainted and the cells left over are blanked. Position and size can still be read
// after the id is -1, because the slot is not wiped until it is opened again.
void win_close(int id) {
  Window* w = usable(id);
  if (w == nullptr) return;
  Update update;
  bool shown = is_shown(w);
  unmark(w);
  free_buffers(w);
  unlink(w);
  int top = w->top;
  int height = w->height;
  w->id = -1;
  if (shown) {
    screen_repaint_rows(top, top + height - 1);
    blank_unowned(w->left, top, w->width, height);
  }
}

// Hiding also sets WIN_KEEP_HIDDEN, and showing does not clear it, so a later win_decorate leaves
// this window's flags as they are.
void win_show(int id, int show) {
  Window* w = usable(id);
  if (w == nullptr) return;
  Update update;
  if (show != 0) {
    w->flags &= static_cast<uint16_t>(~WIN_HIDDEN);
  } else {
    w->flags |= WIN_HIDDEN | WIN_KEEP_HIDDEN;
    unmark(w);
  }
  repaint_window_lines(w);
  if (show == 0) blank_unowned(w->left, w->top, w->width, w->height);
}

void win_set_flags(int id, uint16_t bits) {
  Window* w = usable(id);
  if (w == nullptr) return;
  w->flags |= bits;
}

// With margin 1, column 1 becomes buffer column 1; with margin 0 it becomes 0. Negative values are
// stored unchanged, which lets text begin left of the window. A position past the width or height
// is ignored altogether. A pending lead byte is dropped, since its trail byte would land somewhere
// else.
void win_goto(int id, int col, int row) {
  Window* w = usable(id);
  if (w == nullptr || col > w->width || row > w->height) return;
  Update update;
  w->cur_col = static_cast<int16_t>(col < 0 ? col : w->margin + col - 1);
  w->cur_row = static_cast<int16_t>(row < 0 ? row : w->margin + row - 1);
  w->lead_byte = 0;
  place_cursor(w);
}

void win_set_colour(int id, uint16_t colour) {
  Window* w = usable(id);
  if (w) w->text_attr = colour;
}

void win_set_cursor_shape(int id, int shape) {
  Window* w = usable(id);
  if (w == nullptr) return;
  Update update;
  w->flags = static_cast<uint16_t>((w->flags & 0xFF00) | (shape & 0xFF));
  if (id == stack().active) apply_cursor(w);
}

// Gives the window the cursor but does not raise it.
void win_activate(int id) {
  Window* w = usable(id);
  if (w == nullptr) return;
  Update update;
  stack().active = id;
  apply_cursor(w);
}

int win_active() { return stack().active; }

namespace {

// The trail byte of a two-byte character: both halves at the cursor.
void put_pair(Window* w, Span* span, uint8_t trail) {
  uint16_t cell = sjis_to_cell(static_cast<uint8_t>(w->lead_byte), trail);
  if (w->cur_col >= 0) {
    set_cell(w, w->cur_col, w->cur_row, cell, w->text_attr);
    set_cell(w, w->cur_col + 1, w->cur_row, static_cast<uint16_t>(cell + 0x80), w->text_attr);
    span->touch(w->cur_row, w->cur_col);
    // The right half may lie past the buffer, where set_cell drops it; the span must stop at the
    // last column as well.
    span->touch(w->cur_row, std::min(w->cur_col + 1, w->width - 1));
  }
  w->cur_col = static_cast<int16_t>(w->cur_col + 2);
  w->lead_byte = 0;
}

// A lead byte waits for its trail byte, on the next line when the pair would
// not fit on this one; without wrapping the pair is dropped.
void take_lead(Window* w, Span* span, bool nowrap, uint8_t lead) {
  // In a window 20 wide with margin 1, column 18 is the last interior one, so a pair can no longer
  // start there.
  if (w->cur_col >= w->width - w->margin - 1) {
    if (nowrap) {
      // Moves the cursor past the edge so that win_write skips the rest of the text. Otherwise the
      // trail byte would be drawn as a character of its own.
      w->cur_col = w->width;
      return;
    }
    new_line(w, span);
  }
  w->lead_byte = lead;
}

void put_tab(Window* w, Span* span, bool nowrap) {
  // The original's rule: (column mod 8) blanks, 7 at a multiple of 8.
  int n = ((w->cur_col % 8) + 8) % 8;
  if (n == 0) n = 7;
  for (int k = 0; k < n; ++k) {
    put_text_cell(w, span, 0x20);
    if (w->cur_col >= w->width - w->margin) {
      if (nowrap) {
        w->cur_col = w->width;
        break;
      }
      // The remaining blanks continue on the new line.
      new_line(w, span);
    }
  }
}

}  // namespace

// Wrapping is put off until the next byte arrives, so filling the last column of the last row does
// not scroll yet. The lead byte is kept in the window, not in this call, so the two bytes of a
// character may come in separate writes. Control bytes below 1Ch other than tab and line feed are
// ignored.
void win_write(int id, const char* text, int count) {
  Window* w = usable(id);
  if (w == nullptr || text == nullptr) return;
  Update update;
  bool nowrap = w->flags & WIN_NOWRAP;
  Span span;
  for (int i = 0; i < count; ++i) {
    auto b = static_cast<uint8_t>(text[i]);
    if (w->cur_col >= w->width - w->margin) {
      if (nowrap) continue;
      new_line(w, &span);
    }
    if (w->lead_byte != 0) {
      put_pair(w, &span, b);
    } else if (sjis::is_lead(b)) {
      take_lead(w, &span, nowrap, b);
    } else if (b == 0x0A) {
      if (!nowrap) new_line(w, &span);
    } else if (b == 0x09) {
      put_tab(w, &span, nowrap);
    } else if (b >= 0x1C) {
      put_text_cell(w, &span, b);
    }
  }
  span.copy(w);
  place_cursor(w);
  if (id == ROOT_WINDOW) screen_echo(text, count);
}

void win_puts(int id, const char* text) {
  if (text) win_write(id, text, static_cast<int>(std::strlen(text)));
}

void win_putc(int id, char byte) { win_write(id, &byte, 1); }

namespace {
void vprint(int id, const char* format, va_list args) {
  // Holds 259 bytes and the terminator; longer output is cut.
  char buffer[260];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  win_puts(id, buffer);
}
}  // namespace

void win_printf(int id, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprint(id, format, args);
  va_end(args);
}

void root_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprint(ROOT_WINDOW, format, args);
  va_end(args);
}

void win_center(int id, const char* text) {
  Window* w = usable(id);
  if (w == nullptr || text == nullptr) return;
  Update update;
  int16_t col = w->cur_col;
  int16_t row = w->cur_row;
  int length = static_cast<int>(std::strlen(text));
  // A byte of text takes one cell, and a two-byte character two, so the byte length serves as the
  // width. Width 40, margin 0 and 4 bytes give column 18. Text wider than the window can give a
  // negative column, which cuts it at the left.
  w->cur_col = static_cast<int16_t>(w->margin + (w->width - 2 * w->margin - length) / 2);
  win_puts(id, text);
  w->cur_col = col;
  w->cur_row = row;
}

// On the last interior row the contents move up and the cursor row stays; elsewhere the cursor
// goes down one row.
void win_newline(int id) {
  Window* w = usable(id);
  if (w == nullptr) return;
  Update update;
  if (w->cur_row >= last_row(w)) {
    win_scroll(id, 1);
  } else {
    ++w->cur_row;
  }
  w->cur_col = w->margin;
  place_cursor(w);
}

// Uses the colour given to win_open, not the current text colour, and leaves the frame alone.
void win_clear(int id) {
  Window* w = usable(id);
  if (w == nullptr) return;
  Update update;
  for (int r = w->margin; r <= last_row(w); ++r)
    for (int c = w->margin; c <= last_col(w); ++c) set_cell(w, c, r, 0x20, w->fill_attr);
  w->cur_col = w->cur_row = w->margin;
  refresh_rows(w, w->margin, last_row(w));
  place_cursor(w);
}

// Afterwards the cursor is at the left margin of the same row, not where clearing began.
void win_clear_eol(int id) {
  Window* w = usable(id);
  if (w == nullptr) return;
  Update update;
  for (int c = std::max<int>(w->cur_col, 0); c <= last_col(w); ++c)
    set_cell(w, c, w->cur_row, 0x20, w->fill_attr);
  refresh_rows(w, w->cur_row, w->cur_row);
  w->cur_col = w->margin;
  place_cursor(w);
}

namespace {
// An interior rectangle in buffer coordinates, cut to the buffer.
struct Rect {
  int c0, r0, c1, r1;
};
// Both corners are inclusive. The cut is to the buffer, not the interior, so coordinate 0 reaches
// the frame when the margin is 1. A rectangle wholly outside ends up with its end before its
// start, and the callers' loops do nothing.
Rect interior_rect(const Window* w, int x1, int y1, int x2, int y2) {
  Rect r{w->margin + x1 - 1, w->margin + y1 - 1, w->margin + x2 - 1, w->margin + y2 - 1};
  r.c0 = std::max(r.c0, 0);
  r.r0 = std::max(r.r0, 0);
  r.c1 = std::min<int>(r.c1, w->width - 1);
  r.r1 = std::min<int>(r.r1, w->height - 1);
  return r;
}
}  // namespace

void win_fill(int id, int x1, int y1, int x2, int y2, uint16_t cell, uint16_t colour) {
  Window* w = usable(id);
  if (w == nullptr) return;
  Update update;
  Rect r = interior_rect(w, x1, y1, x2, y2);
  for (int row = r.r0; row <= r.r1; ++row)
    for (int col = r.c0; col <= r.c1; ++col) set_cell(w, col, row, cell, colour);
  refresh_rows(w, r.r0, r.r1);
}

void win_put_cell(int id, int x, int y, uint16_t cell, uint16_t colour) {
  Window* w = usable(id);
  if (w == nullptr) return;
  Update update;
  int col = w->margin + x - 1;
  int row = w->margin + y - 1;
  if (col < 0 || col >= w->width || row < 0 || row >= w->height) return;
  set_cell(w, col, row, cell, colour);
  win_refresh_span(id, col, 1, row);
}

// Changes colours and keeps the characters. It may write attrs without set_cell because the
// rectangle has already been cut to the buffer.
void win_paint(int id, int x1, int y1, int x2, int y2, uint16_t colour) {
  Window* w = usable(id);
  if (w == nullptr) return;
  Update update;
  Rect r = interior_rect(w, x1, y1, x2, y2);
  for (int row = r.r0; row <= r.r1; ++row) {
    for (int col = r.c0; col <= r.c1; ++col) w->attrs[row * w->width + col] = colour;
    if (r.c1 >= r.c0) win_refresh_span(id, r.c0, r.c1 - r.c0 + 1, row);
  }
}

// Unlike the other drawing operations, it takes col as a 0-based buffer column. The line runs from
// the top edge to the bottom edge, with junction codes where it meets them, and the margin is set
// to 1 even if no frame was drawn.
void win_vline(int id, int style, uint16_t colour, int col) {
  Window* w = usable(id);
  if (w == nullptr || style < 1 || style > 4) return;
  Update update;
  const uint16_t* codes = FRAME_STYLES[style];
  int bottom = w->height - 1;
  for (int r = 0; r <= bottom; ++r) {
    uint16_t cell = r == 0        ? codes[JUNCTION_TOP]
                    : r == bottom ? codes[JUNCTION_BOTTOM]
                                  : codes[VERTICAL];
    set_cell(w, col, r, cell, colour);
  }
  w->margin = 1;
  refresh_rows(w, 0, bottom);
}

// A positive direction moves the interior up one row, any other value moves it down. The frame and
// the cursor stay where they are.
void win_scroll(int id, int direction) {
  Window* w = usable(id);
  if (w == nullptr) return;
  Update update;
  int first = w->margin;
  int last = last_row(w);
  int c0 = w->margin;
  int n = last_col(w) - c0 + 1;
  if (last < first || n <= 0) return;
  auto move_row = [&](int to, int from) {
    // Cells are two bytes each, hence n * 2.
    std::memcpy(w->chars + to * w->width + c0, w->chars + from * w->width + c0, n * 2);
    std::memcpy(w->attrs + to * w->width + c0, w->attrs + from * w->width + c0, n * 2);
    win_refresh_span(id, c0, n, to);
  };
  int blank = first;
  if (direction > 0) {
    // Each row is overwritten only after it has been copied on, so this runs top to bottom, and
    // the other direction bottom to top.
    for (int r = first; r < last; ++r) move_row(r, r + 1);
    blank = last;
  } else {
    for (int r = last; r > first; --r) move_row(r, r - 1);
  }
  for (int c = c0; c < c0 + n; ++c) set_cell(w, c, blank, 0x20, w->fill_attr);
  win_refresh_span(id, c0, n, blank);
}

int win_usable_lines() {
  const Window* root = usable(ROOT_WINDOW);
  if (root == nullptr) return screen_lines();
  return std::clamp<int>(root->top + root->height, 1, screen_lines());
}

int win_fit_line(int line, int height) {
  int last = win_usable_lines() - height + 1;
  return std::max(std::min(line, last), 1);
}

// Copies window cells to video memory. col and row are 0-based buffer positions with the frame
// included. Cells that the map gives to another window are skipped, so callers may refresh whole
// rows without regard to overlap.
void win_refresh_span(int id, int col, int count, int row) {
  Window* w = usable(id);
  if (w == nullptr || row < 0 || row >= w->height) return;
  Update update;
  const WindowStack& s = stack();
  int screen_row = w->top + row;
  if (screen_row < 0 || screen_row >= s.map_lines) return;
  uint16_t* vchars = vram::chars();
  uint16_t* vattrs = vram::attrs();
  uint8_t self = static_cast<uint8_t>(id);
  int end = std::min(col + count, static_cast<int>(w->width));
  for (int c = std::max(col, 0); c < end; ++c) {
    int screen_col = w->left + c;
    if (owner_at(s, screen_col, screen_row) != self) continue;
    uint16_t cell = w->chars[row * w->width + c];
    uint16_t colour = w->attrs[row * w->width + c];
    // Half a character never shows at a window border.
    if (cell_is_left_half(cell) && owner_at(s, screen_col + 1, screen_row) != self) cell = 0x20;
    if (cell_is_right_half(cell) && owner_at(s, screen_col - 1, screen_row) != self) cell = 0x20;
    int at = vram::index(screen_col, screen_row);
    vchars[at] = cell;
    vattrs[at] = colour_to_attr(colour);
  }
}

// first and last are 0-based screen lines, both inclusive. They limit the copying only; marking
// covers the windows in full, so the owner map is right for the whole screen afterwards.
void screen_repaint_rows(int first, int last) {
  Update update;
  WindowStack& s = stack();
  // Two passes, each from bottom to top: ordinary windows first, then those below the root's
  // lines, whose marks therefore win.
  for (bool front : {false, true})
    for (Window* w = s.bottom; w; w = w->above)
      if (w->chars && is_shown(w) && in_front(s, w) == front)
        mark(s, w, static_cast<uint8_t>(w->id));
  for (Window* w = s.bottom; w; w = w->above) {
    if (w->chars == nullptr || !is_shown(w)) continue;
    for (int r = 0; r < w->height; ++r) {
      int line = w->top + r;
      if (line >= first && line <= last) win_refresh_span(w->id, 0, w->width, r);
    }
  }
}
