#include "common/command/macro_entry.h"

#include <cstdint>

#include "common/state/shared_state.h"
#include "common/text/messages.h"
#include "common/ui/dialogs.h"
#include "platform/run_state.h"

namespace {
struct MacroEntry {
  MacroInterpreter interpreter = nullptr;
};
MacroInterpreter& interpreter() { return run::state<MacroEntry>().interpreter; }
}  // namespace

void set_macro_interpreter(MacroInterpreter interpreter) { ::interpreter() = interpreter; }

int call_macro(const char* invocation, int item) {
  if (MacroInterpreter run_it = interpreter()) return run_it(invocation, item);
  // A program without the interpreter fails the call as a macro that cannot
  // be loaded does. It has consumed no tagged item, so no tag step may follow
  // it and a run over the tagged items does not repeat it for each of them.
  SharedState& s = shared_state();
  s.run_flags2 = static_cast<uint8_t>(s.run_flags2 & ~RUN2_TAG_RUN);
  error_box(text::MSG_MACRO_CANNOT_RUN);
  return -1;
}
