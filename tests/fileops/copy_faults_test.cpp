// Copies where the host gets in the way: holes of sparse files, a file that
// cannot be read, a destination that cannot be written, a small disk and a
// kill in the middle. Each failure says what it is about, and nothing is
// left half done under a real name.
#include <sys/mount.h>

#include <filesystem>

#include "common/command/run.h"
#include "fileops/fileops_fixture.h"

namespace {

using keyboard::headless::push_char;
using keyboard::headless::push_scan;
using Names = std::vector<std::string>;

constexpr off_t HOLE_BYTES = off_t{1} << 30;
// What a copy with its hole kept takes on disk, at most.
constexpr off_t KEPT_HOLE_DISK_BYTES = off_t{1} << 20;

class CopyFaults : public FileOpsTest {
 protected:
  void TearDown() override {
    for (const std::string& m : mounts_) umount2(m.c_str(), MNT_DETACH);
    FileOpsTest::TearDown();
  }

  // A tmpfs of its own at rel (flags: MS_RDONLY for one that takes nothing).
  bool mount_at(const std::string& rel, const char* size, unsigned long flags = 0) {
    tree_.dir(rel);
    if (mount("tova-test", at(rel).c_str(), "tmpfs", flags, size) != 0) return false;
    mounts_.push_back(at(rel));
    return true;
  }

  // "head", a hole of HOLE_BYTES, "tail".
  void sparse(const std::string& rel) {
    write(rel, "head");
    int fd = ::open(at(rel).c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "tail", 4, HOLE_BYTES), 4);
    ::close(fd);
  }
  void expect_sparse_copy(const std::string& rel) {
    struct stat st = stat_of(rel);
    EXPECT_EQ(st.st_size, HOLE_BYTES + 4);
    EXPECT_LT(st.st_blocks * 512, KEPT_HOLE_DISK_BYTES) << "the hole was filled";
    int fd = ::open(at(rel).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char head[5] = {}, middle = 'x', tail[5] = {};
    EXPECT_EQ(pread(fd, head, 4, 0), 4);
    EXPECT_EQ(pread(fd, &middle, 1, HOLE_BYTES / 2), 1);
    EXPECT_EQ(pread(fd, tail, 4, HOLE_BYTES), 4);
    ::close(fd);
    EXPECT_STREQ(head, "head");
    EXPECT_EQ(middle, '\0');
    EXPECT_STREQ(tail, "tail");
  }

  std::vector<std::string> mounts_;
};

TEST_F(CopyFaults, ASparseFileStaysSparseHoweverItIsCopied) {
  struct {
    const char* what;
    std::function<int()> copy;
    const char* arrived;
  } const cases[] = {
      {"into a directory", [this] { return copy("C:\\ARC", "D:\\OUT", "SPARSE.DAT"); },
       "d/OUT/SPARSE.DAT"},
      {"over a file there",
       [this] {
         write("d/OVER/SPARSE.DAT", "old");
         conflict_mode() = CONFLICT_OVERWRITE;
         return copy("C:\\ARC", "D:\\OVER", "SPARSE.DAT");
       },
       "d/OVER/SPARSE.DAT"},
      {"in a tree", [] { return tree_walk(TREE_COPY, "C:\\ARC", "D:\\", "T"); }, "d/T/SPARSE.DAT"},
      {"appended to an empty file",
       [this] {
         write("d/ALL.DAT", "");
         return append_file("D:\\ALL.DAT", "C:\\ARC\\SPARSE.DAT");
       },
       "d/ALL.DAT"},
  };
  sparse("c/arc/SPARSE.DAT");
  sparse("c/arc/T/SPARSE.DAT");
  tree_.dir("d/OUT");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.copy(), 0);
    expect_sparse_copy(c.arrived);
  }
}

// A disk far smaller than the file's length takes it, holes and all; one
// too small for the data keeps the file there as it was.
TEST_F(CopyFaults, ASmallDiskTakesTheHolesAndKeepsWhatItCannotReplace) {
  if (!mount_at("d/SMALL", "size=4m")) GTEST_SKIP() << "no tmpfs can be mounted here";
  sparse("c/arc/SPARSE.DAT");
  EXPECT_EQ(copy("C:\\ARC", "D:\\SMALL", "SPARSE.DAT"), 0);
  expect_sparse_copy("d/SMALL/SPARSE.DAT");
  std::remove(at("d/SMALL/SPARSE.DAT").c_str());

  // LONGNAME1.TXT is LONGNA~2.TXT at home and LONGNA~1.TXT there.
  write("c/arc/SRC/LONGNAME0.TXT", "zero");
  write("c/arc/SRC/LONGNAME1.TXT", std::string(8 << 20, 'x'));
  write("d/SMALL/LONGNAME1.TXT", "precious");
  write("d/SMALL/LONGNAME2.TXT", "other");
  static std::string conflict;
  conflict.clear();
  keyboard::headless::on_wait([](int32_t) {
    std::string screen = headless_screen::screen_text();
    if (conflict.empty() && screen.find("ファイルが存在します") != std::string::npos) {
      conflict = screen;
      push_char('O');
    } else {
      push_scan(keys::SCAN_ESC);
    }
  });
  EXPECT_EQ(copy("C:\\ARC\\SRC", "D:\\SMALL", "LONGNA~2.TXT"), -1);
  EXPECT_NE(conflict.find("D:\\SMALL\\LONGNA~1.TXT"), std::string::npos);
  EXPECT_TRUE(box_said("ディスクがいっぱいです"));
  EXPECT_EQ(read("d/SMALL/LONGNAME1.TXT"), "precious");
  EXPECT_EQ(read("d/SMALL/LONGNAME2.TXT"), "other");
  EXPECT_EQ(names("d/SMALL"), (Names{"LONGNAME1.TXT", "LONGNAME2.TXT"}));
}

// Killed while its data goes, a copy leaves no file under its name and
// none under another, and the file it was to replace as it was.
TEST_F(CopyFaults, AKillInTheMiddleOfACopyLeavesNoHalfFileUnderARealName) {
  struct {
    const char* what;
    Names there;  // host names in D:\DST before, each holding "precious"
    Names after;  // what D:\DST holds afterwards
  } const cases[] = {
      {"a new file beside one that has its alias there", {"LONGNAME2.TXT"}, {"LONGNAME2.TXT"}},
      {"over the file of its host name",
       {"LONGNAME0.TXT", "LONGNAME1.TXT"},
       {"LONGNAME0.TXT", "LONGNAME1.TXT"}},
  };
  write("c/arc/SRC/LONGNAME1.TXT", std::string(48 << 20, 'x'));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(at("d/DST"));
    for (const std::string& n : c.there) write("d/DST/" + n, "precious");
    pid_t pid = fork();
    if (pid == 0) {
      conflict_mode() = CONFLICT_OVERWRITE;
      dos::set_copy_progress_hook([](uint64_t, uint64_t) { raise(SIGKILL); });
      copy("C:\\ARC\\SRC", "D:\\DST", "LONGNA~1.TXT");
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(names("d/DST"), c.after);
    for (const std::string& n : c.there) EXPECT_EQ(read("d/DST/" + n), "precious") << n;
  }
}

// Two programs copying into one directory at once, each over the other's
// file: each copy lands whole, one after the other, and nothing else stays.
TEST_F(CopyFaults, TwoCopiesAtOnceIntoOneNameLeaveOneWholeFile) {
  write("c/arc/SRC/A/LONGNAME1.TXT", std::string(16 << 20, 'a'));
  write("c/arc/SRC/B/LONGNAME1.TXT", std::string(16 << 20, 'b'));
  write("d/DST/LONGNAME1.TXT", "old");
  pid_t children[2] = {};
  for (int i = 0; i < 2; ++i) {
    children[i] = fork();
    if (children[i] == 0) {
      conflict_mode() = CONFLICT_OVERWRITE;
      for (int round = 0; round < 5; ++round)
        if (copy(i == 0 ? "C:\\ARC\\SRC\\A" : "C:\\ARC\\SRC\\B", "D:\\DST", "LONGNA~1.TXT") != 0)
          _exit(1);
      _exit(0);
    }
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(names("d/DST"), Names{"LONGNAME1.TXT"});
  std::string data = read("d/DST/LONGNAME1.TXT");
  ASSERT_EQ(data.size(), size_t{16} << 20);
  EXPECT_TRUE(data == std::string(data.size(), 'a') || data == std::string(data.size(), 'b'))
      << "the two copies were mixed";
}

// Root reads every file: the walk runs in a child that is nobody, to whom
// B.TXT is closed.
TEST_F(CopyFaults, AFileThatCannotBeReadEndsATreeCopyWithItsName) {
  struct {
    const char* what;
    bool there;  // D:\T is there before the copy
  } const cases[] = {{"into a directory the walk makes", false},
                     {"into the directory there", true}};
  for (const char* n : {"A.TXT", "B.TXT", "C.TXT"}) write(std::string("c/arc/T/") + n, n);
  chmod(at("c/arc/T/B.TXT").c_str(), 0600);
  chmod(at("").c_str(), 0755);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(at("d/T"));
    if (c.there) {
      tree_.dir("d/T");
      chmod(at("d/T").c_str(), 0777);
    }
    chmod(at("d").c_str(), 0777);
    pid_t pid = fork();
    if (pid == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(90);
      g_boxes.clear();
      push_scan(keys::SCAN_ESC);
      int r = tree_walk(TREE_COPY, "C:\\ARC", "D:\\", "T");
      if (r != -1) _exit(91);
      if (!box_said("ファイルが読めません")) _exit(92);
      _exit(box_said("C:\\ARC\\T\\B.TXT") ? 0 : 93);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The walk ends there: what comes after the file is not copied.
    EXPECT_EQ(names("d/T"), (Names{"A.TXT"}));
  }
}

// A directory that is there but takes nothing says so; it is never offered
// for making.
TEST_F(CopyFaults, ADestinationThatCannotBeWrittenSaysSo) {
  if (!mount_at("d/RO", "size=64k", MS_RDONLY)) GTEST_SKIP() << "no tmpfs can be mounted here";
  write("c/arc/A.TXT", "a");
  write("c/arc/T/B.TXT", "b");
  struct {
    const char* what;
    std::function<int()> copy;
  } const cases[] = {
      {".C of a file",
       [this] {
         mcr({"(CP", ".C C:\\ARC\\A.TXT,D:\\RO", ")"});
         return run("(CP");
       }},
      {".C of a tree",
       [this] {
         mcr({"(CP", ".C C:\\ARC\\T,D:\\RO", ")"});
         return run("(CP");
       }},
      {"a tree walk that makes its directory there",
       [] { return tree_walk(TREE_COPY, "C:\\ARC", "D:\\RO", "T"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_boxes.clear();
    EXPECT_NE(c.copy(), 0);
    EXPECT_TRUE(box_said("書き込めません"));
    EXPECT_TRUE(box_said("D:\\RO"));
    EXPECT_FALSE(box_said("ディレクトリを作成しますか"));
    EXPECT_TRUE(names("d/RO").empty());
  }
}

}  // namespace
