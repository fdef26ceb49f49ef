#include "common/command/run.h"

#include "common/command/browse.h"
#include "common/command/command_hooks.h"
#include "common/command/expand.h"
#include "common/command/macro_entry.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/text/sjis.h"
#include "common/ui/keyboard.h"

namespace {

constexpr int NAME_BYTES = 81;
constexpr int NAME_ONLY_FORM = 0;

SharedState& st() { return shared_state(); }
bool tag_run() { return (st().run_flags2 & RUN2_TAG_RUN) != 0; }

void start_run(int mode) {
  SharedState& s = st();
  s.run_flags2 = static_cast<uint8_t>((s.run_flags2 | RUN2_USER_STARTED) & ~RUN2_DELETE_ASKED);
  // A new command has consumed nothing yet; a tag_run left by a run that
  // stopped early would make this one repeat.
  s.run_flags2 = static_cast<uint8_t>(s.run_flags2 & ~RUN2_TAG_RUN);
  s.tag_scan = 0;
  set_run_mode(s, mode);
}

void end_run() {
  SharedState& s = st();
  s.tag_run_active = 0;
  set_run_mode(s, 0);
  s.run_flags2 = static_cast<uint8_t>(s.run_flags2 & ~RUN2_TAG_RUN);
}

// One run of a command. A plain command takes its tag step in
// expand_command once the runner is back; a macro call that comes back takes
// it here (its command lines take none). A run handed to the launcher takes
// it at the restart.
void run_command_once(const char* command, int item) {
  run_command(command, item);
  if (command[0] == '(') finish_tag_step();
}

void run_ended() {
  const CommandHooks* hooks = command_hooks();
  if (hooks && hooks->run_ended) hooks->run_ended();
}

}  // namespace

int run_command(const char* command, int item) {
  if (command[0] == '(')
    call_macro(command, item);
  else
    expand_command(command, item);
  return 0;
}

int run_command_string(const char* command, int item) {
  if (command_hooks() == nullptr) return 0;
  SharedState& s = st();
  start_run(RUN_MODE_COMMAND_STRING);
  s.tag_run_active = s.tag_count != 0 ? 1 : 0;
  sjis::copy(s.pending_command, command, sizeof s.pending_command - 1);
  run_command_once(command, item);
  // A command that consumes no tagged item runs once; repeating it would
  // never use the tags up.
  if (!tag_run()) end_run();
  while (tag_run() && continue_command_string() == 0) {
  }
  s.run_flags = static_cast<uint8_t>(s.run_flags & ~RUN_PAUSE_AFTER);
  run_ended();
  return 0;
}

bool run_configured_key(uint16_t key, int item) {
  const char* command = nullptr;
  if ((key & KEY_GRPH) && (key & 0xFF) > 0x20) {
    int c = key & 0xFF;
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (c >= 'A' && c <= 'Z') command = settings().grph_commands[c - 'A'];
  } else if (int n = key_fkey_number(key); n >= 1 && n <= FUNC_SLOTS) {
    command = settings().func_commands[n - 1];
  } else {
    return false;
  }
  if (command != nullptr && command[0] != '\0') run_command_string(command, item);
  return true;
}

int continue_command_string() {
  SharedState& s = st();
  if (s.tag_count == 0 || command_hooks() == nullptr) {
    end_run();
    const CommandHooks* hooks = command_hooks();
    if (hooks && hooks->tags_done) hooks->tags_done();
    return -1;
  }
  run_command_once(s.pending_command, -1);
  return 0;
}

void run_item_command(int mode, int item) {
  const CommandHooks* hooks = command_hooks();
  if (hooks == nullptr || mode < 0 || mode >= BROWSE_SECTIONS) return;
  SharedState& s = st();
  start_run(0);
  bool marked = false;
  if (s.tag_count != 0) {
    s.tag_run_active = 1;
  } else {
    s.tag_run_active = 0;
    if (item < 0 || !hooks->item_runnable(item)) return;
    marked = !hooks->item_tagged(item);
    hooks->set_item_tag(item, true);
  }
  char name[NAME_BYTES] = "";
  int found = hooks->next_tagged_name(NAME_ONLY_FORM, name);
  if (marked) hooks->set_item_tag(item, false);
  set_run_mode(s, mode + 1);
  char command[BROWSE_COMMAND_BYTES] = "";
  if (found && find_item_command(mode, name, command) == 0) {
    run_command_once(command, item);
    // Without the launcher the other tagged items follow here; with it each
    // run ends the program and the restart goes on.
    while (tag_run() && continue_item_command() == 0) {
    }
  }
  run_ended();
}

int continue_item_command() {
  SharedState& s = st();
  const CommandHooks* hooks = command_hooks();
  int mode = run_mode(s);
  if (s.tag_count == 0 || hooks == nullptr || mode < 1 || mode > BROWSE_SECTIONS) {
    end_run();
    return -1;
  }
  char name[NAME_BYTES] = "";
  char command[BROWSE_COMMAND_BYTES] = "";
  if (!hooks->next_tagged_name(NAME_ONLY_FORM, name) ||
      find_item_command(mode - 1, name, command) != 0) {
    // Nothing runs for this item, so nothing of it is consumed: a tag step
    // after the next command would take its tag.
    s.run_flags2 = static_cast<uint8_t>(s.run_flags2 & ~RUN2_TAG_RUN);
    return -1;
  }
  run_command_once(command, -1);
  return 0;
}
