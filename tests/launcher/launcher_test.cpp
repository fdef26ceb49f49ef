// The handoff through a real tovarun: a requester program leaves requests as
// tova does, a probe records how the launcher ran each command.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/process_runner.h"
#include "support/temp_tree.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::SizeIs;

// The parts are joined as they stand, so relative has to begin with a slash, as in "/tovarun".
std::string build(const std::string& relative) { return std::string(TOVA_BUILD_DIR) + relative; }
std::string helper(const std::string& name) { return build("/test_helpers/" + name); }

// One "key=value key=value" line of the requester's log.
using Fields = std::map<std::string, std::string>;
// Splits at blanks and then at the first "=", so a value cannot hold a blank. A word without "="
// becomes a key with an empty value, and a repeated key keeps its last value. Tests that care
// about the order of plain words, as in "returned 0 exit=7", read the raw line instead.
Fields fields(const std::string& line) {
  Fields f;
  std::istringstream in(line);
  std::string word;
  while (in >> word) {
    size_t eq = word.find('=');
    if (eq == std::string::npos)
      f[word] = "";
    else
      f[word.substr(0, eq)] = word.substr(eq + 1);
  }
  return f;
}

// The probe's "argv=a|b;cwd=...;launcher=..." line.
struct ProbeRun {
  std::vector<std::string> argv;
  std::string cwd;
  std::string launcher;
};
// The lengths 5, 5 and 10 are those of "argv=", ";cwd=" and ";launcher=". In
// "argv=a|b;cwd=/x;launcher=-" the marks are found at 8 and 15, which gives "a|b", "/x" and "-".
// The line must hold both marks, as there is no check for a missing one.
ProbeRun probe_run(const std::string& line) {
  ProbeRun r;
  size_t cwd = line.find(";cwd=");
  size_t launcher = line.find(";launcher=");
  std::string args = line.substr(5, cwd - 5);
  size_t i = 0;
  // With "<=" an empty last argument is kept: "a|" gives "a" and "". An empty list therefore gives
  // one empty string, not none.
  while (i <= args.size()) {
    size_t j = args.find('|', i);
    if (j == std::string::npos) j = args.size();
    r.argv.push_back(args.substr(i, j - i));
    i = j + 1;
  }
  r.cwd = line.substr(cwd + 5, launcher - cwd - 5);
  r.launcher = line.substr(launcher + 10);
  return r;
}

// Each test hands the requester a script of steps in the environment, lets it run to the end, and
// then judges by the exit code, the two log files and the TMP directory. The requester may be
// started several times in one run; it appends to its log, so the entries show the starts in
// order.
class Launcher : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.dir("c/work/sub");
    tree.dir("d/bin");
    tree.dir("t");
    // A link without extension, so that the word "probe" is found along PATH as a host program.
    // The link's own path is what the probe then sees as its first argument.
    std::filesystem::create_symlink(helper("tova_probe"), tree.path("d/bin/probe"));
    drives = tree.drive_spec({{'C', "c"}, {'D', "d"}, {'T', "t"}});
  }

  // Runs the requester with the script, through tovarun unless launcher is
  // false, in C:\WORK.
  ProcessResult run(const std::string& script, std::vector<std::string> launcher_args = {},
                    bool launcher = true, std::vector<std::string> program = {}) {
    std::vector<std::string> argv;
    if (launcher) {
      argv.push_back(build("/tovarun"));
      argv.insert(argv.end(), launcher_args.begin(), launcher_args.end());
    }
    // A test may name another program, for instance a shell that starts the requester in its turn.
    if (program.empty()) program = {helper("tova_requester")};
    argv.insert(argv.end(), program.begin(), program.end());
    ProcessOptions options;
    options.cwd = tree.path("c/work");
    // The probe's exit code is fixed at 7, a value that no success or shell error would give by
    // chance. It is the "exit" of 7 that the tests find in the requester's log.
    options.set_env = {
        {"TOVA_DRIVES", drives},          {"PATH", tree.path("d/bin") + ":/usr/bin:/bin"},
        {"TMP", tree.path("t")},          {"TOVA_PROBE_LOG", tree.path("probe.log")},
        {"TOVA_PROBE_EXIT", "7"},         {"TOVA_REQUESTER_LOG", tree.path("requester.log")},
        {"TOVA_REQUESTER_SCRIPT", script}};
    // A test fills extra_env before it calls run, to add settings beyond the common ones.
    options.set_env.insert(options.set_env.end(), extra_env.begin(), extra_env.end());
    // Removed so that values from the environment of the test run itself cannot reach the
    // programs, for example when the tests are started from under a launcher.
    options.unset_env = {"TOVA_LAUNCHER", "COMSPEC", "TMPDIR"};
    return run_process(argv, options);
  }

  std::vector<std::string> lines(const std::string& file) const {
    std::vector<std::string> out;
    std::istringstream in(tree.read(file));
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
  }
  // Not every entry is a program start: the requester also writes lines such as "returning
  // name=..." and "returned 0 exit=7", and these count in the sizes that the tests expect.
  std::vector<Fields> requester_log() const {
    std::vector<Fields> out;
    for (const std::string& l : lines("requester.log")) out.push_back(fields(l));
    return out;
  }
  std::vector<ProbeRun> probe_log() const {
    std::vector<ProbeRun> out;
    for (const std::string& l : lines("probe.log")) out.push_back(probe_run(l));
    return out;
  }
  // The directory is read in no particular order, which is enough as the tests expect at most one
  // entry.
  std::vector<std::string> tmp_entries() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(tree.path("t")))
      out.push_back(e.path().filename().string());
    return out;
  }

  TempTree tree;
  std::string drives;
  std::vector<std::pair<std::string, std::string>> extra_env;
};

TEST_F(Launcher, KindZeroRunsTheProgramWithHostPathsAndTheRequesterComesBack) {
  tree.file("c/work/Notes.txt", "x");
  ProcessResult r = run("run:probe a C:\\WORK\\NOTES.TXT NOTES.TXT\nend:3");
  // The 3 comes from the script's last step, not from the probe: the launcher ends with the code
  // of the last requester.
  EXPECT_EQ(r.exit_code, 3) << r.err;
  std::vector<ProbeRun> probes = probe_log();
  ASSERT_THAT(probes, SizeIs(1));
  // A full DOS path becomes a full host path, while a bare name stays bare and takes on the
  // spelling of the host file.
  EXPECT_THAT(probes[0].argv, ElementsAre(tree.path("d/bin/probe"), "a",
                                          tree.path("c/work/Notes.txt"), "Notes.txt"));
  EXPECT_EQ(probes[0].cwd, tree.path("c/work"));
  // Commands get the user's environment; the block is the programs' alone.
  EXPECT_EQ(probes[0].launcher, "-");

  std::vector<Fields> log = requester_log();
  ASSERT_THAT(log, SizeIs(2));
  EXPECT_EQ(log[0]["restart"], "0");
  EXPECT_EQ(log[0]["launcher"], "1");
  EXPECT_EQ(log[0]["marker"], "0");
  // The second entry is the requester started again. It knows that it is returning, finds the
  // probe's exit code, goes on at step 1 of the script and has its work data back from EMS.
  EXPECT_EQ(log[1]["restart"], "1");
  EXPECT_EQ(log[1]["marker"], "1");
  EXPECT_EQ(log[1]["exit"], "7");
  EXPECT_EQ(log[1]["step"], "1");
  EXPECT_EQ(log[1]["data"], "ok");
  EXPECT_EQ(log[1]["store"], "ems");
}

TEST_F(Launcher, KindOneRunsTheInterpreterWithTheTail) {
  // A batch file is a shell script that the interpreter runs.
  tree.file("d/bin/job.bat", "probe batch \"$@\"\n");
  ProcessResult r = run("run:!probe 'two words' C:\\WORK\nrun:job x y\nend:0");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<ProbeRun> probes = probe_log();
  ASSERT_THAT(probes, SizeIs(2));
  // The first argument is plain "probe" because here the shell started it by name; a program
  // request starts it by its full path. The quoted words stay one argument and the DOS path is
  // still translated.
  EXPECT_THAT(probes[0].argv, ElementsAre("probe", "two words", tree.path("c/work")));
  EXPECT_THAT(probes[1].argv, ElementsAre("probe", "batch", "x", "y"));
  std::vector<Fields> log = requester_log();
  // One entry for the first start and one for the return after each of the two commands.
  ASSERT_THAT(log, SizeIs(3));
  EXPECT_EQ(log[1]["exit"], "7");
  EXPECT_EQ(log[2]["exit"], "7");
  EXPECT_EQ(log[2]["data"], "ok");
}

// The directory has to survive twice: the command must run in it, and the requester must find
// itself there when it is started again.
TEST_F(Launcher, CommandsRunInTheRequestersDirectoryAndItComesBackThere) {
  ProcessResult r = run("cd:C:\\WORK\\SUB\nrun:probe\nend:0");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<ProbeRun> probes = probe_log();
  ASSERT_THAT(probes, SizeIs(1));
  EXPECT_EQ(probes[0].cwd, tree.path("c/work/sub"));
  std::vector<Fields> log = requester_log();
  ASSERT_THAT(log, SizeIs(2));
  EXPECT_EQ(log[1]["dir"], "C:\\WORK\\SUB");
}

TEST_F(Launcher, KindTwoStartsTheNextProgramWhichGetsTheWorkData) {
  // The requester plays the other program too. It goes by the name it was started under, so the
  // same binary follows a script of its own as tovad.
  std::filesystem::create_symlink(helper("tova_requester"), tree.path("d/bin/tovad"));
  extra_env = {{"TOVA_REQUESTER_SCRIPT_TOVAD", "end:9"}, {"TOVA_REQUESTER_SCRIPT_RETURN", "end:7"}};
  ProcessResult r = run("filer");
  // The 7 belongs to the requester that came back, so the 9 with which tovad ended does not reach
  // the caller.
  EXPECT_EQ(r.exit_code, 7) << r.err;
  std::vector<Fields> log = requester_log();
  ASSERT_THAT(log, SizeIs(4));
  EXPECT_EQ(log[1]["name"], "tovad");
  EXPECT_EQ(log[1]["restart"], "1");
  // The work data saved by the first program is restored in the second, which is the point of a
  // switch as against a plain command.
  EXPECT_EQ(log[1]["data"], "ok");
  // When tovad ends by itself, the program that switched to it comes back
  // afresh, told that it is returning (so it does not switch again).
  EXPECT_EQ(log[2]["name"], "tova_requester");
  EXPECT_EQ(log[2]["restart"], "0");
  EXPECT_EQ(log[2]["marker"], "0");
  EXPECT_EQ(lines("requester.log")[3], "returning name=tova_requester");
}

TEST_F(Launcher, ASwitchNotFoundAlongPathUsesTheStartDirectory) {
  std::filesystem::create_symlink(helper("tova_requester"), tree.path("c/work/tovad"));
  extra_env = {{"TOVA_REQUESTER_SCRIPT_TOVAD", "end:0"}};
  // Moving to SUB first makes sure that tovad, which lies in C:\WORK and not on PATH, can be found
  // neither along PATH nor in the current directory.
  ProcessResult r = run("cd:SUB\nfiler");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<Fields> log = requester_log();
  ASSERT_THAT(log, SizeIs(4));
  EXPECT_EQ(log[1]["name"], "tovad");
  EXPECT_EQ(log[2]["dir"], "C:\\WORK") << "the shell comes back where it was first started";
}

// Unlike the return after a filer that did run, this one is a restart (restart=1): the saved work
// data is still waiting and must be restored, and the script goes on with its next step.
TEST_F(Launcher, ASwitchToAMissingProgramBringsTheRequesterBack) {
  ProcessResult r = run("filer\nend:4");
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_THAT(r.err, HasSubstr("C:\\WORK\\TOVAD.EXE"));
  std::vector<Fields> log = requester_log();
  ASSERT_THAT(log, SizeIs(2));
  EXPECT_EQ(log[1]["name"], "tova_requester");
  EXPECT_EQ(log[1]["restart"], "1");
  EXPECT_EQ(log[1]["data"], "ok");
}

// A word with an extension is handed over without a test for the file, so the miss shows up in the
// launcher. It reports 127, the shell's usual code for a command not found, and brings the
// requester back.
TEST_F(Launcher, AProgramThatCannotBeFoundGivesExitCode127) {
  ProcessResult r = run("run:nothere.exe x\nend:0");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_THAT(r.err, HasSubstr("not found"));
  std::vector<Fields> log = requester_log();
  ASSERT_THAT(log, SizeIs(2));
  EXPECT_EQ(log[1]["exit"], "127");
  EXPECT_EQ(log[1]["data"], "ok");
}

TEST_F(Launcher, APlainEndEndsTheLauncherWithThatExitCode) {
  ProcessResult r = run("end:42");
  EXPECT_EQ(r.exit_code, 42);
  EXPECT_THAT(requester_log(), SizeIs(1));
  EXPECT_THAT(r.err, IsEmpty());
}

TEST_F(Launcher, AProgramKilledBySignalEndsTheLauncherAndKeepsTheStore) {
  // With no EMS the store goes to a file in TMP, where the test can see that it outlives the
  // crash. The exit code is 128 plus the signal number, 137 for signal 9.
  ProcessResult r = run("save\ncrash", {"-e", "0"});
  EXPECT_EQ(r.exit_code, 128 + 9);
  EXPECT_THAT(r.err, HasSubstr("signal 9"));
  EXPECT_THAT(tmp_entries(), ElementsAre(MatchesRegex("TOV.{6}\\.TMP")));
}

// A killed command, unlike a killed requester, does not end the launcher: the requester comes back
// and reads 128 + 15 = 143 as the exit code.
TEST_F(Launcher, ACommandKilledBySignalIsAnExitCodeLikeAnyOther) {
  ProcessResult r = run("run:!kill -TERM $$\nend:0");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<Fields> log = requester_log();
  ASSERT_THAT(log, SizeIs(2));
  EXPECT_EQ(log[1]["exit"], std::to_string(128 + 15));
}

TEST_F(Launcher, AHangUpOrTerminationWhileACommandRunsEndsItAndStartsNothingMore) {
  // The signal reaches the launcher alone, which passes it on to the command.
  for (const char* signal : {"HUP", "TERM"}) {
    // The log is appended to, so without this the second round would count the entry of the first.
    std::filesystem::remove(tree.path("requester.log"));
    // $PPID is the launcher as the shell sees it. The exec turns the shell itself into sleep, so
    // that the signal passed on ends the sleep and leaves no process behind it.
    ProcessResult r = run(std::string("run:!kill -") + signal + " $PPID; exec sleep 5\nend:0");
    EXPECT_EQ(r.exit_code, 128 + (signal[0] == 'H' ? 1 : 15)) << signal << "\n" << r.err;
    EXPECT_FALSE(r.timed_out) << signal;
    // A single entry proves that the requester was not started again, even though its script still
    // had a step to go.
    EXPECT_THAT(requester_log(), SizeIs(1)) << signal;
  }
}

TEST_F(Launcher, WithEmsNoFileIsWrittenAndWithoutItTheFileIsGoneAfterTheRestore) {
  struct Case {
    std::vector<std::string> options;
    const char* store;
  };
  // The requester's tables take 5 pages: EMS must have more free than that.
  for (const Case& c : {Case{{}, "ems"}, Case{{"-e", "0"}, "pages"}, Case{{"-e", "5"}, "pages"},
                        Case{{"--ems-pages=6"}, "ems"}}) {
    std::filesystem::remove(tree.path("requester.log"));
    // The command looks at the TMP directory while the requester is gone.
    ProcessResult r =
        run("run:!ls " + tree.path("t") + " > " + tree.path("listing") + "\nend:0", c.options);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<Fields> log = requester_log();
    ASSERT_THAT(log, SizeIs(2));
    EXPECT_EQ(log[1]["store"], c.store);
    EXPECT_EQ(log[1]["data"], "ok");
    // The listing was made while the requester was away: it is empty with EMS and names one store
    // file otherwise. It is written outside the TMP directory, so it does not list itself.
    EXPECT_THAT(tree.read("listing"),
                std::string(c.store) == "ems" ? MatchesRegex("") : MatchesRegex("TOV.{6}\\.TMP\n"));
    // Checked after the run in every case: a store file must be deleted once it has been restored.
    EXPECT_THAT(tmp_entries(), IsEmpty());
  }
}

TEST_F(Launcher, TheLargestStoreFitsTheDefaultEms) {
  extra_env = {{"TOVA_REQUESTER_SMAX", "585"}, {"TOVA_REQUESTER_IMAX", "819"}};
  // No page option is given, so a store of "ems" below shows that the default number of pages was
  // enough.
  ProcessResult r = run("run:probe\nend:0");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<Fields> log = requester_log();
  ASSERT_THAT(log, SizeIs(2));
  EXPECT_EQ(log[1]["store"], "ems");
  EXPECT_EQ(log[1]["data"], "ok");
}

// The launcher's own child is the shell here. The requester that comes out of it must not take the
// handoff area for its own, so it reports launcher=0 and starts as if for the first time.
TEST_F(Launcher, AProgramThatTheLaunchersChildStartsIsNotItsChild) {
  ProcessResult r = run("end:0", {}, true, {"/bin/sh", "-c", helper("tova_requester")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<Fields> log = requester_log();
  ASSERT_THAT(log, SizeIs(1));
  EXPECT_EQ(log[0]["launcher"], "0");
  EXPECT_EQ(log[0]["restart"], "0");
}

TEST_F(Launcher, BadOptionsAreRefused) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{"-e", "x"}, {"-e", "99999"}, {"--frobnicate"}, {}}) {
    // Built by hand because run would add a program to start, while the empty list stands for a
    // call with nothing to run.
    std::vector<std::string> argv{build("/tovarun")};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessResult r = run_process(argv);
    EXPECT_EQ(r.exit_code, 2);  // a command-line mistake, as on any Linux tool
    EXPECT_THAT(r.err, HasSubstr("usage: tovarun"));
  }
}

// Without the launcher the same requests run as children.
TEST_F(Launcher, WithoutTheLauncherCommandsRunAsChildren) {
  tree.file("d/bin/job.bat", "probe batch \"$@\"\n");
  ProcessResult r =
      run("run:probe a\nrun:@!probe b\nrun:job c\nrun:missing\nrun:missing.exe probe d\nend:0", {},
          false);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<ProbeRun> probes = probe_log();
  // Five commands but three probe runs: neither "missing" nor "missing.exe probe d" may start
  // anything.
  ASSERT_THAT(probes, SizeIs(3));
  EXPECT_THAT(probes[0].argv, ElementsAre(tree.path("d/bin/probe"), "a"));
  EXPECT_THAT(probes[1].argv, ElementsAre("probe", "b"));
  EXPECT_THAT(probes[2].argv, ElementsAre("probe", "batch", "c"));
  EXPECT_EQ(probes[0].cwd, tree.path("c/work"));
  std::vector<Fields> log = requester_log();
  // The requester never ends between commands, so there is one start and then one "returned" line
  // for each of the five.
  ASSERT_THAT(log, SizeIs(6));
  EXPECT_EQ(log[0]["launcher"], "0");
  for (int i = 1; i <= 3; ++i) {
    EXPECT_THAT(lines("requester.log")[i], HasSubstr("returned 0 exit=7")) << i;
    EXPECT_EQ(log[i]["data"], "ok") << i;
  }
  EXPECT_THAT(lines("requester.log")[4], HasSubstr("returned -1"));
  // A program word with an extension that is not found runs nothing, not
  // its first argument.
  EXPECT_THAT(lines("requester.log")[5], HasSubstr("returned -1"));
  // The prompt comes from the "@" of the second command, the message below it from the command
  // that was not found.
  EXPECT_THAT(r.out, HasSubstr("何かキーを押してください"));
  EXPECT_THAT(r.out, HasSubstr("実行するコマンドが見つかりません"));
  EXPECT_THAT(tmp_entries(), IsEmpty());
}

TEST_F(Launcher, WithoutTheLauncherTheOtherProgramRunsAsAChild) {
  std::filesystem::create_symlink(helper("tova_requester"), tree.path("d/bin/tovad"));
  extra_env = {{"TOVA_REQUESTER_SCRIPT_TOVAD", "end:5"}};
  ProcessResult r = run("filer\nend:0", {}, false);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<Fields> log = requester_log();
  // The first requester stays alive while tovad runs, so tovad starts afresh (restart=0) and its
  // exit code 5 comes back as the result of the switch. The script then goes on to its own end
  // with 0.
  ASSERT_THAT(log, SizeIs(3));
  EXPECT_EQ(log[1]["name"], "tovad");
  EXPECT_EQ(log[1]["restart"], "0");
  EXPECT_THAT(lines("requester.log")[2], HasSubstr("switch returned exit=5"));
}

}  // namespace
