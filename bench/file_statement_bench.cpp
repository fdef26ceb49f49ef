// Runs one file statement of a macro as a whole process, without a screen,
// for the file rows of bench/run.sh (bench/lib/rows.py):
//   file_statement_bench 'C=/host/dir;D=/other' '.C C:\SRC,D:\'
// Exit code 0 when the statement succeeded, else 1.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/fileops/fileops.h"
#include "common/macro/file_statements.h"
#include "common/state/settings.h"
#include "platform/dos.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::strlen(argv[2]) < 2) {
    std::fprintf(stderr, "usage: %s DRIVES STATEMENT\n", argv[0]);
    return 2;
  }
  std::string error;
  if (!dos::drives_init_for_test(argv[1], &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  install_crit_error_handler();
  // A run that asks nothing: every conflict is overwritten.
  conflict_mode() = CONFLICT_OVERWRITE;
  settings().mode_flags = 0;
  char line[256];
  std::snprintf(line, sizeof line, "%s", argv[2]);
  int result = -1;
  switch (line[1]) {
    case 'C':
      result = macro::copy_statement(line);
      break;
    case 'A':
      result = macro::append_statement(line);
      break;
    case 'D':
      result = macro::delete_statement(line);
      break;
    case 'M':
      result = macro::move_statement(line);
      break;
  }
  return result == 0 ? 0 : 1;
}
