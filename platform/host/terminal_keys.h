// The terminal keyboard's part of the terminal session: one keyboard per
// process, fed either by the terminal or by a test script
// (platform/keyboard_feed.h).
#pragma once

#include <signal.h>
#include <time.h>

#include <cstdint>

#include "platform/key_decoder.h"
#include "platform/keyboard_feed.h"

namespace keyboard::detail {

// What the keyboard keeps of the terminal: a part of the terminal session
// (terminal_screen.cpp), which owns it.
struct TerminalInput {
  keys::KeyboardState state;
  keys::KeyDecoder decoder;
  bool scripted = false;
  int32_t script_now = 0;
  int in_fd = -1;
  int32_t last_input_ms = 0;
  int out_fd = -1;
  bool fds_chosen = false;
  bool clock_started = false;
  timespec clock_start{};
  int kitty = 0;  // unknown, supported, unsupported
  bool query_sent = false;
  // Written by the release hook, which may run in a signal handler.
  volatile sig_atomic_t active = 0;
  volatile sig_atomic_t kitty_pushed = 0;
  volatile sig_atomic_t push_pending = 0;
  volatile sig_atomic_t mouse_on = 0;
  // The query's device answer, the last of the terminal's answers, has not
  // been read yet.
  volatile sig_atomic_t answer_due = 0;
  bool mouse_wanted = false;
  // A reader looked for the mouse since the last wait began: a mouse event
  // ends the waits until it is read.
  bool mouse_looked = false;
  keys::WakeSchedule wake;
  void (*wait_hook)(int32_t ms) = nullptr;
};
TerminalInput& input();

}  // namespace keyboard::detail
