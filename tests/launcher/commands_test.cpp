// DOS command texts turned into host arguments and shell text, as the
// launcher and the programs' children get them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/encoding.h"
#include "platform/process.h"
#include "support/temp_tree.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.file("c/work/Notes.txt", "n");
    tree.file("c/work/PLAIN.TXT", "p");
    tree.file("c/work/a long name.txt", "l");
    tree.file("c/work/job.bat", "echo job\n");
    tree.file("c/bin/tool", "#!/bin/sh\n");
    chmod(tree.path("c/bin/tool").c_str(), 0755);
    ASSERT_TRUE(tree.map({{'C', "c"}}));
    ASSERT_EQ(dos::change_dir("C:\\WORK"), dos::OK);
    alias = dos::dos_name_of(tree.path("c/work"), "a long name.txt");
    ASSERT_FALSE(alias.empty());
  }
  std::string host(const std::string& relative) const { return tree.path(relative); }

  TempTree tree;
  std::string alias;
};

TEST_F(Commands, ProgramArgumentsBecomeHostPathsWordByWord) {
  struct Case {
    std::string dos;
    std::vector<std::string> host;
  };
  const std::vector<Case> cases = {
      {"a C:\\WORK\\NOTES.TXT", {"a", host("c/work/Notes.txt")}},
      {"notes.txt NOTES.TXT", {"Notes.txt", "Notes.txt"}},
      {"PLAIN.TXT missing", {"PLAIN.TXT", "missing"}},
      {alias, {"a long name.txt"}},
      {"C:\\WORK\\" + alias, {host("c/work/a long name.txt")}},
      {"\\WORK\\PLAIN.TXT", {host("c/work/PLAIN.TXT")}},
      {"\"two words\"  -x /S", {"two words", "-x", "/S"}},
      {"Q:\\NOT\\MAPPED", {"Q:\\NOT\\MAPPED"}},
      {"C:\\WORK\\*.TXT",
       {host("c/work/a long name.txt"), host("c/work/Notes.txt"), host("c/work/PLAIN.TXT")}},
      {"C:\\WORK\\*.XYZ", {"C:\\WORK\\*.XYZ"}},
      {"C:\\BIN\\TOOL.EXE", {host("c/bin/tool")}},
      {sjis::from_utf8("日本語 ｶﾅ"), {"日本語", "ｶﾅ"}},
      {"", {}},
  };
  for (const Case& c : cases)
    EXPECT_THAT(host_process::host_arguments(c.dos), ElementsAreArray(c.host)) << c.dos;
}

TEST_F(Commands, ShellTextKeepsItsSyntaxAndQuotesHostPaths) {
  struct Case {
    std::string dos;
    std::string host;
  };
  const std::vector<Case> cases = {
      {"cat C:\\WORK\\" + alias, "cat '" + host("c/work/a long name.txt") + "'"},
      {"nkf -w NOTES.TXT | less", "nkf -w Notes.txt | less"},
      {"sort <C:\\WORK\\NOTES.TXT >C:\\WORK\\OUT.TXT",
       "sort <" + host("c/work/Notes.txt") + " >" + host("c/work/OUT.TXT")},
      {"x 2>C:\\WORK\\ERR.TXT;", "x 2>" + host("c/work/ERR.TXT") + ";"},
      {"echo 'C:\\WORK' \"NOTES.TXT\"", "echo 'C:\\WORK' \"NOTES.TXT\""},
      {"job x", "/bin/sh " + host("c/work/job.bat") + " x"},
      {"ls | job.bat y", "ls | /bin/sh " + host("c/work/job.bat") + " y"},
      {"echo job", "echo job"},
      {"C:\\BIN\\TOOL.EXE  a", host("c/bin/tool") + "  a"},
      // A word with a backslash is a DOS path even where it was meant
      // otherwise; the user quotes it to keep it.
      {"grep \\d NOTES.TXT", "grep " + host("c/D") + " Notes.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(host_process::host_shell_text(c.dos), c.host) << c.dos;
}

}  // namespace
