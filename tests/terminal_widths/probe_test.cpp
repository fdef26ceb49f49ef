// The real tova on a pseudo-terminal that plays the user's terminal: it
// asks once how wide ambiguous characters are drawn, draws its first frame
// without waiting for the answer, and draws again with stand-ins when the
// answer says two columns. A terminal that never answers, and the
// environment's override, are covered too.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/demo_archive.h"
#include "support/temp_tree.h"

namespace {

constexpr char PROBE[] = "\x1b[2;1H\xe2\x97\x8b\x1b[6n";  // ○ on line 2, then the query
constexpr char TITLE[] = "TOVA  Ver";
// The frame's top left corner as drawn for narrow and for wide ambiguous
// characters.
constexpr char ROUNDED_CORNER[] = "\xe2\x95\xad";  // ╭
constexpr char ASCII_CORNER_AND_LINE[] = "+-";
// A line the item pane shows for the demo's second section alone.
constexpr char SECOND_SECTION_TEXT[] = "小説の第４話はまだ取っていない";

class FakeTerminal {
 public:
  // Starts tova on the demo archive in an 80 x 25 pseudo-terminal.
  [[nodiscard]] bool start(const TempTree& tree, const std::string& ambiguous_override) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      if (chdir(tree.path("demo").c_str()) != 0) _exit(126);
      setenv("TERM", "xterm-256color", 1);
      setenv("LANG", "C.UTF-8", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      setenv("TOVA_DRIVES", ("D=" + tree.path("demo") + ";C=" + tree.path("home") + ";Z=/").c_str(),
             1);
      setenv("TOVA_DEMO", "D:", 1);
      if (ambiguous_override.empty())
        unsetenv("TOVA_AMBIGUOUS_WIDTH");
      else
        setenv("TOVA_AMBIGUOUS_WIDTH", ambiguous_override.c_str(), 1);
      std::string tova = std::string(TOVA_BUILD_DIR) + "/tova";
      execl(tova.c_str(), tova.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    return true;
  }

  ~FakeTerminal() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  // Reads until the output after `from` holds the text; false after the
  // timeout.
  [[nodiscard]] bool wait_for(const std::string& text, size_t from = 0, int timeout_ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (output_.find(text, from) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      end - std::chrono::steady_clock::now())
                      .count();
      if (left <= 0) return false;
      read_some(static_cast<int>(left));
    }
    return true;
  }
  // Types cursor down and waits until the item pane shows the second
  // section's text: tova has dealt with everything it read before the key.
  [[nodiscard]] bool moved_down(size_t from) {
    answer("\x1b[B");
    return wait_for(SECOND_SECTION_TEXT, from);
  }
  void answer(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  const std::string& output() const { return output_; }
  pid_t pid() const { return pid_; }
  // The terminal's side as a program started after tova would read it.
  int open_terminal() const { return ::open(ptsname(master_), O_RDWR | O_NOCTTY); }
  // Waits for tova's end; its exit status.
  int wait_end() {
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_) pid_ = -1;
    return status;
  }

 private:
  void read_some(int timeout_ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return;
    char buffer[4096];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) output_.append(buffer, static_cast<size_t>(n));
  }

  pid_t pid_ = -1;
  int master_ = -1;
  std::string output_;
};

class AmbiguousWidthProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(copy_demo_archive(tree, "demo", false));
    tree.dir("home");
  }
  TempTree tree{"tova-probe"};
};

TEST_F(AmbiguousWidthProbe, TheFirstFrameComesWithoutAnAnswer) {
  FakeTerminal term;
  ASSERT_TRUE(term.start(tree, ""));
  ASSERT_TRUE(term.wait_for(PROBE)) << term.output();
  size_t probe_at = term.output().find(PROBE);
  // The terminal never answers: the whole first frame arrives all the same,
  // after the query, drawn for narrow ambiguous characters.
  ASSERT_TRUE(term.wait_for(TITLE, probe_at)) << term.output();
  ASSERT_TRUE(term.wait_for("\xe2\x97\x8e \xe3\x81\xaf", probe_at)) << term.output();  // "◎ は"
  EXPECT_NE(term.output().find(ROUNDED_CORNER, probe_at), std::string::npos);
  // Asked once only, also while it takes a key.
  ASSERT_TRUE(term.moved_down(probe_at)) << term.output();
  EXPECT_EQ(term.output().find(PROBE, probe_at + 1), std::string::npos);
}

TEST_F(AmbiguousWidthProbe, AWideAnswerRedrawsWithStandInsAndWideMarks) {
  FakeTerminal term;
  ASSERT_TRUE(term.start(tree, ""));
  ASSERT_TRUE(term.wait_for(PROBE));
  ASSERT_TRUE(term.wait_for("\xe3\x81\xaf\xe3\x81\x98\xe3\x82\x81\xe3\x81\xab"));  // はじめに
  size_t before_answer = term.output().size();
  term.answer("\x1b[2;3R");  // the ○ took two columns
  // Drawn again: the frame of ASCII stand-ins, the mark filling its two
  // columns, straight followed by the title's kanji.
  ASSERT_TRUE(term.wait_for(ASCII_CORNER_AND_LINE, before_answer)) << term.output();
  ASSERT_TRUE(term.wait_for("\xe2\x97\x8e\xe3\x81\xaf", before_answer)) << term.output();  // "◎は"
  std::string redraw = term.output().substr(before_answer);
  EXPECT_EQ(redraw.find(ROUNDED_CORNER), std::string::npos);
  // The answer is no key: the shell did not take it for one and quit or move.
  EXPECT_EQ(redraw.find("\x1b[6n"), std::string::npos);
}

TEST_F(AmbiguousWidthProbe, ANarrowAnswerChangesNothing) {
  FakeTerminal term;
  ASSERT_TRUE(term.start(tree, ""));
  ASSERT_TRUE(term.wait_for(PROBE));
  ASSERT_TRUE(term.wait_for("\xe3\x81\xaf\xe3\x81\x98\xe3\x82\x81\xe3\x81\xab"));
  size_t before_answer = term.output().size();
  term.answer("\x1b[2;2R");
  // Once the key after the answer has moved the cursor, the answer has been
  // dealt with: the clock may tick, the cursor moves, no frame is drawn again.
  ASSERT_TRUE(term.moved_down(before_answer)) << term.output();
  std::string after = term.output().substr(before_answer);
  EXPECT_EQ(after.find(TITLE), std::string::npos) << after;
  EXPECT_EQ(after.find(ASCII_CORNER_AND_LINE), std::string::npos) << after;
}

// Answers on their way when tova is stopped by a signal are read by tova,
// not by the shell that has the terminal next as if the user typed them.
TEST_F(AmbiguousWidthProbe, AnswersThatComeAfterASignalAreNotLeftForTheShell) {
  FakeTerminal term;
  ASSERT_TRUE(term.start(tree, ""));
  int next = term.open_terminal();
  ASSERT_GE(next, 0);
  ASSERT_TRUE(term.wait_for("\x1b[c")) << term.output();
  ASSERT_TRUE(term.wait_for("\xe3\x81\xaf\xe3\x81\x98\xe3\x82\x81\xe3\x81\xab"));
  kill(term.pid(), SIGTERM);
  usleep(50 * 1000);
  term.answer("\x1b[2;2R\x1b[?1;2c");
  int status = term.wait_end();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  // Whatever is left in the terminal's input, in the shell's own mode.
  termios t{};
  ASSERT_EQ(tcgetattr(next, &t), 0);
  t.c_lflag &= static_cast<tcflag_t>(~ICANON);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ASSERT_EQ(tcsetattr(next, TCSANOW, &t), 0);
  char left[64];
  ssize_t n = read(next, left, sizeof left);
  close(next);
  EXPECT_LE(n, 0) << std::string(left, n > 0 ? static_cast<size_t>(n) : 0);
}

TEST_F(AmbiguousWidthProbe, TheEnvironmentDecidesWithoutAsking) {
  for (const char* width : {"1", "2"}) {
    SCOPED_TRACE(width);
    FakeTerminal term;
    ASSERT_TRUE(term.start(tree, width));
    ASSERT_TRUE(term.wait_for("\xe3\x81\xaf\xe3\x81\x98\xe3\x82\x81\xe3\x81\xab")) << term.output();
    ASSERT_TRUE(term.moved_down(0)) << term.output();
    EXPECT_EQ(term.output().find("\x1b[6n"), std::string::npos);
    bool wide = width[0] == '2';
    EXPECT_EQ(term.output().find(ASCII_CORNER_AND_LINE) != std::string::npos, wide);
    EXPECT_EQ(term.output().find(ROUNDED_CORNER) != std::string::npos, !wide);
  }
}

}  // namespace
