#include "common/command/macro_entry.h"

int call_macro(const char* /*invocation*/, int /*item*/) {
  // FIXME: the macro interpreter joins here (load_macro, the arguments into
  // the variables, interpret_macro); until then a macro call does nothing.
  return 0;
}
