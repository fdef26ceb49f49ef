/*
 * Drives tmux by running its command-line program once per operation; the clients share nothing
 * but the socket through which they reach the same server. Actions and queries pass through run(),
 * and the other methods build its arguments or pick apart the text it returns. start() has to come
 * first, as the rest address the session "t" that it creates. Waiting is done by asking again
 * until a condition holds or time runs out.
 */
#include "support/tmux_session.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/process.h"
#include "support/process_runner.h"
#include "support/shell_commands.h"

namespace {

// Searched once and kept, so a later change of PATH has no effect; empty when no entry has an
// executable tmux.
std::string tmux_path() {
  static const std::string found = [] {
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "/usr/bin:/bin";
    size_t i = 0;
    // With <= the last entry also ends the loop: for "/bin", j is 4, then i becomes 5.
    while (i <= list.size()) {
      size_t j = list.find(':', i);
      if (j == std::string::npos) j = list.size();
      std::string candidate = list.substr(i, j - i) + "/tmux";
      // j > i passes over empty entries, which would otherwise try "/tmux".
      if (j > i && access(candidate.c_str(), X_OK) == 0) return candidate;
      i = j + 1;
    }
    return std::string();
  }();
  return found;
}

}  // namespace

bool TmuxSession::available() { return !tmux_path().empty(); }

TmuxSession::TmuxSession(const std::string& dir) : socket_(dir + "/tmux.sock") {}

TmuxSession::~TmuxSession() {
  if (started_) run({"kill-server"});
}

std::string TmuxSession::run(std::vector<std::string> args) const {
  // The null configuration keeps the user's own tmux settings from changing what tests see.
  args.insert(args.begin(), {tmux_path(), "-S", socket_, "-f", "/dev/null"});
  ProcessOptions options;
  options.set_env = {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
  options.unset_env = {"TMUX"};
  options.timeout_ms = 10000;
  // Only the output is handed back, so callers see a failed command as missing text.
  return run_process(args, options).out;
}

bool TmuxSession::start(const std::string& command, int columns, int lines,
                        const std::vector<std::pair<std::string, std::string>>& env) {
  std::string full = "env LANG=C.UTF-8 LC_ALL=C.UTF-8";
  // Quoted as one word, so values may hold blanks; coming later, they override the LANG and LC_ALL
  // above.
  for (const auto& [name, value] : env) full += " " + host_process::shell_quote(name + "=" + value);
  full += " sh -c " + host_process::shell_quote(command);
  // One invocation with ";" between commands sets the options before the pane exists, so its
  // command starts under them.
  run({"start-server",
       ";",
       "set",
       "-g",
       "default-terminal",
       "tmux-256color",
       ";",
       "set",
       "-g",
       "extended-keys",
       "on",
       ";",
       "set",
       "-g",
       "remain-on-exit",
       "on",
       ";",
       "new-session",
       "-d",
       "-x",
       std::to_string(columns),
       "-y",
       std::to_string(lines),
       "-s",
       "t",
       full});
  // Set before the wait, so the destructor kills the server even if the pane never shows up.
  started_ = true;
  return wait_until([&] { return !display("#{pane_pid}").empty(); }, 5000);
}

void TmuxSession::keys(const std::vector<std::string>& names) const {
  std::vector<std::string> args{"send-keys", "-t", "t"};
  args.insert(args.end(), names.begin(), names.end());
  run(args);
}

// With -l, "Enter" is typed as five letters, not pressed as a key.
void TmuxSession::type(const std::string& text) const { run({"send-keys", "-t", "t", "-l", text}); }

void TmuxSession::type_line(const std::string& text) const {
  type(text);
  key("Enter");
}

void TmuxSession::send_bytes(const std::string& bytes) const {
  std::vector<std::string> args{"send-keys", "-H", "-t", "t"};
  for (unsigned char c : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", c);
    args.push_back(hex);
  }
  run(args);
}

std::string TmuxSession::capture(bool escapes, Blanks blanks) const {
  std::vector<std::string> args{"capture-pane", "-p", "-t", "t"};
  if (blanks == Blanks::Kept) args.push_back("-N");
  if (escapes) args.push_back("-e");
  return run(args);
}

std::vector<std::string> TmuxSession::rows(int first, int last, bool escapes) const {
  std::string all = capture(escapes);
  std::vector<std::string> out;
  size_t start = 0;
  // Rows past the end are left out, so the result can be shorter than asked for.
  for (int row = 0; start <= all.size() && row <= last; ++row) {
    size_t nl = all.find('\n', start);
    if (nl == std::string::npos) nl = all.size();
    if (row >= first) out.push_back(all.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

bool TmuxSession::wait_until(const std::function<bool()>& condition, int timeout_ms) const {
  return test_support::eventually(condition, timeout_ms);
}

bool TmuxSession::wait_for(const std::string& text, int timeout_ms) const {
  return wait_until([&] { return capture().find(text) != std::string::npos; }, timeout_ms);
}

bool TmuxSession::ended() const { return display("#{pane_dead}") == "1"; }

// Meaningful only once ended() is true: empty text also gives 0.
int TmuxSession::exit_status() const { return std::atoi(display("#{pane_dead_status}").c_str()); }

std::string TmuxSession::display(const std::string& format) const {
  std::string s = run({"display", "-p", "-t", "t", format});
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

void TmuxSession::resize(int columns, int lines) const {
  run({"resize-window", "-t", "t", "-x", std::to_string(columns), "-y", std::to_string(lines)});
}

std::string line_with(const std::string& screen, const std::string& text) {
  size_t at = screen.find(text);
  if (at == std::string::npos) return "";
  size_t begin = screen.rfind('\n', at);
  begin = begin == std::string::npos ? 0 : begin + 1;
  // On a last line without a line end, find gives npos and substr stops at the end of the screen.
  return screen.substr(begin, screen.find('\n', at) - begin);
}
