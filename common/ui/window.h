// Overlapping text windows over the text screen.
//
// A window keeps its whole contents (cell codes and colour values) and is
// copied onto the screen only where no shown window above it covers the
// cell; a window on the lines below the root window (the function-key line)
// is in front of every other. Positions given to the operations are
// interior coordinates: 1-based from the first cell inside the frame (or
// the window's corner without one).
#pragma once

#include <cstdint>

constexpr int WINDOW_SLOTS = 10;
constexpr int ROOT_WINDOW = 0;

// Window flags; the low byte is the cursor shape.
enum : uint16_t {
  CURSOR_NONE = 0,
  CURSOR_BLOCK = 1,
  CURSOR_UNDERLINE = 2,
  WIN_HIDDEN = 0x100,       // not shown, owns no screen cells
  WIN_NOWRAP = 0x200,       // clip at the right edge, ignore line feeds
  WIN_KEEP_HIDDEN = 0x400,  // win_decorate leaves the flags alone
};

// Colour values.
enum : uint16_t {
  COLOUR_BLACK = 0,
  COLOUR_BLUE = 1,
  COLOUR_GREEN = 2,
  COLOUR_CYAN = 3,
  COLOUR_RED = 4,
  COLOUR_MAGENTA = 5,
  COLOUR_YELLOW = 6,
  COLOUR_WHITE = 7,
  COLOUR_BLINK = 0x100,
  COLOUR_REVERSE = 0x200,
  COLOUR_UNDERLINE = 0x400,
  COLOUR_VLINE = 0x800,
};

struct Window {
  int16_t id = -1;  // -1: the slot is free
  int16_t width = 0;
  int16_t height = 0;
  int16_t left = 0;     // 0-based screen column
  int16_t top = 0;      // 0-based screen line
  int16_t cur_col = 0;  // 0-based from the left edge, frame included; may be negative
  int16_t cur_row = 0;
  uint16_t flags = 0;
  uint16_t fill_attr = 0;
  uint16_t text_attr = 0;
  int16_t margin = 0;
  uint16_t lead_byte = 0;
  uint16_t* chars = nullptr;  // width x height cell codes
  uint16_t* attrs = nullptr;  // width x height colour values, after chars
  Window* below = nullptr;
  Window* above = nullptr;
};

// The frame codes of styles 1-4: horizontal, vertical, the corners top-left,
// top-right, bottom-left, bottom-right, and the junctions on the top, bottom,
// right and left edges.
extern const uint16_t FRAME_STYLES[5][10];

// The window in a slot, or null for a free slot or an id outside 0..9.
const Window* win_get(int id);
// The same for the library's own drawing (the clock writes the root's cells).
Window* win_record(int id);

int win_open(int x, int y, int w, int h, uint16_t colour);
void win_decorate(int id, int style, uint16_t frame_colour, uint16_t title_colour,
                  const char* title, int esc_hint);
void win_close(int id);
void win_show(int id, int show);
void win_set_flags(int id, uint16_t bits);

void win_goto(int id, int col, int row);
void win_set_colour(int id, uint16_t colour);
void win_set_cursor_shape(int id, int shape);
void win_activate(int id);
int win_active();

void win_write(int id, const char* text, int count);
void win_puts(int id, const char* text);
void win_putc(int id, char byte);
void win_printf(int id, const char* format, ...) __attribute__((format(printf, 2, 3)));
void root_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void win_center(int id, const char* text);
void win_newline(int id);

void win_clear(int id);
void win_clear_eol(int id);
void win_fill(int id, int x1, int y1, int x2, int y2, uint16_t cell, uint16_t colour);
void win_put_cell(int id, int x, int y, uint16_t cell, uint16_t colour);
void win_paint(int id, int x1, int y1, int x2, int y2, uint16_t colour);
void win_vline(int id, int style, uint16_t colour, int col);
void win_scroll(int id, int direction);

// The screen lines (1 to the returned count) that a box may cover: those of
// the root window, since the lines below it belong to the function-key
// line; every line while there is no root.
int win_usable_lines();
// The 1-based line nearest `line` at which a window `height` lines high lies
// wholly on the usable lines; 1 for a window taller than they are.
int win_fit_line(int line, int height);

void win_refresh_span(int id, int col, int count, int row);
void screen_repaint_rows(int first, int last);

// Every drawing operation shows its result in the terminal when it ends.
// Code that builds a whole screen can hold a ScreenBatch meanwhile, so that
// the terminal gets one update for all of it.
class ScreenBatch {
 public:
  ScreenBatch();
  ~ScreenBatch();
  ScreenBatch(const ScreenBatch&) = delete;
  ScreenBatch& operator=(const ScreenBatch&) = delete;
};

// Used by the screen's start and stop.
void windows_reset();                       // all slots free
int windows_make_root(int reserved_lines);  // 0, or -1 without memory
void windows_release();                     // frees every buffer and the owner map
const uint8_t* owner_map();                 // screen_cols() x screen_lines(), FFh: no window

// Tests make the next allocations of the window layer fail: after `n` more
// successful ones, every one fails; -1 (the default) never.
void ui_fail_allocations_after(int n);
