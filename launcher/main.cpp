#include <cstdio>
#include <string>
#include <vector>

#include "platform/process.h"

// Starts the program it is given and ends with its exit code.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tovarun PROGRAM [ARGUMENTS...]\n");
    return 255;
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  int code = host_process::run_and_wait(args);
  if (code < 0) {
    std::fprintf(stderr, "tovarun: cannot start %s\n", argv[1]);
    return 255;
  }
  return code & 0xFF;
}
