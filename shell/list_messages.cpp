#include "shell/list_messages.h"

#include <string>

namespace {

ListMessageLog g_log;
std::string g_last_error;
std::string g_last_warning;
std::string g_last_warning_title;

}  // namespace

void list_error(const char* text) {
  g_last_error = text;
  g_log.last_error = g_last_error.c_str();
  ++g_log.errors;
  // FIXME: error_box (text) once the dialogs are in.
}

int list_progress_open(const char* text) {
  (void)text;
  // FIXME: msg_box ("", text) once the dialogs are in.
  return -1;
}

void list_progress_close(int id) {
  (void)id;
  // FIXME: win_close (id) once the windows are in.
}

void list_board_warning(const char* file_name, const char* text) {
  g_last_warning = text;
  g_last_warning_title = file_name;
  g_log.last_warning = g_last_warning.c_str();
  g_log.last_warning_title = g_last_warning_title.c_str();
  ++g_log.warnings;
  // FIXME: msg_box (file_name, text), left up for a moment, once the dialogs
  // are in.
}

const ListMessageLog& list_message_log() { return g_log; }

void list_message_log_reset() {
  g_log = ListMessageLog{};
  g_last_error.clear();
  g_last_warning.clear();
  g_last_warning_title.clear();
}
