#include <sys/socket.h>
#include <sys/un.h>

#include "fileops/fileops_fixture.h"
#include "platform/dos_tree.h"

namespace {

// Each removal made by the walk itself, or handed on to the workers.
class TreeDelete : public FileOpsTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    FileOpsTest::SetUp();
    dos::hand_on_every_removal(GetParam());
  }

  // C:\ARC\T\MANY: enough files that several removals run at once, under
  // names that the DOS view gives aliases, beside entries a delete keeps.
  void fixture() {
    for (int i = 0; i < 200; ++i) write("c/arc/T/MANY/f" + std::to_string(i) + ".txt", "x");
    for (const char* name : {"a long name.text", "Readme", "README", "日本語の名前.txt",
                             "two.dots.tar.gz", ".dotfile"})
      write(std::string("c/arc/T/MANY/") + name, name);
    write("c/arc/T/MANY/.hid/IN.TXT", "in");
    write("c/arc/T/MANY/lower/deeper/z.txt", "z");
    for (const char* name : {"RO.TXT", "read only.txt"}) {
      write(std::string("c/arc/T/MANY/") + name, "keep");
      chmod(at(std::string("c/arc/T/MANY/") + name).c_str(), 0444);
    }
    write("outside/TARGET.TXT", "target");
    ASSERT_EQ(symlink(at("outside/TARGET.TXT").c_str(), at("c/arc/T/MANY/TOFILE").c_str()), 0);
    ASSERT_EQ(symlink(at("outside").c_str(), at("c/arc/T/MANY/todir").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", at("c/arc/T/MANY/dangling").c_str()), 0);
    ASSERT_EQ(mkfifo(at("c/arc/T/MANY/PIPE").c_str(), 0644), 0);
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sock = at("c/arc/T/MANY/SOCK");
    ASSERT_LT(sock.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, sock.c_str(), sock.size());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(s);
  }

  // What a delete leaves of the fixture: the read-only files, the entries
  // no search of files and directories shows, and the directory holding them.
  void expect_what_stays() {
    EXPECT_EQ(names("c/arc/T"), (std::vector<std::string>{"MANY"}));
    EXPECT_EQ(names("c/arc/T/MANY"),
              (std::vector<std::string>{"PIPE", "RO.TXT", "SOCK", "read only.txt"}));
    EXPECT_EQ(read("c/arc/T/MANY/RO.TXT"), "keep");
    EXPECT_EQ(read("outside/TARGET.TXT"), "target") << "a link was followed";
  }
};

TEST_P(TreeDelete, RemovesWhatTheSearchShowsAndKeepsWhatItDoesNot) {
  fixture();
  // What the DOS view shows of the directory is what goes, read-only aside.
  std::vector<std::string> shown;
  dos::FindRecord r;
  for (uint16_t e = dos::find_first("C:\\ARC\\T\\MANY\\*.*", 0x33 | dos::ATTR_LINK, &r);
       e == dos::OK; e = dos::find_next(&r))
    if (r.name[0] != '.') shown.emplace_back(r.name);
  EXPECT_EQ(shown.size(), 200u + 6 + 2 + 2 + 3);
  EXPECT_EQ(tree_walk(TREE_DELETE, "C:\\ARC\\T", nullptr, nullptr), 0);
  expect_what_stays();
  // The DOS view of what is left holds the read-only files alone.
  shown.clear();
  for (uint16_t e = dos::find_first("C:\\ARC\\T\\MANY\\*.*", 0x33 | dos::ATTR_LINK, &r);
       e == dos::OK; e = dos::find_next(&r))
    if (r.name[0] != '.') shown.emplace_back(r.name);
  EXPECT_EQ(shown.size(), 2u);
}

// The removals of a process forked after a delete are its own.
TEST_P(TreeDelete, AForkedProcessDeletesAfterItsParentDid) {
  write("c/arc/FIRST/A.TXT", "a");
  EXPECT_EQ(tree_walk(TREE_DELETE, "C:\\ARC\\FIRST", nullptr, nullptr), 0);
  EXPECT_TRUE(names("c/arc/FIRST").empty());
  fixture();
  pid_t pid = fork();
  if (pid == 0) {
    alarm(20);  // a child that waits for removers it does not have fails
    _exit(tree_walk(TREE_DELETE, "C:\\ARC\\T", nullptr, nullptr) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "the child hung";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  expect_what_stays();
}

INSTANTIATE_TEST_SUITE_P(ByTheWalkOrHandedOn, TreeDelete, ::testing::Bool());

}  // namespace
