// Reading a list file into the section table and having its sections built.
#pragma once

#include <cstddef>

// The list file of the list in force: the configuration file's directory
// followed by list_file. False when the path does not fit in room bytes.
bool list_file_path(char* out, size_t room);

// Reads the list file into the section table and builds the sections (only
// the first when CHECK is set; the idle re-scan does the rest). Returns 0 at
// once when section 0 is already in use (the tables came back after a
// handoff). -1 after an error box for a missing file or a bad line; the
// sections stored before that line keep their contents.
int load_list();
