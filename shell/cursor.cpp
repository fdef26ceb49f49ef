/*
 * Keeps each cursor as a window top and a row in the shared state; their sum is the position in
 * the list. A move is first tried with section_check or item_check, which answer refused, inside
 * or scroll. Forward section checks also run pending builds up to the target, so the check has to
 * come before the position changes. move_item repeats item_step, gathers its STEP_ bits and picks
 * the repaint from them; change_level and move_cursor_to_row use the same moves.
 */
#include "shell/cursor.h"

#include <cstdlib>

#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/ui/screen.h"
#include "common/ui/window.h"
#include "platform/run_state.h"
#include "shell/list_model.h"
#include "shell/list_screen.h"
#include "shell/section_build.h"

namespace {

constexpr int REFUSED_BEEP_MS = 100;
constexpr int REFUSED_BEEP_HZ = 100;

SharedState& st() { return shared_state(); }

// The table bound is tested first: a full table carries no SECT_END record to stop at. s must not
// be negative.
bool past_end(int s) { return s >= section_max() || list_sections()[s].kind == SECT_END; }

void set_refresh() { st().view_flags = static_cast<uint16_t>(st().view_flags | VIEW_REFRESH); }

struct CursorState {
  // The jump setting, which a half-window move turns on for its length.
  bool jump_forced = false;
};
CursorState& cursor() { return run::state<CursorState>(); }

bool jump() { return cursor().jump_forced || (settings().mode_flags & MODE_JUMP) != 0; }

int sign(int d) { return d < 0 ? -1 : 1; }

// A step can change section and item together, so undoing it takes all four values.
struct Positions {
  int16_t section_top = 0;
  int16_t section_row = 0;
  int16_t item_top = 0;
  int16_t item_row = 0;
};

Positions save_positions() {
  return Positions{st().section_top, st().section_row, st().item_top, st().item_row};
}

void put_back(const Positions& p) {
  st().section_top = p.section_top;
  st().section_row = p.section_row;
  st().item_top = p.item_top;
  st().item_row = p.item_row;
}

void add(le::I16& field, int d) { field = static_cast<int16_t>(field + d); }

}  // namespace

// With rescan_section at 3 and a rule there, section 4 is built and the field moves on to 5, or to
// -1 when the build fails or 5 is past the end.
void rescan_next_section() {
  SharedState& s = st();
  int next = s.rescan_section;
  if (next < 0) return;
  if (next < section_max() && list_sections()[next].kind == SECT_RULE) ++next;
  int result = next < section_max() ? build_section(next) : -1;
  ++next;
  // A full item table fails every later build as well: one message is enough.
  if (result != 0 || past_end(next)) next = -1;
  s.rescan_section = static_cast<int16_t>(next);
}

// Each round raises rescan_section or sets it to -1, so the loop ends.
void catch_up_rescan(int target) {
  while (st().rescan_section != -1 && (target < 0 || target >= st().rescan_section)) {
    rescan_next_section();
    set_refresh();
  }
}

// A forward check is no pure query, since it builds sections. The end is tested before that, so a
// refused move builds nothing.
int section_check(int d) {
  int target = current_section() + d;
  int rows = list_rows();
  if (d < 0) {
    if (target < 0) return -1;
    return st().section_row + d < 0 ? 1 : 0;
  }
  if (past_end(target)) return -1;
  catch_up_rescan(target);
  return st().section_row + d >= rows ? 1 : 0;
}

// Landing on a rule continues one section at a time in the same direction: with d = 10 and a rule
// at the target, the next round uses d = 1.
void move_section(int d) {
  ScreenBatch batch;
  int before = current_section();
  for (;;) {
    int r = section_check(d);
    if (r < 0) {
      beep(REFUSED_BEEP_MS, REFUSED_BEEP_HZ);
      break;
    }
    int target = current_section() + d;
    if (r == 0) {
      paint_cursor(Cursor::Off, Pane::Sections, current_section(), 0);
      add(st().section_row, d);
    } else {
      set_refresh();
      if (d < 0) {
        st().section_top = static_cast<int16_t>(target);
        st().section_row = 0;
      } else {
        // The target becomes the bottom row: with 20 rows and target 25, top 6 and row 19.
        st().section_top = static_cast<int16_t>(target - (list_rows() - 1));
        st().section_row = static_cast<int16_t>(list_rows() - 1);
      }
    }
    if (list_sections()[current_section()].kind != SECT_RULE) break;
    d = sign(d);
  }
  // The item pane shows another section now: from its first item, not from
  // the page where the cursor left the previous one.
  if (current_section() != before) {
    st().item_top = 0;
    st().item_row = 0;
  }
  redraw_list();
  paint_cursor(Cursor::On, Pane::Sections, current_section(), 0);
}

int item_check(int d) {
  int p = st().item_top + st().item_row;
  if (d > 0) {
    if (p + d >= shown_view_length()) return -1;
    return st().item_row + d >= list_rows() ? 1 : 0;
  }
  if (p + d < 0) return -1;
  return st().item_row + d < 0 ? 1 : 0;
}

// The 1 returned equals STEP_DONE, so item_step can put the answer straight into its bits. A
// position outside the view, as in an empty one, is no stop under any setting.
int is_stop() {
  int it = current_item(list_level(st()));
  int p = st().item_top + st().item_row;
  if (p >= shown_view_length() || p < 0 || it < 0 || it >= item_max()) return 0;
  const ItemRec& item = list_items()[it];
  switch (warp(settings())) {
    case 1:
      return has_flag(item, ITEM_PRESENT) || has_flag(item, ITEM_ALT) ? 1 : 0;
    case 2:
      return has_flag(item, ITEM_NEW) ? 1 : 0;
    default:
      return 1;
  }
}

// An edge may be met after several items or sections were passed, and the cursor stays where the
// search gave up. The caller must restore a saved position on STEP_EDGE.
int item_step(int s) {
  int bits = 0;
  int rows = list_rows();
  while (!(bits & STEP_DONE)) {
    int r = item_check(s);
    if (r >= 0) {
      add(st().item_row, s);
      if (warp(settings()) == 0) bits |= STEP_DONE;
      // From top 20 and row 0, a step back gives row -1, which becomes top 19 and row 0.
      if (st().item_row < 0) {
        add(st().item_top, st().item_row);
        st().item_row = 0;
        r = 1;
      }
      if (st().item_row >= rows) {
        add(st().item_top, st().item_row - (rows - 1));
        st().item_row = static_cast<int16_t>(rows - 1);
        r = 1;
      }
      if (r == 1) bits |= STEP_SCROLLED;
      bits |= is_stop();
      continue;
    }
    if (!jump()) {
      bits |= STEP_DONE | STEP_EDGE;
      continue;
    }
    // Checked before moving, because this builds the section ahead, whose view length and items
    // are read below.
    int r2 = section_check(s);
    if (r2 < 0) {
      bits |= STEP_DONE | STEP_EDGE;
      break;
    }
    if (r2 == 0) {
      bits |= STEP_SECTION;
      add(st().section_row, s);
    } else {
      bits |= STEP_SECTION_TOP;
      add(st().section_top, s);
    }
    if (s < 0) {
      // Going back enters at the last item, with the top on a page boundary: 46 items and 20 rows
      // give last 45, top 40, row 5. An empty view gives row -1, which is no stop, so the next
      // round tries the section before.
      int last = shown_view_length() - 1;
      st().item_top = 0;
      st().item_row = static_cast<int16_t>(last);
      if (last >= rows) {
        st().item_top = static_cast<int16_t>((last / rows) * rows);
        st().item_row = static_cast<int16_t>(last % rows);
      }
    } else {
      st().item_top = 0;
      st().item_row = 0;
    }
    bits |= is_stop();
  }
  return bits;
}

// The loop ends at the first step that enters another section, and the rest of the count is
// dropped.
void move_item(int d) {
  ScreenBatch batch;
  Positions saved = save_positions();
  int saved_section = saved.section_top + saved.section_row;
  int saved_position = saved.item_top + saved.item_row;
  int n = std::abs(d);
  int s = sign(d);
  bool& forced = cursor().jump_forced;
  bool forced_before = forced;
  if (n > 1) forced = true;
  int bits = 0;
  for (int i = 0; i < n; ++i) {
    Positions before_step = save_positions();
    int step = item_step(s);
    // A half window that runs into an end of the list keeps the stops it
    // has passed, so that paging reaches the first and last items.
    if ((step & STEP_EDGE) && i > 0) {
      // Undoes only the failed step, including sections it crossed, and leaves its bits out of the
      // repaint choice. With d = 10 and four stops left, the cursor rests on the fourth.
      put_back(before_step);
      break;
    }
    bits |= step;
    if (bits & (STEP_SECTION | STEP_SECTION_TOP | STEP_EDGE)) break;
  }
  forced = forced_before;

  // Holds only for the branches that keep the move; the edge branch works out the place again
  // after put_back.
  int position = st().item_top + st().item_row;
  if (bits & STEP_EDGE) {
    put_back(saved);
    paint_cursor(Cursor::On, Pane::Sections, current_section(), 0);
    paint_cursor(Cursor::On, Pane::Items, 0, st().item_top + st().item_row);
  } else if (bits & (STEP_SECTION_TOP | STEP_SECTION)) {
    paint_cursor(Cursor::Off, Pane::Sections, saved_section, 0);
    paint_cursor(Cursor::Off, Pane::Items, 0, saved_position);
    if (bits & STEP_SECTION_TOP) set_refresh();
    redraw_list();
    paint_cursor(Cursor::On, Pane::Sections, current_section(), 0);
    if (list_sections()[current_section()].kind > SECT_FILE)
      paint_cursor(Cursor::On, Pane::Items, 0, position);
    else
      set_list_level(st(), 0);
  } else if (bits & STEP_SCROLLED) {
    paint_cursor(Cursor::Off, Pane::Items, 0, saved_position);
    redraw_list();
    paint_cursor(Cursor::On, Pane::Items, 0, position);
  } else {
    paint_cursor(Cursor::Off, Pane::Items, 0, saved_position);
    // A step that was put back may have built sections on its way, which leaves the refresh flag
    // set although no section change remains.
    if (st().view_flags & VIEW_REFRESH) {
      redraw_list();
      paint_cursor(Cursor::On, Pane::Sections, current_section(), 0);
    }
    paint_cursor(Cursor::On, Pane::Items, 0, position);
  }
}

void change_level(int d) {
  int level = list_level(st()) + d;
  if (level < 0 || level > 3) return;
  int s = current_section();
  if (s < 0 || s >= section_max()) return;
  int kind = list_sections()[s].kind;
  // A rule or the end of the list has no item list to enter.
  int highest = kind == SECT_FILE || kind == SECT_RULE || kind == SECT_END ? 0
                : kind == SECT_DIR || kind == SECT_TITLED                  ? 1
                                                                           : 3;
  if (level > highest) return;
  ScreenBatch batch;
  paint_cursor(Cursor::Off, Pane::Items, 0, st().item_top + st().item_row);
  set_list_level(st(), level);
  if (level == 0) return;
  st().item_top = 0;
  st().item_row = 0;
  // The first item may be no stop under WARP. A search that meets an edge returns to position 0;
  // with jumping on it may end in another section.
  if (is_stop() == 0) move_item(+1);
  redraw_list();
  // The search for a stop may have ended in a file section, back at level 0.
  if (list_level(st()) != 0)
    paint_cursor(Cursor::On, Pane::Items, 0, st().item_top + st().item_row);
}

bool list_cell_at(int column, int line, Pane* pane, int* row) {
  const Window* w = win_get(list_window());
  if (w == nullptr) return false;
  int x = column - w->left;
  int r = line - w->top - 1;  // the frame's top line comes first
  // The height counts both frame lines: a window 12 high has rows 0 to 9 at most.
  if (r < 0 || r >= list_rows() || r >= w->height - 2) return false;
  if (x >= SECTION_PANE_FIRST && x <= SECTION_PANE_LAST) {
    *pane = Pane::Sections;
  } else if (x >= ITEM_PANE_FIRST && x <= ITEM_PANE_LAST) {
    *pane = Pane::Items;
  } else {
    return false;
  }
  *row = r;
  return true;
}

bool move_cursor_to_row(Pane pane, int row) {
  if (row < 0 || row >= list_rows()) return false;
  if (pane == Pane::Sections) {
    int s = st().section_top + row;
    if (s < 0 || past_end(s) || list_sections()[s].kind == SECT_RULE) return false;
    ScreenBatch batch;
    int level = list_level(st());
    if (level != 0) {
      // Erased while the item position is still the old one; move_section may reset it to 0.
      paint_cursor(Cursor::Off, Pane::Items, 0, st().item_top + st().item_row);
      set_list_level(st(), 0);
    }
    // Within the window, so the move neither scrolls nor passes a rule; it
    // builds the section when the idle re-scan has not reached it.
    if (s != current_section()) {
      move_section(s - current_section());
    } else if (level > 1) {
      redraw_list();  // the section list shows the first view again
      paint_cursor(Cursor::On, Pane::Sections, s, 0);
    }
    return current_section() == s;
  }
  int s = current_section();
  if (s < 0 || past_end(s)) return false;
  int kind = list_sections()[s].kind;
  if (kind == SECT_FILE || kind == SECT_RULE) return false;
  // From the section list the item pane shows the first view.
  bool enter = list_level(st()) == 0;
  int position = st().item_top + row;
  // Entering opens view 0, so that view is tested before the level changes, and a refusal leaves
  // everything as it was.
  int length = enter ? list_sections()[s].view_count(0) : shown_view_length();
  if (position >= length || list_sections()[s].view_first(enter ? 0 : shown_view()) < 0)
    return false;
  ScreenBatch batch;
  if (enter)
    set_list_level(st(), 1);
  else
    paint_cursor(Cursor::Off, Pane::Items, 0, st().item_top + st().item_row);
  // The top stays, so this never scrolls. WARP is not consulted: an item that stepping passes over
  // can be chosen here.
  st().item_row = static_cast<int16_t>(row);
  paint_cursor(Cursor::On, Pane::Items, 0, position);
  return true;
}
