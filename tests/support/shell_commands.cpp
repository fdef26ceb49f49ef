/*
 * Wraps popen, stat and file streams with failures folded into plain results: a pipe or file that
 * cannot be opened gives an empty string, the same as empty content.
 */
#include "support/shell_commands.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

namespace test_support {

std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

bool have_program(const char* name) {
  // command -v prints something only for a name it finds, so its output alone decides.
  return !run(std::string("command -v ") + name + " 2>/dev/null").empty();
}

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool eventually(const std::function<bool()>& condition, int timeout_ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A last check counts a condition that came true during the final sleep; with a timeout of 0 it
  // is the only one.
  return condition();
}

}  // namespace test_support
