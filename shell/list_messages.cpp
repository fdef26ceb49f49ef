#include "shell/list_messages.h"

#include <string>

#include "common/ui/dialogs.h"
#include "common/ui/window.h"
#include "platform/clock.h"
#include "platform/keyboard.h"

namespace {

// How long the board scan's warning stays up unless a key comes first.
constexpr int32_t WARNING_SHOW_MS = 1500;
// A bound on the polls of that wait, for a clock that does not move.
constexpr int WARNING_MAX_POLLS = 100000;

ListMessageLog g_log;
std::string g_last_error;
std::string g_last_warning;
std::string g_last_warning_title;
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

constexpr int32_t DAY_MS = 24 * 60 * 60 * 1000;

int32_t ms_of_day() {
  dos::Time t = dos::get_time();
  return ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.hundredths * 10;
}

}  // namespace

void list_error(const char* text) {
  g_last_error = text;
  g_log.last_error = g_last_error.c_str();
  ++g_log.errors;
  ProgressAside aside;
  error_box(text);
}

int list_progress_open(const char* text) {
  g_progress = screen_up() ? msg_box(nullptr, text) : -1;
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
  if (!screen_up()) return;
  ProgressAside aside;
  int id = msg_box(file_name, text);
  if (id < 0) return;
  // The box is read and gone again by itself, or at the next key, which is
  // left for the list screen.
  const int32_t since = ms_of_day();
  for (int polls = 0; polls < WARNING_MAX_POLLS; ++polls) {
    int32_t waited = (ms_of_day() - since + DAY_MS) % DAY_MS;  // across midnight too
    if (waited >= WARNING_SHOW_MS) break;
    // The box's time is up then, not at the wait's next look.
    keyboard::wake_within_ms(WARNING_SHOW_MS - waited);
    if (keyboard::bios_key_sense()) break;
  }
  win_close(id);
}

const ListMessageLog& list_message_log() { return g_log; }

void list_message_log_reset() {
  g_log = ListMessageLog{};
  g_last_error.clear();
  g_last_warning.clear();
  g_last_warning_title.clear();
}
