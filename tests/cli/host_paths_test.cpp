// Host paths on the command line of the real programs: a /C path that
// begins with / or ~ names a host file, taken through the drive map; one
// that cannot be taken is refused with a configuration error naming it; and
// a list file that is not there is named on the screen by its host path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_commands/tova_in_tmux.h"
#include "platform/encoding.h"
#include "support/process_runner.h"
#include "support/temp_tree.h"
#include "support/tmux_session.h"

namespace {

std::string build(const std::string& name) { return std::string(TOVA_BUILD_DIR) + "/" + name; }

const std::string GOOD_CFG = "[LIST]\r\nSMAX=10\r\nIMAX=20\r\n";
// Read and taken: the start goes on to the screen, which a pipe refuses.
const std::string NO_TERMINAL = "端末から起動してください（入力と出力が端末ではありません）\n";

class HostPaths : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    tree.dir("c/work");
    tree.dir("d");
    drives = tree.drive_spec({{'C', "c"}, {'D', "d"}});
  }
  ProcessResult run(const std::string& arg, const std::string& home) const {
    ProcessOptions options;
    options.cwd = tree.path("c/work");
    options.set_env = {{"TOVA_DRIVES", drives},
                       {"HOME", home},
                       {"PATH", "/nonexistent"},
                       {"LANG", "C.UTF-8"},
                       {"LC_ALL", "C.UTF-8"}};
    return run_process({build(GetParam()), arg}, options);
  }
  TempTree tree;
  std::string drives;
};

TEST_P(HostPaths, AreReadThroughTheDriveThatHoldsThem) {
  tree.file("d/arc/TOVA.CFG", GOOD_CFG);
  tree.file("d/my logs/TOVA.CFG", "[LIST]\r\n[BAD]\r\n");
  struct {
    std::string arg, home;
    int exit_code;
    std::string err, out;
  } cases[] = {
      {"/C" + tree.path("d/arc/TOVA.CFG"), "/", 1, NO_TERMINAL, ""},
      {"/C~/arc/TOVA.CFG", tree.path("d"), 1, NO_TERMINAL, ""},
      {"-c~/../d/arc/TOVA.CFG", tree.path("c"), 1, NO_TERMINAL, ""},
      // The reader names the file by the DOS form it was given.
      {"/C" + tree.path("d/my logs/TOVA.CFG"), "/", 255,
       "D:\\MYLOGS~1\\TOVA.CFG(2) Section Error [BAD]\n", ""},
  };
  for (const auto& c : cases) {
    ProcessResult r = run(c.arg, c.home);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.arg;
    EXPECT_EQ(r.err, c.err) << c.arg;
    EXPECT_EQ(r.out, c.out) << c.arg;
  }
}

// Refused before anything is read, as a configuration that cannot be read
// (255), on standard error, naming the path as the user gave it.
TEST_P(HostPaths, ThatCannotBeTakenAreRefusedNamingThem) {
  std::string deep = "d";
  for (int i = 0; i < 7; ++i) deep += "/LEVEL" + std::to_string(i) + "XX";
  tree.file(deep + "/TOVA.CFG", GOOD_CFG);
  struct {
    std::string arg, home;
    std::string err_starts;
  } cases[] = {
      {"/C/nonexistent-tova/TOVA.CFG", "/",
       "Not On A Drive [/nonexistent-tova/TOVA.CFG]: no drive of TOVA_DRIVES holds it (C="},
      {"/C~/TOVA.CFG", "/nonexistent-home",
       "Not On A Drive [/nonexistent-home/TOVA.CFG]: no drive of TOVA_DRIVES holds it (C="},
      {"/C" + tree.path("d/none/TOVA.CFG"), "/",
       "File Not Found [" + tree.path("d/none/TOVA.CFG") + "]\n"},
      {"/C~/logs/TOVA.CFG", tree.path("c"),
       "File Not Found [" + tree.path("c/logs/TOVA.CFG") + "]\n"},
      {"/C" + tree.path(deep + "/TOVA.CFG"), "/",
       "Path Too Long [" + tree.path(deep + "/TOVA.CFG") + "]: its DOS form D:\\LEVEL0XX\\"},
  };
  for (const auto& c : cases) {
    ProcessResult r = run(c.arg, c.home);
    EXPECT_EQ(r.exit_code, 255) << c.arg;
    EXPECT_EQ(r.err.substr(0, c.err_starts.size()), c.err_starts) << c.arg << "\n" << r.err;
    EXPECT_EQ(r.out, "") << c.arg;
  }
}

INSTANTIATE_TEST_SUITE_P(TovaAndTovad, HostPaths, ::testing::Values("tova", "tovad"),
                         [](const auto& info) { return info.param; });

// The issue's own case: a TOVA.CFG given by its absolute host path from a
// directory that holds none, in a terminal, shows its list.
TEST(HostPathsInATerminal, AnAbsoluteConfigurationPathStartsTheShell) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempTree tree("tova-cli");
  copy_demo(tree);
  tree.dir("c/work");
  TmuxSession tmux(tree.root());
  ASSERT_TRUE(start_tova(tmux, tree.path("c/work"),
                         build("tova") + " /C" + host_process::shell_quote(tree.path("d/TOVA.CFG")),
                         {{"TOVA_DRIVES", "C=" + tree.path("c") + ";D=" + tree.path("d")},
                          {"TOVA_DEMO", "D:"},
                          {"TMP", tree.path("c/tmp")},
                          {"PATH", "/usr/bin:/bin"}},
                         false))
      << tmux.capture();
  EXPECT_NE(tmux.capture().find("はじめにお読みください"), std::string::npos) << tmux.capture();
}

// The error box names the list file that TOVA.CFG's MENU line gives, by the
// host path beside TOVA.CFG, under a directory that DOS shows as an alias.
TEST(HostPathsInATerminal, AMissingListFileIsNamedInItsBox) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempTree tree("tova-cli");
  tree.file("c/my logs/TOVA.CFG",
            sjis::from_utf8("[LIST]\r\nSMAX=10\r\nIMAX=20\r\nMENU=ログ\tMISSING.LST\tC:\\\tN\r\n"));
  TmuxSession tmux(tree.root());
  ASSERT_TRUE(tmux.start(tova_command(tree.path("c/my logs"), build("tova")), 80, 25,
                         {{"TOVA_DRIVES", "C=" + tree.path("c")}, {"PATH", "/usr/bin:/bin"}}));
  ASSERT_TRUE(tmux.wait_for("リストファイルが見つかりません")) << tmux.capture();
  std::string screen = tmux.capture();
  std::string row = line_with(screen, "MISSING.LST");
  EXPECT_NE(row.find(tree.path("c/my logs/MISSING.LST")), std::string::npos) << screen;
}

}  // namespace
