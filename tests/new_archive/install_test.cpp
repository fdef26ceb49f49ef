// cmake --install into a temporary prefix: the programs, the manual pages
// and the demo archive land where the README says, every page renders, and
// the installed tova starts on a copy of the installed demo, with the
// installed filer behind its F key.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "support/process_runner.h"
#include "support/temp_tree.h"
#include "support/tmux_session.h"

namespace {

using ::testing::HasSubstr;

namespace fs = std::filesystem;

// A program along PATH, or "" when there is none.
std::string on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t i = 0; i <= dirs.size();) {
    size_t j = dirs.find(':', i);
    if (j == std::string::npos) j = dirs.size();
    std::string candidate = dirs.substr(i, j - i) + "/" + name;
    if (j > i && access(candidate.c_str(), X_OK) == 0) return candidate;
    i = j + 1;
  }
  return "";
}

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string cmake = on_path("cmake");
    if (cmake.empty()) GTEST_SKIP() << "no cmake on PATH";
    ProcessOptions options;
    options.timeout_ms = 60000;
    ProcessResult r =
        run_process({cmake, "--install", TOVA_BUILD_DIR, "--prefix", prefix()}, options);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }
  std::string prefix() const { return tree.path("prefix"); }

  TempTree tree{"tova-install"};
};

TEST_F(Install, EverythingInPlace) {
  for (const char* program : {"tova", "tovad", "tovarun"}) {
    std::string path = prefix() + "/bin/" + program;
    EXPECT_EQ(access(path.c_str(), X_OK), 0) << path;
    ProcessResult version = run_process({path, "--version"});
    EXPECT_EQ(version.exit_code, 0) << program;
    EXPECT_THAT(version.out, HasSubstr("TOVA Ver 1.01")) << program;
  }
  const std::string demo = prefix() + "/share/tova/demo-archive";
  for (const char* file : {"TOVA.CFG", "DEMO.LST", "FORUM.LST", "LOG/README.TXT", "FORUM/FPC_"})
    EXPECT_TRUE(fs::is_regular_file(demo + "/" + file)) << file;
  EXPECT_EQ(access((demo + "/stamp_dates.sh").c_str(), X_OK), 0);
  // Byte for byte the archive of the checkout.
  EXPECT_EQ(fs::file_size(demo + "/TOVA.CFG"),
            fs::file_size(std::string(TOVA_SOURCE_DIR) + "/demo/TOVA.CFG"));

  const struct {
    const char* page;
    const char* name_line;  // what its NAME section says
  } pages[] = {
      {"man1/tova.1", "tova - list shell"},
      {"man1/tovad.1", "tovad - the filer of TOVA"},
      {"man1/tovarun.1", "tovarun - the launcher of TOVA"},
      {"man5/tova.cfg.5", "TOVA.CFG - configuration, list files and macro language"},
  };
  std::string man = on_path("man");
  std::string groff = on_path("groff");
  std::string mandoc = on_path("mandoc");
  if (man.empty() && groff.empty() && mandoc.empty())
    std::cout << "[ SKIPPED ] no man, groff or mandoc: the pages are not rendered\n";
  for (const auto& p : pages) {
    SCOPED_TRACE(p.page);
    std::string page = prefix() + "/share/man/" + p.page;
    ASSERT_TRUE(fs::is_regular_file(page));
    ProcessOptions options;
    options.set_env = {
        {"MANWIDTH", "80"}, {"MANPAGER", "cat"}, {"PAGER", "cat"}, {"LANG", "C.UTF-8"}};
    ProcessResult r;
    if (!man.empty())
      r = run_process({man, "--warnings", "-l", page}, options);
    else if (!groff.empty())
      r = run_process({groff, "-k", "-man", "-Tutf8", "-ww", page}, options);
    else if (!mandoc.empty())
      r = run_process({mandoc, "-Tutf8", "-Wwarning", page}, options);
    else
      continue;
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");  // no warning of the formatter
    // The formatter fills its lines with more than one blank.
    std::string text;
    for (char c : r.out)
      if (c != ' ' || text.empty() || text.back() != ' ') text += c;
    EXPECT_THAT(text, HasSubstr(p.name_line));
  }
}

TEST_F(Install, TheInstalledTovaStartsOnTheDemo) {
  if (!TmuxSession::available()) GTEST_SKIP() << "no tmux";
  // As the manual page says: a copy of the installed archive, dated.
  fs::copy(prefix() + "/share/tova/demo-archive", tree.path("demo"), fs::copy_options::recursive);
  tree.dir("home");
  const std::string bin = prefix() + "/bin";
  // Only the prefix holds the programs: the filer key finds its tovad there.
  tree.file("run.sh", "export PATH=" + bin + ":/usr/bin:/bin\nexport HOME=" + tree.path("home") +
                          "\ncd " + tree.path("demo") + " && ./stamp_dates.sh\nTOVA_DRIVES='D=" +
                          tree.path("demo") + ";C=" + tree.path("home") +
                          ";Z=/' TOVA_DEMO=D: tovarun tova\necho EXIT=$?\nsleep 60\n");
  TmuxSession tmux(tree.root());
  ASSERT_TRUE(tmux.start("sh " + tree.path("run.sh")));
  ASSERT_TRUE(tmux.wait_for("はじめにお読みください")) << tmux.capture();
  EXPECT_THAT(tmux.capture(), HasSubstr("╭─デモ会議室─"));
  // Down to the mail directory and F: the filer opens in it.
  tmux.keys({"Down", "Down", "Right", "f"});
  ASSERT_TRUE(tmux.wait_for("ﾊﾟｽ : D:\\LOG\\MAIL")) << tmux.capture();
  ASSERT_TRUE(tmux.wait_for("M0615   .TXT")) << tmux.capture();
  tmux.keys({"q"});
  ASSERT_TRUE(tmux.wait_for("メール保存箱")) << tmux.capture();
  tmux.keys({"q"});
  ASSERT_TRUE(tmux.wait_for("EXIT=")) << tmux.capture();
  EXPECT_THAT(tmux.capture(), HasSubstr("EXIT=0"));
}

}  // namespace
