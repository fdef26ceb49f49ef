#include "common/command/expand.h"

#include <algorithm>
#include <cstring>

#include "common/command/command_hooks.h"
#include "common/handoff/execute.h"
#include "common/state/shared_state.h"
#include "common/text/sjis.h"
#include "common/text/text_utils.h"
#include "platform/process.h"

namespace {

SharedState& st() { return shared_state(); }

// The first four characters of the text, a code's text included.
bool is_builtin_word(const char* text) {
  static const char WORD[] = "KYRA";
  for (int i = 0; i < 4; ++i) {
    while (*text == host_process::CODE_TEXT_BEGIN || *text == host_process::CODE_TEXT_END) ++text;
    char c = *text++;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != WORD[i]) return false;
  }
  return true;
}

}  // namespace

void expand_command_text(const char* command, int item, char* out) {
  const CommandHooks* hooks = command_hooks();
  // A mark the user set stays; only the one the codes set for this
  // expansion goes again.
  bool tagged_before = item >= 0 && hooks && hooks->item_tagged && hooks->item_tagged(item);
  const char* p = command ? command : "";
  // The limits count the command's own bytes; the marks around the codes'
  // texts come on top.
  size_t length = 0, marks = 0;
  auto shown = [&] { return length - marks; };
  out[0] = '\0';
  while (*p != '\0' && shown() < EXPAND_WALK_LIMIT) {
    size_t room = EXPANDED_COMMAND_MAX - shown() + 1;
    if (*p == '$' && p[1] == '$') {
      // "$$" is the one way to give the shell (or awk) a "$" of its own: it
      // stays bare, outside the quoting a code's text gets.
      if (shown() + 1 > EXPANDED_COMMAND_MAX) break;
      out[length++] = '$';
      p += 2;
    } else if (*p == '$') {
      if (p[1] == '\0') break;
      if (hooks && hooks->expand_code) {
        char* text = out + length + 1;
        char* end = hooks->expand_code(text, room, p, item);
        // A mark inside the text (a list file's path) would end it early.
        size_t n = 0;
        for (char* c = text; c < end; ++c)
          if (*c != host_process::CODE_TEXT_BEGIN && *c != host_process::CODE_TEXT_END)
            text[n++] = *c;
        if (n > 0) {
          out[length] = host_process::CODE_TEXT_BEGIN;
          length += 1 + n;
          out[length++] = host_process::CODE_TEXT_END;
          marks += 2;
        }
      }
      p += 2;
    } else if (*p == '%') {
      const char* after = nullptr;
      char* end = expand_env_reference(out + length, room, p, &after);
      length = static_cast<size_t>(end - out);
      p = after ? after : p + std::strlen(p);
    } else {
      // A two-byte character is copied whole or not at all.
      size_t n = (sjis::is_lead(*p) && p[1] != '\0') ? 2 : 1;
      if (shown() + n > EXPANDED_COMMAND_MAX) break;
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
  char text[EXPANDED_COMMAND_BYTES];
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
