#include "common/ui/dialogs.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/text/messages.h"
#include "common/text/sjis.h"
#include "common/ui/colours.h"
#include "common/ui/keyboard.h"
#include "common/ui/screen.h"
#include "common/ui/window.h"
#include "platform/console.h"
#include "platform/run_state.h"

namespace {

constexpr int MIN_BOX_WIDTH = 44;
constexpr int YES_NO_CELLS = 20;
constexpr int CHOICE_STEP = 12;  // from "Y" to "N"
constexpr int CHOICE_CELLS = 9;
// What a detail may take of a row: the frame and margins of its box kind.
constexpr int CONFIRM_DETAIL_BYTES = 76;
constexpr int ERROR_DETAIL_BYTES = 70;

struct DialogWait {
  DialogWaitHook hook = nullptr;
};
DialogWaitHook& wait_hook() { return run::state<DialogWait>().hook; }

void waiting(int id) {
  if (DialogWaitHook hook = wait_hook()) hook(id);
}

int text_bytes(const char* text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

// Opens and decorates a box; -1 after the error tone when there is none.
// Without a root window the screen is down (not yet up, or lent to a child):
// there is nothing to show a box on, and nothing to beep about.
int open_box(BoxKind kind, int entry_index, const char* title, const char* text, int esc_hint,
             int widest_bytes = -1, int extra_rows = 0) {
  if (win_get(ROOT_WINDOW) == nullptr) return -1;
  ScreenBatch batch;
  const ColorEntry& entry = ui_colour_table()[entry_index];
  BoxGeometry g = box_geometry(kind, widest_bytes >= 0 ? widest_bytes : text_bytes(text));
  g.height += extra_rows;
  int id = win_open(g.left, g.top, g.width, g.height, entry.body_color);
  if (id < 0) {
    beep(ERROR_BEEP_MS, ERROR_BEEP_HZ);
    return -1;
  }
  win_decorate(id, entry.frame_style, entry.frame_color, entry.title_color,
               title && title[0] ? title : nullptr, esc_hint);
  win_goto(id, 1, 1);
  win_center(id, text ? text : "");
  return id;
}

}  // namespace

BoxGeometry box_geometry(BoxKind kind, int text_bytes) {
  BoxGeometry g;
  g.top = screen_lines() / 2 - 2;
  switch (kind) {
    case BoxKind::Message:
      g.width = std::max(text_bytes + 4, MIN_BOX_WIDTH);
      g.left = (80 - g.width) / 2;
      g.height = 3;
      break;
    case BoxKind::Error:
      g.width = std::max(text_bytes + 8, MIN_BOX_WIDTH);
      g.left = (80 - g.width) / 2 - 1;
      g.height = 3;
      break;
    case BoxKind::Confirm:
      g.width = std::max(text_bytes + 4, MIN_BOX_WIDTH);
      g.left = (80 - g.width) / 2;
      g.height = 6;
      break;
  }
  return g;
}

void dialogs_set_wait_hook(DialogWaitHook hook) { wait_hook() = hook; }

int msg_box(const char* title, const char* text) {
  return open_box(BoxKind::Message, MESSAGE_BOX_ENTRY, title, text, 0);
}

void error_box(const char* text, const char* detail) {
  std::string shown = detail ? sjis::tail(detail, ERROR_DETAIL_BYTES) : "";
  if (win_get(ROOT_WINDOW) == nullptr) {
    // The screen is down (before it first comes up, or around a child): a
    // box there would wait for a key nobody can see the reason for.
    console::puts(text ? text : "");
    if (!shown.empty()) {
      console::puts(" [");
      console::puts(detail);
      console::puts("]");
    }
    console::puts("\r\n");
    return;
  }
  screen_is_up(0);
  int widest = std::max(text_bytes(text), static_cast<int>(shown.size()));
  int id = open_box(BoxKind::Error, ERROR_BOX_ENTRY, text::TITLE_ERROR, text, 1, widest,
                    shown.empty() ? 0 : 1);
  if (id < 0) return;
  if (!shown.empty()) {
    win_goto(id, 1, 2);
    win_center(id, shown.c_str());
  }
  beep(ERROR_BEEP_MS, ERROR_BEEP_HZ);
  // Only a plain ESC: SHIFT+ESC and CTRL+ESC carry their modifier bits.
  waiting(id);
  for (KeyCode key = 0; key != KEY_ESC; key = key_poll())
    if (key != 0) waiting(id);
  win_close(id);
}

int confirm_box(const char* title, const char* text, const char* detail) {
  const ColorEntry& entry = ui_colour_table()[CONFIRM_BOX_ENTRY];
  int id = -1;
  int e = 0;
  {
    ScreenBatch batch;
    std::string shown = detail ? sjis::tail(detail, CONFIRM_DETAIL_BYTES) : "";
    int widest = std::max(text_bytes(text), static_cast<int>(shown.size()));
    id = open_box(BoxKind::Confirm, CONFIRM_BOX_ENTRY, title, text, 1, widest);
    if (id < 0) return -1;
    if (!shown.empty()) {
      win_goto(id, 1, 2);
      win_center(id, shown.c_str());
    }
    e = (win_get(id)->width - YES_NO_CELLS) / 2;
    win_goto(id, e, 3);
    win_puts(id, text::TEXT_YES_NO);
  }
  beep(CONFIRM_BEEP_MS, CONFIRM_BEEP_HZ);

  int choice = 0;
  int answer = 2;  // none yet
  while (answer == 2) {
    int from = e + CHOICE_STEP * choice;
    win_paint(id, from, 3, from + CHOICE_CELLS - 1, 3, entry.select_color);
    waiting(id);
    KeyCode key = key_wait();
    if (key == KEY_RETURN) {
      answer = choice;
    } else if (key == 'Y') {
      answer = 0;
    } else if (key == 'N') {
      answer = 1;
    } else if (key == KEY_ESC) {
      answer = -1;
    } else if (key == KEY_LEFT || key == KEY_RIGHT) {
      win_paint(id, from, 3, from + CHOICE_CELLS - 1, 3, entry.body_color);
      choice = 1 - choice;
    }
  }
  win_close(id);
  return answer;
}
