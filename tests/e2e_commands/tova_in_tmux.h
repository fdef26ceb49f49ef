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

// How long the screen below the title line stays the same to be at rest:
// twice the demo's idle time (CHECK=1) before its idle re-scan, so that
// what that finds is in.
constexpr std::chrono::milliseconds AT_REST{200};
// How long it stays the same once the keys typed are answered, which is at
// once, in the list where nothing waits for the idle time.
constexpr std::chrono::milliseconds KEYS_ANSWERED{120};

// Waits until the screen below the title line has stayed the same for the
// time given.
[[nodiscard]] inline bool settled(const TmuxSession& tmux, bool escapes,
                                  std::chrono::milliseconds still = AT_REST) {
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
    return at - since >= still;
  });
}

// The time the title line's clock shows, "hh:mm:ss" ("" when none shows).
inline std::string title_clock(const TmuxSession& tmux) {
  std::vector<std::string> title = tmux.rows(0, 0);
  if (title.empty()) return "";
  auto digit = [&](size_t i) { return title[0][i] >= '0' && title[0][i] <= '9'; };
  for (size_t at = title[0].size(); at >= 8; --at) {
    size_t i = at - 8;
    if (digit(i) && digit(i + 1) && title[0][i + 2] == ':' && digit(i + 3) && digit(i + 4) &&
        title[0][i + 5] == ':' && digit(i + 6) && digit(i + 7))
      return title[0].substr(i, 8);
  }
  return "";
}

// Waits until the title line's clock has moved on the given number of
// times: at least that many seconds less one have gone by with the program
// at work, drawing.
[[nodiscard]] inline bool clock_moves_on(const TmuxSession& tmux, int times) {
  std::string shown = title_clock(tmux);
  int moves = 0;
  return tmux.wait_until(
      [&] {
        std::string now = title_clock(tmux);
        if (now != shown) {
          shown = now;
          ++moves;
        }
        return moves >= times;
      },
      (times + 2) * 1000);
}

// Starts the program in an 80 x 25 pane with the environment given and
// waits until tova's screen is up and still.
[[nodiscard]] inline bool start_tova(TmuxSession& tmux, const std::string& dir,
                                     const std::string& program,
                                     const std::vector<std::pair<std::string, std::string>>& env,
                                     bool escapes) {
  return tmux.start(tova_command(dir, program), 80, 25, env) && tmux.wait_for("TOVA  Ver") &&
         settled(tmux, escapes);
}
