#include "common/macro/history.h"

#include <algorithm>
#include <cstring>

#include "common/macro/macro_support.h"
#include "common/state/work_buffers.h"
#include "common/text/line_reader.h"
#include "common/text/messages.h"
#include "common/text/sjis.h"
#include "common/text/text_utils.h"
#include "common/ui/colours.h"
#include "common/ui/line_input.h"
#include "common/ui/screen.h"
#include "common/ui/window.h"

namespace macro {
namespace {

// The field shows 64 characters; a line may be as long as a command the
// runner takes, and scrolls in the field.
constexpr int INPUT_CELLS = 64;
constexpr int INPUT_CHARS = VARIABLE_BYTES - 1;
constexpr int PICKER_PAINT_LAST_COLUMN = 62;

// Null when there is no buffer. Nothing checks i, which must be 0 to HISTORY_LINES - 1.
char* history_line(int i) {
  HistoryBuffer* h = history_buffer();
  return h ? h->bytes + static_cast<size_t>(i) * HISTORY_LINE_BYTES : nullptr;
}

}  // namespace

void add_to_history(const char* line) {
  if (history_buffer() == nullptr) return;
  // A line the history cannot hold whole is not kept: taken up again, cut
  // short, it would run another command.
  if (line == nullptr || std::strlen(line) > HISTORY_LINE_BYTES - 1) return;
  char cut[HISTORY_LINE_BYTES];
  sjis::copy(cut, line, HISTORY_LINE_BYTES - 1);
  for (int i = 0; i < HISTORY_LINES; ++i) {
    char* stored = history_line(i);
    if (std::strcmp(stored, cut) == 0) return;
    if (stored[0] == '\0') {
      std::memcpy(stored, cut, HISTORY_LINE_BYTES);
      return;
    }
  }
  std::memmove(history_line(0), history_line(1), (HISTORY_LINES - 1) * HISTORY_LINE_BYTES);
  std::memcpy(history_line(HISTORY_LINES - 1), cut, HISTORY_LINE_BYTES);
}

int pick_from_history(char* buffer) {
  if (history_buffer() == nullptr) return 0;
  const ColorEntry& c = ui_colour_table()[CHOICE_ENTRY];
  int id = win_open(12, (screen_lines() - 2) / 2 - 7, 64, 12, c.body_color);
  if (id < 0) return 0;
  win_decorate(id, c.frame_style, c.frame_color, c.title_color, text::TITLE_HISTORY, 0);
  win_set_flags(id, WIN_NOWRAP);
  int cursor = 0, used = 0;
  for (int j = 0; j < HISTORY_LINES; ++j) {
    win_goto(id, 1, j + 1);
    win_puts(id, history_line(j));
    if (history_line(j)[0] != '\0') {
      cursor = j;
      used = j + 1;
    }
  }
  // The lines fill from the top without gaps: the cursor reaches the first
  // empty one below the newest.
  int chosen = choose_row(id, cursor, std::min(used, HISTORY_LINES - 1), PICKER_PAINT_LAST_COLUMN,
                          c.body_color, c.select_color, FILTER_PICKER);
  win_close(id);
  if (chosen < 0) return 0;
  std::memcpy(buffer, history_line(chosen), HISTORY_LINE_BYTES);
  return 1;
}

int input_statement(char* line) {
  if (variable_table() == nullptr) return -1;
  const char* end = line + std::strlen(line);
  char* title = next_word(line, end);
  if (title == nullptr || *title == '\0') return -1;
  char* variable = next_comma_field(title, end);
  char* clear_field = variable ? next_comma_field(variable, end) : nullptr;
  int slot = variable_index(variable);
  if (slot < 0) slot = SLOT_DOLLAR_0;
  bool start_empty = clear_field && (clear_field[0] == 'C' || clear_field[0] == 'c');

  screen_up_for_statement();
  const ColorEntry& c = ui_colour_table()[INPUT_ENTRY];
  int id = win_open(10, (screen_lines() - 2) / 2 - 1, 66, 3, c.body_color);
  if (id < 0) return -1;
  win_decorate(id, c.frame_style, c.frame_color, c.title_color, title, 0);
  win_set_flags(id, WIN_NOWRAP);

  char buffer[INPUT_CHARS + 1] = "";
  if (!start_empty) sjis::copy(buffer, variable_table()->slots[slot], INPUT_CHARS);
  for (;;) {
    win_goto(id, 1, 1);
    int key = line_input(id, buffer, INPUT_CHARS, c.select_color, INPUT_CELLS);
    if (key == KEY_RETURN) break;
    // Ctrl-C ends the run as ESC does.
    if (key == KEY_ESC || key < 0 || (!(key & KEY_EXT) && (key & 0xFF) == CTRL_C)) {
      win_close(id);
      return -1;
    }
    if (key == KEY_UP || key == KEY_DN) {
      char chosen[HISTORY_LINE_BYTES];
      if (pick_from_history(chosen)) {
        sjis::copy(buffer, chosen, INPUT_CHARS);
        win_fill(id, 1, 1, INPUT_CELLS, 1, ' ', c.select_color);
      }
    }
  }
  add_to_history(buffer);
  set_variable(slot, buffer);
  win_close(id);
  return 0;
}

}  // namespace macro
