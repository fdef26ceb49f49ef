// The BROWSE1-BROWSE4 sections of TOVA.CFG: each is a list of commands, each
// followed by the patterns of the file names it serves.
//
//   [BROWSE1]
//   less $@
//   =*.TXT
//   =*.
#pragma once

#include <cstddef>

// A BROWSE command holds at most 127 characters.
constexpr size_t BROWSE_COMMAND_BYTES = 128;

// Whether a file name matches a pattern: 0 when it does, -1 when not. The
// name is compared as it is (file names are upper case); pattern characters
// other than '*', '.' and '?' are upper-cased. The pattern is a prefix test:
// once it is used up the name matches, whatever is left of it.
int match_pattern(const char* pattern, const char* name);

// The command of section BROWSE(mode + 1) whose pattern first matches the
// name, read from the configuration file at the position the reader
// remembered, into out (BROWSE_COMMAND_BYTES). 0, or -1 when there is none
// (no such section, no file, no match, or a match before the first command).
int find_item_command(int mode, const char* name, char* out);
