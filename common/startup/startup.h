// Start-up and shut-down of TOVA and TOVAD.
#pragma once

#include "common/startup/options.h"

constexpr int EXIT_OK = 0;
constexpr int EXIT_CONFIG_ERROR = 255;

// Runs the program from the drive map to the return to the start directory.
// Returns the exit code.
int program_main(ProgramKind kind, int argc, const char* const* argv);

// The current drive and directory in the form "A:\NET", cut to size - 1 bytes.
void current_drive_and_dir(char* output, int size);
