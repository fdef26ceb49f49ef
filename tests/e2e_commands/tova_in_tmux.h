// tova started in a tmux pane for the tests of this folder: the command line
// that runs it, and the screen below its title line, whose clock moves.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "support/demo_archive.h"
#include "support/temp_tree.h"
#include "support/tmux_session.h"

// A copy of the demo archive at d/ of the tree, and an empty c/tmp for the
// work data.
inline void copy_demo(const TempTree& tree) {
  copy_demo_archive(tree, "d", false);
  tree.dir("c/tmp");
}

// Runs `program` (a command line) in the host directory dir; the pane says
// how it ended and stays, so that its last screen can be read.
inline std::string tova_command(const std::string& dir, const std::string& program) {
  return "cd " + host_process::shell_quote(dir) + " && " + program +
         "; echo TOVA-ENDED rc=$?; sleep 60";
}

// Everything below the title line.
inline std::string below_title(const TmuxSession& tmux, bool escapes) {
  std::string out;
  for (const std::string& row : tmux.rows(1, 24, escapes)) out += row + "\n";
  return out;
}

// Waits until the screen below the title line has stayed the same for a
// quarter of a second: longer than the demo's idle time before it builds
// the sections that the loader left (CHECK=1), so that their marks are in.
inline bool settled(const TmuxSession& tmux, bool escapes) {
  std::string last;
  auto since = std::chrono::steady_clock::now();
  return tmux.wait_until([&] {
    std::string now = below_title(tmux, escapes);
    auto at = std::chrono::steady_clock::now();
    if (now != last) {
      last = now;
      since = at;
      return false;
    }
    return at - since >= std::chrono::milliseconds(250);
  });
}

// Starts the program in an 80 x 25 pane with the environment given and
// waits until tova's screen is up and still.
inline bool start_tova(TmuxSession& tmux, const std::string& dir, const std::string& program,
                       const std::vector<std::pair<std::string, std::string>>& env, bool escapes) {
  return tmux.start(tova_command(dir, program), 80, 25, env) && tmux.wait_for("TOVA  Ver") &&
         settled(tmux, escapes);
}
