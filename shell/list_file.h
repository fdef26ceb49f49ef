// Reading a list file into the section table and having its sections built.
#pragma once

#include <climits>
#include <cstddef>

// The list file of the list in force: the configuration file's directory
// followed by list_file. False when the path does not fit in room bytes.
bool list_file_path(char* out, size_t room);

// Reads the list file into the section table and builds the sections (only
// the first when CHECK is set; the idle re-scan does the rest). Returns 0 at
// once when section 0 is already in use (the tables came back after a
// handoff). -1 after an error box for a missing file or a bad line; the
// sections stored before that line keep their contents.
//
// Without CHECK, the sections from build_first on may be left for
// finish_list_load, so that the first screen can be drawn before them.
int load_list(int build_first = INT_MAX);

// Whether the last load left sections for finish_list_load.
bool list_load_pending();
// Builds the sections the last load left, in the order and with the stop at
// a failed build that the load itself keeps. False when none was left.
bool finish_list_load();
// The same for the sections before `to` only; those from `to` on stay left.
bool continue_list_load(int to);
