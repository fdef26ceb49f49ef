// Small helpers for tests that drive programs through the shell (tmux).
#pragma once

#include <functional>
#include <string>

namespace test_support {

// Runs a shell command and returns what it wrote to standard output.
std::string run(const std::string& command);
// Whether a program can be found along PATH.
bool have_program(const char* name);
bool exists(const std::string& path);
std::string read_file(const std::string& path);
// Polls the condition every 20 ms until it holds or the time is up.
[[nodiscard]] bool eventually(const std::function<bool()>& condition, int timeout_ms = 8000);

}  // namespace test_support
