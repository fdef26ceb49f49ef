// The three small boxes of both programs: a message box that stays while
// the caller works, an error box that waits for ESC, and a yes/no box. Each
// is centred, sized by its text and drawn in its own colour entry.
#pragma once

#include <cstdint>

// Error tone, and the tone of a question.
constexpr int ERROR_BEEP_MS = 200;
constexpr int ERROR_BEEP_HZ = 80;
constexpr int CONFIRM_BEEP_MS = 50;
constexpr int CONFIRM_BEEP_HZ = 200;

// Colour entries of the UI table.
constexpr int MESSAGE_BOX_ENTRY = 3;
constexpr int ERROR_BOX_ENTRY = 4;
constexpr int CONFIRM_BOX_ENTRY = 5;

enum class BoxKind : uint8_t { Message, Error, Confirm };

// Where a box of a kind for a text of text_bytes bytes goes: the 1-based
// column and line of its top-left corner, its width and its height.
struct BoxGeometry {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};
BoxGeometry box_geometry(BoxKind kind, int text_bytes);

// Opens a box with the text centred under the title (null or "" for none)
// and returns its id; the caller closes it with win_close. -1 after the
// error tone when no window can be had, -1 without a tone while the screen
// is down.
int msg_box(const char* title, const char* text);

// Shows the text under ">ｴﾗｰﾒｯｾｰｼﾞ" with the error tone and waits for a
// plain ESC; every other key is ignored. Without a screen the text goes to
// the console instead. A detail (the file or path the error is about) gets
// a row of its own under the text; one too long keeps its end.
void error_box(const char* text, const char* detail = nullptr);

// Asks yes or no: 0 yes, 1 no, -1 ESC or no window (as for msg_box).
// A detail (what the question is about, such as a path) gets a row of its
// own under the text; one too long for the screen keeps its end.
int confirm_box(const char* title, const char* text, const char* detail = nullptr);

// Tests look at a box while it waits: the hook gets the box's id before the
// error box first waits and after each key it ignores, and before each key
// the yes/no box reads. Null (the default) for none.
using DialogWaitHook = void (*)(int id);
void dialogs_set_wait_hook(DialogWaitHook hook);
