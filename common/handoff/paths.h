// Joining, analysing and looking up DOS paths.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

constexpr int PATH_BUFFER_BYTES = 81;  // 80 characters and a NUL

// Writes the absolute, capitalised path of directory joined with name into
// output (PATH_BUFFER_BYTES). Either input may be null. A result longer than
// 79 characters leaves the output unchanged.
void make_path(char* output, const char* directory, const char* name);

// Normalises path (PATH_BUFFER_BYTES) into its parent directory and writes
// the last component into name_output (PATH_BUFFER_BYTES). Returns 1 when the
// path names an existing directory, else 0.
int split_path(char* path, char* name_output);

// Joins a directory and a name with one backslash (none after an empty
// directory, a '\' or a ':'), as they are: nothing is normalised. Returns
// false, with out emptied, when the result and its NUL do not fit in room
// bytes.
bool join_path(char* out, size_t room, const char* directory, const char* name);

// Looks for name in the current directory, then in each directory of the
// environment variable. Returns 0 with the path in output (PATH_BUFFER_BYTES),
// else empties output and returns 1.
int find_on_path(const char* name, const char* variable_name, char* output);

// find_on_path with the variable's value already read (nullopt: not set),
// for a search of several names along one list.
int find_in_list(const char* name, const std::optional<std::string>& list, char* output);
