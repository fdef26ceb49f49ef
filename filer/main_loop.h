// The filer's main loop: the directory is read and drawn, then each command
// key moves the cursor, changes the layout, tags entries or hands a command
// for the cursor entry or the tagged entries to the command layer.
#pragma once

#include <cstdint>

#include "common/startup/command_keys.h"
#include "common/startup/key_dispatch.h"

// All command slots, digits, function keys, GRPH keys and BS.
constexpr unsigned FILER_KEY_FILTER =
    KEYS_ALL_SLOTS | KEYS_DIGITS | KEYS_FUNCTION | KEYS_GRPH | KEYS_BS;

// Runs until the quit key (0). Returns at once after drawing while
// auto_macro is set.
int filer_main_loop();

// The start of the loop: the frame, the directory read again, the list
// window with the cursor.
void start_filer_loop();

using FilerKeyResult = KeyResult;
// One key of the loop (0: none), through the filer's key table, with the
// reread a command asked for.
FilerKeyResult dispatch_filer_key(uint16_t key);

struct MouseEvent;
// A click puts the cursor on the entry under it, a double click acts as
// Enter there, the wheel moves the cursor by one.
void dispatch_filer_mouse(const MouseEvent& mouse);

// Enter (mode 0-3, the Enter modes) or BS (-7) on the cursor entry: runs the
// BROWSE command of a file, opens a directory, goes up to the parent with
// the cursor on the directory left.
void open_entry(int mode);
constexpr int OPEN_PARENT = -7;

// The copy-conflict answer of a restart.
void take_copy_answer(int answer);
