// Runs a program as a separate process and captures what it writes.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ProcessOptions {
  std::string cwd;  // "" keeps the test's working directory
  // Environment: the test's own, with these changes (applied in order).
  std::vector<std::pair<std::string, std::string>> set_env;
  std::vector<std::string> unset_env;
  std::string stdin_data;  // written to the program's input, which is then closed
  int timeout_ms = 20000;  // the program is killed after this
};

struct ProcessResult {
  int exit_code = -1;  // the exit status, 128 + the signal number, or -1 when it did not start
  bool timed_out = false;
  std::string out;  // everything written to stdout
  std::string err;  // everything written to stderr
};

// argv[0] is the program's path (not looked up on PATH).
ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options = {});
