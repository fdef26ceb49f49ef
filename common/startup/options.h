// The command line of TOVA and TOVAD, looked at only at a fresh start.
#pragma once

#include <cstdint>

enum class ProgramKind : uint8_t { Shell, Filer };

enum class OptionsResult : uint8_t {
  Run,      // go on starting
  Usage,    // /? or -?: the usage text of old
  Help,     // -h, /H or --help: the program's own help
  Version,  // --version was given
  Error,    // an unknown option or an argument that is not an option
  Refused,  // a /C host path that cannot be taken; the message is written
};

constexpr int START_MACRO_NAME_BYTES = 62;
constexpr int CFG_PATH_CHARS = 63;

// Parses the arguments (without the program name) into the flags of
// SharedState, its cfg_path (/C, made absolute) and the start macro (/A).
// Arguments are in the terminal's encoding and are taken as Shift-JIS. A /C
// path that begins with / or ~ is a host path (~ and ~/ stand for HOME),
// taken through the drive map; when it cannot be, the reason is written to
// standard error, naming the path (~ expanded), and the result is Refused.
OptionsResult parse_options(ProgramKind kind, int argc, const char* const* argv);

// The start macro call of /A: "(" and the name; "" when none was given.
const char* start_macro_text();

// The banner and the usage text of /?, double-spaced, on standard output.
void print_usage();
// The banner and the program's own help, on standard output.
void print_help(ProgramKind kind);
// The banner line alone, for --version, on standard output.
void print_version();
// The banner and the green option error, on standard error.
void print_option_error();
