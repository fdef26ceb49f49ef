// The real tova and tovad programs, run as processes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/encoding.h"
#include "support/process_runner.h"
#include "support/temp_tree.h"

namespace {

// Has to stay above USAGE and OPTION_ERROR: both are built from it, and globals of one file are
// initialised from top to bottom.
const std::string BANNER =
    "TOVA Ver 1.01 - ログ閲覧リストシェル & ファイラー for Linux terminals\n\n";
const std::string USAGE =
    BANNER +
    "Usage: TOVA [/Aname../D../S/Q] [/L] [/Ccfg file]\n\n"
    "       /Aname    - マクロ自動実行モードに指定\n\n"
    "       /D..      - 使えません（起動ｵﾌﾟｼｮﾝの指定ﾐｽになります）\n\n"
    "       /S        - 自動実行時の画面サイレントモード指定\n\n"
    "       /Q        - 自動実行後にTOVAを終了させる指定\n\n"
    "       /L        - ログ閲覧ﾓｰﾄﾞでリスト選択ﾓｰﾄﾞ起動（通常は、先頭のﾃﾞﾌｫﾙﾄﾘｽﾄを利用する）\n\n"
    "       /Ccfgfile - 指定CFGﾌｧｲﾙで起動する\n\n";
// Green on a terminal; a pipe gets the text alone.
const std::string OPTION_ERROR = BANNER + "起動ｵﾌﾟｼｮﾝの指定ﾐｽです\n\n";
// SMAX has to be there and in range, or the start ends with the out of memory message before it
// reaches the screen.
const std::string GOOD_CFG = "[LIST]\r\nSMAX=10\r\nIMAX=20\r\n";
// Started without a terminal, either program gets as far as putting its
// screen up, which is refused with exit code 1 and a word on standard error.
const std::string NO_TERMINAL = "端末から起動してください（入力と出力が端末ではありません）\n";
// Running out of memory also exits with 1, so a test that expects this code needs the text on
// standard error to tell the two apart.
constexpr int NO_TERMINAL_CODE = 1;
constexpr int BAD_OPTION = 2;

enum class Program { Shell, Filer };

// Runs each test once for tova and once for tovad; GetParam picks the binary, and the few
// expectations that differ between them.
class Programs : public ::testing::TestWithParam<Program> {
 protected:
  void SetUp() override {
    tree.dir("c/work");
    tree.dir("d/bin");
    // Kept as a member and read at each run, so a test can put a broken drive map in its place.
    drives = tree.drive_spec({{'C', "c"}, {'D', "d"}});
  }

  // What a good start prints when the program's input and output are no terminal.
  std::string started() const { return NO_TERMINAL; }
  int started_code() const { return NO_TERMINAL_CODE; }

  std::string binary() const {
    return std::string(TOVA_BUILD_DIR) + (GetParam() == Program::Shell ? "/tova" : "/tovad");
  }

  // The program's own path goes in front as argument 0. PATH is cut down to d/bin, so a TOVA.CFG
  // elsewhere on the host cannot be picked up, and the UTF-8 locale makes the Japanese messages
  // comparable byte for byte.
  ProcessResult run(std::vector<std::string> args, const std::string& cwd = "c/work") {
    args.insert(args.begin(), binary());
    ProcessOptions options;
    options.cwd = tree.path(cwd);
    options.set_env = {{"TOVA_DRIVES", drives},
                       {"PATH", tree.path("d/bin")},
                       {"LANG", "C.UTF-8"},
                       {"LC_ALL", "C.UTF-8"}};
    return run_process(args, options);
  }

  TempTree tree;
  std::string drives;
};

// No TOVA.CFG is written here: the usage text must come out before a configuration is looked for.
TEST_P(Programs, UsageIsTheBannerAndTheUsageLinesDoubleSpaced) {
  for (const char* option : {"/?", "-?"}) {
    ProcessResult r = run({option});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, USAGE);
  }
}

TEST_P(Programs, BadOptionsGiveTheGreenErrorOnStandardErrorAndExitCode2) {
  // A good configuration is in place, so exit code 2 can only come from the option, and the
  // shell's accepted /F gets as far as the missing terminal.
  tree.file("c/work/TOVA.CFG", GOOD_CFG);
  for (std::vector<std::string> args :
       std::vector<std::vector<std::string>>{{"/D"}, {"-x"}, {"file"}, {"/S", "/Z"}, {"/C"}}) {
    ProcessResult r = run(args);
    EXPECT_EQ(r.exit_code, BAD_OPTION) << args[0];
    EXPECT_EQ(r.err, OPTION_ERROR) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
  }
  // /F is the shell's alone.
  ProcessResult f = run({"/F"});
  EXPECT_EQ(f.exit_code, GetParam() == Program::Shell ? started_code() : BAD_OPTION);
  EXPECT_EQ(f.err, GetParam() == Program::Shell ? NO_TERMINAL : OPTION_ERROR);
}

// Without /C the message names both places searched, with the host's PATH entry shown as D:\BIN.
// With /C it names only the absolute path that was asked for.
TEST_P(Programs, MissingConfigurationEndsWith255) {
  ProcessResult r = run({});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err,
            "File Not Found [TOVA.CFG]: not in the current directory (C:\\WORK) nor in a "
            "directory of PATH (D:\\BIN); name it with /Ccfgfile\n");
  EXPECT_EQ(r.out, "");

  r = run({"/Cnone.cfg"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, "File Not Found [C:\\WORK\\NONE.CFG]\n");
}

TEST_P(Programs, ConfigurationIsFoundHereThenAlongPath) {
  tree.file("d/bin/TOVA.CFG", "[LIST]\r\n[BAD]\r\n");
  ProcessResult r = run({});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, "D:\\BIN\\TOVA.CFG(2) Section Error [BAD]\n");

  tree.file("c/work/tova.cfg", GOOD_CFG);  // the current directory comes first
  // The broken file is still in D:\BIN, so getting past the configuration shows that the search
  // stopped at the first hit. The small letters of the file name make no difference.
  r = run({});
  EXPECT_EQ(r.exit_code, started_code());
  EXPECT_EQ(r.err, started());
  EXPECT_EQ(r.out, "");
}

TEST_P(Programs, RelativeConfigurationPathIsMadeAbsolute) {
  tree.file("c/work/sub/my.cfg", "; mine\r\n[MSG]\r\nDELETE\r\n");
  ProcessResult r = run({"/Csub\\my.cfg"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, "C:\\WORK\\SUB\\MY.CFG(3) Syntax Error!! [DELETE]\n");
}

// A failure, not a normal end: the code says so to a script.
TEST_P(Programs, ConfigurationWithoutSmaxRunsOutOfMemory) {
  // SMAX is missing, zero, too large at 586, and absent along with its whole section; all four
  // must end alike.
  for (const char* cfg : {"[LIST]\r\nIMAX=20\r\n", "[LIST]\r\nSMAX=0\r\nIMAX=20\r\n",
                          "[LIST]\r\nSMAX=586\r\nIMAX=20\r\n", "[MSG]\r\n"}) {
    tree.file("c/work/TOVA.CFG", cfg);
    ProcessResult r = run({});
    EXPECT_EQ(r.exit_code, 1) << cfg;
    EXPECT_EQ(r.err, "メモリが足りません\n") << cfg;
    EXPECT_EQ(r.out, "") << cfg;
  }
}

TEST_P(Programs, GoodConfigurationsStartAndEndQuietly) {
  tree.file("c/work/TOVA.CFG", GOOD_CFG);
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{{}, {"/L"}}) {
    ProcessResult r = run(args);
    EXPECT_EQ(r.exit_code, started_code());
    EXPECT_EQ(r.err, started());
    EXPECT_EQ(r.out, "");
  }
  // A silent start macro that quits afterwards never puts the screen up.
  tree.file("c/work/TOVA.CFG", GOOD_CFG + "[MCR]\r\n(START\r\n$A=1\r\n)\r\n");
  // Exit code 0 is the proof here: trying to put the screen up without a terminal would have given
  // 1.
  ProcessResult r = run({"-aStart", "/s", "/q"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
}

TEST_P(Programs, BadDriveMapEndsWith255) {
  drives = "C=" + tree.path("missing");
  // The empty directory name starts the program in the root of the tree. Only part of the message
  // is compared.
  ProcessResult r = run({}, "");
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE(r.err.find("is not a directory"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

// Goes around run because the demo directory lies outside the temporary tree. With a PATH that
// leads nowhere, the configuration can only come from the demo directory, and reaching the
// terminal check means it was read without an error.
TEST_P(Programs, ReadsTheDemoConfiguration) {
  std::string demo = std::string(TOVA_SOURCE_DIR) + "/demo";
  ProcessOptions options;
  options.cwd = demo;
  options.set_env = {{"TOVA_DRIVES", "C=" + demo}, {"PATH", "/nonexistent"}, {"LANG", "C.UTF-8"}};
  ProcessResult r = run_process({binary()}, options);
  EXPECT_EQ(r.exit_code, started_code());
  EXPECT_EQ(r.err, started());
  EXPECT_EQ(r.out, "");
}

// The lambda ends each test's name in tova or tovad instead of an index, so a failure tells which
// program it was.
INSTANTIATE_TEST_SUITE_P(TovaAndTovad, Programs, ::testing::Values(Program::Shell, Program::Filer),
                         [](const auto& info) {
                           return info.param == Program::Shell ? "tova" : "tovad";
                         });

}  // namespace
