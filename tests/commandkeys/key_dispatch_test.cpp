// The dispatcher of both main loops over a small table: each row's key runs
// its own handler and no other, a Quit row ends the loop, a slot the table
// does not name does nothing, Enter and the configured keys reach the
// program's hooks, and the reader passes on only what the table's filter
// asks for.
#include "common/startup/key_dispatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/command/command_hooks.h"
#include "common/startup/command_keys.h"
#include "common/state/settings.h"
#include "common/state/work_buffers.h"
#include "common/ui/keyboard.h"
#include "support/program_state.h"

namespace {

// What ran, in order: a row's name, "enter N", "after", "click",
// "item" (the current item was asked for), "code I" (a configured command's
// $ code expanded for item I) and "KYRA".
std::vector<std::string> g_ran;

void ran(const std::string& what) { g_ran.push_back(what); }

const KeyAction ROWS[] = {
    {CMD_CURSOR_UP, [] { ran("up"); }},
    {CMD_CURSOR_DOWN, [] { ran("down"); }},
    {CMD_PAGE_NEXT, [] { ran("page"); }},
    {CMD_TAG, [] { ran("tag"); }},
    {CMD_QUIT, [] { ran("quit"); }, KeyResult::Quit},
    {'5', [] { ran("five"); }},
    {KEY_BS, [] { ran("bs"); }},
    // A later row for the same key is never reached.
    {CMD_TAG, [] { ran("second tag"); }},
};

constexpr int CURRENT_ITEM = 7;

const KeyTable TABLE = {
    KEYS_ALL_SLOTS | KEYS_DIGITS | KEYS_BS,
    ROWS,
    [] {
      ran("item");
      return CURRENT_ITEM;
    },
    [](int mode) { ran("enter " + std::to_string(mode)); },
    [](const MouseEvent& mouse) {
      ran("click");
      return mouse.column != 0;
    },
    [] {
      ran("after");
      return KeyResult::Continue;
    },
};

// A configured command that names its item and then is the built-in word,
// so that nothing is started.
char* record_code(char* out, size_t, const char*, int item) {
  ran("code " + std::to_string(item));
  out[0] = '\0';
  return out;
}

class KeyDispatch : public ProgramStateTest {
 protected:
  void SetUp() override {
    g_ran.clear();
    hooks_.expand_code = record_code;
    hooks_.builtin_word = [] { ran("KYRA"); };
    set_command_hooks(&hooks_);
    std::strcpy(settings().grph_commands['B' - 'A'], "KYRA$@");
    std::strcpy(settings().func_commands[0], "KYRA$@");
    settings().buffers[BUFFER_KEY_MACRO] = reinterpret_cast<uint8_t*>(&queue_);
  }
  void TearDown() override { settings().buffers[BUFFER_KEY_MACRO] = nullptr; }

  // The keys a macro queued, as the reader plays them back.
  void queue(const std::vector<uint16_t>& keys) {
    queue_ = KeyMacroBuffer{};
    queue_.words[0] = KEY_MACRO_PLAYING;
    for (size_t i = 0; i < keys.size(); ++i) queue_.words[1 + i] = keys[i];
  }

  CommandHooks hooks_;
  KeyMacroBuffer queue_{};
};

struct Case {
  const char* what;
  uint16_t key;
  KeyResult result;
  std::vector<std::string> ran;
};

TEST_F(KeyDispatch, EachKeyRunsItsOwnRowOrTheProgramsHooks) {
  const Case cases[] = {
      {"a command code runs its row", CMD_CURSOR_UP, KeyResult::Continue, {"up", "after"}},
      {"the next slot runs the next row", CMD_CURSOR_DOWN, KeyResult::Continue, {"down", "after"}},
      {"a slot further on", CMD_PAGE_NEXT, KeyResult::Continue, {"page", "after"}},
      {"the first row of a key wins", CMD_TAG, KeyResult::Continue, {"tag", "after"}},
      {"a Quit row ends without after", CMD_QUIT, KeyResult::Quit, {"quit"}},
      {"a digit row", '5', KeyResult::Continue, {"five", "after"}},
      {"BS", KEY_BS, KeyResult::Continue, {"bs", "after"}},
      {"a slot without a row does nothing", CMD_COPY, KeyResult::Continue, {"after"}},
      {"the page slot without a row", CMD_PAGE_PREV, KeyResult::Continue, {"after"}},
      {"a digit without a row", '4', KeyResult::Continue, {"item", "after"}},
      {"no key, nothing at all", 0, KeyResult::Continue, {}},
      {"Enter", KEY_RETURN, KeyResult::Continue, {"item", "enter 0", "after"}},
      {"SHIFT+Enter", KEY_SHIFT | KEY_RETURN, KeyResult::Continue, {"item", "enter 1", "after"}},
      {"CTRL+Enter", KEY_CTRL | KEY_RETURN, KeyResult::Continue, {"item", "enter 2", "after"}},
      {"GRPH+Enter", KEY_GRPH | KEY_RETURN, KeyResult::Continue, {"item", "enter 2", "after"}},
      {"SHIFT+CTRL+Enter",
       KEY_SHIFT | KEY_CTRL | KEY_RETURN,
       KeyResult::Continue,
       {"item", "enter 3", "after"}},
      {"SHIFT+GRPH+Enter",
       KEY_SHIFT | KEY_GRPH | KEY_RETURN,
       KeyResult::Continue,
       {"item", "enter 3", "after"}},
      {"CTRL+GRPH+Enter is no Enter mode",
       KEY_CTRL | KEY_GRPH | KEY_RETURN,
       KeyResult::Continue,
       {"item", "after"}},
      {"a configured GRPH letter runs on the current item",
       KEY_GRPH | 'b',
       KeyResult::Continue,
       {"item", "code 7", "KYRA", "after"}},
      {"a GRPH letter without a command", KEY_GRPH | 'c', KeyResult::Continue, {"item", "after"}},
      {"a configured function key",
       0x13B,
       KeyResult::Continue,
       {"item", "code 7", "KYRA", "after"}},
      {"a function key without a command", 0x13C, KeyResult::Continue, {"item", "after"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_ran.clear();
    EXPECT_EQ(dispatch_key(TABLE, c.key), c.result);
    EXPECT_EQ(g_ran, c.ran);
  }
}

TEST_F(KeyDispatch, TheReaderPassesOnOnlyWhatTheFilterAsksFor) {
  // Slot 12 (the tag key) bound to T.
  settings().command_keys[CMD_TAG - CMD_CURSOR_UP][0] = 'T';
  // A letter and a GRPH key are outside the table's filter and are dropped;
  // the bound letter is its slot's code; BS and the digit come as typed.
  queue({'x', KEY_GRPH | 'b', 't', KEY_BS, '5', 0x13B});
  std::vector<uint16_t> read;
  for (uint16_t key; (key = read_key(TABLE)) != 0;) {
    read.push_back(key);
    dispatch_key(TABLE, key);
  }
  EXPECT_EQ(read, (std::vector<uint16_t>{CMD_TAG, KEY_BS, '5'}));
  EXPECT_EQ(g_ran, (std::vector<std::string>{"tag", "after", "bs", "after", "five", "after"}));

  // Without KEYS_ALL_SLOTS the tag slot is no command, and a table that
  // also asks for letters gets the letter itself.
  KeyTable letters = TABLE;
  letters.filter = KEYS_LETTERS;
  queue({'t'});
  EXPECT_EQ(read_key(letters), 't');
}

TEST_F(KeyDispatch, TheMouseMovesAsTheCursorKeysAndADoubleClickIsEnter) {
  struct MouseCase {
    const char* what;
    MouseAction action;
    int button;
    int column;
    bool double_click;
    KeyCode mods;
    std::vector<std::string> ran;
  };
  const MouseCase cases[] = {
      {"wheel up", MouseAction::WheelUp, -1, 0, false, 0, {"up", "after"}},
      {"wheel down", MouseAction::WheelDown, -1, 0, false, 0, {"down", "after"}},
      {"a click", MouseAction::Press, MOUSE_BUTTON_LEFT, 3, false, 0, {"click"}},
      {"a double click",
       MouseAction::Press,
       MOUSE_BUTTON_LEFT,
       3,
       true,
       KEY_SHIFT,
       {"click", "item", "enter 1", "after"}},
      {"a double click beside every row",
       MouseAction::Press,
       MOUSE_BUTTON_LEFT,
       0,
       true,
       0,
       {"click"}},
      {"the right button", MouseAction::Press, MOUSE_BUTTON_RIGHT, 3, true, 0, {}},
      {"a release", MouseAction::Release, MOUSE_BUTTON_LEFT, 3, false, 0, {}},
  };
  for (const MouseCase& c : cases) {
    SCOPED_TRACE(c.what);
    g_ran.clear();
    MouseEvent mouse;
    mouse.action = c.action;
    mouse.button = c.button;
    mouse.column = c.column;
    mouse.double_click = c.double_click;
    mouse.mods = c.mods;
    dispatch_mouse(TABLE, mouse);
    EXPECT_EQ(g_ran, c.ran);
  }
}

}  // namespace
