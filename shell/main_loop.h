// The list shell's main loop: a list is loaded and drawn, then command keys
// are read and dispatched until the user quits, and while no key comes the
// sections that still wait for their items are built one at a time.
#pragma once

#include <cstdint>

#include "common/startup/command_keys.h"
#include "common/startup/key_dispatch.h"

// Runs the shell until the quit key (0). Returns at once after drawing while
// auto_macro is set (0), and with select_list's result (-1 or 1) when the
// list selection at start is cancelled or keeps the list in force.
int list_shell_main();

// The keys the main loop asks the command-key reader for: all command slots,
// digits, function keys, GRPH keys and BS.
constexpr unsigned SHELL_KEY_FILTER =
    KEYS_ALL_SLOTS | KEYS_DIGITS | KEYS_FUNCTION | KEYS_GRPH | KEYS_BS;

// The start of the loop: the title line, the list in force (chosen and
// loaded when there is none yet), the list window with both cursors.
// 0, or select_list's non-zero result.
int start_list_shell();

// One key of the loop (0: none), through the shell's key table.
KeyResult dispatch_shell_key(uint16_t key);
// One mouse event of the loop: a left click on a section or an item puts
// the cursor there, a double click acts as RETURN (with the modifiers held)
// there, the wheel moves the cursor as the cursor keys do.
struct MouseEvent;
void dispatch_shell_mouse(const MouseEvent& mouse);

// How long the loop waits without a key before the idle re-scan's next
// step: -1 when no section waits, else check_interval_ms.
int32_t idle_step_wait_ms();
// Whether a section waits for the idle re-scan and its wait has passed since
// `idle_since` (a dos::elapsed_ms value) without a key.
bool idle_rescan_due(int32_t idle_since);
// Builds the waiting sections one at a time, redrawing after every fourth
// and after the last, until a key comes or none is left. Returns that key
// (or 0).
uint16_t idle_rescan();

// Tags every new item of the sections from..to-1 when nothing is tagged,
// else untags them. tag_count stays the number of tagged items.
void toggle_all_tags(int from, int to);
// The number of tagged items in the item table.
int count_tagged_items();

// Sections built by the idle re-scan since the program started.
int idle_scan_count();
