// Macros as whole processes: the driver tova_tagrun starts a macro from its
// main loop, once under a real tovarun (every command line of the macro ends
// the program and the restart resumes the macro) and once without it (every
// command line is a child of the program). A recording program says what
// each command line was given, in order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/launcher_choice.h"
#include "support/process_runner.h"
#include "support/temp_tree.h"

namespace {

using ::testing::HasSubstr;

// Every line joined with CR LF, as the demo writes its configuration.
std::string crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(text.substr(start, nl - start));
  return out;
}

class MacroProcess {
 public:
  explicit MacroProcess(const std::vector<std::string>& mcr) {
    std::vector<std::string> cfg = {"[LIST]", "SMAX=10", "IMAX=20", "[MCR]"};
    cfg.insert(cfg.end(), mcr.begin(), mcr.end());
    tree_.file("c/TOVA.CFG", crlf(cfg));
    for (const char* f : {"A.TXT", "B.TXT", "C.DOC", "D.TXT"})
      tree_.file(std::string("c/arc/DATA/") + f);
    tree_.dir("c/tmp");
    tree_.file("c/bin/rec", "#!/bin/sh\necho \"$*\" >> \"$REC\"\n");
    // Kills the launcher or the program, whichever started it (through a
    // shell or not), as a user's kill -9 would.
    tree_.file("c/bin/killer",
               "#!/bin/sh\necho killer >> \"$REC\"\np=$PPID\n"
               "while [ \"$p\" -gt 1 ]; do\n"
               "  case $(cat /proc/$p/comm) in tovarun|tova_tagrun) kill -9 $p; exit 0;; esac\n"
               "  p=$(awk '{print $4}' /proc/$p/stat)\n"
               "done\n");
    // The user's break as a command sees it: one that ends the command
    // itself, and one that reaches the launcher or the program waiting for
    // the command (the terminal sends it to both).
    tree_.file("c/bin/intself", "#!/bin/sh\necho intself >> \"$REC\"\nkill -INT $$\nsleep 5\n");
    tree_.file("c/bin/intwait",
               "#!/bin/sh\necho intwait >> \"$REC\"\np=$PPID\n"
               "while [ \"$p\" -gt 1 ]; do\n"
               "  case $(cat /proc/$p/comm) in tovarun|tova_tagrun) kill -INT $p; exit 0;; esac\n"
               "  p=$(awk '{print $4}' /proc/$p/stat)\n"
               "done\n");
    for (const char* tool : {"rec", "killer", "intself", "intwait"})
      chmod(tree_.path(std::string("c/bin/") + tool).c_str(), 0755);
  }

  struct Outcome {
    int exit_code = -1;
    std::vector<std::string> runs;  // what rec was given, one run a line
    int starts = 0;                 // starts of the program
    std::string end;                // the state the run left
  };
  // One run of the program from a fresh start; `run` names the log of its
  // starts, so that a later run counts its own.
  Outcome run(Launcher launcher, const std::string& command, const std::string& tags,
              int shift_at = 0, const std::string& run = "1", const std::string& ems = "") {
    ProcessOptions options;
    options.cwd = tree_.path("c");
    options.set_env = {{"TOVA_DRIVES", "C=" + tree_.path("c")},
                       {"PATH", tree_.path("c/bin") + ":/usr/bin:/bin"},
                       {"TMP", tree_.path("c/tmp")},
                       {"REC", tree_.path("rec" + run + ".log")},
                       {"TAGRUN_LOG", tree_.path("driver" + run + ".log")},
                       {"TAGRUN_RUN", "string"},
                       {"TAGRUN_COMMAND", command},
                       {"TAGRUN_TAGS", tags},
                       {"TAGRUN_ITEM", "1"},
                       {"TAGRUN_SHIFT_AT", std::to_string(shift_at)}};
    std::vector<std::string> argv;
    if (launcher == Launcher::With) {
      argv.push_back(std::string(TOVA_BUILD_DIR) + "/tovarun");
      if (!ems.empty()) argv.push_back(ems);
    }
    argv.push_back(std::string(TOVA_BUILD_DIR) + "/test_helpers/tova_tagrun");
    ProcessResult r = run_process(argv, options);
    Outcome o;
    o.exit_code = r.exit_code;
    o.runs = lines_of(tree_.exists("rec" + run + ".log") ? tree_.read("rec" + run + ".log") : "");
    for (const std::string& l : lines_of(tree_.read("driver" + run + ".log"))) {
      if (l.rfind("start ", 0) == 0) ++o.starts;
      if (l.rfind("end ", 0) == 0) o.end = l;
    }
    return o;
  }
  std::string host(const std::string& rel) const { return tree_.path("c/arc/DATA/" + rel); }
  std::vector<std::string> store_files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(tree_.path("c/tmp")))
      names.push_back(e.path().filename().string());
    return names;
  }

 private:
  TempTree tree_{"tova-macrorun"};
};

const char CLEAN_END[] = "end tag_count=0 tag_run_active=0 run_mode=0 tag_run=0 tagged=-";

// No tag is left and nothing is to be repeated. (After a restart the mode of
// the run stays until the next command starts; with tag_run clear it
// repeats nothing.)
::testing::AssertionResult no_tag_left(const std::string& end) {
  if (end.rfind("end tag_count=0 ", 0) == 0 && end.find(" tag_run=0 tagged=-") != std::string::npos)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << end;
}

class MacroRun : public ::testing::TestWithParam<Launcher> {
 protected:
  // One start, and one more for every command line through the launcher.
  int starts(int commands) const { return GetParam() == Launcher::With ? commands + 1 : 1; }
};

TEST_P(MacroRun, CommandLinesResumeWhereTheyLeftOff) {
  struct Case {
    const char* what;
    std::vector<std::string> mcr;
    std::vector<std::string> runs;
  } const cases[] = {
      {"variables and position: command lines second and fourth",
       {"(M", "$A=alpha", "rec one $A", "$B=beta", "rec two $A $B", "$A=gamma", "rec three $A $B",
        ")"},
       {"one alpha", "two alpha beta", "three gamma beta"}},
      {"the call stack: each level returns into its caller after its command",
       {"(M", "$A=top", "(SUB", "rec back in M $A $B $C", ")", "(SUB", "$B=sub", "rec in SUB $B",
        "(DEEP", "rec back in SUB $C", ")", "(DEEP", "$C=deep", "rec in DEEP $A $B $C", ")"},
       {"in SUB sub", "in DEEP top sub deep", "back in SUB deep", "back in M top sub deep"}},
      {"a condition's block and a jump backwards across restarts",
       {"(M", "$K=1", ":AGAIN", "rec pass $K", ".I $K=2", "{", ".J N OUT", "}", "$K=2",
        ".J N AGAIN", ":OUT", "rec out $K", ")"},
       {"pass 1", "pass 2", "out 2"}},
      {"a failed statement after a restart ends the run",
       {"(M", "rec before", ".J N NOWHERE", "rec never", ")"},
       {"before"}},
  };
  for (const Case& c : cases) {
    MacroProcess p(c.mcr);
    MacroProcess::Outcome o = p.run(GetParam(), "(M", "");
    EXPECT_EQ(o.exit_code, 0) << c.what;
    EXPECT_EQ(o.runs, c.runs) << c.what;
    EXPECT_EQ(o.starts, starts(static_cast<int>(c.runs.size()))) << c.what;
    EXPECT_TRUE(no_tag_left(o.end)) << c.what;
  }
}

TEST_P(MacroRun, AMacroOverThreeTaggedItemsRunsOncePerItemAndLeavesNoTag) {
  struct Case {
    const char* what;
    std::vector<std::string> mcr;
    std::vector<std::string> runs;  // "@" stands for the item's host path
  } const cases[] = {
      {"two command lines for each item",
       {"(M", "rec first $1", "$B=$1", "rec second $B", ")"},
       {"first @A.TXT", "second @A.TXT", "first @C.DOC", "second @C.DOC", "first @D.TXT",
        "second @D.TXT"}},
      {"a question only for the first item, as the demo's copy asks",
       {"(M", ".J T EACH", "rec asked", ":EACH", "rec each $1", ")"},
       {"asked", "each @A.TXT", "each @C.DOC", "each @D.TXT"}},
  };
  for (const Case& k : cases) {
    MacroProcess p(k.mcr);
    std::vector<std::string> runs;
    for (std::string r : k.runs) {
      size_t at = r.find('@');
      if (at != std::string::npos) r = r.substr(0, at) + p.host(r.substr(at + 1));
      runs.push_back(r);
    }
    MacroProcess::Outcome o = p.run(GetParam(), "(M $@", "3,0,2");
    EXPECT_EQ(o.exit_code, 0) << k.what;
    EXPECT_EQ(o.runs, runs) << k.what;
    EXPECT_EQ(o.starts, starts(static_cast<int>(runs.size()))) << k.what;
    EXPECT_EQ(o.end, CLEAN_END) << k.what;
  }
}

TEST_P(MacroRun, AFailedRunOverTaggedItemsClearsEveryTag) {
  MacroProcess p({"(M", "rec $1", ".J N NOWHERE", ")"});
  MacroProcess::Outcome o = p.run(GetParam(), "(M $@", "0,2,3");
  EXPECT_EQ(o.runs, (std::vector<std::string>{p.host("A.TXT")}));
  EXPECT_EQ(o.starts, starts(1));
  EXPECT_TRUE(no_tag_left(o.end));
}

TEST_P(MacroRun, AKillInTheMiddleOfAMacrosCommandLeavesTheNextStartSound) {
  // The command kills the launcher (or, without it, the program) while the
  // macro waits for it to end; the next start is a fresh one.
  MacroProcess p({"(M", "$A=one", "killer", "rec never $A", ")", "(N", "rec fresh $A", ")"});
  for (const std::string ems : {"", "-e0"}) {
    if (GetParam() == Launcher::Without && !ems.empty()) continue;
    MacroProcess::Outcome killed = p.run(GetParam(), "(M $@", "0,2", 0, "k" + ems, ems);
    EXPECT_EQ(killed.exit_code, 128 + 9) << ems;
    EXPECT_EQ(killed.runs, (std::vector<std::string>{"killer"})) << ems;
    EXPECT_EQ(killed.end, "") << ems;

    MacroProcess::Outcome next = p.run(GetParam(), "(N", "", 0, "n" + ems, ems);
    EXPECT_EQ(next.exit_code, 0) << ems;
    // Nothing of the killed run goes on, and its variables are gone.
    EXPECT_EQ(next.runs, (std::vector<std::string>{"fresh"})) << ems;
    EXPECT_EQ(next.starts, starts(1)) << ems;
    EXPECT_TRUE(no_tag_left(next.end)) << ems;
  }
  // Only the store of the run that was killed can be left over.
  EXPECT_LE(p.store_files().size(), 1u);
}

TEST_P(MacroRun, ABreakWhileACommandLineRunsEndsTheRunThere) {
  // Three passes and an end without a break; the break comes with the
  // first pass's command.
  for (const char* command : {"intself", "intwait"}) {
    MacroProcess p({"(M",       "$K=1", ":X",      "rec pass $K", command, ".I $K=3",    "{",
                    ".J N OUT", "}",    ".I $K=2", "{",           "$K=3",  "}",          ".I $K=1",
                    "{",        "$K=2", "}",       ".J N X",      ":OUT",  "rec out $K", ")"});
    MacroProcess::Outcome o = p.run(GetParam(), "(M", "");
    EXPECT_EQ(o.exit_code, 0) << command;
    EXPECT_EQ(o.runs, (std::vector<std::string>{"pass 1", command})) << command;
    EXPECT_EQ(o.starts, starts(2)) << command;
    EXPECT_TRUE(no_tag_left(o.end)) << command;
  }
}

INSTANTIATE_TEST_SUITE_P(Both, MacroRun, both_launchers(), launcher_name);

TEST(MacroRestart, ShiftHeldAtARestartAbandonsTheMacroAndTheOtherItems) {
  // Only the launcher restarts the program; SHIFT is held at start 2, after
  // the macro's first command line for the first item.
  MacroProcess p({"(M", "rec a $1", "rec b $1", ")"});
  MacroProcess::Outcome o = p.run(Launcher::With, "(M $@", "0,2,3", 2);
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.runs, (std::vector<std::string>{"a " + p.host("A.TXT")}));
  EXPECT_EQ(o.starts, 2);
  // The item whose command came back took its tag; the others keep theirs.
  EXPECT_EQ(o.end, "end tag_count=2 tag_run_active=1 run_mode=0 tag_run=0 tagged=2,3");

  // The macro does not come back at the next start either.
  MacroProcess::Outcome next = p.run(Launcher::With, "(M $@", "", 0, "2");
  EXPECT_EQ(next.runs, (std::vector<std::string>{"a " + p.host("B.TXT"), "b " + p.host("B.TXT")}));
  EXPECT_TRUE(no_tag_left(next.end));
}

}  // namespace
