// What the terminal back end sends for small changes after the whole first
// frame, captured from a memory file standing in for a tmux terminal.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "common/ui/screen.h"
#include "common/ui/window.h"
#include "platform/screen.h"

namespace {

class WireBytes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    fd_ = memfd_create("wire-bytes", 0);
    vram::set_terminal_target({fd_, "tmux-256color"});
    vram::use_backend(vram::Backend::Terminal);
  }

  void SetUp() override {
    clock_line() = 0;
    fkey_line_offset() = 1;
    ASSERT_EQ(screen_start(1), 25);
    write_at(1, 5, 0x0007, "A list line that the blanks will cover, and more text after it");
    write_at(72, 1, 0x020F, "12:34:56");
    std::string frame = sent();  // the whole first frame
    if (first_open_.empty()) first_open_ = frame;
  }

  void TearDown() override { screen_stop(); }

  // What the terminal was sent since the last call.
  static std::string sent() {
    vram::show_waiting();
    struct stat st {};
    fstat(fd_, &st);
    std::string out(static_cast<size_t>(st.st_size) - read_, '\0');
    if (!out.empty()) pread(fd_, out.data(), out.size(), static_cast<off_t>(read_));
    read_ = static_cast<size_t>(st.st_size);
    return out;
  }

  static void write_at(int col, int row, uint16_t colour, const char* text) {
    win_goto(ROOT_WINDOW, col, row);
    win_set_colour(ROOT_WINDOW, colour);
    win_puts(ROOT_WINDOW, text);
  }

  static void digit(int col, const char* text, uint16_t colour) { write_at(col, 1, colour, text); }

  static bool has_sgr(const std::string& s) {
    for (size_t at = s.find("\x1b["); at != std::string::npos; at = s.find("\x1b[", at + 1)) {
      size_t end = s.find_first_not_of("0123456789;", at + 2);
      if (end != std::string::npos && s[end] == 'm') return true;
    }
    return false;
  }

  static inline int fd_ = -1;
  static inline size_t read_ = 0;
  static inline std::string first_open_;  // everything the process's first open sent
};

size_t count_of(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// What starts the screen is sent once, before the first frame, and nothing
// that starts it again follows (the alternate screen again would wipe the
// frame).
TEST_F(WireBytes, TheScreenStartsOnceBeforeTheFirstFrame) {
  const std::string& s = first_open_;
  SCOPED_TRACE(s);
  size_t clear = s.find("\x1b[H\x1b[J");
  ASSERT_NE(clear, std::string::npos);
  EXPECT_EQ(count_of(s, "\x1b[?1049h"), 1u);
  EXPECT_LT(s.find("\x1b[?1049h"), clear);
  EXPECT_EQ(count_of(s, "\x1b[1;25r"), 1u);
  EXPECT_LT(s.find("\x1b[1;25r"), clear);
  EXPECT_EQ(s.find("\x1b[?25h"), std::string::npos);
  EXPECT_NE(s.find("A list line", clear), std::string::npos);
}

// Each second the clock rewrites its last digit in the colour it already
// has on the terminal: a cursor move and the digit, no attributes around it.
TEST_F(WireBytes, AClockDigitInTheTerminalsAttributesIsAMoveAndTheDigit) {
  digit(79, "7", 0x020F);
  std::string first = sent();
  EXPECT_NE(first.find('7'), std::string::npos);
  for (const char* next : {"8", "9", "0"}) {
    digit(79, next, 0x020F);
    std::string out = sent();
    SCOPED_TRACE(out);
    EXPECT_FALSE(has_sgr(out));
    EXPECT_LE(out.size(), 12u);
    EXPECT_EQ(out.back(), next[0]);
  }
}

// A cell whose colour differs from what the terminal has gets it; the
// colours are not reset after it.
TEST_F(WireBytes, OnlyADifferentColourIsSent) {
  struct Case {
    uint16_t colour;
    bool sgr;
  };
  digit(79, "7", 0x020F);
  sent();
  for (const Case& c : {Case{0x020F, false}, Case{0x0206, true}, Case{0x0206, false},
                        Case{0x000F, true}, Case{0x000F, false}}) {
    SCOPED_TRACE(c.colour);
    digit(78, "5", c.colour);
    digit(79, "8", c.colour);
    std::string out = sent();
    EXPECT_EQ(has_sgr(out), c.sgr) << out;
    EXPECT_EQ(out.find("\x1b[m"), std::string::npos) << out;
    digit(78, "6", c.colour);
    digit(79, "7", c.colour);
    EXPECT_FALSE(has_sgr(sent()));
  }
}

// Blanks over a line of text go as one blank and a repeat on tmux.
TEST_F(WireBytes, BlanksOverTextAreRepeated) {
  // "A list line that the blanks will cover," up to its comma.
  win_goto(ROOT_WINDOW, 1, 5);
  win_set_colour(ROOT_WINDOW, 0x0007);
  win_puts(ROOT_WINDOW, std::string(39, ' ').c_str());
  std::string out = sent();
  EXPECT_NE(out.find(" \x1b[38b"), std::string::npos) << out;
  EXPECT_LT(out.size(), 24u) << out;
}

// 亜 and 搭 share a slot of the small tables that keep what a cell code
// shows: in one row each still shows as itself.
TEST_F(WireBytes, TwoCharactersOfOneSlotInOneRowShowAsThemselves) {
  write_at(1, 12, 0x000F, "\x88\x9f\x93\x8b\x88\x9f\x93\x8b");
  std::string out = sent();
  EXPECT_NE(out.find("亜搭亜搭"), std::string::npos) << out;
}

// A whole frame (here after the screen was put up again) is a clear and
// every cell over it: rows joined by a carriage return and a line feed, a
// blank row as one blank and a repeat, and the reverse of the clock ended
// by itself rather than by a reset.
TEST_F(WireBytes, AWholeFrameIsAClearAndEveryCellInFewBytes) {
  screen_stop();
  sent();
  ASSERT_EQ(screen_start(1), 25);
  write_at(72, 1, 0x020F, "12:34:56");
  write_at(1, 5, 0x0006, "A list line");
  std::string out = sent();
  SCOPED_TRACE(out);
  size_t clear = out.find("\x1b[H\x1b[J");
  ASSERT_NE(clear, std::string::npos);
  std::string frame = out.substr(clear);
  EXPECT_NE(frame.find("\x1b[7m12:34:56\x1b[27m"), std::string::npos);
  EXPECT_EQ(frame.find("\x1b[0;"), std::string::npos);
  EXPECT_NE(frame.find("\r\n \x1b[79b\r\n"), std::string::npos);
  EXPECT_NE(frame.find("\x1b[33mA list line"), std::string::npos);
  size_t joins = 0;
  for (size_t at = frame.find("\r\n"); at != std::string::npos; at = frame.find("\r\n", at + 1))
    ++joins;
  EXPECT_EQ(joins, 24u);
  EXPECT_LT(frame.size(), 300u);
}

}  // namespace
