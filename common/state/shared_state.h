// The 473-byte block that both programs (and the launcher, which keeps it
// while they are gone) share. Its layout is fixed by byte offset and every
// multi-byte field is little-endian.
#pragma once

#include "common/state/handoff_area.h"

#include <cstddef>
#include <cstdint>

#include "platform/le.h"

// Where the shell was while the filer has the four position words: the
// filer's quit gives the shell back this place.
struct ShellView {
  le::I16 section_top;  // 0
  le::I16 section_row;  // 2
  le::I16 item_top;     // 4
  le::I16 item_row;     // 6
  le::U16 view_flags;   // 8: list_level and btype are taken back
};
static_assert(sizeof(ShellView) == 10);
static_assert(alignof(ShellView) == 1);
static_assert(offsetof(ShellView, section_row) == 2);
static_assert(offsetof(ShellView, item_top) == 4);
static_assert(offsetof(ShellView, item_row) == 6);
static_assert(offsetof(ShellView, view_flags) == 8);

struct SharedState {
  uint8_t run_flags = 0;           //   0: RUN_* bits, run mode in bits 4-6
  uint8_t run_flags2 = 0;          //   1: RUN2_* bits, sort kind in bits 4-6 (TOVAD)
  char macro_name[14] = {};        //   2: running macro, with its '('
  le::U16 macro_pos;               //  16: offset in MacroText of the next statement
  char list_title[32] = {};        //  18
  char list_file[16] = {};         //  50
  le::I16 rescan_section;          //  66: next section of the idle re-scan, -1 none
  le::U32 check_interval_ms;       //  68: CHECK x 100
  le::U16 view_flags;              //  72: VIEW_* bits and fields
  uint8_t filer_opener = 0;        //  74: FILER_OPENER_*: who opened the filer
  le::I16 section_top;             //  75: TOVA first section shown / TOVAD top_index
  le::I16 section_row;             //  77: TOVA cursor row / TOVAD cursor_index
  le::I16 item_top;                //  79: TOVA first item shown / TOVAD reserved
  le::I16 item_row;                //  81: TOVA cursor row in items / TOVAD record_count
  uint8_t tag_run_active = 0;      //  83: tags existed when the command started
  le::U16 tag_scan;                //  84: where the tagged-item iterator resumes
  le::U16 tag_count;               //  86: tagged items still to be processed
  uint8_t copy_answer = 0;         //  88: TOVAD's initial copy-conflict answer
  char pending_command[128] = {};  //  89
  char start_dir[64] = {};         // 217: "A:\NET", restored at the end
  char list_dir[64] = {};          // 281: same form
  char cfg_path[64] = {};          // 345: full path of TOVA.CFG
  uint8_t reserved_409[54] = {};   // 409
  ShellView shell_view;            // 463: the shell's place while the filer runs
};
static_assert(sizeof(SharedState) == SHARED_STATE_BYTES);
static_assert(alignof(SharedState) == 1);
static_assert(offsetof(SharedState, run_flags) == 0);
static_assert(offsetof(SharedState, run_flags2) == 1);
static_assert(offsetof(SharedState, macro_name) == 2);
static_assert(offsetof(SharedState, macro_pos) == 16);
static_assert(offsetof(SharedState, list_title) == 18);
static_assert(offsetof(SharedState, list_file) == 50);
static_assert(offsetof(SharedState, rescan_section) == 66);
static_assert(offsetof(SharedState, check_interval_ms) == 68);
static_assert(offsetof(SharedState, view_flags) == 72);
static_assert(offsetof(SharedState, filer_opener) == 74);
static_assert(offsetof(SharedState, section_top) == 75);
static_assert(offsetof(SharedState, section_row) == 77);
static_assert(offsetof(SharedState, item_top) == 79);
static_assert(offsetof(SharedState, item_row) == 81);
static_assert(offsetof(SharedState, tag_run_active) == 83);
static_assert(offsetof(SharedState, tag_scan) == 84);
static_assert(offsetof(SharedState, tag_count) == 86);
static_assert(offsetof(SharedState, copy_answer) == 88);
static_assert(offsetof(SharedState, pending_command) == 89);
static_assert(offsetof(SharedState, start_dir) == 217);
static_assert(offsetof(SharedState, list_dir) == 281);
static_assert(offsetof(SharedState, cfg_path) == 345);
static_assert(offsetof(SharedState, reserved_409) == 409);
static_assert(offsetof(SharedState, shell_view) == 463);

// filer_opener
constexpr uint8_t FILER_OPENER_NONE = 0;
// The shell's filer key kept the shell's view and runs the FILER tool.
constexpr uint8_t FILER_OPENER_FILER_KEY = 1;
// The filer runs in the shell's place through the launcher; its quit gives
// the shell its work data and its view back.
constexpr uint8_t FILER_OPENER_SHELL = 2;
// As FILER_OPENER_SHELL, but the shell had loaded no list yet (/F).
constexpr uint8_t FILER_OPENER_SHELL_START = 3;

// run_flags
constexpr uint8_t RUN_AUTO_MACRO = 0x01;       // /A: the start macro is to be run
constexpr uint8_t RUN_SILENT = 0x02;           // /S: no screen while it runs
constexpr uint8_t RUN_QUIT_AFTER_AUTO = 0x04;  // /Q
constexpr uint8_t RUN_MACRO_RUNNING = 0x08;
constexpr uint8_t RUN_MODE_SHIFT = 4;
constexpr uint8_t RUN_MODE_MASK = 0x70;
constexpr uint8_t RUN_PAUSE_AFTER = 0x80;
constexpr int RUN_MODE_COMMAND_STRING = 7;  // run pending_command again for the next tagged item

// run_flags2
// The run's one delete question has been asked (or the run is the /A start
// macro, which asks none): later deletes of the run, across its hand-offs,
// go ahead.
constexpr uint8_t RUN2_DELETE_ASKED = 0x01;
constexpr uint8_t RUN2_USER_STARTED = 0x02;
constexpr uint8_t RUN2_LIST_FLAG = 0x04;
constexpr uint8_t RUN2_TAG_RUN = 0x08;
constexpr uint8_t RUN2_SORT_KIND_SHIFT = 4;
constexpr uint8_t RUN2_SORT_KIND_MASK = 0x70;
constexpr uint8_t RUN2_SORT_DESCENDING = 0x80;

// view_flags
constexpr uint16_t VIEW_REFRESH = 0x0001;
constexpr uint16_t VIEW_START_FILER = 0x0002;
constexpr uint16_t VIEW_LIST_LEVEL_SHIFT = 2;
constexpr uint16_t VIEW_LIST_LEVEL_MASK = 0x000C;
constexpr uint16_t VIEW_COLUMN_MODE_SHIFT = 4;
constexpr uint16_t VIEW_COLUMN_MODE_MASK = 0x0070;
constexpr uint16_t VIEW_BTYPE_SHIFT = 7;
constexpr uint16_t VIEW_BTYPE_MASK = 0x0180;
constexpr uint16_t VIEW_SELECTED_LIST_SHIFT = 9;
constexpr uint16_t VIEW_SELECTED_LIST_MASK = 0x1E00;
constexpr int SELECTED_LIST_ASK = 15;  // /L: begin with the list-selection screen

// Reading and writing a field of several bits inside a flag byte or word.
constexpr unsigned get_bits(unsigned value, unsigned mask, unsigned shift) {
  return (value & mask) >> shift;
}
constexpr uint16_t with_bits(unsigned value, unsigned mask, unsigned shift, unsigned field) {
  return static_cast<uint16_t>((value & ~mask) | ((field << shift) & mask));
}

inline int run_mode(const SharedState& s) {
  return static_cast<int>(get_bits(s.run_flags, RUN_MODE_MASK, RUN_MODE_SHIFT));
}
inline void set_run_mode(SharedState& s, int mode) {
  s.run_flags = static_cast<uint8_t>(
      with_bits(s.run_flags, RUN_MODE_MASK, RUN_MODE_SHIFT, static_cast<unsigned>(mode)));
}
inline int sort_kind(const SharedState& s) {
  return static_cast<int>(get_bits(s.run_flags2, RUN2_SORT_KIND_MASK, RUN2_SORT_KIND_SHIFT));
}
inline void set_sort_kind(SharedState& s, int kind) {
  s.run_flags2 = static_cast<uint8_t>(with_bits(s.run_flags2, RUN2_SORT_KIND_MASK,
                                                RUN2_SORT_KIND_SHIFT, static_cast<unsigned>(kind)));
}

// Fields of view_flags.
inline int list_level(const SharedState& s) {
  return static_cast<int>(get_bits(s.view_flags, VIEW_LIST_LEVEL_MASK, VIEW_LIST_LEVEL_SHIFT));
}
inline int column_mode(const SharedState& s) {
  return static_cast<int>(get_bits(s.view_flags, VIEW_COLUMN_MODE_MASK, VIEW_COLUMN_MODE_SHIFT));
}
inline int btype(const SharedState& s) {
  return static_cast<int>(get_bits(s.view_flags, VIEW_BTYPE_MASK, VIEW_BTYPE_SHIFT));
}
inline int selected_list(const SharedState& s) {
  return static_cast<int>(
      get_bits(s.view_flags, VIEW_SELECTED_LIST_MASK, VIEW_SELECTED_LIST_SHIFT));
}
inline void set_view_field(SharedState& s, uint16_t mask, uint16_t shift, int value) {
  s.view_flags = with_bits(s.view_flags, mask, shift, static_cast<unsigned>(value));
}
inline void set_list_level(SharedState& s, int v) {
  set_view_field(s, VIEW_LIST_LEVEL_MASK, VIEW_LIST_LEVEL_SHIFT, v);
}
inline void set_column_mode(SharedState& s, int v) {
  set_view_field(s, VIEW_COLUMN_MODE_MASK, VIEW_COLUMN_MODE_SHIFT, v);
}
inline void set_btype(SharedState& s, int v) {
  set_view_field(s, VIEW_BTYPE_MASK, VIEW_BTYPE_SHIFT, v);
}
inline void set_selected_list(SharedState& s, int v) {
  set_view_field(s, VIEW_SELECTED_LIST_MASK, VIEW_SELECTED_LIST_SHIFT, v);
}

// The block of this run: the launcher's when it is present, else one of our
// own. It is not cleared here.
SharedState* shared_state_acquire();

// The block that shared_state_acquire gave (acquiring it on first use).
SharedState& shared_state();

// True when the launcher started this program again after a handoff.
bool is_restart();
