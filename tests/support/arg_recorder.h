// A program for tests that must see exactly what a command was given: a
// shell script that appends one line per run, each argument in hex, so that
// any byte of them (newlines, quotes, invalid UTF-8) comes back as it was.
#pragma once

#include <string>
#include <vector>

namespace test_support {

// The script's text; it appends to the file named by $REC.
extern const char ARG_RECORDER[];

// The line the script writes for a run with these arguments.
std::string recorded_line(const std::vector<std::string>& args);

}  // namespace test_support
