// The filer's directory taken away under it (removed by another program or
// a command, or a file put in its place): the nearest directory above it
// that can still be entered is shown instead, so that the user is never
// left in a directory that no key can leave.
#pragma once

#include <cstddef>

// Cuts "A:\DOC\SUB" to "A:\DOC" and "A:\DOC" to "A:\", the name cut off in
// name (room bytes). False, the path unchanged, at a root or without a
// separator.
bool cut_to_parent(char* path, char* name, size_t room);

// When the directory of the path record cannot be entered, the path
// becomes its nearest ancestor that can, and came_from (room bytes) the
// name of that ancestor's child on the way back: true. False, the path
// unchanged, when the directory can be entered, or when nothing above it
// can (a drive that is not ready). entered, when given, tells whether the
// directory the path then names was made current on its drive.
bool climb_to_nearest_dir(char* came_from, size_t room, bool* entered = nullptr);

// The entry of that name, letter case aside; -1 when there is none.
int entry_index(const char* name);

// read_directory, after climbing when the directory is gone. -1 when it
// was there; after a climb, the entry for the cursor: the child it came
// from, or 0 when that is not listed.
int read_nearest_directory();
