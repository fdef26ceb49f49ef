#include "common/command/expand.h"

#include <algorithm>
#include <cstring>

#include "common/command/command_hooks.h"
#include "common/command/text_utils.h"
#include "common/handoff/execute.h"
#include "common/startup/shared_state.h"
#include "common/text/sjis.h"

namespace {

SharedState& st() { return shared_state(); }

bool is_builtin_word(const char* text) {
  static const char WORD[] = "KYRA";
  for (int i = 0; i < 4; ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != WORD[i]) return false;
  }
  return true;
}

}  // namespace

void expand_command_text(const char* command, int item, char* out) {
  const CommandHooks* hooks = command_hooks();
  const size_t room = EXPANDED_COMMAND_MAX + 1;
  // A mark the user set stays; only the one the codes set for this
  // expansion goes again.
  bool tagged_before = item >= 0 && hooks && hooks->item_tagged && hooks->item_tagged(item);
  const char* p = command ? command : "";
  size_t length = 0;
  out[0] = '\0';
  while (*p != '\0' && length < EXPAND_WALK_LIMIT) {
    if (*p == '$') {
      if (p[1] == '\0') break;
      if (hooks && hooks->expand_code) {
        char* end = hooks->expand_code(out + length, room - length, p, item);
        length = std::min(static_cast<size_t>(end - out), EXPANDED_COMMAND_MAX);
      }
      p += 2;
    } else if (*p == '%') {
      const char* after = nullptr;
      char* end = expand_env_reference(out + length, room - length, p, &after);
      length = static_cast<size_t>(end - out);
      p = after ? after : p + std::strlen(p);
    } else {
      // A two-byte character is copied whole or not at all.
      size_t n = (sjis::is_lead(*p) && p[1] != '\0') ? 2 : 1;
      if (length + n > EXPANDED_COMMAND_MAX) break;
      std::memcpy(out + length, p, n);
      length += n;
      p += n;
    }
    out[length] = '\0';
  }
  out[length] = '\0';
  if (item >= 0 && !st().tag_run_active && !tagged_before && hooks && hooks->set_item_tag)
    hooks->set_item_tag(item, false);
}

void expand_command(const char* command, int item) {
  if (command_hooks() == nullptr) return;
  char text[EXPANDED_COMMAND_MAX + 1];
  expand_command_text(command, item, text);
  if (is_builtin_word(text)) {
    const CommandHooks* hooks = command_hooks();
    if (hooks && hooks->builtin_word) hooks->builtin_word();
    return;
  }
  // A command that is not found has still had its turn at the tagged item.
  execute_command(text);
  const SharedState& s = st();
  if ((s.run_flags2 & RUN2_TAG_RUN) && !(s.run_flags & RUN_MACRO_RUNNING)) finish_tag_step();
}

void finish_tag_step() {
  SharedState& s = st();
  if (!(s.run_flags2 & RUN2_TAG_RUN)) return;
  const CommandHooks* hooks = command_hooks();
  if (hooks && hooks->step_past_tagged) hooks->step_past_tagged();
  if (s.tag_run_active && s.tag_count > 0) s.tag_count = static_cast<uint16_t>(s.tag_count - 1);
}
