// The list shell's screen: the title line, and one framed window with the
// section list on the left and the items of the current section (or the
// first lines of a file section's file) on the right.
#pragma once

#include <cstdint>

// Columns of the list window (0-based from its left edge, frame included,
// which are also the interior columns of the framed window).
constexpr int SECTION_PANE_FIRST = 1;
constexpr int SECTION_PANE_LAST = 26;
constexpr int PANE_DIVIDER = 27;
constexpr int ITEM_PANE_FIRST = 28;
constexpr int ITEM_PANE_LAST = 78;
constexpr int PREVIEW_LINE_BYTES = 128;  // a preview line: at most 127 bytes

// The number of list rows (screen lines less 4), set by draw_title_line.
int list_rows();

// The list window, -1 while it is closed.
int list_window();

// The title line on screen line 1 with the clock, and the function-key line.
void draw_title_line();

// Opens the list window with its frame, the list's title and the divider.
// The id, or -1.
int open_list_window();
void close_list_window();

// After the screen was laid out for a new height (screen_follow_resize):
// the title line and the list window again for the new number of rows, both
// cursors kept on their section and item, and the list redrawn.
void relayout_list_screen();

// Redraws the item pane and, while refresh is set, the section pane (and
// clears refresh).
void redraw_list();

enum class Pane { Sections = 0, Items = 1 };
enum class Cursor { Off = 0, On = 1 };
// Repaints the colour of one row without rewriting its text: the row of
// `section` in the section pane, or of view position `position` in the item
// pane. Rows outside the window are left alone.
void paint_cursor(Cursor on, Pane pane, int section, int position);

// The mark of a section's or item's flags: "○" present, "◎" new, "◇" only
// the third-family log, two blanks for none; with variant 1 (the forum's
// third view) "◇" present and "☆" new.
const char* list_mark(uint16_t flags, int variant);

// The list positions of SharedState, for the screen and the cursor code.
int current_section();
// The view the item pane shows at the current level (0 at levels 0 and 1).
int shown_view();
// The length of that view in the current section (0 when it was never
// built or there is no current section).
int shown_view_length();
// The item under the item cursor, or -1 when the cursor is not on an item
// of the view (the view was never built, or the position is past its end).
int item_under_cursor();
