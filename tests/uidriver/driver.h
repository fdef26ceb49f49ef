// Subcommands of the UI test driver. A file registers its own with
// DRIVER_COMMAND; main() picks one by its name.
#pragma once

#include <string>

struct DriverCommand {
  const char* name;
  const char* usage;
  int (*run)(int argc, char** argv);  // argv[0] is the subcommand's name
};

bool register_driver_command(const DriverCommand& command);

#define DRIVER_COMMAND(ident, name, usage)                                              \
  static int ident(int argc, char** argv);                                              \
  static const bool ident##_registered = register_driver_command({name, usage, ident}); \
  static int ident(int argc, char** argv)

// Options shared by the subcommands: "--name value".
const char* driver_option(int argc, char** argv, const char* name);

// Waits until a file exists (the test's go-ahead) while keeping the screen
// serviced (resizes, suspends). False after timeout_ms.
bool driver_wait_for_file(const std::string& path, int timeout_ms);
// Creates an empty file (tells the test a step is drawn).
void driver_touch(const std::string& path);
// The end of a subcommand: touches DIR/done, waits for DIR/quit (when a
// DIR is given) and takes the screen down. 0, or 3 when no quit came.
int driver_finish(const std::string& dir);
