// The two cursors of the list shell: one in the section list, one in the
// item pane. They move by rows or half windows, between the section list and
// the three item views, past rules, and (WARP, JUMP) from one interesting
// item to the next and across sections, building the sections the idle
// re-scan has not reached yet on the way.
#pragma once

#include "shell/list_screen.h"

// Bits of an item step.
enum : int {
  STEP_DONE = 0x01,         // a stop was reached, or no move is possible
  STEP_SCROLLED = 0x02,     // the item list scrolled
  STEP_SECTION = 0x04,      // the cursor moved to another section inside the window
  STEP_SECTION_TOP = 0x08,  // the section list scrolled to reach another section
  STEP_EDGE = 0x10,         // no further move is possible
};

// Moves the section cursor by d rows (+-1 or +- rows / 2).
void move_section(int d);
// Moves the item cursor by d stops (+-1 or +- rows / 2).
void move_item(int d);
// d = +-1: between the section list (level 0) and the item views (1-3).
void change_level(int d);

// -1 (no such section), 0 (inside the window) or 1 (the list must scroll)
// for a move of the section cursor by d; moving forward builds the sections
// that the idle re-scan has not reached up to the target.
int section_check(int d);
// -1, 0 or 1 likewise for the item cursor in the current view.
int item_check(int d);
// 1 when the item under the cursor is a stop for the WARP setting.
int is_stop();
// One step of s = +-1 to the next stop; the STEP_ bits.
int item_step(int s);

// Builds sections from rescan_section up to and including `target` (to the
// end of the list for -1), as the idle re-scan would have. A build that
// fails ends the re-scan.
void catch_up_rescan(int target);
// Builds the section rescan_section names (past a rule) and moves it on;
// -1 once the list's end is reached or a build failed.
void rescan_next_section();

// The list window's pane and row (0 to rows - 1) under a screen cell
// (column and line counted from 0), or false when the cell is in neither.
bool list_cell_at(int column, int line, Pane* pane, int* row);
// Puts the cursor on what `row` of `pane` shows, as a click does: the
// section there (in the section list), or the item there (in the item view
// shown, entered from the section list when needed). False, and nothing
// moves, where nothing can take the cursor (a rule, a blank row, a file
// section's preview).
bool move_cursor_to_row(Pane pane, int row);
