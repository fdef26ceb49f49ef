// The boxes the list shell shows while it loads lists and builds sections.
// Every message goes through here, so the list code has one place that knows
// the dialogs, and tests can see what the user was shown.
#pragma once

#include "common/text/messages.h"

// The error box: shows the text, and the detail (the file it is about) on a
// row of its own when one is given, and waits for ESC.
void list_error(const char* text, const char* detail = nullptr);

// The message box without a title that stays while the list file is read.
// Returns its window id, or -1. The text is converted only when the screen is
// up to show it.
int list_progress_open(const text::SjisText& text);
void list_progress_close(int id);

// The warning of the board scan: a box titled with the log file's name. It
// is kept until the list screen is at rest (show_board_warnings), so that no
// key typed ahead puts it away unread; the same warning is kept once.
void list_board_warning(const char* file_name, const char* text);
// Whether warnings wait to be shown, and the screen is up to show them.
bool board_warnings_pending();
// Shows the waiting warnings one box at a time, each until a key, which is
// taken by the box. Nothing while the screen is down: they keep waiting.
void show_board_warnings();
// Forgets the waiting warnings (their list is gone).
void drop_board_warnings();

// What was shown, for tests: the count of error boxes and warnings since the
// last reset, and the text of the last of each.
struct ListMessageLog {
  int errors = 0;
  int warnings = 0;
  int warnings_shown = 0;  // boxes of them put on the screen
  const char* last_error = "";
  const char* last_error_detail = "";
  const char* last_warning = "";
  const char* last_warning_title = "";
};
const ListMessageLog& list_message_log();
void list_message_log_reset();
