#include "common/command/run_entry.h"

int run_command_string(const char* /*command*/, int /*item*/) {
  // FIXME: the command layer joins here (expansion over the tagged items,
  // macro calls for texts that begin with "(").
  return 0;
}

void run_item_command(int /*mode*/, int /*item*/) {
  // FIXME: the command layer joins here (find_item_command over
  // [BROWSE1]-[BROWSE4] and the run over the tagged items).
}

int run_command_directly(const char* /*text*/) {
  // FIXME: the command runner joins here (execute_command).
  return 0;
}
