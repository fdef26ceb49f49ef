// The one keyboard of the process from inside the platform: what the
// terminal's reader and the scripted keyboard of the headless back end both
// feed and drive. Not for the programs, which use platform/keyboard.h.
#pragma once

#include <cstdint>

#include "platform/key_decoder.h"

namespace keyboard::detail {

keys::KeyboardState& state();
keys::KeyDecoder& decoder();

// Stops reading the terminal; the script's clock replaces the real one.
void use_script(int32_t now_ms);
void set_script_time(int32_t now_ms);
int32_t script_time();
bool scripted();
// Scripted waits call the hook with the time they would sleep.
void set_wait_hook(void (*hook)(int32_t ms));
// Forgets what callers told the waits.
void forget_waits();

// Decodes terminal bytes into the keyboard, handling the terminal's answers.
void feed_terminal_bytes(const char* bytes, long length, int32_t now_ms);

}  // namespace keyboard::detail
