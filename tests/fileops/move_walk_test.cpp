// A move across file systems goes file by file, each deleted from the source
// once its copy holds it whole, and neither a move nor a delete goes through
// a directory that became a link while the walk was on its way to it.
#include <sys/mount.h>

#include <filesystem>

#include "fileops/fileops_fixture.h"

namespace {

using keyboard::headless::push_scan;

// D: on a small file system of its own, so that a move copies and deletes.
class MoveWalk : public FileOpsTest {
 protected:
  void SetUp() override {
    FileOpsTest::SetUp();
    mounted_ = mount("tova-test", at("d").c_str(), "tmpfs", 0, "size=256k") == 0;
    if (!mounted_) GTEST_SKIP() << "no tmpfs can be mounted here";
  }
  void TearDown() override {
    dos::set_long_work_hook(g_before);
    if (mounted_) umount2(at("d").c_str(), MNT_DETACH);
    FileOpsTest::TearDown();
  }
  bool mounted_ = false;

  void wipe(const std::string& rel) const { std::filesystem::remove_all(at(rel)); }

  // What the hooks below act on, once.
  static inline std::string g_path, g_gone;
  static inline bool g_done = false;
  static inline dos::LongWorkHook g_before = nullptr;

  // Called as a file's data goes: the file g_path changes under the copy.
  static void grow(uint64_t, uint64_t) {
    if (g_done) return;
    g_done = true;
    int fd = ::open(g_path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "+", 1), 1);
    ::close(fd);
  }
  static void rewrite(uint64_t, uint64_t) {
    if (g_done) return;
    g_done = true;
    int fd = ::open(g_path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "N", 1, 0), 1);
    ::close(fd);
  }
  // Called as the walk goes on: once g_gone has gone, the directory g_path
  // goes elsewhere and a link to it takes its place.
  static void swap_for_link() {
    if (g_before) g_before();
    struct stat st {};
    if (g_done || lstat(g_gone.c_str(), &st) == 0) return;
    g_done = true;
    std::string away = g_path + ".away";
    ASSERT_EQ(::rename(g_path.c_str(), away.c_str()), 0);
    ASSERT_EQ(symlink(away.c_str(), g_path.c_str()), 0);
  }
};

// Bytes that tell every piece of a file from every other.
std::string pattern(size_t size, int seed) {
  std::string bytes(size, '\0');
  uint32_t x = 2463534242u + static_cast<uint32_t>(seed);
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return bytes;
}

TEST_F(MoveWalk, EachFileIsWholeEitherInTheSourceOrAtTheDestination) {
  struct {
    const char* what;
    const char* statement;
    std::string dir;  // of the files, under c/arc and under d
    int files;
    size_t size;
    const char* room;
    bool fills;
  } const cases[] = {
      // The destination takes about half: what went is gone from the source.
      {"a tree that fills the destination", ".M C:\\ARC\\T,D:\\", "T/", 10, 40 << 10, "size=256k",
       true},
      {"a large file that does not fit", ".M C:\\ARC\\F0.DAT,D:\\", "", 1, 12 << 20, "size=4m",
       true},
      {"a large file that fits", ".M C:\\ARC\\F0.DAT,D:\\", "", 1, (9 << 20) + 123, "size=16m",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(mount(nullptr, at("d").c_str(), nullptr, MS_REMOUNT, c.room), 0);
    for (int i = 0; i < c.files; ++i)
      write("c/arc/" + c.dir + "F" + std::to_string(i) + ".DAT", pattern(c.size, i));
    g_boxes.clear();
    mcr({"(MV", c.statement, ")"});
    if (c.fills) push_scan(keys::SCAN_ESC);  // for the error box
    EXPECT_EQ(run("(MV"), c.fills ? -1 : 0);
    EXPECT_EQ(box_said("ディスクがいっぱいです"), c.fills);
    int moved = 0, stayed = 0;
    for (int i = 0; i < c.files; ++i) {
      const std::string name = c.dir + "F" + std::to_string(i) + ".DAT";
      SCOPED_TRACE(name);
      bool in_source = exists("c/arc/" + name), arrived = exists("d/" + name);
      EXPECT_NE(in_source, arrived) << "in both places, or in neither";
      if (in_source) {
        EXPECT_TRUE(read("c/arc/" + name) == pattern(c.size, i)) << "the source changed";
      }
      if (arrived) {
        EXPECT_TRUE(read("d/" + name) == pattern(c.size, i)) << "the copy is not whole";
      }
      moved += arrived ? 1 : 0;
      stayed += in_source ? 1 : 0;
    }
    EXPECT_EQ(stayed > 0, c.fills);
    if (c.files > 1) {
      EXPECT_GT(moved, 0);
    }
    EXPECT_EQ(names("d/" + c.dir).size(), static_cast<size_t>(moved)) << "a partial file stayed";
    wipe("c/arc/T");
    wipe("c/arc/F0.DAT");
    for (const std::string& n : names("d")) wipe("d/" + n);
  }
}

TEST_F(MoveWalk, AFileThatChangesWhileItIsCopiedStaysInTheSource) {
  struct {
    const char* what;
    const char* statement;
    const char* file;  // under c/arc
    void (*change)(uint64_t, uint64_t);
    std::string changed;
  } const cases[] = {
      {"a file that grows", ".M C:\\ARC\\A.TXT,D:\\", "A.TXT", grow, "old+"},
      {"a file rewritten in place", ".M C:\\ARC\\A.TXT,D:\\", "A.TXT", rewrite, "Nld"},
      {"a file of a tree that grows", ".M C:\\ARC\\T,D:\\", "T/A.TXT", grow, "old+"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = std::string("c/arc/") + c.file;
    write(file, "old");
    set_mtime(file, 1700000000);
    g_path = at(file);
    g_done = false;
    dos::set_copy_progress_hook(c.change);
    mcr({"(MV", c.statement, ")"});
    EXPECT_EQ(run("(MV"), -1);
    dos::set_copy_progress_hook(nullptr);
    EXPECT_TRUE(g_done);
    EXPECT_EQ(read(file), c.changed) << "the changed file went";
    wipe("d/A.TXT");
    wipe("d/T");
    wipe("c/arc/T");
    wipe(file);
  }
}

// The walk lists T (AAA, SUB), empties and removes AAA, and then finds SUB
// a link to where SUB went: what lies there is never touched.
TEST_F(MoveWalk, NeitherAMoveNorADeleteGoesThroughADirectoryThatBecameALink) {
  for (const char* statement : {".D C:\\ARC\\T", ".M C:\\ARC\\T,D:\\"}) {
    SCOPED_TRACE(statement);
    write("c/arc/T/AAA/A.TXT", "a");
    write("c/arc/T/SUB/KEEP.TXT", "keep");
    write("c/arc/T/SUB/DEEP/KEEP.TXT", "deep");
    g_path = at("c/arc/T/SUB");
    g_gone = at("c/arc/T/AAA");
    g_done = false;
    g_before = dos::set_long_work_hook(swap_for_link);
    mcr({"(M", statement, ")"});
    run("(M");
    dos::set_long_work_hook(g_before);
    EXPECT_TRUE(g_done) << "the walk never got past AAA";
    EXPECT_EQ(read("c/arc/T/SUB.away/KEEP.TXT"), "keep");
    EXPECT_EQ(read("c/arc/T/SUB.away/DEEP/KEEP.TXT"), "deep");
    EXPECT_TRUE(S_ISLNK(stat_of("c/arc/T/SUB").st_mode));
    wipe("c/arc/T");
    wipe("d/T");
  }
}

}  // namespace
