// The boxes the list shell shows while it loads lists and builds sections.
// Every message goes through here, so the list code has one place that knows
// the dialogs, and tests can see what the user was shown.
#pragma once

// The error box: shows the text, waits for ESC.
void list_error(const char* text);

// The message box without a title that stays while the list file is read.
// Returns its window id, or -1.
int list_progress_open(const char* text);
void list_progress_close(int id);

// The warning of the board scan: a box titled with the log file's name,
// shown for a moment (or until a key waits) and closed again.
void list_board_warning(const char* file_name, const char* text);

// What was shown, for tests: the count of error boxes and warnings since the
// last reset, and the text of the last of each.
struct ListMessageLog {
  int errors = 0;
  int warnings = 0;
  const char* last_error = "";
  const char* last_warning = "";
  const char* last_warning_title = "";
};
const ListMessageLog& list_message_log();
void list_message_log_reset();
