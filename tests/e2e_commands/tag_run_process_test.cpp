// Runs over tagged items as whole processes: the driver tova_tagrun starts
// a run from its main loop, once under a real tovarun (every run ends the
// program and the restart goes on with the next item) and once without it
// (every run is a child of the program).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/launcher_choice.h"
#include "support/process_runner.h"
#include "support/temp_tree.h"

namespace {

// Checks which commands a run over tagged items starts, in what order and directory, and which
// tags it leaves. SetUp builds a small archive and a rec script that logs its calls; run passes
// the driver its orders in environment variables and condenses the two logs into an Outcome. Only
// the helper starts allows for the launcher in the expected values, so one set of expectations
// serves both parameters. rec appends to its log, so a test calls run once: a second call would
// read the first one's lines too.
class TagRunProcess : public ::testing::TestWithParam<Launcher> {
 protected:
  void SetUp() override {
    // In the browse sections a command stands above the pattern it serves. The TXT command takes
    // the full path ($@), the DOC command the bare name ($<), and the one in BROWSE2 names no item
    // at all, which is what decides whether a run repeats.
    tree_.file("c/TOVA.CFG",
               "[LIST]\r\nSMAX=10\r\nIMAX=20\r\n"
               "[BROWSE1]\r\nrec enter $@\r\n=*.TXT\r\nrec doc $<\r\n=*.DOC\r\n"
               "[BROWSE2]\r\nrec once\r\n=*\r\n");
    for (const char* f : {"A.TXT", "B.TXT", "C.DOC", "D.TXT"})
      tree_.file(std::string("c/arc/DATA/") + f);
    tree_.dir("c/tmp");
    // The directory after the @ shows where each command ran. Appending matters: one run may call
    // rec several times, and each call has to leave its own line.
    tree_.file("c/bin/rec", "#!/bin/sh\necho \"$* @ $(pwd)\" >> \"$REC\"\n");
    chmod(tree_.path("c/bin/rec").c_str(), 0755);
  }

  struct Outcome {
    std::vector<std::string> runs;  // what rec was given, one run a line
    int starts = 0;                 // starts of the program
    std::string end;                // the state the run left
  };
  // tags holds item numbers counted from 0, so "0,2,3" means A.TXT, C.DOC and D.TXT; an empty
  // string tags nothing. item is the current item. The driver logs its starts from 1, so the
  // default shift_at of 0 matches none of them.
  Outcome run(const std::string& how, const std::string& command, const std::string& tags, int item,
              int shift_at = 0) {
    ProcessOptions options;
    options.cwd = tree_.path("c");
    options.set_env = {{"TOVA_DRIVES", "C=" + tree_.path("c")},
                       {"PATH", tree_.path("c/bin") + ":/usr/bin:/bin"},
                       {"TMP", tree_.path("c/tmp")},
                       {"REC", tree_.path("rec.log")},
                       {"TAGRUN_LOG", tree_.path("driver.log")},
                       {"TAGRUN_RUN", how},
                       {"TAGRUN_COMMAND", command},
                       {"TAGRUN_TAGS", tags},
                       {"TAGRUN_ITEM", std::to_string(item)},
                       {"TAGRUN_SHIFT_AT", std::to_string(shift_at)}};
    std::vector<std::string> argv;
    // The launcher takes the driver as its argument; without it the driver is started directly.
    if (GetParam() == Launcher::With) argv.push_back(std::string(TOVA_BUILD_DIR) + "/tovarun");
    argv.push_back(std::string(TOVA_BUILD_DIR) + "/test_helpers/tova_tagrun");
    ProcessResult r = run_process(argv, options);
    // A function that returns a value cannot use ASSERT, so a failed exit code is recorded and the
    // logs are still read.
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    Outcome o;
    o.runs = lines(tree_.read("rec.log"));
    // Through the launcher several starts share this log, so start lines are counted, while the
    // last end line wins. Without an end line the field stays empty and the tests' checks on it
    // fail.
    for (const std::string& l : lines(tree_.read("driver.log"))) {
      if (l.rfind("start ", 0) == 0) ++o.starts;
      if (l.rfind("end ", 0) == 0) o.end = l;
    }
    // The work data went back to memory: no store file is left.
    EXPECT_FALSE(tree_.exists("c/tmp/TOV.TMP"));
    return o;
  }
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    // Text after the last newline is dropped, so only finished lines count.
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
      out.push_back(text.substr(start, nl - start));
    return out;
  }
  std::string host(const std::string& rel) const { return tree_.path("c/arc/DATA/" + rel); }
  std::string list_dir() const { return tree_.path("c/arc"); }
  // One start, and one more for every run through the launcher.
  int starts(int runs) const { return GetParam() == Launcher::With ? runs + 1 : 1; }

  TempTree tree_{"tova-tagrun"};
};

// The tags are given as 3,0,2 and the runs still come as 0,2,3. The current item, B.TXT, is
// untagged and does not run. Three runs make four starts through the launcher and one without it.
TEST_P(TagRunProcess, ThreeTaggedItemsRunThreeTimesInTableOrder) {
  Outcome o = run("string", "rec $@", "3,0,2", 1);
  EXPECT_EQ(o.runs, (std::vector<std::string>{host("A.TXT") + " @ " + list_dir(),
                                              host("C.DOC") + " @ " + list_dir(),
                                              host("D.TXT") + " @ " + list_dir()}));
  EXPECT_EQ(o.starts, starts(3));
  EXPECT_EQ(o.end, "end tag_count=0 tag_run_active=0 run_mode=0 tag_run=0 tagged=-");
}

TEST_P(TagRunProcess, WithoutTagsTheCurrentItemRunsOnceAndKeepsNoTag) {
  Outcome o = run("string", "rec $@", "", 1);
  EXPECT_EQ(o.runs, (std::vector<std::string>{host("B.TXT") + " @ " + list_dir()}));
  EXPECT_EQ(o.starts, starts(1));
  EXPECT_EQ(o.end, "end tag_count=0 tag_run_active=0 run_mode=0 tag_run=0 tagged=-");
}

// $# gives DATA, the directory's name, and takes no item's tag, so one run is enough and all three
// tags stay.
TEST_P(TagRunProcess, ACommandWithOnlyTheDirectoryCodeIsNotRepeated) {
  Outcome o = run("string", "rec $#", "0,2,3", 1);
  EXPECT_EQ(o.runs, (std::vector<std::string>{"DATA @ " + list_dir()}));
  EXPECT_EQ(o.starts, starts(1));
  EXPECT_THAT(o.end, ::testing::HasSubstr("tag_count=3 "));
  EXPECT_THAT(o.end, ::testing::HasSubstr("tag_run=0 tagged=0,2,3"));
}

TEST_P(TagRunProcess, EnterRunsEachTaggedItemsBrowseCommand) {
  Outcome o = run("enter", "", "0,2,3", 1);
  EXPECT_EQ(o.runs, (std::vector<std::string>{
                        "enter " + host("A.TXT") + " @ " + list_dir(),
                        "doc C.DOC @ " + tree_.path("c/arc/DATA"),
                        // The directory of the run before stays.
                        "enter " + host("D.TXT") + " @ " + tree_.path("c/arc/DATA")}));
  EXPECT_EQ(o.starts, starts(3));
  EXPECT_EQ(o.end, "end tag_count=0 tag_run_active=0 run_mode=0 tag_run=0 tagged=-");
}

TEST_P(TagRunProcess, EnterWithoutTagsRunsTheItemOnceAndKeepsNoTag) {
  Outcome o = run("enter", "", "", 2);
  EXPECT_EQ(o.runs, (std::vector<std::string>{"doc C.DOC @ " + tree_.path("c/arc/DATA")}));
  EXPECT_EQ(o.starts, starts(1));
  EXPECT_EQ(o.end, "end tag_count=0 tag_run_active=0 run_mode=0 tag_run=0 tagged=-");
}

// The command comes from BROWSE2, where the pattern fits every item but the command line has no
// code for one.
TEST_P(TagRunProcess, AnEnterCommandThatConsumesNoTagIsNotRepeated) {
  Outcome o = run("enter2", "", "0,2,3", 1);
  EXPECT_EQ(o.runs, (std::vector<std::string>{"once @ " + list_dir()}));
  EXPECT_EQ(o.starts, starts(1));
  EXPECT_THAT(o.end, ::testing::HasSubstr("tag_count=3 "));
  EXPECT_THAT(o.end, ::testing::HasSubstr("tagged=0,2,3"));
}

INSTANTIATE_TEST_SUITE_P(Both, TagRunProcess, both_launchers(), launcher_name);

TEST(TagRunRestart, ShiftHeldAtTheFirstRestartAbandonsTheOtherRuns) {
  // Only the launcher restarts the program; SHIFT is held at start 2.
  TempTree tree("tova-tagrun");
  // No browse sections are needed, as the command is handed over as a string.
  tree.file("c/TOVA.CFG", "[LIST]\r\nSMAX=10\r\nIMAX=20\r\n");
  for (const char* f : {"A.TXT", "B.TXT", "C.DOC", "D.TXT"})
    tree.file(std::string("c/arc/DATA/") + f);
  tree.dir("c/tmp");
  // This rec leaves out the directory, so its log is just the path it was given.
  tree.file("c/bin/rec", "#!/bin/sh\necho \"$*\" >> \"$REC\"\n");
  chmod(tree.path("c/bin/rec").c_str(), 0755);
  ProcessOptions options;
  options.cwd = tree.path("c");
  options.set_env = {{"TOVA_DRIVES", "C=" + tree.path("c")},
                     {"PATH", tree.path("c/bin") + ":/usr/bin:/bin"},
                     {"TMP", tree.path("c/tmp")},
                     {"REC", tree.path("rec.log")},
                     {"TAGRUN_LOG", tree.path("driver.log")},
                     {"TAGRUN_RUN", "string"},
                     {"TAGRUN_COMMAND", "rec $@"},
                     {"TAGRUN_TAGS", "0,2,3"},
                     {"TAGRUN_ITEM", "1"},
                     {"TAGRUN_SHIFT_AT", "2"}};
  ProcessResult r = run_process({std::string(TOVA_BUILD_DIR) + "/tovarun",
                                 std::string(TOVA_BUILD_DIR) + "/test_helpers/tova_tagrun"},
                                options);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Start 1 runs A.TXT, and start 2 finds SHIFT held and goes no further, so C.DOC and D.TXT never
  // reach rec.
  EXPECT_EQ(tree.read("rec.log"), tree.path("c/arc/DATA/A.TXT") + "\n");
  // The run that came back took its tag; the other two keep theirs and the
  // count says so.
  EXPECT_EQ(tree.read("driver.log"),
            "start 1\nstart 2\n"
            "end tag_count=2 tag_run_active=1 run_mode=0 tag_run=0 tagged=2,3\n");
}

}  // namespace
