// The real tova in a real xterm under Xvfb, once with ambiguous characters
// drawn one column wide and once two (-cjk_width): tova finds out which by
// itself, and every cell of the demo's first frame lands in its column.
// xterm prints its screen to a file on request (its print-screen control),
// one character per cell with U+FFFF in the second cell of a wide one.
// Skipped where xterm or Xvfb is not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/demo_archive.h"
#include "support/process_runner.h"
#include "support/shell_commands.h"
#include "support/temp_tree.h"

namespace {

bool installed(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// One cell a code point; lines as xterm printed them.
std::vector<std::u32string> cells_of(const std::string& printed) {
  std::vector<std::u32string> lines(1);
  for (size_t i = 0; i < printed.size();) {
    auto b = static_cast<unsigned char>(printed[i]);
    int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (int k = 1; k < n && i + k < printed.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(printed[i + k]) & 0x3F);
    i += static_cast<size_t>(n);
    if (c == '\n')
      lines.emplace_back();
    else if (c != '\r')
      lines.back() += c;
  }
  return lines;
}

class XtermWidths : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!installed("xterm") || !installed("Xvfb")) GTEST_SKIP() << "no xterm or Xvfb";
    ASSERT_TRUE(copy_demo_archive(tree_, "demo", true));
    display_ = ":" + std::to_string(100 + getpid() % 400 + (GetParam() ? 1 : 0) * 500);
    server_ = fork();
    if (server_ == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execlp("Xvfb", "Xvfb", display_.c_str(), "-screen", "0", "1024x768x24", nullptr);
      _exit(127);
    }
    ASSERT_GT(server_, 0);
    // The server is up once its socket is there.
    const std::string socket = "/tmp/.X11-unix/X" + display_.substr(1);
    ASSERT_TRUE(test_support::eventually([&] { return test_support::exists(socket); }))
        << "Xvfb did not come up on " << display_;
  }
  void TearDown() override {
    if (server_ <= 0) return;
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
  }

  // The screen after tova's start, as xterm prints it.
  std::vector<std::u32string> first_frame(bool wide) {
    std::string build = TOVA_BUILD_DIR;
    tree_.file("run.sh",
               "cd " + tree_.path("demo") + "\n(sleep 2; printf '\\033[i' >/dev/tty) &\n" +
                   "TOVA_DRIVES='D=" + tree_.path("demo") + ";C=" + tree_.root() +
                   ";Z=/' TOVA_DEMO=D: LANG=C.UTF-8 LC_ALL=C.UTF-8 timeout --foreground 3 " +
                   build + "/tova\n");
    std::vector<std::string> argv{
        "/usr/bin/env", "DISPLAY=" + display_,
        "xterm",        "-u8",
        "-geometry",    "80x25",
        "-xrm",         "XTerm*printerCommand: cat > " + tree_.path("screen.txt"),
        "-xrm",         "XTerm*printAttributes: 0"};
    if (wide) argv.push_back("-cjk_width");
    argv.insert(argv.end(), {"-e", "sh", tree_.path("run.sh")});
    ProcessOptions options;
    options.unset_env = {"TOVA_AMBIGUOUS_WIDTH"};
    options.timeout_ms = 15000;
    run_process(argv, options);
    return cells_of(tree_.exists("screen.txt") ? tree_.read("screen.txt") : "");
  }

  TempTree tree_{"tova-xterm"};
  std::string display_;
  pid_t server_ = -1;
};

TEST_P(XtermWidths, EveryCellOfTheFirstFrameLandsInItsColumn) {
  bool wide = GetParam();
  std::vector<std::u32string> rows = first_frame(wide);
  ASSERT_GE(rows.size(), 25u) << "xterm printed no screen";
  // The frame's corner: the terminal's own where it draws it one column
  // wide, a stand-in where it would take two.
  EXPECT_EQ(rows[1].substr(0, 2), wide ? U"+-" : U"\u256D\u2500");
  // Rows 2-24: the list window, its frame on columns 1 and 80 and the
  // divider on column 28, whatever the rows hold.
  for (size_t r = 1; r <= 23; ++r) {
    SCOPED_TRACE(r + 1);
    const std::u32string& row = rows[r];
    ASSERT_EQ(row.size(), 80u);
    std::u32string edges{row[0], row[27], row[79]};
    if (wide) {
      for (char32_t c : edges) EXPECT_TRUE(c == U'|' || c == U'+') << static_cast<int>(c);
    } else {
      for (char32_t c : edges) EXPECT_GE(c, 0x2500u) << static_cast<int>(c);
    }
  }
  // A mark is a two-cell character: itself and its second cell, or itself
  // and a blank where the terminal draws it narrow.
  EXPECT_TRUE(rows[2][1] == U'\u25CB' || rows[2][1] == U'\u25CE') << static_cast<int>(rows[2][1]);
  EXPECT_EQ(rows[2][2], wide ? U'\uFFFF' : U' ');
}

INSTANTIATE_TEST_SUITE_P(OneAndTwoColumns, XtermWidths, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "wide" : "narrow"; });

}  // namespace
