// The terminal back end in a real terminal: the UI test driver runs in a
// private tmux server at 80 x 25, and the tests read what tmux shows.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/shell_commands.h"
#include "support/tmux_session.h"

namespace {

using test_support::eventually;
using test_support::exists;
using test_support::have_program;
using test_support::read_file;
using test_support::run;

// The path is fixed at compile time through the TOVA_BUILD_DIR macro. SetUp skips every test of
// the fixture when nothing exists there.
const std::string DRIVER = std::string(TOVA_BUILD_DIR) + "/tests/uidriver/uidriver";

// One terminal cell as tmux shows it.
struct TermCell {
  // The defaults double as the state after SGR 0: parse_capture keeps its running attributes in a
  // TermCell and resets them by assigning a fresh one.
  char32_t ch = U' ';
  bool continuation = false;  // right column of a wide character
  int fg = -1;                // -1: the terminal's default
  // compare insists on an explicit 0 here, so a cell left at the default background counts as a
  // mismatch.
  int bg = -1;
  bool reverse = false;
  bool underline = false;
  bool blink = false;
};
using TermScreen = std::vector<std::vector<TermCell>>;

// Reads `capture-pane -e` output: UTF-8 text with SGR sequences, the state
// carrying over from line to line.
TermScreen parse_capture(const std::string& text) {
  // There is a row from the start and each newline opens another, so text ending in a newline
  // leaves an empty last row: "a\nb\n" gives three rows.
  TermScreen screen(1);
  TermCell state;
  size_t i = 0;
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  while (i < text.size()) {
    unsigned char b = byte(i);
    if (b == '\n') {
      screen.emplace_back();
      ++i;
      continue;
    }
    // A control sequence runs up to its final byte, 0x40 to 0x7E. Sequences that do not end in 'm'
    // are skipped whole, so they never take up a column.
    if (b == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
      size_t j = i + 2;
      while (j < text.size() && !(byte(j) >= 0x40 && byte(j) <= 0x7E)) ++j;
      if (j < text.size() && text[j] == 'm') {
        std::vector<int> params;
        std::stringstream ps(text.substr(i + 2, j - i - 2));
        std::string p;
        while (std::getline(ps, p, ';')) params.push_back(p.empty() ? 0 : std::stoi(p));
        // "ESC[m" without parameters means the same as "ESC[0m", but getline yields nothing for an
        // empty string, so the zero is added by hand.
        if (params.empty()) params.push_back(0);
        for (size_t k = 0; k < params.size(); ++k) {
          int v = params[k];
          if (v == 0) {
            state = TermCell{};
          } else if (v == 4) {
            state.underline = true;
          } else if (v == 5) {
            state.blink = true;
          } else if (v == 7) {
            state.reverse = true;
          } else if (v == 24) {
            state.underline = false;
          } else if (v == 25) {
            state.blink = false;
          } else if (v == 27) {
            state.reverse = false;
          } else if (v >= 30 && v <= 37) {
            state.fg = v - 30;
          } else if (v == 39) {
            state.fg = -1;
          } else if (v >= 40 && v <= 47) {
            state.bg = v - 40;
          } else if (v == 49) {
            state.bg = -1;
          } else if ((v == 38 || v == 48) && k + 2 < params.size() && params[k + 1] == 5) {
            (v == 38 ? state.fg : state.bg) = params[k + 2];
            // Step over the 5 and the palette index. Otherwise the 5 in "38;5;3" would be read
            // next as blink, and the index as an attribute of its own.
            k += 2;
          }
        }
      }
      // For an unterminated sequence j is already at the end of the text, so this moves past it
      // and the loop ends.
      i = j + 1;
      continue;
    }
    // The lead byte gives the length and the top bits, the bytes after it six bits each. For 日, E6
    // 97 A5: 0xE6 & 0x0F is 6, adding 0x17 gives 0x197, adding 0x25 gives 0x65E5.
    char32_t c = b;
    size_t n = 1;
    if (b >= 0xF0) {
      c = b & 0x07;
      n = 4;
    } else if (b >= 0xE0) {
      c = b & 0x0F;
      n = 3;
    } else if (b >= 0xC0) {
      c = b & 0x1F;
      n = 2;
    }
    for (size_t k = 1; k < n && i + k < text.size(); ++k) c = (c << 6) | (byte(i + k) & 0x3F);
    i += n;
    TermCell cell = state;
    cell.ch = c;
    screen.back().push_back(cell);
    // A wide character is stored twice, so that the index in a row stays equal to the terminal
    // column. wcwidth goes by LC_CTYPE, which SetUp must have set before.
    if (wcwidth(static_cast<wchar_t>(c)) == 2) {
      cell.continuation = true;
      screen.back().push_back(cell);
    }
  }
  return screen;
}

// The driver's headless picture of the VRAM: "col cells codepoint attr;" per
// drawn glyph, a line per row.
struct Expected {
  // cells is 2 for a glyph that has to take two columns; attr is the raw VRAM attribute byte,
  // whose bits compare takes apart.
  int col, cells;
  char32_t ch;
  int attr;
};
// The line number in the file is the screen row, so an empty line still gives an empty row. A file
// that cannot be opened gives no rows at all.
std::vector<std::vector<Expected>> read_dump(const std::string& path) {
  std::vector<std::vector<Expected>> rows;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    rows.emplace_back();
    std::stringstream ls(line);
    std::string item;
    while (std::getline(ls, item, ';')) {
      std::stringstream is(item);
      Expected e{};
      // The code point is read as a number through unsigned long, because streams do not extract a
      // char32_t as a decimal number.
      unsigned long ch = 0;
      is >> e.col >> e.cells >> ch >> e.attr;
      e.ch = static_cast<char32_t>(ch);
      rows.back().push_back(e);
    }
  }
  return rows;
}

// Depends on the UTF-8 locale from SetUp. A character that cannot be encoded becomes "?", so a
// failure message can still be built from it.
std::string utf8(char32_t c) {
  std::mbstate_t st{};
  char buf[8];
  size_t n = std::wcrtomb(buf, static_cast<wchar_t>(c), &st);
  return n == static_cast<size_t>(-1) ? "?" : std::string(buf, n);
}

// Every cell of the first 80 x rows of the terminal against the VRAM: the
// character at its column, its colour (black background), reverse,
// underline and blink.
std::string compare(const TermScreen& screen, const std::vector<std::vector<Expected>>& rows) {
  std::string problems;
  // Counts every mismatch, while only the first 12 are written out: 15 mismatches give 12 lines
  // and "... 3 more". An empty result means that the screens agree.
  int reported = 0;
  auto report = [&](int r, int c, const std::string& what) {
    if (++reported <= 12)
      problems += "row " + std::to_string(r) + " col " + std::to_string(c) + ": " + what + "\n";
  };
  for (size_t r = 0; r < rows.size(); ++r) {
    for (const Expected& e : rows[r]) {
      // A captured row may be shorter than the column asked for. That is reported once, and the
      // other checks are left out because there is no cell to read.
      if (r >= screen.size() || e.col >= static_cast<int>(screen[r].size())) {
        report(static_cast<int>(r), e.col, "missing");
        continue;
      }
      const TermCell& got = screen[r][e.col];
      // With bit 0x01 clear the glyph is not shown, so a blank is wanted whatever character the
      // VRAM holds; code 0 counts as a blank too.
      bool visible = e.attr & 0x01;
      char32_t want = visible && e.ch ? e.ch : U' ';
      if (got.continuation || got.ch != want)
        report(static_cast<int>(r), e.col, "want '" + utf8(want) + "' got '" + utf8(got.ch) + "'");
      // Goes by the wanted character, not the stored one: a hidden wide glyph is wanted as a blank
      // and needs no right half on the terminal.
      if (e.cells == 2 && wcwidth(static_cast<wchar_t>(want)) == 2 &&
          !(e.col + 1 < static_cast<int>(screen[r].size()) && screen[r][e.col + 1].continuation))
        report(static_cast<int>(r), e.col, "not two columns wide");
      // Moves the VRAM colour bits to the terminal's order, red 1, green 2, blue 4. So 0xC0
      // becomes 1 + 2 = 3, yellow, and 0xA0 becomes 2 + 4 = 6, cyan.
      int fg = ((e.attr & 0x40) ? 1 : 0) | ((e.attr & 0x80) ? 2 : 0) | ((e.attr & 0x20) ? 4 : 0);
      bool reverse = e.attr & 0x04;
      bool underline = e.attr & 0x08;
      bool blink = e.attr & 0x02;
      if (got.bg != 0) report(static_cast<int>(r), e.col, "background " + std::to_string(got.bg));
      // A plain blank shows no foreground; the terminal may clear it so.
      bool fg_matters = want != U' ' || reverse || underline;
      if (fg_matters && got.fg != fg)
        report(static_cast<int>(r), e.col,
               "colour " + std::to_string(got.fg) + " want " + std::to_string(fg));
      if (got.reverse != reverse || got.underline != underline || got.blink != blink)
        report(static_cast<int>(r), e.col, "attributes");
    }
  }
  if (reported > 12) problems += "... " + std::to_string(reported - 12) + " more\n";
  return problems;
}

// The text of one terminal row from a column on, as UTF-8.
std::string row_from(const TermScreen& s, int row, int col, int count) {
  // count is in columns, not characters: the right half of a wide character uses one up but adds
  // no text. Rows and columns beyond the capture add nothing, so the result can be shorter.
  std::string out;
  if (row >= static_cast<int>(s.size())) return out;
  for (int c = col; c < col + count && c < static_cast<int>(s[row].size()); ++c)
    if (!s[row][c].continuation) out += utf8(s[row][c].ch);
  return out;
}

class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_program("tmux")) GTEST_SKIP() << "tmux is not installed";
    if (!have_program("bash")) GTEST_SKIP() << "bash is not installed";
    if (!exists(DRIVER)) GTEST_SKIP() << "the UI driver is not built";
    // wcwidth, wcrtomb and therefore the whole comparison need a UTF-8 locale; the "C" locale a
    // program starts in does not cover the Japanese text.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    // mkdtemp writes the final name into this array, so it cannot be a pointer to a string
    // literal.
    char pattern[] = "/tmp/tova-term-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    run(DRIVER + " windows --dump " + dir_ + "/expected");
    expected1_ = read_dump(dir_ + "/expected.1");
    expected2_ = read_dump(dir_ + "/expected.2");
    ASSERT_EQ(expected1_.size(), 25u);
    tmux_ = std::make_unique<TmuxSession>(dir_);
    // Without its startup files bash does not pick up the user's own prompt and settings, which
    // would show up in the captures.
    ASSERT_TRUE(tmux_->start("exec bash --norc --noprofile", 80, 25));
  }
  void TearDown() override {
    // The session was given dir_, so it ends before the directory is removed. TearDown also runs
    // after a skip in SetUp; then tmux_ is null and dir_ may still be empty.
    tmux_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // Starts the driver from the shell after a snapshot of the tty modes; in a
  // subshell, its parent stops first on a suspend (as under a launcher).
  void start_driver(bool in_subshell = false) {
    for (const char* f : {"drawn1", "drawn2", "next1", "next2", "pid", "before", "after"})
      std::filesystem::remove(path(f));
    tmux_->type_line("clear; printf 'BEFORE\\n'; stty -g > " + path("before"));
    ASSERT_TRUE(eventually([&] { return !read_file(path("before")).empty(); }));
    std::string command = DRIVER + " windows --steps " + dir_;
    tmux_->type_line(in_subshell ? "(" + command + ")" : command);
    ASSERT_TRUE(eventually([&] { return exists(path("drawn1")); }));
    pid_ = read_file(path("pid"));
    while (!pid_.empty() && pid_.back() == '\n') pid_.pop_back();
  }
  bool driver_running() { return !pid_.empty() && exists("/proc/" + pid_); }
  std::string shows(const std::vector<std::vector<Expected>>& expected) {
    std::string problems;
    if (eventually([&] {
          problems = compare(parse_capture(tmux_->capture(true)), expected);
          return problems.empty();
        }))
      return "";
    return problems;
  }
  // Once the driver has ended: the shell's screen and modes are back.
  void expect_restored(const std::string& rc) {
    ASSERT_TRUE(eventually([&] { return !driver_running(); }));
    EXPECT_EQ(tmux_->display("#{alternate_on}"), "0");
    EXPECT_EQ(tmux_->display("#{cursor_flag}"), "1");
    // The quotes keep the typed line itself from matching what is looked for.
    tmux_->type_line("echo r''c=$?; stty -g > " + path("after") + "; printf 'AFT''ER\\n'");
    ASSERT_TRUE(eventually([&] {
      return tmux_->capture(false).find("AFTER\n") != std::string::npos;
    })) << tmux_->capture(false);
    std::string text = tmux_->capture(false);
    EXPECT_NE(text.find(rc), std::string::npos) << text;
    EXPECT_NE(text.find("BEFORE"), std::string::npos) << "the shell's screen was not restored";
    EXPECT_EQ(read_file(path("before")), read_file(path("after")));
    // Text written afterwards carries no colour or attribute of ours.
    std::string coloured = tmux_->capture(true);
    size_t at = coloured.rfind("AFTER\n");
    ASSERT_NE(at, std::string::npos);
    size_t line_start = coloured.rfind('\n', at);
    line_start = line_start == std::string::npos ? 0 : line_start + 1;
    EXPECT_EQ(coloured.substr(line_start, at - line_start), "");
  }

  std::string dir_;
  std::string pid_;
  std::unique_ptr<TmuxSession> tmux_;
  // The pictures before and after next1, loaded once in SetUp.
  std::vector<std::vector<Expected>> expected1_;
  std::vector<std::vector<Expected>> expected2_;
};

TEST_F(Terminal, OverlappingWindowsShowCellForCellAndTheTerminalComesBack) {
  start_driver();
  EXPECT_EQ(shows(expected1_), "");
  TermScreen s = parse_capture(tmux_->capture(true));
  // A few cells spelled out, beside the comparison with the VRAM.
  EXPECT_EQ(row_from(s, 0, 71, 8), "12:34:56");
  EXPECT_TRUE(s[0][71].reverse);
  EXPECT_EQ(row_from(s, 6, 0, 13), "行07:╭─>確認─");
  EXPECT_EQ(s[6][7].fg, 3);                       // the title in yellow
  EXPECT_EQ(s[6][5].fg, 6);                       // the frame in cyan
  EXPECT_EQ(row_from(s, 9, 29, 9), "半分に ┌─");  // 切 is half covered: a blank
  EXPECT_EQ(row_from(s, 16, 62, 10), "ESC:中断─┘");
  EXPECT_TRUE(s[16][62].reverse);
  EXPECT_EQ(s[16][62].fg, 3);
  EXPECT_EQ(row_from(s, 9, 49, 10), "重なった窓");
  // tmux counts from 0: the cursor is visible at column 8, row 11.
  EXPECT_EQ(tmux_->display("#{cursor_flag} #{cursor_x} #{cursor_y}"), "1 8 11");

  run("touch " + path("next1"));
  ASSERT_TRUE(eventually([&] { return exists(path("drawn2")); }));
  EXPECT_EQ(shows(expected2_), "");
  run("touch " + path("next2"));
  expect_restored("rc=0");
}

TEST_F(Terminal, TerminationBySignalRestoresTheTerminal) {
  for (const char* sig : {"TERM", "HUP"}) {
    SCOPED_TRACE(sig);
    start_driver();
    EXPECT_EQ(shows(expected1_), "");
    run(std::string("kill -") + sig + " " + pid_);
    // A shell reports a death by signal as 128 plus the signal number: 15 for TERM gives 143, 1
    // for HUP gives 129.
    expect_restored(std::string("rc=") + (std::string(sig) == "TERM" ? "143" : "129"));
  }
}

TEST_F(Terminal, SuspendGivesTheTerminalBackAndResumeRedraws) {
  for (bool in_subshell : {false, true}) {
    SCOPED_TRACE(in_subshell ? "in a subshell" : "started by the shell");
    start_driver(in_subshell);
    EXPECT_EQ(shows(expected1_), "");
    tmux_->key("C-z");
    ASSERT_TRUE(eventually([&] { return tmux_->display("#{alternate_on}") == "0"; }));
    EXPECT_EQ(tmux_->display("#{cursor_flag}"), "1");
    if (!in_subshell) {
      EXPECT_TRUE(eventually([&] {
        return tmux_->capture(false).find("Stopped") != std::string::npos;
      })) << tmux_->capture(false);
    }
    // The shell has the terminal once it runs what it is given (the quotes
    // keep the typed line from matching).
    tmux_->type_line("printf 'SHE''LL\\n'");
    ASSERT_TRUE(eventually([&] {
      return tmux_->capture(false).find("SHELL\n") != std::string::npos;
    })) << tmux_->capture(false);
    tmux_->type_line("fg");
    EXPECT_EQ(shows(expected1_), "");
    EXPECT_EQ(tmux_->display("#{alternate_on}"), "1");
    EXPECT_TRUE(eventually(
        [&] { return tmux_->display("#{cursor_flag} #{cursor_x} #{cursor_y}") == "1 8 11"; }));
    run("touch " + path("next1"));
    run("touch " + path("next2"));
    expect_restored("rc=0");
  }
}

TEST_F(Terminal, ResizeRedrawsTheScreen) {
  start_driver();
  EXPECT_EQ(shows(expected1_), "");
  tmux_->resize(100, 30);
  ASSERT_TRUE(
      eventually([&] { return tmux_->display("#{window_width}x#{window_height}") == "100x30"; }));
  // The program's screen stays 80 x 25 in the larger terminal, so the same picture must come back
  // in the top left corner.
  EXPECT_EQ(shows(expected1_), "");
  // The rows and columns beyond the screen stay blank.
  EXPECT_TRUE(eventually([&] {
    TermScreen s = parse_capture(tmux_->capture(false));
    // The row count has to be checked first: row_from returns an empty string for a missing row,
    // which would pass as blank.
    return s.size() >= 30 && row_from(s, 27, 0, 100).find_first_not_of(' ') == std::string::npos &&
           row_from(s, 8, 80, 20).find_first_not_of(' ') == std::string::npos;
  }));
  tmux_->resize(80, 25);
  EXPECT_EQ(shows(expected1_), "");
  run("touch " + path("next1"));
  EXPECT_EQ(shows(expected2_), "");
  run("touch " + path("next2"));
  expect_restored("rc=0");
}

TEST_F(Terminal, TooSmallTerminalGetsAMessageAndExitCode1) {
  tmux_->resize(70, 25);
  // The driver must not start before the new width is in force, or it would find the 80 columns it
  // needs.
  ASSERT_TRUE(eventually([&] { return tmux_->display("#{window_width}") == "70"; }));
  // The quotes keep the typed line itself from matching.
  tmux_->type_line(DRIVER + " windows; echo E''XIT=$?");
  ASSERT_TRUE(eventually([&] { return tmux_->capture(false).find("EXIT=") != std::string::npos; }));
  std::string text = tmux_->capture(false);
  EXPECT_NE(text.find("端末の大きさが足りません"), std::string::npos) << text;
  EXPECT_NE(text.find("EXIT=1"), std::string::npos) << text;
  EXPECT_EQ(tmux_->display("#{alternate_on}"), "0");
}

// Drawing is sent to the terminal in bursts, but never held back for long:
// what a program draws before a long piece of work shows while it works.
TEST_F(Terminal, DrawingShowsWhileTheProgramWorksOn) {
  tmux_->type_line(DRIVER + " busy --steps " + dir_);
  ASSERT_TRUE(eventually([&] {
    return tmux_->capture(false).find("WORKING") != std::string::npos;
  })) << tmux_->capture(false);
  // WORKING has to be on the terminal while the work is still going on, so the mark for its end
  // must not be there yet.
  EXPECT_FALSE(exists(path("done")));
  run("touch " + path("next"));
  EXPECT_TRUE(eventually([&] {
    return tmux_->capture(false).find("FINISHED") != std::string::npos;
  })) << tmux_->capture(false);
  run("touch " + path("quit"));
  EXPECT_TRUE(eventually([&] { return tmux_->display("#{alternate_on}") == "0"; }));
}

}  // namespace
