// The filer's screen: the title line, the three lines that describe the
// directory, the cursor entry and the tags, and the framed list window with
// the entries in one, two, three or five columns.
#pragma once

#include <cstddef>
#include <cstdint>

struct DirEntry;

// Cell width of each column_mode (0-4); a cell's pitch is its width + 3.
constexpr int FILER_COLUMN_WIDTHS[5] = {76, 36, 21, 13, 13};
constexpr int FILER_MIN_ROWS = 12;  // the rows of the smallest screen (20 lines)

// The rows of the list: the screen's lines less 8, taken at every call, so
// that a screen of another size is laid out anew at its next drawing.
int filer_rows();
int filer_columns();       // column_mode + 1
int filer_column_width();  // W of the current column_mode
int filer_page_size();     // rows x columns

// The list window, -1 while it is closed.
int filer_window();
int open_filer_window();
void close_filer_window();

// The entry whose cell of the current page covers a screen cell (0-based
// column and line): false for the frame, the gaps and the empty cells.
bool filer_entry_at(int column, int line, int* index);

// After the terminal's height changed (screen_follow_resize): the whole
// screen again in the new number of rows, the cursor entry still shown.
void relayout_filer_screen();

// Title line and labels.
void draw_filer_frame();
// The path, the counts, the free space and every cell of the current page.
void draw_directory_list();

enum : int {
  BAR_OFF = 0,        // the cell's own colours, tags included
  BAR_ON = 1,         // the cursor colour, after the page follows the cursor
  BAR_OFF_PLAIN = 2,  // the cell's colour without the tag colour
};
// Colours the cursor cell only; redraws the list when the page had to move.
void draw_cursor_bar(int mode);
// The cursor cell in its colour without the tag's (as BAR_OFF_PLAIN), the
// information area left showing the cursor entry as it does.
void plain_cursor_cell();
// The fields of the cursor entry, the tags and the sort kind.
void draw_information();
// The date and time of an entry in the list (at the write position of the
// list window) or in the information area.
void draw_entry_date(const DirEntry& entry, bool in_list);

// The number written decimally in at most `width` characters, or, where the
// digits do not fit, in the largest-fitting form of K, M, G or T (units of
// 1024, rounded down). Left-aligned or right-aligned, blank-filled to
// `width`. out holds width + 1 bytes.
void format_count(char* out, size_t room, uint64_t value, int width, bool left_aligned);

// The entry at index i as its list cell shows it (name part only): "..",
// a directory "<SUB     .   >", a file " README  .TXT ". out: 15 bytes.
void format_entry_name(char* out, size_t room, const DirEntry& entry);
