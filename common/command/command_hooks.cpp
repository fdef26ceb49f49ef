/*
 * Turns one '$' code of a command into text and keeps the pointer through which the command layer
 * reaches its program. expand_tag_code first marks the started item if need be, then picks by the
 * code's character. Tagged names, fields and variables all leave through put_code_text, which
 * keeps them within the room.
 */
#include "common/command/command_hooks.h"

#include <cstring>

#include "common/handoff/paths.h"
#include "common/state/shared_state.h"
#include "common/state/work_buffers.h"
#include "common/text/sjis.h"
#include "common/text/text_utils.h"
#include "platform/run_state.h"

namespace {

constexpr int FORM_NAME = 0;
constexpr int FORM_PATH = 1;

struct InstalledHooks {
  const CommandHooks* hooks = nullptr;
};
// Returned by reference, so that set_command_hooks can assign through it.
const CommandHooks*& installed() { return run::state<InstalledHooks>().hooks; }

SharedState& st() { return shared_state(); }

void set_tag_run() { st().run_flags2 = static_cast<uint8_t>(st().run_flags2 | RUN2_TAG_RUN); }

// A field that its full length may fill without a NUL.
template <size_t N>
char* put_field_text(char* out, size_t room, const char (&field)[N]) {
  // The extra zeroed byte ends the text even when the field uses all N bytes.
  char text[N + 1] = {};
  std::memcpy(text, field, strnlen(field, N));
  return put_code_text(out, room, text);
}

// $< and $@: the next tagged item, which the command then consumes.
char* put_consumed(const CommandHooks& hooks, int form, char* out, size_t room) {
  char work[PATH_BUFFER_BYTES] = "";
  if (!hooks.next_tagged_name(form, work)) return out;
  // Raised only once an item was found: finish_tag_step and the repeat loop of run_command_string
  // both act on this flag.
  set_tag_run();
  return put_code_text(out, room, work);
}

char* put_variable(const char* code, char* out, size_t room) {
  int slot = variable_index(code);
  VariableTable* variables = variable_table();
  if (slot < 0 || variables == nullptr) return out;
  return put_field_text(out, room, variables->slots[slot]);
}

}  // namespace

char* put_code_text(char* out, size_t room, const char* text) {
  // With no room, room - 1 would wrap round to a huge size_t.
  if (room == 0) return out;
  return out + sjis::copy(out, text, room - 1);
}

char* expand_tag_code(const CommandHooks& hooks, const TagCodes& codes, char* out, size_t room,
                      const char* code, int item) {
  if (room > 0) out[0] = '\0';
  if (!st().tag_run_active && hooks.item_runnable(item)) hooks.set_item_tag(item, true);
  switch (code[1]) {
    // Looks at the next tagged item without raising tag_run, so $# alone neither consumes it nor
    // repeats the command.
    case '#': {
      char work[PATH_BUFFER_BYTES] = "";
      if (hooks.next_tagged_name(codes.hash_form, work)) return put_code_text(out, room, work);
      return out;
    }
    case '.':
      codes.enter_directory();
      return out;
    case '<':
      if (codes.name_enters_directory && !codes.enter_directory()) return out;
      return put_consumed(hooks, FORM_NAME, out, room);
    case '@':
      return put_consumed(hooks, FORM_PATH, out, room);
    case ':':
      return put_field_text(out, room, st().list_dir);
    default:
      if (codes.own_code)
        if (char* end = codes.own_code(code[1], out, room)) return end;
      return put_variable(code, out, room);
  }
}

void start_view_afresh(uint16_t view_flags) {
  SharedState& s = st();
  s.section_top = 0;
  s.section_row = 0;
  s.item_top = 0;
  s.item_row = 0;
  s.view_flags = static_cast<uint16_t>(s.view_flags & ~(VIEW_START_FILER | view_flags));
  // After "KYRA $@" the flag is set; left so, run_command_string would run the command again.
  s.run_flags2 = static_cast<uint8_t>(s.run_flags2 & ~RUN2_TAG_RUN);
}

void set_command_hooks(const CommandHooks* hooks) { installed() = hooks; }
const CommandHooks* command_hooks() { return installed(); }
