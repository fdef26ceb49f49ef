#include "shell/list_messages.h"

#include <string>
#include <vector>

#include "common/ui/dialogs.h"
#include "common/ui/keyboard.h"
#include "common/ui/window.h"

namespace {

// More boxes in a row than this would only be waded through; the first ones
// send the user to the board files all the same.
constexpr size_t PENDING_WARNINGS_MAX = 8;

struct BoardWarning {
  std::string title;
  std::string text;
};

ListMessageLog g_log;
std::string g_last_error;
std::string g_last_error_detail;
std::string g_last_warning;
std::string g_last_warning_title;
std::vector<BoardWarning> g_pending;
int g_progress = -1;  // the loading box while it is open

// The boxes are centred each by its own rule, so the loading box would show
// a column of its frame beside a box over it: it steps aside meanwhile.
class ProgressAside {
 public:
  ProgressAside() : id_(g_progress) {
    if (id_ >= 0) win_show(id_, 0);
  }
  ~ProgressAside() {
    if (id_ >= 0 && id_ == g_progress) win_show(id_, 1);
  }
  ProgressAside(const ProgressAside&) = delete;
  ProgressAside& operator=(const ProgressAside&) = delete;

 private:
  int id_;
};

bool screen_up() { return win_get(ROOT_WINDOW) != nullptr; }

}  // namespace

void list_error(const char* text, const char* detail) {
  g_last_error = text;
  g_log.last_error = g_last_error.c_str();
  g_last_error_detail = detail ? detail : "";
  g_log.last_error_detail = g_last_error_detail.c_str();
  ++g_log.errors;
  ProgressAside aside;
  error_box(text, detail);
}

int list_progress_open(const text::SjisText& text) {
  g_progress = screen_up() ? msg_box(nullptr, text.c_str()) : -1;
  return g_progress;
}

void list_progress_close(int id) {
  if (id < 0) return;
  if (id == g_progress) g_progress = -1;
  win_close(id);
}

void list_board_warning(const char* file_name, const char* text) {
  g_last_warning = text;
  g_last_warning_title = file_name;
  g_log.last_warning = g_last_warning.c_str();
  g_log.last_warning_title = g_last_warning_title.c_str();
  ++g_log.warnings;
  // The scan runs while keys may be typed ahead, which would close a box
  // before it is read: the list screen shows it once it is at rest.
  for (const BoardWarning& w : g_pending)
    if (w.title == file_name && w.text == text) return;
  if (g_pending.size() < PENDING_WARNINGS_MAX) g_pending.push_back(BoardWarning{file_name, text});
}

bool board_warnings_pending() { return !g_pending.empty() && screen_up(); }

void show_board_warnings() {
  while (!g_pending.empty() && screen_up()) {
    BoardWarning w = g_pending.front();
    g_pending.erase(g_pending.begin());
    int id = msg_box(w.title.c_str(), w.text.c_str());
    if (id < 0) continue;
    ++g_log.warnings_shown;
    // Read, then put away with any key, which does nothing else.
    key_wait();
    win_close(id);
  }
}

void drop_board_warnings() { g_pending.clear(); }

const ListMessageLog& list_message_log() { return g_log; }

void list_message_log_reset() {
  g_log = ListMessageLog{};
  g_last_error.clear();
  g_last_error_detail.clear();
  g_last_warning.clear();
  g_last_warning_title.clear();
  g_pending.clear();
}
