// The start-up sequence in this process, for what it leaves in SharedState.
#include "common/startup/startup.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "support/program_state.h"
#include "support/temp_tree.h"

namespace {

class Startup : public ProgramStateTest {
 protected:
  void SetUp() override {
    // Earlier tests may have left the working directory in a tree that is gone.
    char* cwd = getcwd(nullptr, 0);
    saved_cwd = cwd ? cwd : TOVA_BUILD_DIR;
    free(cwd);
    const char* drives = getenv("TOVA_DRIVES");
    saved_drives = drives ? drives : "";
    had_drives = drives != nullptr;
    tree.dir("c/work/sub");
    setenv("TOVA_DRIVES", tree.drive_spec({{'C', "c"}}).c_str(), 1);
    ASSERT_EQ(chdir(tree.path("c/work").c_str()), 0);
  }
  void TearDown() override {
    if (chdir(saved_cwd.c_str()) != 0) ADD_FAILURE();
    if (had_drives) {
      setenv("TOVA_DRIVES", saved_drives.c_str(), 1);
    } else {
      unsetenv("TOVA_DRIVES");
    }
  }
  int run(ProgramKind kind, std::vector<const char*> args) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Program program;  // no screen and no commands: the start-up sequence alone
    program.kind = kind;
    int code = program_main(&program, static_cast<int>(args.size()), args.data());
    errors = testing::internal::GetCapturedStderr();
    output = testing::internal::GetCapturedStdout();
    return code;
  }

  TempTree tree;
  std::string saved_cwd, saved_drives, output, errors;
  bool had_drives = false;
};

TEST_F(Startup, FreshStartRemembersWhereItStartedAndEndsThere) {
  tree.file("c/work/TOVA.CFG", "[LIST]\r\nSMAX=4\r\nIMAX=8\r\n[MODE]\r\nBTYPE=3\r\n");
  SharedState& state = shared_state();
  std::strcpy(state.pending_command, "left over");
  ASSERT_EQ(run(ProgramKind::Shell, {"/F", "/L"}), 0);
  EXPECT_EQ(output, "");
  EXPECT_STREQ(state.start_dir, "C:\\WORK");
  EXPECT_STREQ(state.cfg_path, "C:\\WORK\\TOVA.CFG");
  // /F handed the filer the current directory; the filer ran as our child,
  // and the shell then has no list yet: it chooses and loads one.
  EXPECT_STREQ(state.list_dir, "");
  EXPECT_STREQ(state.pending_command, "");  // a fresh start clears the block
  EXPECT_TRUE(state.view_flags & VIEW_START_FILER);
  EXPECT_EQ(selected_list(state), SELECTED_LIST_ASK);
  EXPECT_EQ(btype(state), 2);
  EXPECT_EQ(settings().smax, 4);
  EXPECT_EQ(settings().buffers[0], nullptr);  // given back at the end

  std::string dir;
  ASSERT_EQ(dos::get_current_dir(0, &dir), dos::OK);
  EXPECT_EQ(dir, "WORK");
  EXPECT_EQ(dos::get_drive(), 2);
}

TEST_F(Startup, ConfigurationErrorsEndWith255AndStopBeforeTheBuffers) {
  tree.file("c/work/TOVA.CFG", "[LIST]\r\nSMAX=4\r\nIMAX=8\r\n[BAD]\r\n");
  EXPECT_EQ(run(ProgramKind::Filer, {}), 255);
  EXPECT_EQ(errors, "C:\\WORK\\TOVA.CFG(4) Section Error [BAD]\n");
  EXPECT_EQ(output, "");
  EXPECT_EQ(settings().buffers[0], nullptr);
}

TEST_F(Startup, ArgumentsAreInTheTerminalsEncoding) {
  tree.file("c/work/sub/設定.cfg", "[LIST]\r\nSMAX=4\r\nIMAX=8\r\n");
  ASSERT_EQ(run(ProgramKind::Filer, {"-Csub\\設定.cfg"}), 0);
  EXPECT_EQ(output, "");
  EXPECT_EQ(settings().imax, 8);
}

// What a start that cannot go on ends with, and where it says why: the
// configuration's and the option's errors on standard error, the help a user
// asked for on standard output, and afterwards the console writes to
// standard output again.
TEST_F(Startup, ExitCodesAndStreams) {
  tree.file("c/work/TOVA.CFG", "[LIST]\r\nSMAX=4\r\nIMAX=8\r\n");
  tree.file("c/work/NOSMAX.CFG", "[LIST]\r\nIMAX=8\r\n");
  struct {
    std::vector<const char*> args;
    int code;
    bool on_stderr;
    std::string starts;
  } cases[] = {
      {{"/X"}, EXIT_BAD_OPTION, true, "TOVA Ver "},
      {{"/Cnosmax.cfg"}, EXIT_START_FAILED, true, "メモリが足りません\n"},
      {{"/Cnone.cfg"}, EXIT_CONFIG_ERROR, true, "File Not Found [C:\\WORK\\NONE.CFG]\n"},
      {{"--help"}, EXIT_OK, false, "TOVA Ver "},
      {{"/Q"}, EXIT_OK, false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(ProgramKind::Shell, c.args), c.code) << c.args[0];
    const std::string& got = c.on_stderr ? errors : output;
    const std::string& other = c.on_stderr ? output : errors;
    EXPECT_EQ(got.substr(0, c.starts.size()), c.starts) << c.args[0];
    EXPECT_EQ(other, "") << c.args[0];
  }
  testing::internal::CaptureStdout();
  console::puts("after");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "after");
}

TEST(StartupDeathTest, AnEntryPointWithoutItsProgramRecordIsRefusedAloud) {
  EXPECT_DEATH(program_main(nullptr, 0, nullptr), "no program record");
}

}  // namespace
