#include "common/command/macro_entry.h"

#include <cstdint>

#include "common/state/shared_state.h"
#include "common/text/messages.h"
#include "common/ui/dialogs.h"

namespace {
MacroInterpreter g_interpreter = nullptr;
}  // namespace

void set_macro_interpreter(MacroInterpreter interpreter) { g_interpreter = interpreter; }

int call_macro(const char* invocation, int item) {
  if (g_interpreter != nullptr) return g_interpreter(invocation, item);
  // A program without the interpreter fails the call as a macro that cannot
  // be loaded does. It has consumed no tagged item, so no tag step may follow
  // it and a run over the tagged items does not repeat it for each of them.
  SharedState& s = shared_state();
  s.run_flags2 = static_cast<uint8_t>(s.run_flags2 & ~RUN2_TAG_RUN);
  error_box(text::MSG_MACRO_CANNOT_RUN);
  return -1;
}
