// Work data of several programs at once through real launchers: each store
// has its own file in TMP, and a save that cannot be made on a full disk
// leaves the command to run as a child with nothing lost.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/process_runner.h"
#include "support/temp_tree.h"

namespace {

using ::testing::Contains;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

std::string build(const std::string& relative) { return std::string(TOVA_BUILD_DIR) + relative; }

class StoreSharing : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.dir("c/work");
    tree.dir("d/bin");
    tree.dir("t");
    // A second requester with a script of its own, named by its name.
    std::filesystem::create_symlink(build("/test_helpers/tova_requester"),
                                    tree.path("d/bin/inner"));
  }

  ProcessResult run(const std::string& outer, const std::string& inner, const std::string& tmp) {
    ProcessOptions options;
    options.cwd = tree.path("c/work");
    options.set_env = {{"TOVA_DRIVES", tree.drive_spec({{'C', "c"}, {'D', "d"}})},
                       {"PATH", tree.path("d/bin") + ":/usr/bin:/bin"},
                       {"TMP", tmp},
                       {"TOVA_REQUESTER_LOG", tree.path("requester.log")},
                       {"TOVA_REQUESTER_SCRIPT", outer},
                       {"TOVA_REQUESTER_SCRIPT_INNER", inner}};
    options.unset_env = {"TOVA_LAUNCHER", "COMSPEC", "TMPDIR"};
    return run_process({build("/tovarun"), "-e", "0", build("/test_helpers/tova_requester")},
                       options);
  }

  std::vector<std::string> log_lines(const std::string& prefix) const {
    std::vector<std::string> out;
    std::istringstream in(tree.read("requester.log"));
    for (std::string line; std::getline(in, line);)
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
  }
  std::vector<std::string> entries(const std::string& relative) const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(tree.path(relative)))
      out.push_back(e.path().filename().string());
    return out;
  }

  TempTree tree;
};

// While the first launcher's program is gone, a second program saves and
// restores in the same TMP: under a launcher of its own, or alone (started
// from a shell, as a user starts tova in a command tova ran).
TEST_F(StoreSharing, TwoStoresAtOnceEachGetTheirOwnDataBack) {
  struct Case {
    const char* name;
    std::string command;
  };
  for (const Case& c : {Case{"two launchers", "run:!" + build("/tovarun") + " -e 0 inner"},
                        Case{"inner without launcher", "run:!inner; true"}}) {
    std::filesystem::remove(tree.path("requester.log"));
    ProcessResult r = run(c.command + "\nend:0", "run:!true\nend:0", tree.path("t"));
    EXPECT_EQ(r.exit_code, 0) << c.name << r.err;
    std::vector<std::string> restarts = log_lines("start name=tova_requester restart=1");
    ASSERT_THAT(restarts, SizeIs(1)) << c.name;
    EXPECT_THAT(restarts[0], HasSubstr("data=ok")) << c.name;
    std::vector<std::string> inner_runs = log_lines("start name=inner");
    EXPECT_THAT(inner_runs, Not(IsEmpty())) << c.name;
    EXPECT_THAT(inner_runs, Each(Not(HasSubstr("data=lost")))) << c.name;
    EXPECT_THAT(log_lines("returned"), Each(HasSubstr("data=ok"))) << c.name;
    EXPECT_THAT(entries("t"), IsEmpty()) << c.name;
  }
}

// TMP on a small file system that the work data does not fit: the save
// fails, so the command runs as the requester's child, which keeps its data
// in memory; no half-written file stays behind.
TEST_F(StoreSharing, AFullDiskRunsTheCommandAsAChildAndLosesNothing) {
  tree.dir("small");
  if (mount("tova-test", tree.path("small").c_str(), "tmpfs", 0, "size=16k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs (not root?)";
  ProcessResult r = run("run:!echo ran > " + tree.path("ran") + "\nend:0", "", tree.path("small"));
  std::vector<std::string> left = entries("small");
  umount(tree.path("small").c_str());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(tree.read("ran"), "ran\n");
  // One start only: the command did not hand over, and came back to it.
  EXPECT_THAT(log_lines("start"), SizeIs(1));
  std::vector<std::string> returned = log_lines("returned");
  ASSERT_THAT(returned, SizeIs(1));
  EXPECT_THAT(returned[0], HasSubstr("returned 0"));
  EXPECT_THAT(returned[0], HasSubstr("data=ok"));
  EXPECT_THAT(left, IsEmpty());
}

}  // namespace
