// Start-up and shut-down of TOVA and TOVAD.
#pragma once

#include "common/startup/program.h"

// Exit codes: 0 a normal end (and /?, --help, --version); 1 a start that
// cannot go on (no memory for the work buffers; the screen refused when there
// is no terminal); 2 a bad option; 255 a configuration that cannot be read
// (TOVA.CFG, the drive map, a /C path).
constexpr int EXIT_OK = 0;
constexpr int EXIT_START_FAILED = 1;
constexpr int EXIT_BAD_OPTION = 2;
constexpr int EXIT_CONFIG_ERROR = 255;

// Runs the program from the drive map to the return to the start directory.
// Returns the exit code. A program must hand its record: without one the
// start-up says so and aborts.
int program_main(const Program* program, int argc, const char* const* argv);

// The current drive and directory in the form "A:\NET", cut to size - 1 bytes.
void current_drive_and_dir(char* output, int size);
