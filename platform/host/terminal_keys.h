// Shared by the terminal keyboard and the scripted one: one keyboard per
// process, fed either by the terminal or by a test script.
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
// How long the last wait for a key slept at most (a script's does not
// sleep), and how many waits there were.
int32_t last_wait_ms();
long waits();

// Decodes terminal bytes into the keyboard, handling the terminal's answers.
void feed_terminal_bytes(const char* bytes, long length, int32_t now_ms);

}  // namespace keyboard::detail
