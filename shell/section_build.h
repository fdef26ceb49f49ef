// Building a section's items from the disk: a file's state, a directory's
// files, a title file's lines, a forum's two board lists and the boards' log
// files, each marked present and new.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/list_model.h"

// --- The new-file rule ------------------------------------------------------

struct ReferenceDay {
  int year = 1980;
  int month = 1;
  int day = 1;
};

// The day from which on a file counts as new: today, or the day before while
// the hour is below delay_hour (0-15).
ReferenceDay reference_day(int delay_hour);

// Whether a packed DOS date is on or after the reference day.
bool is_new_since(uint16_t date, const ReferenceDay& ref);

// 1 when a file dated `date` is new by the DOS clock and the DELAY setting.
int is_new(uint16_t date);

// 0 when the file cannot be opened, else ITEM_PRESENT, plus ITEM_NEW when
// it is new.
uint16_t file_state(const char* name);

// --- Builders ---------------------------------------------------------------

// Builds section s by its kind. 0, or -1 when the item table is full or the
// record is not in use.
int build_section(int s);

int scan_directory(int s);
int read_title_file(int s);
int read_board_file(int s, int list);  // list 0: "path_", list 1: "path#"
int scan_log_files(int s);

// --- Line parsers, shared with the fuzz targets -----------------------------

struct BoardLine {
  int board = 0;
  int msg_count = 0;
  char date[BOARD_DATE_BYTES] = {};
  char title[BOARD_TITLE_BYTES] = {};  // blank-padded to 40 bytes
};

// Whether one line (without its line end) of board list 0 or 1 is a board
// line, and its fields. Boards above MAX_BOARD have no log file name and are
// not taken.
bool parse_board_line(const char* line, size_t length, int list, BoardLine* out);

// Calls take(line, length) for each line of a board file's text: lines end
// at CR LF, CR or LF, and a Ctrl-Z ends the last one.
template <typename Take>
void for_each_board_line(const char* text, size_t size, Take take) {
  size_t start = 0;
  while (start < size) {
    size_t end = start;
    while (end < size && text[end] != '\r' && text[end] != '\n') ++end;
    if (end == size) {
      size_t stop = start;
      while (stop < size && text[stop] != 0x1A) ++stop;
      if (stop > start) take(text + start, stop - start);
      return;
    }
    take(text + start, end - start);
    start = end + ((text[end] == '\r' && end + 1 < size && text[end + 1] == '\n') ? 2 : 1);
  }
}

struct TitleLine {
  char name[TITLED_NAME_BYTES] = {};  // blank-padded to 46 bytes
  char file[TITLED_FILE_BYTES] = {};  // upper case, may be empty
};

// The item of one title-file line (the text up to its LF, not terminated).
// False for a line that gives no item: one that begins with CR or has no bytes,
// or whose file name does not fit in 28 bytes. *end_of_file is set by a line
// that begins with Ctrl-Z.
bool parse_title_line(const char* line, size_t length, TitleLine* out, bool* end_of_file);

// Cuts a list-file or title-file line at its content's end: the first ';',
// CR or LF that follows a character other than these three. Returns the
// content's length.
size_t line_content_length(const char* line, size_t length);
