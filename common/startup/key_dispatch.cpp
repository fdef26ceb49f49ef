/*
 * Turns key codes and mouse events into calls to the handlers of a program's KeyTable. A key goes
 * first to the table's rows, then, unless it is a command code, to the configured commands and
 * last to the Enter modes. Wheel steps and double clicks become key codes and take the same path,
 * so after_key follows them too.
 */
#include "common/startup/key_dispatch.h"

#include "common/command/run.h"
#include "common/startup/command_keys.h"
#include "common/state/shared_state.h"
#include "common/text/messages.h"
#include "common/ui/keyboard.h"

namespace {

// Masks a double click's modifiers to those enter_mode knows, as any other bit would match none of
// its cases. With SHIFT held the click gives KEY_SHIFT | KEY_RETURN, mode 1.
constexpr KeyCode ENTER_MODIFIERS = KEY_SHIFT | KEY_CTRL | KEY_GRPH;

const KeyAction* find_action(const KeyTable& table, uint16_t key) {
  for (const KeyAction& action : table.actions)
    if (action.key == key) return &action;
  return nullptr;
}

// A key that is no command code and no row of the table.
void run_plain_key(const KeyTable& table, uint16_t key) {
  // A configured command takes precedence: Enter is looked at only when run_configured_key returns
  // false.
  if (run_configured_key(key, table.current_item ? table.current_item() : -1)) return;
  int mode = enter_mode(key);
  if (mode >= 0 && table.enter) table.enter(mode);
}

}  // namespace

uint16_t read_key(const KeyTable& table) { return read_command_key(table.filter); }

KeyResult dispatch_key(const KeyTable& table, uint16_t key) {
  if (key == 0) return KeyResult::Continue;
  if (const KeyAction* action = find_action(table, key)) {
    // A row without a handler still claims its key, which then never reaches run_plain_key.
    if (action->run) action->run();
    if (action->result == KeyResult::Quit) return KeyResult::Quit;
  } else if (!is_command_code(key)) {
    // A slot the program attaches nothing to does nothing.
    run_plain_key(table, key);
  }
  return table.after_key ? table.after_key() : KeyResult::Continue;
}

void dispatch_mouse(const KeyTable& table, const MouseEvent& mouse) {
  switch (mouse.action) {
    case MouseAction::WheelUp:
      dispatch_key(table, CMD_CURSOR_UP);
      return;
    case MouseAction::WheelDown:
      dispatch_key(table, CMD_CURSOR_DOWN);
      return;
    case MouseAction::Press:
      break;
    default:
      return;
  }
  if (mouse.button != MOUSE_BUTTON_LEFT || !table.click) return;
  // The first click of a double click has put the cursor there already.
  if (table.click(mouse) && mouse.double_click)
    dispatch_key(table, static_cast<uint16_t>(KEY_RETURN | (mouse.mods & ENTER_MODIFIERS)));
}

bool take_mouse(const KeyTable& table) {
  MouseEvent mouse;
  if (!mouse_poll(&mouse)) return false;
  dispatch_mouse(table, mouse);
  return true;
}

// The whole code must match, so CTRL+GRPH+Enter gives -1.
int enter_mode(uint16_t key) {
  switch (key) {
    case KEY_RETURN:
      return 0;
    case KEY_SHIFT | KEY_RETURN:
      return 1;
    case KEY_CTRL | KEY_RETURN:
    case KEY_GRPH | KEY_RETURN:
      return 2;
    case KEY_SHIFT | KEY_CTRL | KEY_RETURN:
    case KEY_SHIFT | KEY_GRPH | KEY_RETURN:
      return 3;
    default:
      return -1;
  }
}

void run_dos_key() {
  SharedState& s = shared_state();
  // Set before the run, which may hand over to the launcher and not come back.
  s.run_flags = static_cast<uint8_t>(s.run_flags | RUN_PAUSE_AFTER);
  run_command_string(text::TEXT_DOS_COMMAND, -1);
}
