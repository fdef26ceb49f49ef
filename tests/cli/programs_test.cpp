// tova, tovad and tovarun started from a Linux shell with their output in a
// pipe: the usual --help, -h and --version beside the letters of the
// command line, no console escapes, and a missing configuration that says
// where it was looked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/encoding.h"
#include "support/process_runner.h"
#include "support/temp_tree.h"

namespace {

// Compared byte for byte as the whole --version output of tova, tovad and tovarun, final newline
// included. USAGE and OPTION_ERROR are built from it during static initialisation, which runs in
// order of definition within a file, so it must stay above them.
const std::string BANNER =
    "TOVA Ver 1.01 - ログ閲覧リストシェル & ファイラー for Linux terminals\n";
const std::string USAGE =
    BANNER +
    "\n"
    "Usage: TOVA [/Aname../D../Q] [/L] [/Ccfg file]\n\n"
    "       /Aname    - マクロ自動実行モードに指定\n\n"
    "       /S        - 自動実行時の画面サイレントモード指定\n\n"
    "       /Q        - 自動実行後にTOVAを終了させる指定\n\n"
    "       /L        - ログ閲覧ﾓｰﾄﾞでリスト選択ﾓｰﾄﾞ起動（通常は、先頭のﾃﾞﾌｫﾙﾄﾘｽﾄを利用する）\n\n"
    "       /Ccfgfile - 指定CFGﾌｧｲﾙで起動する\n\n";
// Plain text without colour escapes, because the output goes to a pipe here.
const std::string OPTION_ERROR = BANNER + "\n起動ｵﾌﾟｼｮﾝの指定ﾐｽです\n\n";

std::string build(const std::string& name) { return std::string(TOVA_BUILD_DIR) + "/" + name; }

// The parameter is the program's name, so each TEST_P runs once for tova and once for tovad.
class Programs : public ::testing::TestWithParam<std::string> {
 protected:
  // Both PATH directories lie under drive D, so the programs can name them in DOS form as D:\BIN
  // and D:\TOOLS. No configuration is written here; a test that needs one puts it in c/work, which
  // is C:\WORK.
  void SetUp() override {
    tree.dir("c/work");
    tree.dir("d/bin");
    tree.dir("d/tools");
    drives = tree.drive_spec({{'C', "c"}, {'D', "d"}});
    path = tree.path("d/bin") + ":" + tree.path("d/tools");
  }

  // Takes args by value because the program's path is inserted in front. The PATH is read from the
  // member at each call, so a test can change it between runs.
  ProcessResult run(std::vector<std::string> args) const {
    args.insert(args.begin(), build(GetParam()));
    ProcessOptions options;
    options.cwd = tree.path("c/work");
    options.set_env = {
        {"TOVA_DRIVES", drives}, {"PATH", path}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
    return run_process(args, options);
  }

  TempTree tree;
  std::string drives, path;
};

// The two-argument cases check that help and version are also answered after a valid option.
TEST_P(Programs, HelpAndVersionAnswerWithoutAConfiguration) {
  struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"/?"}, USAGE},         {{"-?"}, USAGE},
      {{"--help"}, USAGE},     {{"-h"}, USAGE},
      {{"/H"}, USAGE},         {{"/S", "--help"}, USAGE},
      {{"--version"}, BANNER}, {{"/L", "--version"}, BANNER},
  };
  for (const auto& c : cases) {
    ProcessResult r = run(c.args);
    EXPECT_EQ(r.exit_code, 0) << c.args.back();
    EXPECT_EQ(r.out, c.out) << c.args.back();
    EXPECT_EQ(r.err, "") << c.args.back();
  }
}

TEST_P(Programs, OtherOptionsStayErrorsAndAPipeGetsNoEscapes) {
  // With a valid configuration in place, a missing file cannot be what stops the program.
  tree.file("c/work/TOVA.CFG", "[LIST]\r\nSMAX=10\r\nIMAX=20\r\n");
  // Near misses of the accepted spellings: case counts in --Version, and -hx is not -h. In the
  // last case the bad /X comes first and wins over the --help behind it.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{{"/X"},
                                                                             {"--helpme"},
                                                                             {"-hx"},
                                                                             {"/H2"},
                                                                             {"--"},
                                                                             {"--Version"},
                                                                             {"-version"},
                                                                             {"/X", "--help"}}) {
    ProcessResult r = run(args);
    EXPECT_EQ(r.exit_code, 0) << args[0];
    EXPECT_EQ(r.out, OPTION_ERROR) << args[0];
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << args[0];
  }
}

TEST_P(Programs, MissingConfigurationSaysWhatWasLookedForAndWhere) {
  const std::string head = "File Not Found [TOVA.CFG]: not in the current directory (C:\\WORK) ";
  struct {
    std::string path;
    std::string out;
  } cases[] = {
      {tree.path("d/bin") + ":" + tree.path("d/tools"),
       head + "nor in a directory of PATH (D:\\BIN;D:\\TOOLS); name it with /Ccfgfile\n"},
      // Directories outside every drive are no part of the DOS PATH.
      {"/nonexistent-dir", head + "nor in a directory of PATH (none on a drive); name it with "
                                  "/Ccfgfile\n"},
  };
  for (const auto& c : cases) {
    // Replaces the fixture's PATH for the next run, and the last value stays in force for the /C
    // run below the loop.
    path = c.path;
    ProcessResult r = run({});
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.out, c.out);
  }
  // A file given with /C names itself.
  ProcessResult r = run({"/Cmine.cfg"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.out, "File Not Found [C:\\WORK\\MINE.CFG]\n");
}

TEST_P(Programs, AUtf8ConfigurationIsReportedLikeItsShiftJisTwin) {
  struct {
    std::string cfg;
    std::string out;
  } cases[] = {
      {"; 設定\r\n[MSG]\r\n日本語の行\r\n", "C:\\WORK\\TOVA.CFG(3) Syntax Error!! [日本語の行]\n"},
      {"[LIST]\r\n[ログ]\r\n", "C:\\WORK\\TOVA.CFG(2) Section Error [ログ]\n"},
  };
  for (const auto& c : cases) {
    const std::string forms[] = {sjis::from_utf8(c.cfg), c.cfg, "\xEF\xBB\xBF" + c.cfg};
    for (const std::string& bytes : forms) {
      tree.file("c/work/TOVA.CFG", bytes);
      ProcessResult r = run({});
      EXPECT_EQ(r.exit_code, 255);
      EXPECT_EQ(r.out, c.out);
    }
  }
}

// The generator ends each test's name with the program's name; gtest allows only letters, digits
// and underscores there.
INSTANTIATE_TEST_SUITE_P(TovaAndTovad, Programs, ::testing::Values("tova", "tovad"),
                         [](const auto& info) { return info.param; });

TEST(Tovarun, HelpVersionAndErrors) {
  struct {
    std::vector<std::string> args;
    int exit_code;
    std::string out_starts, err_starts;
  } cases[] = {
      {{"--help"}, 0, "usage: tovarun ", ""},
      {{"-h"}, 0, "usage: tovarun ", ""},
      {{"/?"}, 0, "usage: tovarun ", ""},
      {{"--version"}, 0, BANNER, ""},
      {{"--bogus"}, 255, "", "tovarun: unknown option --bogus\nusage: tovarun "},
      {{}, 255, "", "tovarun: no program to start\nusage: tovarun "},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = c.args;
    argv.insert(argv.begin(), build("tovarun"));
    ProcessOptions options;
    options.set_env = {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
    ProcessResult r = run_process(argv, options);
    std::string what = c.args.empty() ? "(nothing)" : c.args[0];
    EXPECT_EQ(r.exit_code, c.exit_code) << what;
    // Only the start is compared, so an empty expectation matches any output: substr(0, 0) is
    // always "". The two checks below therefore demand that such a stream is really empty.
    EXPECT_EQ(r.out.substr(0, c.out_starts.size()), c.out_starts) << what;
    EXPECT_EQ(r.err.substr(0, c.err_starts.size()), c.err_starts) << what;
    if (c.out_starts.empty()) {
      EXPECT_EQ(r.out, "") << what;
    }
    if (c.err_starts.empty()) {
      EXPECT_EQ(r.err, "") << what;
    }
  }
  // The loop checks only how the --version output starts; this run compares all of it, without
  // setting LANG or LC_ALL.
  ProcessResult r = run_process({build("tovarun"), "--version"}, {});
  EXPECT_EQ(r.out, BANNER);
}

}  // namespace
