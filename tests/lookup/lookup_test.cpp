// Programs and files named by DOS paths: which host entry a stat-based
// lookup finds in a directory too large to read, that a command's search
// and the idle read-ahead open no large directory of PATH, and that the
// search along PATH finds what the search along its DOS form finds.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "common/handoff/execute.h"
#include "common/handoff/paths.h"
#include "platform/dos.h"
#include "platform/environment.h"
#include "support/temp_tree.h"

namespace {

class Lookup : public ::testing::Test {
 protected:
  void SetUp() override {
    // More names than one directory block holds: never read as a whole.
    for (int i = 0; i < 300; ++i)
      tree.file("c/big/filler_with_a_long_name_" + std::to_string(i), "");
    tree.dir("c/small");
    tree.dir("c/work");
    struct stat st {};
    ASSERT_EQ(stat(tree.path("c/big").c_str(), &st), 0);
    ASSERT_GT(st.st_size, 4096) << "the file system keeps directories small";
    saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ASSERT_TRUE(tree.map({{'C', "c"}}));
    ASSERT_EQ(dos::change_dir("C:\\WORK"), dos::OK);
  }
  void TearDown() override { setenv("PATH", saved_path.c_str(), 1); }

  void program(const std::string& relative) {
    tree.file(relative, "");
    chmod(tree.path(relative).c_str(), 0755);
  }

  // c/big2, too large to read, with the program "tool".
  void big_directory_with_tool() {
    for (int i = 0; i < 300; ++i) tree.file("c/big2/other_long_filler_name_" + std::to_string(i));
    program("c/big2/tool");
  }

  TempTree tree{"tova-lookup"};
  std::string saved_path;
};

TEST_F(Lookup, TheHostEntryOfADosName) {
  program("c/big/less");
  program("c/big/Xvfb");
  tree.file("c/big/TOOL.COM");
  tree.file("c/big/noexec");
  tree.dir("c/big/sub");
  tree.file("c/big/Mixed.Bat");
  tree.file("c/small/Mixed.Bat");
  tree.file("c/small/TWICE.COM");
  tree.file("c/small/twice.com");
  tree.file("c/small/order.bat");
  tree.file("c/small/Order.bat");
  tree.file("c/small/longer name.txt");
  symlink("nowhere", tree.path("c/small/dangling.bat").c_str());
  struct Case {
    const char* path;
    bool entry;        // entry_or_program_exists
    const char* host;  // program_host_path, relative to the tree ("" none)
  };
  const Case cases[] = {
      // An extension-less host program counts as NAME.EXE, in any of the
      // likely letter cases.
      {"C:\\BIG\\LESS.EXE", true, "c/big/less"},
      {"C:\\BIG\\XVFB.EXE", true, "c/big/Xvfb"},
      {"C:\\BIG\\TOOL.COM", true, "c/big/TOOL.COM"},
      {"C:\\BIG\\NOEXEC.EXE", false, ""},
      {"C:\\BIG\\NOEXEC", true, "c/big/noexec"},
      // A directory is an entry, never a program.
      {"C:\\BIG\\SUB", true, ""},
      // Another letter case is found where the directory is small enough
      // to read, not in one of thousands of names.
      {"C:\\SMALL\\MIXED.BAT", true, "c/small/Mixed.Bat"},
      {"C:\\BIG\\MIXED.BAT", false, ""},
      // The capitals own the DOS name when both cases are there; of two
      // other cases the first in byte order owns it, not the likelier form.
      {"C:\\SMALL\\TWICE.COM", true, "c/small/TWICE.COM"},
      {"C:\\SMALL\\ORDER.BAT", true, "c/small/Order.bat"},
      // An alias needs the directory's names.
      {"C:\\SMALL\\LONGER~1.TXT", true, "c/small/longer name.txt"},
      {"C:\\SMALL\\DANGLING.BAT", false, ""},
      {"C:\\MISSING\\LESS.EXE", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos::entry_or_program_exists(c.path), c.entry) << c.path;
    std::string host;
    bool found = dos::program_host_path(c.path, &host);
    EXPECT_EQ(found, c.host[0] != '\0') << c.path;
    if (found) {
      EXPECT_EQ(host, tree.path(c.host)) << c.path;
    }
  }
}

TEST_F(Lookup, ADirectoryWhoseNamesAreKeptFindsEveryLetterCase) {
  tree.file("c/big/Mixed.Bat");
  program("c/big/Less");
  program("c/big/less");
  EXPECT_FALSE(dos::entry_or_program_exists("C:\\BIG\\MIXED.BAT"));
  // Names read within the file system's clock step of a change are not
  // kept: the directory's last change lies a moment back, as PATH's do.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // A search of the directory reads its names, and the lookup then takes
  // them as the DOS name layer does: "Less" sorts first and owns LESS.
  dos::FindRecord found;
  ASSERT_EQ(dos::find_first("C:\\BIG\\*.*", 0, &found), dos::OK);
  EXPECT_TRUE(dos::entry_or_program_exists("C:\\BIG\\MIXED.BAT"));
  std::string host;
  ASSERT_TRUE(dos::program_host_path("C:\\BIG\\LESS.EXE", &host));
  EXPECT_EQ(host, tree.path("c/big/Less"));
}

// Counts the times a directory itself is opened (a stat opens nothing).
class DirectoryOpens {
 public:
  DirectoryOpens() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~DirectoryOpens() { close(fd_); }
  void watch(const std::string& dir) { inotify_add_watch(fd_, dir.c_str(), IN_OPEN); }
  int count() {
    int n = 0;
    alignas(inotify_event) char buffer[4096];
    ssize_t got;
    while ((got = read(fd_, buffer, sizeof buffer)) > 0) {
      for (char* p = buffer; p < buffer + got;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        if ((e->mask & IN_ISDIR) && e->len == 0) ++n;
        p += sizeof(inotify_event) + e->len;
      }
    }
    return n;
  }

 private:
  int fd_;
};

TEST_F(Lookup, NeitherTheSearchNorTheReadAheadOpensALargeDirectoryOfPath) {
  big_directory_with_tool();
  setenv("PATH", (tree.path("c/big") + ":" + tree.path("c/big2")).c_str(), 1);
  DirectoryOpens opens;
  opens.watch(tree.path("c/big"));
  opens.watch(tree.path("c/big2"));
  opens.watch(tree.path("c/small"));
  // The check itself: a listing opens the directory.
  dos::FindRecord record{};
  dos::find_first("C:\\BIG\\*.*", 0, &record);
  ASSERT_GE(opens.count(), 1);

  dos::read_ahead();
  EXPECT_EQ(opens.count(), 0) << "the read-ahead";

  CommandPlan plan;
  ASSERT_EQ(plan_command("tool x", &plan), 0);
  EXPECT_EQ(plan.program_path, "C:\\BIG2\\TOOL.EXE");
  EXPECT_EQ(plan_command("absent", &plan), -1);
  char found[PATH_BUFFER_BYTES];
  EXPECT_EQ(find_on_path("NONE.CFG", "PATH", found), 1);
  EXPECT_EQ(opens.count(), 0) << "the search";
}

// The search along PATH looks in the host directories and gives only the
// one that holds the name its DOS form: the same answers, in the same
// order, as the search along the DOS form of PATH.
TEST_F(Lookup, ThePathSearchFindsWhatTheDosPathFinds) {
  tree.dir("outside/bin");
  program("outside/bin/tool");  // no drive holds it: not on the DOS PATH
  program("c/My Tools/tool");   // a directory with an alias
  program("c/My Tools/Only");
  tree.file("c/My Tools/NOTE.COM");
  program("c/small/tool");
  program("c/small/Mixed");
  tree.file("c/small/NOTE.COM");
  tree.file("c/big/NOTE.BAT");
  // A directory whose DOS path with the name is longer than 79 characters
  // (here 87) is passed over.
  const std::string deep =
      "c/d1234567/d1234567/d1234567/d1234567/d1234567/d1234567/d1234567/d1234567";
  program(deep + "/deeptool");
  program("c/small/deeptool");
  program("c/big/twin");
  struct Case {
    std::string path;  // host PATH, tree-relative entries joined by ':'
    const char* name;
    const char* found;  // "" none
  };
  const std::string rel = "bin";  // relative entries have no DOS form
  const Case cases[] = {
      {"outside/bin:c/My Tools:c/small", "TOOL.EXE", "C:\\MYTOOL~1\\TOOL.EXE"},
      {"outside/bin:c/small:c/My Tools", "TOOL.EXE", "C:\\SMALL\\TOOL.EXE"},
      {"c/My Tools", "ONLY.EXE", "C:\\MYTOOL~1\\ONLY.EXE"},
      {"c/big:c/small", "MIXED.EXE", "C:\\SMALL\\MIXED.EXE"},
      {"c/My Tools:c/small:c/big", "NOTE.COM", "C:\\MYTOOL~1\\NOTE.COM"},
      {"c/small/../big:c/small", "NOTE.BAT", "C:\\BIG\\NOTE.BAT"},
      {"c/big/:c/big:c/small", "TWIN.EXE", "C:\\BIG\\TWIN.EXE"},
      {deep + ":c/small", "DEEPTOOL.EXE", "C:\\SMALL\\DEEPTOOL.EXE"},
      {"outside/bin", "TOOL.EXE", ""},
      {"c/big:c/small", "NONE.EXE", ""},
      {"c/big:c/small", "TOOL.*", ""},
  };
  for (const Case& c : cases) {
    std::string host_path;
    for (size_t i = 0; i <= c.path.size();) {
      size_t j = std::min(c.path.find(':', i), c.path.size());
      if (!host_path.empty()) host_path += ':';
      host_path += tree.path(c.path.substr(i, j - i));
      i = j + 1;
    }
    setenv("PATH", (rel + ":" + host_path).c_str(), 1);
    char found[PATH_BUFFER_BYTES] = "junk";
    EXPECT_EQ(find_on_path(c.name, "PATH", found), c.found[0] ? 0 : 1) << c.path << " " << c.name;
    EXPECT_STREQ(found, c.found) << c.path << " " << c.name;
    char along_dos_path[PATH_BUFFER_BYTES] = "junk";
    find_in_list(c.name, dos::getenv("PATH"), along_dos_path);
    EXPECT_STREQ(found, along_dos_path) << c.path << " " << c.name;
  }
  // The command found under its DOS name is run as its host program.
  setenv("PATH", (tree.path("outside/bin") + ":" + tree.path("c/My Tools")).c_str(), 1);
  CommandPlan plan;
  ASSERT_EQ(plan_command("tool x", &plan), 0);
  EXPECT_EQ(plan.program_path, "C:\\MYTOOL~1\\TOOL.EXE");
  std::string host;
  ASSERT_TRUE(dos::program_host_path(plan.program_path.c_str(), &host));
  EXPECT_EQ(host, tree.path("c/My Tools/tool"));
}

TEST_F(Lookup, OnlyTheDirectoryThatHoldsTheCommandIsGivenItsDosForm) {
  tree.dir("c/far/away/bin");
  big_directory_with_tool();
  setenv("PATH", (tree.path("c/far/away/bin") + ":" + tree.path("c/big2")).c_str(), 1);
  DirectoryOpens opens;
  opens.watch(tree.path("c/far"));
  opens.watch(tree.path("c/far/away"));
  CommandPlan plan;
  ASSERT_EQ(plan_command("tool", &plan), 0);
  EXPECT_EQ(plan.program_path, "C:\\BIG2\\TOOL.EXE");
  EXPECT_EQ(opens.count(), 0) << "the parents of a directory that does not hold it";
}

// The DOS name of a host entry without the directory's aliases, where a
// lookup of its capitals tells it: the same names a directory search gives.
TEST_F(Lookup, TheDosNameOfAHostEntryIsTheOneItsDirectoryGives) {
  // Owners first: a name that a letter case before it owns, or one that
  // needs an alias, reads the whole directory, and later names would be
  // answered from that.
  const char* names[] = {"tmp",    "Mixed", "UPPER", "MIXED2",        "mixed",
                         "mixed2", "a.b.c", "abc~1", "long name.txt", "日本.txt"};
  for (const char* n : names) tree.file(std::string("c/names/") + n);
  std::vector<std::string> given;
  for (const char* n : names) given.push_back(dos::dos_name_of(tree.path("c/names"), n));
  EXPECT_EQ(given[0], "TMP");
  EXPECT_EQ(given[1], "MIXED");
  EXPECT_NE(given[4], "MIXED") << "the first in byte order owns the name";
  std::vector<std::string> listed;
  dos::FindRecord record{};
  for (uint16_t e = dos::find_first("C:\\NAMES\\*.*", 0x16, &record); e == dos::OK;
       e = dos::find_next(&record))
    if (record.name[0] != '.') listed.push_back(record.name);
  std::sort(given.begin(), given.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(given, listed);
}

TEST_F(Lookup, TheDosFormOfAHostPathReadsNoDirectoryItNeedsNoNamesOf) {
  tree.file("c/big/TOOL.COM");
  program("c/big/less");
  DirectoryOpens opens;
  opens.watch(tree.path("c/big"));
  std::string dos_path;
  ASSERT_TRUE(dos::from_host_path(tree.path("c/big/TOOL.COM"), &dos_path));
  EXPECT_EQ(dos_path, "C:\\BIG\\TOOL.COM");
  EXPECT_EQ(opens.count(), 0) << "a name in capitals";
  // Small letters need the names: another letter case may come first.
  program("c/big/Less");
  ASSERT_TRUE(dos::from_host_path(tree.path("c/big/less"), &dos_path));
  EXPECT_EQ(dos_path.substr(0, 12), "C:\\BIG\\LESS~");
  ASSERT_TRUE(dos::from_host_path(tree.path("c/big/Less"), &dos_path));
  EXPECT_EQ(dos_path, "C:\\BIG\\LESS");
}

// The current directory whose listing is kept (the filer has just shown it)
// is not read again for the names it holds.
TEST_F(Lookup, TheReadAheadLeavesTheCurrentDirectoryAloneWhenItsListingIsKept) {
  tree.file("c/work/Mixed.Bat");
  tree.file("c/work/PLAIN.TXT");
  setenv("PATH", "", 1);
  // Names read within the file system's clock step of a change are not kept.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  dos::FindRecord record{};
  ASSERT_EQ(dos::find_first("C:\\WORK\\*.*", 0, &record), dos::OK);
  DirectoryOpens opens;
  opens.watch(tree.path("c/work"));
  dos::read_ahead();
  EXPECT_EQ(opens.count(), 0);
  uint8_t attributes = 0;
  EXPECT_EQ(dos::get_attributes("C:\\WORK\\MIXED.BAT", &attributes), dos::OK);
  EXPECT_EQ(dos::get_attributes("C:\\WORK\\PLAIN.TXT", &attributes), dos::OK);
  EXPECT_EQ(opens.count(), 0) << "the names are the listing's";
}

TEST_F(Lookup, TheReadAheadReadsTheSmallDirectoriesOfPathForTheSearch) {
  big_directory_with_tool();
  tree.dir("c/small2");
  program("c/small/Other");
  setenv("PATH",
         (tree.path("c/small") + ":" + tree.path("c/small2") + ":" + tree.path("c/big2")).c_str(),
         1);
  // Names read within the file system's clock step of a change are not
  // kept: PATH's directories changed a moment back.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  DirectoryOpens opens;
  opens.watch(tree.path("c/small"));
  opens.watch(tree.path("c/small2"));
  opens.watch(tree.path("c/big2"));
  dos::read_ahead();
  EXPECT_EQ(opens.count(), 2) << "the two small directories";
  CommandPlan plan;
  ASSERT_EQ(plan_command("tool", &plan), 0);
  EXPECT_EQ(plan.program_path, "C:\\BIG2\\TOOL.EXE");
  ASSERT_EQ(plan_command("other", &plan), 0);
  EXPECT_EQ(plan.program_path, "C:\\SMALL\\OTHER.EXE");
  EXPECT_EQ(opens.count(), 0) << "the search";
  // Names kept hold only while the directory stands as it was read.
  program("c/small2/tool");
  ASSERT_EQ(plan_command("tool", &plan), 0);
  EXPECT_EQ(plan.program_path, "C:\\SMALL2\\TOOL.EXE");
}

TEST_F(Lookup, ASmallDirectoryWhoseNamesCannotBeReadIsLookedInByStats) {
  program("c/locked/tool");
  chmod(tree.path("c/locked").c_str(), 0311);
  setenv("PATH", tree.path("c/locked").c_str(), 1);
  auto look = [] {
    CommandPlan plan;
    return plan_command("tool", &plan) == 0 && plan.program_path == "C:\\LOCKED\\TOOL.EXE";
  };
  if (geteuid() != 0) {
    EXPECT_TRUE(look());
  } else {
    // Root reads every directory: the look is made by a child that is
    // nobody, to whom the tree is open as to its owner's other users.
    chmod(tree.path("").c_str(), 0755);
    EXPECT_EXIT(
        {
          if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
          _exit(look() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
  chmod(tree.path("c/locked").c_str(), 0755);
}

TEST_F(Lookup, ANameIsNeverLookedUpOutsideItsDirectory) {
  program("c/big/sub/tool");
  program("c/small/tool");
  setenv("PATH", tree.path("c/big").c_str(), 1);
  CommandPlan plan;
  // Names, not paths: neither a slash nor a parent reaches another
  // directory, from the current one or from PATH's.
  EXPECT_EQ(plan_command("sub/tool", &plan), -1);
  // A word with an extension is not tested: it names no program.
  ASSERT_EQ(plan_command("../small/tool", &plan), 0);
  EXPECT_EQ(plan.program_path, "");
  char found[PATH_BUFFER_BYTES];
  EXPECT_EQ(find_on_path("SUB/TOOL.EXE", "PATH", found), 1);
  EXPECT_STREQ(found, "");
  EXPECT_EQ(find_on_path("../SMALL/TOOL.EXE", "PATH", found), 1);
  // A word that is a DOS path still names what it says.
  ASSERT_EQ(plan_command("c:\\big\\sub\\tool", &plan), 0);
  EXPECT_EQ(plan.program_path, "C:\\BIG\\SUB\\TOOL.EXE");
}

}  // namespace
