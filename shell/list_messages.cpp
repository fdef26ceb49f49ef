#include "shell/list_messages.h"

#include <string>
#include <vector>

#include "common/ui/dialogs.h"
#include "common/ui/keyboard.h"
#include "common/ui/window.h"
#include "platform/run_state.h"

namespace {

// More boxes in a row than this would only be waded through; the first ones
// send the user to the board files all the same.
constexpr size_t PENDING_WARNINGS_MAX = 8;

struct BoardWarning {
  std::string title;
  std::string text;
};

struct MessageState {
  ListMessageLog log;
  // The texts the log points into.
  std::string last_error;
  std::string last_error_detail;
  std::string last_warning;
  std::string last_warning_title;
  std::vector<BoardWarning> pending;
  int progress = -1;  // the loading box while it is open
};
MessageState& messages() { return run::state<MessageState>(); }

// The boxes are centred each by its own rule, so the loading box would show
// a column of its frame beside a box over it: it steps aside meanwhile.
class ProgressAside {
 public:
  ProgressAside() : id_(messages().progress) {
    if (id_ >= 0) win_show(id_, 0);
  }
  ~ProgressAside() {
    if (id_ >= 0 && id_ == messages().progress) win_show(id_, 1);
  }
  ProgressAside(const ProgressAside&) = delete;
  ProgressAside& operator=(const ProgressAside&) = delete;

 private:
  int id_;
};

bool screen_up() { return win_get(ROOT_WINDOW) != nullptr; }

}  // namespace

void list_error(const char* text, const char* detail) {
  MessageState& m = messages();
  m.last_error = text;
  m.log.last_error = m.last_error.c_str();
  m.last_error_detail = detail ? detail : "";
  m.log.last_error_detail = m.last_error_detail.c_str();
  ++m.log.errors;
  ProgressAside aside;
  error_box(text, detail);
}

int list_progress_open(const text::SjisText& text) {
  int id = screen_up() ? msg_box(nullptr, text.c_str()) : -1;
  messages().progress = id;
  return id;
}

void list_progress_close(int id) {
  if (id < 0) return;
  if (id == messages().progress) messages().progress = -1;
  win_close(id);
}

void list_board_warning(const char* file_name, const char* text) {
  MessageState& m = messages();
  m.last_warning = text;
  m.last_warning_title = file_name;
  m.log.last_warning = m.last_warning.c_str();
  m.log.last_warning_title = m.last_warning_title.c_str();
  ++m.log.warnings;
  // The scan runs while keys may be typed ahead, which would close a box
  // before it is read: the list screen shows it once it is at rest.
  for (const BoardWarning& w : m.pending)
    if (w.title == file_name && w.text == text) return;
  if (m.pending.size() < PENDING_WARNINGS_MAX) m.pending.push_back(BoardWarning{file_name, text});
}

bool board_warnings_pending() { return !messages().pending.empty() && screen_up(); }

void show_board_warnings() {
  std::vector<BoardWarning>& pending = messages().pending;
  while (!pending.empty() && screen_up()) {
    BoardWarning w = pending.front();
    pending.erase(pending.begin());
    int id = msg_box(w.title.c_str(), w.text.c_str());
    if (id < 0) continue;
    ++messages().log.warnings_shown;
    // Read, then put away with any key, which does nothing else.
    key_wait();
    win_close(id);
  }
}

void drop_board_warnings() { messages().pending.clear(); }

const ListMessageLog& list_message_log() { return messages().log; }

void list_message_log_reset() {
  int progress = messages().progress;
  messages() = MessageState{};
  messages().progress = progress;
}
