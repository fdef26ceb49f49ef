// tova, tovad and tovarun started from a Linux shell with their output in a
// pipe: the usual --help, -h and --version beside the letters of the
// command line, what goes to standard output and what to standard error,
// the exit codes, no console escapes, and a missing configuration that says
// where it was looked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/encoding.h"
#include "support/process_runner.h"
#include "support/temp_tree.h"

namespace {

// Printed whole by --version and as the opening of the usage text, the option error and the help
// of tova and tovad. The constants below are built from it while the file's globals are set up, in
// order of definition, so it has to stay above them.
const std::string BANNER =
    "TOVA Ver 1.01 - ログ閲覧リストシェル & ファイラー for Linux terminals\n";
// The answer to /? and -? from both tova and tovad, compared to the last byte in
// HelpAndVersionAnswerWithoutAConfiguration, so a changed blank line or trailing newline fails
// there.
const std::string USAGE =
    BANNER +
    "\n"
    "Usage: TOVA [/Aname../D../S/Q] [/L] [/Ccfg file]\n\n"
    "       /Aname    - マクロ自動実行モードに指定\n\n"
    "       /D..      - 使えません（起動ｵﾌﾟｼｮﾝの指定ﾐｽになります）\n\n"
    "       /S        - 自動実行時の画面サイレントモード指定\n\n"
    "       /Q        - 自動実行後にTOVAを終了させる指定\n\n"
    "       /L        - ログ閲覧ﾓｰﾄﾞでリスト選択ﾓｰﾄﾞ起動（通常は、先頭のﾃﾞﾌｫﾙﾄﾘｽﾄを利用する）\n\n"
    "       /Ccfgfile - 指定CFGﾌｧｲﾙで起動する\n\n";
const std::string OPTION_ERROR = BANNER + "\n起動ｵﾌﾟｼｮﾝの指定ﾐｽです\n\n";
// The first lines of each program's own help.
const std::string TOVA_HELP = BANNER + "Usage: tova [/Aname [/S] [/Q]] [/L] [/F] [/Ccfgfile]\n";
// Differs from tova's line by having no [/F], so comparing this prefix also shows that each
// program prints its own help.
const std::string TOVAD_HELP = BANNER + "Usage: tovad [/Aname [/S] [/Q]] [/L] [/Ccfgfile]\n";
// Has no banner in front, unlike the help of the other two.
const std::string TOVARUN_HELP = "Usage: tovarun [-e PAGES] PROGRAM [ARGUMENTS...]\n";
// Shared by all three programs, and distinct from the 255 expected below for a configuration that
// fails or a program that cannot be started.
constexpr int BAD_OPTION = 2;

std::string build(const std::string& name) { return std::string(TOVA_BUILD_DIR) + "/" + name; }

// The parameter is the program's name, so each TEST_P runs once for tova and once for tovad, with
// a new tree each time.
class Programs : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // The working directory of every run; the messages show it as C:\WORK.
    tree.dir("c/work");
    tree.dir("d/bin");
    tree.dir("d/tools");
    drives = tree.drive_spec({{'C', "c"}, {'D', "d"}});
    // A PATH of these two directories alone, so that no TOVA.CFG in the tester's own PATH can be
    // found.
    path = tree.path("d/bin") + ":" + tree.path("d/tools");
  }

  // Takes the arguments by value because the program's path is put in front of them. The
  // environment is built at each call from the current members, so a test can change path between
  // two runs.
  ProcessResult run(std::vector<std::string> args) const {
    args.insert(args.begin(), build(GetParam()));
    ProcessOptions options;
    options.cwd = tree.path("c/work");
    options.set_env = {
        {"TOVA_DRIVES", drives}, {"PATH", path}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
    return run_process(args, options);
  }

  TempTree tree;
  // The value of TOVA_DRIVES and the host PATH for the next run.
  std::string drives, path;
};

// Every program and the forms a user tries first: what ends with which code,
// and which stream gets what: an unknown option is an error on standard
// error, help and the version are on standard output.
TEST(Conventions, EachProgramAnswersHelpVersionAndBadOptions) {
  enum Stream { OUT, ERR };
  struct {
    const char* program;
    const char* arg;
    int exit_code;
    Stream stream;
    std::string starts;  // what that stream begins with; the other stays empty
  } cases[] = {
      {"tova", "--help", 0, OUT, TOVA_HELP},
      {"tova", "-h", 0, OUT, TOVA_HELP},
      {"tova", "/H", 0, OUT, TOVA_HELP},
      {"tova", "/?", 0, OUT, USAGE},
      {"tova", "--version", 0, OUT, BANNER},
      {"tova", "--bogus", BAD_OPTION, ERR, OPTION_ERROR},
      {"tova", "/Z", BAD_OPTION, ERR, OPTION_ERROR},
      {"tovad", "--help", 0, OUT, TOVAD_HELP},
      {"tovad", "-h", 0, OUT, TOVAD_HELP},
      {"tovad", "/H", 0, OUT, TOVAD_HELP},
      {"tovad", "/?", 0, OUT, USAGE},
      {"tovad", "--version", 0, OUT, BANNER},
      {"tovad", "--bogus", BAD_OPTION, ERR, OPTION_ERROR},
      {"tovad", "/Z", BAD_OPTION, ERR, OPTION_ERROR},
      {"tovarun", "--help", 0, OUT, TOVARUN_HELP},
      {"tovarun", "-h", 0, OUT, TOVARUN_HELP},
      {"tovarun", "/H", 0, OUT, TOVARUN_HELP},
      {"tovarun", "/?", 0, OUT, TOVARUN_HELP},
      {"tovarun", "--version", 0, OUT, BANNER},
      {"tovarun", "--bogus", BAD_OPTION, ERR, "tovarun: unknown option --bogus\n"},
      // Anything else where the program stands is the program to start.
      {"tovarun", "/Z", 255, ERR, "tovarun: cannot start /Z: "},
  };
  // One tree serves every case and gets no TOVA.CFG: these answers must not depend on finding one.
  TempTree tree;
  tree.dir("c/work");
  for (const auto& c : cases) {
    ProcessOptions options;
    options.cwd = tree.path("c/work");
    options.set_env = {
        {"TOVA_DRIVES", tree.drive_spec({{'C', "c"}})}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
    ProcessResult r = run_process({build(c.program), c.arg}, options);
    std::string what = std::string(c.program) + " " + c.arg;
    EXPECT_EQ(r.exit_code, c.exit_code) << what;
    // For "tova --bogus" the stream is ERR, so got is r.err and must begin with OPTION_ERROR,
    // while other is r.out and must be empty.
    const std::string& got = c.stream == OUT ? r.out : r.err;
    const std::string& other = c.stream == OUT ? r.err : r.out;
    // substr stops at the end of a shorter output, so a program that prints too little fails the
    // comparison instead of throwing.
    EXPECT_EQ(got.substr(0, c.starts.size()), c.starts) << what;
    EXPECT_EQ(other, "") << what;
  }
}

// Each program's help names its own options, where TOVA.CFG is looked for
// and the environment it reads; tova's lists the generator, tovad's has no /F.
TEST(Conventions, HelpTellsOptionsConfigurationAndEnvironment) {
  struct {
    const char* program;
    std::vector<std::string> has, lacks;
  } cases[] = {
      {"tova",
       {"  /F ", "  --new NAME DIR  write a TOVA.CFG and a list file for the archive in DIR\n",
        "  /Ccfgfile ", "  /S ", "/D..",
        "looked for in the\ncurrent directory, then in each "
        "directory of PATH",
        "TOVA_DRIVES", "TMP", "COMSPEC", "Exit status"},
       {}},
      {"tovad",
       {"  /Ccfgfile ", "  /S ", "/D..", "directory of PATH", "TOVA_DRIVES", "Exit status"},
       {"  /F ", "--new"}},
      {"tovarun", {"  -e PAGES", "TOVA.CFG", "TOVA_DRIVES", "Exit status"}, {"/Ccfgfile"}},
  };
  for (const auto& c : cases) {
    // Default options: no drive map or working directory is set up for asking for help.
    ProcessResult r = run_process({build(c.program), "--help"}, {});
    EXPECT_EQ(r.exit_code, 0) << c.program;
    for (const std::string& text : c.has)
      EXPECT_NE(r.out.find(text), std::string::npos) << c.program << " lacks " << text;
    // Keeps an option from being advertised by a program whose help should not have it; tova's
    // list is empty, so the loop does nothing for it.
    for (const std::string& text : c.lacks)
      EXPECT_EQ(r.out.find(text), std::string::npos) << c.program << " has " << text;
  }
}

TEST_P(Programs, HelpAndVersionAnswerWithoutAConfiguration) {
  // Only the long help depends on the program; USAGE and BANNER are the same for both.
  const std::string help = GetParam() == "tova" ? TOVA_HELP : TOVAD_HELP;
  // In {"/S", "--help"} and {"/L", "--version"} a valid option comes first and must not hide the
  // request after it.
  struct {
    std::vector<std::string> args;
    std::string out;  // the whole output, or the first line of the help
  } cases[] = {
      {{"/?"}, USAGE},         {{"-?"}, USAGE},
      {{"--help"}, help},      {{"-h"}, help},
      {{"/h"}, help},          {{"/S", "--help"}, help},
      {{"--version"}, BANNER}, {{"/L", "--version"}, BANNER},
  };
  for (const auto& c : cases) {
    ProcessResult r = run(c.args);
    EXPECT_EQ(r.exit_code, 0) << c.args.back();
    // Equality with help marks the cases that know only the opening of the output; USAGE and
    // BANNER are complete texts and are matched in full.
    if (c.out == help) {
      EXPECT_EQ(r.out.substr(0, help.size()), help) << c.args.back();
    } else {
      EXPECT_EQ(r.out, c.out) << c.args.back();
    }
    EXPECT_EQ(r.err, "") << c.args.back();
  }
}

TEST_P(Programs, OtherOptionsStayErrorsAndAPipeGetsNoEscapes) {
  // With a configuration in place, exit code 2 can only come from the option and is not mixed up
  // with a missing file.
  tree.file("c/work/TOVA.CFG", "[LIST]\r\nSMAX=10\r\nIMAX=20\r\n");
  // Near misses of the accepted forms: longer words, another case, a single dash. /D is refused
  // although the usage text lists it, and in {"/X", "--help"} the bad option wins over the help
  // after it.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{{"/X"},
                                                                             {"--helpme"},
                                                                             {"-hx"},
                                                                             {"/H2"},
                                                                             {"--"},
                                                                             {"--Version"},
                                                                             {"-version"},
                                                                             {"/D"},
                                                                             {"/X", "--help"}}) {
    ProcessResult r = run(args);
    EXPECT_EQ(r.exit_code, BAD_OPTION) << args[0];
    EXPECT_EQ(r.err, OPTION_ERROR) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << args[0];
  }
}

TEST_P(Programs, MissingConfigurationSaysWhatWasLookedForAndWhere) {
  // The host directory c/work appears in its DOS form. The trailing space joins the text to each
  // case's ending.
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
    // Overwrites the fixture's member, which run() reads at the next call.
    path = c.path;
    ProcessResult r = run({});
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.err, c.out);
    EXPECT_EQ(r.out, "");
  }
  // A file given with /C names itself.
  ProcessResult r = run({"/Cmine.cfg"});
  // PATH is still the last case's /nonexistent-dir. The relative mine.cfg is reported as a full
  // DOS path in the working directory, without the PATH wording of the cases above.
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, "File Not Found [C:\\WORK\\MINE.CFG]\n");
}

// The number in parentheses is the line in the file: the first text fails at its third line, the
// second at its second line.
TEST_P(Programs, AUtf8ConfigurationIsReportedLikeItsShiftJisTwin) {
  struct {
    std::string cfg;
    std::string out;
  } cases[] = {
      {"; 設定\r\n[MSG]\r\n日本語の行\r\n", "C:\\WORK\\TOVA.CFG(3) Syntax Error!! [日本語の行]\n"},
      {"[LIST]\r\n[ログ]\r\n", "C:\\WORK\\TOVA.CFG(2) Section Error [ログ]\n"},
  };
  for (const auto& c : cases) {
    // The same text as Shift-JIS, as plain UTF-8 and as UTF-8 behind a byte order mark. All three
    // must give one identical UTF-8 message, with the mark shifting no line number.
    const std::string forms[] = {sjis::from_utf8(c.cfg), c.cfg, "\xEF\xBB\xBF" + c.cfg};
    for (const std::string& bytes : forms) {
      tree.file("c/work/TOVA.CFG", bytes);
      ProcessResult r = run({});
      EXPECT_EQ(r.exit_code, 255);
      EXPECT_EQ(r.err, c.out);
    }
  }
}

// The parameter becomes the end of the test's name, where GoogleTest accepts letters, digits and
// underscores only, so a path would not do as a value here.
INSTANTIATE_TEST_SUITE_P(TovaAndTovad, Programs, ::testing::Values("tova", "tovad"),
                         [](const auto& info) { return info.param; });

TEST(Tovarun, HelpVersionAndErrors) {
  // An empty out_starts or err_starts means that the stream must stay empty, not that it goes
  // unchecked.
  struct {
    std::vector<std::string> args;
    int exit_code;
    std::string out_starts, err_starts;
  } cases[] = {
      {{"-?"}, 0, TOVARUN_HELP, ""},
      {{"/h"}, 0, TOVARUN_HELP, ""},
      {{"-e", "4", "--help"}, 0, TOVARUN_HELP, ""},
      {{"--bogus"}, BAD_OPTION, "", "tovarun: unknown option --bogus\nusage: tovarun "},
      {{"-e", "x", "tova"}, BAD_OPTION, "", "tovarun: the EMS page count must be a number"},
      {{}, BAD_OPTION, "", "tovarun: no program to start\nusage: tovarun "},
      // After the program its arguments are its own.
      {{"/bin/sh", "-c", "echo ran; exit 3", "-h"}, 3, "ran\n", ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = c.args;
    argv.insert(argv.begin(), build("tovarun"));
    ProcessOptions options;
    options.set_env = {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
    ProcessResult r = run_process(argv, options);
    // back() on an empty vector is undefined, and one case passes no arguments at all.
    std::string what = c.args.empty() ? "(nothing)" : c.args.back();
    EXPECT_EQ(r.exit_code, c.exit_code) << what;
    EXPECT_EQ(r.out.substr(0, c.out_starts.size()), c.out_starts) << what;
    EXPECT_EQ(r.err.substr(0, c.err_starts.size()), c.err_starts) << what;
    // Any output matches an empty prefix, so the comparison above proves nothing for these cases
    // and the whole stream is checked here.
    if (c.out_starts.empty()) {
      EXPECT_EQ(r.out, "") << what;
    }
    if (c.err_starts.empty()) {
      EXPECT_EQ(r.err, "") << what;
    }
  }
  ProcessResult r = run_process({build("tovarun"), "--version"}, {});
  // Compared whole: the version is the banner and nothing after it.
  EXPECT_EQ(r.out, BANNER);
}

}  // namespace
