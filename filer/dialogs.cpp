#include "filer/dialogs.h"

#include <cstring>
#include <string>

#include "common/fileops/fileops.h"
#include "common/handoff/paths.h"
#include "common/startup/command_keys.h"
#include "common/state/shared_state.h"
#include "common/state/work_buffers.h"
#include "common/text/messages.h"
#include "common/ui/colours.h"
#include "common/ui/dialogs.h"
#include "common/ui/line_input.h"
#include "common/ui/window.h"
#include "filer/directory.h"
#include "filer/nearest_dir.h"
#include "filer/screen.h"
#include "filer/sort.h"
#include "platform/dos.h"

namespace {

constexpr int CHOICE_ENTRY = 5;
constexpr int INPUT_ENTRY = 6;
constexpr int SORT_KINDS = 4;
constexpr int ORDER_ROW = 6;
constexpr int KIND_LAST_COLUMN = 18;
constexpr int DRIVE_COLUMN = 32;
constexpr int DRIVE_ROW = 2;
// Both boxes stand on line 12 where the screen has room below it; on a
// shorter screen they move up to end above the function-key line.
constexpr int BOX_LINE = 12;
constexpr int SORT_BOX_HEIGHT = 10;
constexpr int DRIVE_BOX_HEIGHT = 5;

constexpr text::SjisText TITLE_SORT{u8">ソートの種類"};
constexpr text::SjisText SORT_KIND_NAMES[SORT_KINDS] = {
    text::SjisText{u8"なし"}, text::SjisText{u8"名前"}, text::SjisText{u8"拡張子"},
    text::SjisText{u8"日付"}};
constexpr text::SjisText TEXT_ORDERS{u8"昇順   降順"};
constexpr text::SjisText TITLE_DRIVE{u8">ﾄﾞﾗｲﾌﾞ切替"};
constexpr text::SjisText TEXT_DRIVE_PROMPT{u8"ドライブを選択してください : %c"};

// Columns of "昇順" and "降順" on the order row.
struct Span {
  int first;
  int last;
};
// Follows from TEXT_ORDERS being written at column 4: four cells for the first word (4 to 7),
// three spaces, then 11 to 14. Changing the text or its column means changing these too.
constexpr Span ORDER_SPANS[2] = {{4, 7}, {11, 14}};

SharedState& st() { return shared_state(); }
bool descending() { return (st().run_flags2 & RUN2_SORT_DESCENDING) != 0; }
void set_descending(bool on) {
  SharedState& s = st();
  s.run_flags2 = static_cast<uint8_t>(on ? s.run_flags2 | RUN2_SORT_DESCENDING
                                         : s.run_flags2 & ~RUN2_SORT_DESCENDING);
}

uint16_t dialog_key() {
  uint16_t key = 0;
  while ((key = read_command_key(KEYS_RETURN_ESC)) == 0) {
  }
  return key;
}

void paint_kind(int id, int kind, uint16_t colour) {
  win_paint(id, 1, kind + 1, KIND_LAST_COLUMN, kind + 1, colour);
}
void paint_order(int id, int order, uint16_t colour) {
  const Span& s = ORDER_SPANS[order];
  win_paint(id, s.first, ORDER_ROW, s.last, ORDER_ROW, colour);
}

// The cursor entry stays where it was; a reread may have fewer entries.
void keep_cursor_inside() {
  SharedState& s = st();
  int last = entry_count() - 1;
  // An empty list gives last = -1, and the row then becomes 0, not -1. With 5 entries a row of 9
  // becomes 4.
  if (s.section_row > last) s.section_row = static_cast<int16_t>(last < 0 ? 0 : last);
}

void redraw_list() {
  ScreenBatch batch;
  draw_directory_list();
  draw_cursor_bar(BAR_ON);
}

// The drive's current directory as "X:\DIR" into the path of the filer.
bool take_current_dir(int drive) {
  std::string dir;
  // This call counts drives from 1, while get_drive and set_drive count from 0: drive 2 is asked
  // for as 3 and written as "C:".
  if (dos::get_current_dir(drive + 1, &dir) != dos::OK) return false;
  std::string path = std::string(1, static_cast<char>('A' + drive)) + ":\\" + dir;
  return set_filer_path(path.c_str());
}

}  // namespace

namespace {

// The box with the kinds and the two orders, the order in force marked.
int open_sort_box(const ColorEntry& c, int order) {
  int id = win_open(30, win_fit_line(BOX_LINE, SORT_BOX_HEIGHT), 20, SORT_BOX_HEIGHT, c.body_color);
  if (id < 0) return id;
  win_decorate(id, c.frame_style, c.frame_color, c.title_color, TITLE_SORT, 1);
  win_set_colour(id, c.body_color);
  for (int k = 0; k < SORT_KINDS; ++k) {
    win_goto(id, 1, k + 1);
    win_puts(id, SORT_KIND_NAMES[k]);
  }
  win_goto(id, 4, ORDER_ROW);
  win_puts(id, TEXT_ORDERS);
  paint_order(id, order, c.extra_color);
  return id;
}

// Up and down move the bar over the kinds until Return or Esc, which it
// returns.
uint16_t choose_kind(int id, const ColorEntry& c, int* kind) {
  paint_kind(id, *kind, c.select_color);
  uint16_t key = 0;
  while ((key = dialog_key()) != CMD_RETURN && key != CMD_ESC) {
    int next = *kind;
    if (key == CMD_CURSOR_UP && *kind > 0) next = *kind - 1;
    if (key == CMD_CURSOR_DOWN && *kind < SORT_KINDS - 1) next = *kind + 1;
    if (next == *kind) continue;
    paint_kind(id, *kind, c.body_color);
    *kind = next;
    paint_kind(id, *kind, c.select_color);
  }
  return key;
}

// Left and right switch between the orders until Return or Esc.
uint16_t choose_order(int id, const ColorEntry& c, int* order) {
  paint_order(id, *order, c.select_color);
  uint16_t key = 0;
  while ((key = dialog_key()) != CMD_RETURN && key != CMD_ESC) {
    if (key != CMD_CURSOR_LEFT && key != CMD_CURSOR_RIGHT) continue;
    paint_order(id, *order, c.body_color);
    *order = 1 - *order;
    paint_order(id, *order, c.select_color);
  }
  return key;
}

// The list in the order chosen: sorted, or without a kind read again in
// the order the directory gives.
void show_sorted(int kind, int order) {
  set_descending(kind != 0 && order == 1);
  draw_cursor_bar(BAR_OFF);
  if (kind != 0) {
    sort_entries(dir_entries(), entry_count());
  } else {
    int climbed = read_nearest_directory();
    if (climbed >= 0) {
      st().section_top = 0;
      st().section_row = static_cast<int16_t>(climbed);
    }
    keep_cursor_inside();
  }
  redraw_list();
}

}  // namespace

void sort_dialog() {
  const ColorEntry& c = ui_colour_table()[CHOICE_ENTRY];
  int order = descending() ? 1 : 0;
  int id = open_sort_box(c, order);
  if (id < 0) return;
  int kind = sort_kind(st());
  if (kind < 0 || kind >= SORT_KINDS) kind = 0;
  uint16_t key = choose_kind(id, c, &kind);
  if (key == CMD_ESC) {
    win_close(id);
    return;
  }
  set_sort_kind(st(), kind);
  if (kind != 0) key = choose_order(id, c, &order);
  win_close(id);
  if (key == CMD_ESC) {
    // The new kind is in force for the next read; the list keeps its order.
    draw_information();
    return;
  }
  show_sorted(kind, order);
}

void drive_dialog() {
  const ColorEntry& c = ui_colour_table()[INPUT_ENTRY];
  int id =
      win_open(22, win_fit_line(BOX_LINE, DRIVE_BOX_HEIGHT), 38, DRIVE_BOX_HEIGHT, c.body_color);
  if (id < 0) return;
  win_decorate(id, c.frame_style, c.frame_color, c.title_color, TITLE_DRIVE, 1);
  win_set_colour(id, c.body_color);
  win_goto(id, 3, DRIVE_ROW);
  win_printf(id, TEXT_DRIVE_PROMPT, filer_path()[0]);
  win_goto(id, DRIVE_COLUMN, DRIVE_ROW);
  char letter[2] = "";
  int key = line_input(id, letter, 1, c.select_color);
  win_close(id);
  if (key != KEY_RETURN) return;

  int before = dos::get_drive();
  int drive = -1;
  char ch = letter[0];
  if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  if (ch >= 'A' && ch <= 'Z' && dos::set_drive(ch - 'A') == dos::OK) drive = ch - 'A';
  // A letter that names no drive leaves the current one.
  if (drive < 0) drive = dos::get_drive();
  if (!take_current_dir(drive)) {
    // A drive whose directory cannot be had: the one shown stays.
    if (crit_error() != 0) {
      crit_error() = 0;
      error_box(text::MSG_DRIVE_NOT_READY);
    }
    dos::set_drive(before);
    return;
  }
  ScreenBatch batch;
  draw_cursor_bar(BAR_OFF);
  // The drive's directory may have gone since it was last shown.
  int climbed = read_nearest_directory();
  SharedState& s = st();
  s.tag_count = 0;
  s.section_top = 0;
  s.section_row = static_cast<int16_t>(climbed > 0 ? climbed : 0);
  if (filer_window() >= 0) win_clear(filer_window());
  redraw_list();
}
