// A tree copied into directories the walk makes: what each file keeps of
// its source however the host makes new files.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/xattr.h>

#include <cstdint>

#include "fileops/fileops_fixture.h"

namespace {

class TreeCopy : public FileOpsTest {
 protected:
  void TearDown() override {
    umask(umask_before_);
    FileOpsTest::TearDown();
  }

  // The files under c/arc/T and its copy: the same bytes, permission bits
  // and modification time, and nothing else in the copy.
  void expect_same_trees(const std::vector<std::string>& files, const std::string& copy = "d/T") {
    for (const std::string& f : files) {
      struct stat s = stat_of("c/arc/T/" + f), d = stat_of(copy + "/" + f);
      EXPECT_EQ(read(copy + "/" + f), read("c/arc/T/" + f)) << f;
      EXPECT_EQ(d.st_mode & 07777, s.st_mode & 07777) << f;
      EXPECT_EQ(d.st_mtim.tv_sec, s.st_mtim.tv_sec) << f;
      EXPECT_EQ(d.st_mtim.tv_nsec, s.st_mtim.tv_nsec) << f;
    }
    EXPECT_EQ(names(copy), names("c/arc/T"));
  }

  void set_mtime_ns(const std::string& rel, time_t sec, long nsec) const {
    struct timespec times[2] = {{sec, nsec}, {sec, nsec}};
    utimensat(AT_FDCWD, at(rel).c_str(), times, 0);
  }

  mode_t umask_before_ = umask(022);
};

TEST_F(TreeCopy, EveryFileKeepsItsModeAndTimeWhateverTheUmask) {
  const mode_t modes[] = {0644, 0600, 0755, 0444, 0666, 0700, 0640, 0000, 04755};
  std::vector<std::string> files;
  for (mode_t mode : modes) {
    char name[32];
    std::snprintf(name, sizeof name, "SUB/M%04o.TXT", static_cast<unsigned>(mode));
    write(std::string("c/arc/T/") + name, name);
    set_mtime_ns(std::string("c/arc/T/") + name, 1700000000 + mode, 123456789);
    chmod(at(std::string("c/arc/T/") + name).c_str(), mode);
    files.push_back(name);
  }
  for (mode_t mask : {022, 077, 0, 027}) {
    std::string into = "U" + std::to_string(mask);
    SCOPED_TRACE(into);
    tree_.dir("d/" + into);
    umask(mask);
    ASSERT_EQ(tree_walk(TREE_COPY, "C:\\ARC", ("D:\\" + into).c_str(), "T"), 0);
    expect_same_trees(files, "d/" + into + "/T");
  }
}

TEST_F(TreeCopy, FilesAroundTheSizeOfOneReadArriveWhole) {
  std::vector<std::string> files;
  for (size_t size :
       {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{200000}}) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
    std::string name = "F" + std::to_string(size) + ".DAT";
    write("c/arc/T/" + name, bytes);
    files.push_back(name);
  }
  ASSERT_EQ(tree_walk(TREE_COPY, "C:\\ARC", "D:\\", "T"), 0);
  expect_same_trees(files);
}

// Where a default ACL, not the umask, decides the mode of new files, the
// copy still gets the source's.
TEST_F(TreeCopy, ADefaultAclOnTheDestinationDoesNotDecideTheMode) {
  write("c/arc/T/A.TXT", "a");
  chmod(at("c/arc/T/A.TXT").c_str(), 0644);
  write("c/arc/T/SUB/B.TXT", "b");
  chmod(at("c/arc/T/SUB/B.TXT").c_str(), 0664);
  tree_.dir("d/ACL");
  // user::rwx group::r-x other::---
  struct __attribute__((packed)) Entry {
    uint16_t tag, perm;
    uint32_t id;
  };
  struct __attribute__((packed)) {
    uint32_t version = 2;
    Entry entries[3] = {{0x01, 7, UINT32_MAX}, {0x04, 5, UINT32_MAX}, {0x20, 0, UINT32_MAX}};
  } acl;
  if (setxattr(at("d/ACL").c_str(), "system.posix_acl_default", &acl, sizeof acl, 0) != 0)
    GTEST_SKIP() << "no ACLs here";
  ASSERT_EQ(tree_walk(TREE_COPY, "C:\\ARC", "D:\\ACL", "T"), 0);
  EXPECT_EQ(read("d/ACL/T/SUB/B.TXT"), "b");
  EXPECT_EQ(stat_of("d/ACL/T/A.TXT").st_mode & 0777, 0644u);
  EXPECT_EQ(stat_of("d/ACL/T/SUB/B.TXT").st_mode & 0777, 0664u);
}

// A process without the capability to open files by inode links the
// unnamed copy by its descriptor where the kernel lets it, else through /proc.
TEST_F(TreeCopy, AProcessWithoutTheCapabilityToLinkByDescriptorCopiesToo) {
  write("c/arc/T/A.TXT", "a");
  write("c/arc/T/SUB/B.TXT", "b");
  chmod(at("c/arc/T/SUB/B.TXT").c_str(), 0600);
  pid_t pid = fork();
  if (pid == 0) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) _exit(90);
    data[CAP_DAC_READ_SEARCH / 32].effective &= ~(1u << (CAP_DAC_READ_SEARCH % 32));
    if (syscall(SYS_capset, &header, data) != 0) _exit(91);
    _exit(tree_walk(TREE_COPY, "C:\\ARC", "D:\\", "T") + 10);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 10);
  expect_same_trees({"A.TXT", "SUB/B.TXT"});
  EXPECT_EQ(names("d/T/SUB"), (std::vector<std::string>{"B.TXT"}));
}

// A disk that fills in the middle of a small file ends the walk there: what
// arrived before stays, and of that file no name at all.
TEST_F(TreeCopy, AFullDiskEndsTheWalkWithNoPartOfTheFileThatDidNotFit) {
  write("c/arc/T/A.TXT", std::string(100, 'a'));
  write("c/arc/T/B.TXT", std::string(5000, 'b'));
  write("c/arc/T/C.TXT", std::string(100, 'c'));
  EXPECT_EQ(with_file_size_limit(1000, [] { return tree_walk(TREE_COPY, "C:\\ARC", "D:\\", "T"); }),
            -1);
  EXPECT_EQ(names("d/T"), (std::vector<std::string>{"A.TXT"}));
  EXPECT_EQ(read("d/T/A.TXT"), std::string(100, 'a'));
}

// A tree of many small files, larger ones and directories between them,
// hidden and read-only files and links arrives whole, and nothing beside it.
TEST_F(TreeCopy, ManySmallFilesAmongLargerOnesAndDirectoriesArriveAsTheyAre) {
  std::vector<std::string> files;
  for (int i = 0; i < 150; ++i) {
    std::string f = "f" + std::to_string(i) + ".txt";
    write("c/arc/T/" + f,
          std::string(static_cast<size_t>(i * 37 + 1), static_cast<char>('a' + i % 26)));
    set_mtime_ns("c/arc/T/" + f, 1600000000 + i, i * 1000);
    files.push_back(f);
    if (i % 50 == 25) {
      std::string sub = "f" + std::to_string(i) + "dir/IN.TXT";
      write("c/arc/T/" + sub, sub);
      files.push_back(sub);
    }
  }
  write("c/arc/T/f70big.dat", std::string(300000, 'B'));
  write("c/arc/T/.hidden", "h");
  write("c/arc/T/f9ro.txt", "r");
  chmod(at("c/arc/T/f9ro.txt").c_str(), 0400);
  ASSERT_EQ(symlink("f1.txt", at("c/arc/T/f5link").c_str()), 0);
  files.insert(files.end(), {"f70big.dat", ".hidden", "f9ro.txt"});
  EXPECT_EQ(tree_walk(TREE_COPY, "C:\\ARC", "D:\\", "T"), 0);
  expect_same_trees(files);
  EXPECT_EQ(names("d/T/f25dir"), (std::vector<std::string>{"IN.TXT"}));
  char target[16] = {};
  EXPECT_EQ(readlink(at("d/T/f5link").c_str(), target, sizeof target - 1), 6);
  EXPECT_STREQ(target, "f1.txt");
}

// A kill once the second file is copied, before it has its name, leaves the
// first file alone, and no other name.
TEST_F(TreeCopy, AKillInTheSecondFileLeavesTheFirstAndNoOtherName) {
  for (int i = 0; i < 60; ++i) write("c/arc/T/F" + std::to_string(i + 10) + ".TXT", "data");
  pid_t pid = fork();
  if (pid == 0) {
    static int whole = 0;
    dos::set_copy_progress_hook([](uint64_t done, uint64_t total) {
      if (done == total && ++whole == 2) raise(SIGKILL);
    });
    tree_walk(TREE_COPY, "C:\\ARC", "D:\\", "T");
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(names("d/T"), (std::vector<std::string>{"F10.TXT"}));
  EXPECT_EQ(read("d/T/F10.TXT"), "data");
}

}  // namespace
