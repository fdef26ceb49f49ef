#include <signal.h>

#include "common/command/run.h"
#include "fileops/fileops_fixture.h"
#include "platform/clock.h"

namespace {

// Large enough for the copy loop to report several times on its way.
constexpr off_t LARGE_BYTES = off_t{48} << 20;

class CopyProgress : public FileOpsTest {
 protected:
  void TearDown() override {
    if (progress_window() != 0) win_close(progress_window());
    FileOpsTest::TearDown();
  }
  // Data all through: holes would be copied as holes, at once.
  void large(const std::string& rel) { write(rel, std::string(LARGE_BYTES, 'x')); }

  static inline std::vector<std::pair<uint64_t, uint64_t>> g_reports;
  static void record(uint64_t done, uint64_t total) { g_reports.emplace_back(done, total); }

  // Each reading of the clock is 200 ms after the one before.
  static inline int32_t g_now = 0;
  static int32_t ticking() { return g_now += 200; }
  static int32_t frozen() { return 1000; }
};

TEST_F(CopyProgress, TheHookHearsIncreasingBytesUpToTheWholeFile) {
  large("c/arc/BIG.DAT");
  g_reports.clear();
  dos::set_copy_progress_hook(record);
  EXPECT_EQ(dos::copy_replacing("C:\\ARC\\BIG.DAT", "D:\\BIG.DAT"), dos::OK);
  ASSERT_GE(g_reports.size(), 3u);
  for (size_t i = 1; i < g_reports.size(); ++i)
    EXPECT_GT(g_reports[i].first, g_reports[i - 1].first);
  for (const auto& report : g_reports) EXPECT_EQ(report.second, uint64_t(LARGE_BYTES));
  EXPECT_EQ(g_reports.back().first, uint64_t(LARGE_BYTES));
  EXPECT_EQ(stat_of("d/BIG.DAT").st_size, LARGE_BYTES);
}

TEST_F(CopyProgress, AFileCopiedIntoANewDirectoryIsReportedToo) {
  large("c/arc/T/BIG.DAT");
  g_reports.clear();
  dos::set_copy_progress_hook(record);
  EXPECT_EQ(tree_walk(TREE_COPY, "C:\\ARC", "D:\\", "T"), 0);
  ASSERT_GE(g_reports.size(), 3u);
  EXPECT_EQ(g_reports.back().first, uint64_t(LARGE_BYTES));
  EXPECT_EQ(stat_of("d/T/BIG.DAT").st_size, LARGE_BYTES);
}

TEST_F(CopyProgress, ALongCopyShowsItsPercentageBesideTheNameAndTheNextFileClearsIt) {
  filer_file_statements() = true;
  large("c/arc/BIG.DAT");
  write("c/arc/SMALL.TXT", "s");
  tree_.dir("d/TO");
  dos::set_elapsed_clock(ticking);
  mcr({"(CP", ".C C:\\ARC\\BIG.DAT,D:\\TO", ")"});
  EXPECT_EQ(run("(CP"), 0);
  ASSERT_NE(progress_window(), 0);
  std::string screen = headless_screen::screen_text();
  EXPECT_NE(screen.find("BIG.DAT"), std::string::npos);
  EXPECT_NE(screen.find("100%"), std::string::npos);
  // A file done within the half second shows its name alone.
  dos::set_elapsed_clock(frozen);
  mcr({"(CS", ".C C:\\ARC\\SMALL.TXT,D:\\TO", ")"});
  EXPECT_EQ(run("(CS"), 0);
  screen = headless_screen::screen_text();
  EXPECT_NE(screen.find("SMALL.TXT"), std::string::npos);
  EXPECT_EQ(screen.find('%'), std::string::npos);
}

TEST_F(CopyProgress, ALongAppendShowsItsPercentageAfterTheTargetsName) {
  filer_file_statements() = true;
  large("c/arc/BIG.DAT");
  write("d/ALL.LOG", "old\r\n");
  dos::set_elapsed_clock(ticking);
  mcr({"(AP", ".A D:\\ALL.LOG,C:\\ARC\\BIG.DAT", ")"});
  EXPECT_EQ(run("(AP"), 0);
  ASSERT_NE(progress_window(), 0);
  std::string screen = headless_screen::screen_text();
  EXPECT_NE(screen.find("[D:\\ALL.LOG   ] 100%"), std::string::npos) << screen;
  EXPECT_EQ(stat_of("d/ALL.LOG").st_size, LARGE_BYTES + 5);
}

TEST_F(CopyProgress, AQuickCopyShowsNoPercentage) {
  filer_file_statements() = true;
  large("c/arc/BIG.DAT");
  tree_.dir("d/TO");
  dos::set_elapsed_clock(frozen);
  mcr({"(CP", ".C C:\\ARC\\BIG.DAT,D:\\TO", ")"});
  EXPECT_EQ(run("(CP"), 0);
  ASSERT_NE(progress_window(), 0);
  EXPECT_EQ(headless_screen::screen_text().find('%'), std::string::npos);
}

// A process killed in the middle of copying a file into a directory the walk
// made leaves no file under the name, and no other name either.
TEST_F(CopyProgress, AKillInTheMiddleOfACopyIntoANewDirectoryLeavesNoFile) {
  large("c/arc/T/BIG.DAT");
  pid_t pid = fork();
  if (pid == 0) {
    dos::set_copy_progress_hook([](uint64_t, uint64_t) { raise(SIGKILL); });
    tree_walk(TREE_COPY, "C:\\ARC", "D:\\", "T");
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(exists("d/T"));
  EXPECT_TRUE(names("d/T").empty());
}

// Where a file is there already the copy is a temporary name's until it is
// complete: a kill leaves the previous file as it was.
TEST_F(CopyProgress, AKillInTheMiddleOfAReplacingCopyLeavesThePreviousFile) {
  large("c/arc/BIG.DAT");
  write("d/BIG.DAT", "previous");
  pid_t pid = fork();
  if (pid == 0) {
    dos::set_copy_progress_hook([](uint64_t, uint64_t) { raise(SIGKILL); });
    dos::copy_replacing("C:\\ARC\\BIG.DAT", "D:\\BIG.DAT");
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(read("d/BIG.DAT"), "previous");
}

}  // namespace
