// DOS command texts turned into host arguments and shell text, as the
// launcher and the programs' children get them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/encoding.h"
#include "platform/process.h"
#include "support/arg_recorder.h"
#include "support/temp_tree.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A code's text as the command layer hands it on.
std::string code(const std::string& dos) {
  return host_process::CODE_TEXT_BEGIN + dos + host_process::CODE_TEXT_END;
}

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
      // A code's text is one quoted word, whatever touches it; the user's
      // text beside it stays the user's.
      {"cat " + code("C:\\WORK\\NOTES.TXT") + ";", "cat '" + host("c/work/Notes.txt") + "';"},
      {"cat " + code("PLAIN.TXT") + "|less", "cat 'PLAIN.TXT'|less"},
      {"cat " + code("C:\\WORK\\NOTES.TXT") + ";echo done",
       "cat '" + host("c/work/Notes.txt") + "';echo done"},
      {"x 2>" + code("C:\\WORK\\E.TXT") + " 2>&1", "x 2>'" + host("c/work/E.TXT") + "' 2>&1"},
      {"vi \"" + code("NOTES.TXT") + "\" 'a" + code("PLAIN.TXT") + "'",
       "vi \"\"'Notes.txt' 'a''PLAIN.TXT'"},
      {"sort >" + code("C:\\WORK") + "\\OUT.TXT", "sort >'" + host("c/work/OUT.TXT") + "'"},
      {"x --in=" + code("C:\\WORK\\NOTES.TXT"), "x --in='" + host("c/work/Notes.txt") + "'"},
      {code("C:\\WORK\\JOB.BAT") + " 1", "/bin/sh " + host("c/work/job.bat") + " 1"},
      {"echo " + code("A=B") + " " + code("~X"), "echo 'A=B' '~X'"},
  };
  for (const Case& c : cases) EXPECT_EQ(host_process::host_shell_text(c.dos), c.host) << c.dos;
}

}  // namespace

namespace {

// Names that a stranger's archive may hold, each a host file of the archive.
// A few are valid DOS names as they are; the others have aliases.
const char* const HOSTILE_NAMES[] = {
    "$(PWN)",
    "&PWN",
    "B$(PWN)",
    "`PWN`",
    "PWN)",
    "X&",
    "Y|PWN",
    "Z;PWN",
    "A'B",
    "a\"b.txt",
    "it's \"b\".x",
    "new\nline",
    "-RF",
    "-rf.txt",
    "\xff\xfe.x",
    "two words.txt",
    "$(pwn) low",
    "q;rm -rf x",
    "x$IFS",
    "${PWN:=1}.T",
    "!PWN",
    "#PWN",
    "*",
    "PWN?",
};

class HostileNames : public Commands {
 protected:
  void SetUp() override {
    Commands::SetUp();
    for (const char* name : HOSTILE_NAMES) tree.file(std::string("c/arc/") + name, "x");
    // What the names would run if they became shell code.
    for (const char* pwn : {"PWN", "pwn", "rm"}) {
      tree.file(std::string("c/bin/") + pwn, "#!/bin/sh\necho \"$0 $*\" >> \"$PWNED\"\n");
      chmod(tree.path(std::string("c/bin/") + pwn).c_str(), 0755);
    }
    tree.file("c/bin/rec", test_support::ARG_RECORDER);
    chmod(tree.path("c/bin/rec").c_str(), 0755);
    saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (tree.path("c/bin") + ":/usr/bin:/bin").c_str(), 1);
    setenv("REC", tree.path("rec").c_str(), 1);
    setenv("PWNED", tree.path("pwned").c_str(), 1);
    ASSERT_EQ(dos::change_dir("C:\\ARC"), dos::OK);
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    unsetenv("REC");
    unsetenv("PWNED");
  }
  // The runs recorded since the last call.
  std::vector<std::string> runs() {
    std::vector<std::string> out;
    std::string text = tree.exists("rec") ? tree.read("rec") : "";
    for (size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
      out.push_back(text.substr(start, nl - start));
    tree.file("rec", "");
    return out;
  }
  std::string saved_path_;
};

TEST_F(HostileNames, ACodesTextIsOneArgumentForTheShellAndForAProgram) {
  for (const char* name : HOSTILE_NAMES) {
    std::string dos = dos::dos_name_of(tree.path("c/arc"), name);
    ASSERT_FALSE(dos.empty()) << name;
    std::string full = host("c/arc/" + std::string(name));
    // A bare name that begins with '-' is still a name.
    std::string bare = (name[0] == '-' ? "./" : "") + std::string(name);
    SCOPED_TRACE(std::string(name) + " as " + dos);
    const std::vector<std::string> expected = {"LT", bare, full, "--in=" + full};
    std::string full_dos = "C:\\ARC\\" + dos;
    std::string codes = code(dos) + " " + code(full_dos) + " --in=" + code(full_dos);
    // Through the interpreter, as a "!" command or a batch file runs.
    host_process::Result r = host_process::run_interpreter("/C rec LT " + codes);
    EXPECT_EQ(host_process::status_code(r), 0);
    EXPECT_THAT(runs(), ElementsAre(test_support::recorded_line(expected)));
    // As a program's arguments, as the launcher starts a program.
    EXPECT_THAT(host_process::host_arguments("LT " + codes), ElementsAreArray(expected));
  }
  EXPECT_FALSE(tree.exists("pwned")) << tree.read("pwned");
}

// Any text a code may produce that names no file, amid the user's own
// words, reaches the program unchanged.
TEST_F(HostileNames, RandomCodeTextsReachTheProgramAsTheyWere) {
  const std::string bytes = "$()`'\";|&<>*?!#~=-{} \t\nAbz09.\xff\x81\x40\x82\xa0";
  ASSERT_EQ(dos::change_dir("C:\\WORK"), dos::OK);
  std::mt19937 random(20261220);
  for (int round = 0; round < 150; ++round) {
    std::vector<std::string> expected;
    std::string words;
    for (int word = 0; word < 3; ++word) {
      std::string t;
      for (int n = 1 + static_cast<int>(random() % 8); n > 0; --n)
        t += bytes[random() % bytes.size()];
      // Two-byte characters stay whole.
      if (sjis::is_lead(static_cast<uint8_t>(t.back()))) t += 'A';
      expected.push_back(sjis::to_utf8(t));
      words += " " + code(t);
    }
    SCOPED_TRACE(words);
    host_process::Result r = host_process::run_interpreter("/C rec" + words + " 2>&1");
    EXPECT_EQ(host_process::status_code(r), 0);
    EXPECT_THAT(runs(), ElementsAre(test_support::recorded_line(expected)));
    EXPECT_THAT(host_process::host_arguments(words), ElementsAreArray(expected));
  }
  EXPECT_FALSE(tree.exists("pwned")) << tree.read("pwned");
}

}  // namespace
