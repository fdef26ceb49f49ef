// The input statement ".<" and the history of the lines accepted there: ten
// lines in the work data, so they last as long as the launcher keeps it, and
// a picker that calls them up while the user types.
#pragma once

#include <cstddef>

namespace macro {

constexpr int HISTORY_LINES = 10;
constexpr size_t HISTORY_LINE_BYTES = 64;

// ".< title[,variable[,C]]": 0 when a line was accepted into the variable
// ($0 when none is named), -1 without a title or after ESC.
int input_statement(char* line);

// Stores an accepted line: a line already there keeps its place; with all
// ten in use the oldest goes.
void add_to_history(const char* line);

// The picker: 1 with the chosen line in buffer (HISTORY_LINE_BYTES), 0 on
// ESC (or when no window can be had).
int pick_from_history(char* buffer);

}  // namespace macro
