// A private tmux server with one 80 x 25 (or other size) session, for tests
// that run the programs in a real terminal: it types keys, reads the screen
// back and waits for what should appear. Tests skip (GTEST_SKIP) when
// TmuxSession::available() is false.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class TmuxSession {
 public:
  // Whether tmux is installed (looked up along PATH).
  static bool available();

  // The server's socket lies in dir; nothing runs until start().
  explicit TmuxSession(const std::string& dir);
  ~TmuxSession();  // kills the server and everything in it
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Starts the session with extended keys on (so that tmux reports
  // SHIFT+Enter and the like) running the shell command, in LANG=C.UTF-8
  // with the environment changes given. The pane stays when the command
  // ends, so its last screen can be read. False when tmux refused.
  [[nodiscard]] bool start(const std::string& command, int columns = 80, int lines = 25,
                           const std::vector<std::pair<std::string, std::string>>& env = {});

  // Keys by tmux's names ("Enter", "S-Tab", "F2", "Space", "q").
  void keys(const std::vector<std::string>& names) const;
  void key(const std::string& name) const { keys({name}); }
  // Text typed as it is; type_line types Enter after it.
  void type(const std::string& text) const;
  void type_line(const std::string& text) const;
  // Bytes as they are, as a terminal sends them.
  void send_bytes(const std::string& bytes) const;

  // Whether the blanks at the ends of the rows are kept, as far as something
  // was drawn there, or left out.
  enum class Blanks : uint8_t { Kept, Trimmed };
  // The screen as text, one line per row; with escapes, colours and
  // attributes as SGR sequences.
  std::string capture(bool escapes = false, Blanks blanks = Blanks::Kept) const;
  // Rows of the screen, first..last (0-based, inclusive).
  std::vector<std::string> rows(int first, int last, bool escapes = false) const;

  // Waits until the screen shows the text (or the condition holds); false
  // after timeout_ms.
  [[nodiscard]] bool wait_for(const std::string& text, int timeout_ms = 10000) const;
  [[nodiscard]] bool wait_until(const std::function<bool()>& condition,
                                int timeout_ms = 10000) const;

  // Whether the session's command has ended, and its exit status then.
  bool ended() const;
  int exit_status() const;

  // A tmux format of the pane (e.g. "#{alternate_on}").
  std::string display(const std::string& format) const;

  void resize(int columns, int lines) const;

  // Any tmux command on this server; what it wrote to standard output.
  std::string run(std::vector<std::string> args) const;

 private:
  std::string socket_;
  bool started_ = false;
};

// The line of a captured screen that holds the text, without its line end
// ("" when none does).
std::string line_with(const std::string& screen, const std::string& text);
