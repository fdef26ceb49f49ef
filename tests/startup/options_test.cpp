/*
 * Passes argument lists to parse_options() and checks the result together with the flags, start
 * macro text and configuration path it leaves behind. The fixture's parse() resets the shared
 * state before each call, so one test can go through many command lines without earlier options
 * showing through. Relative paths are resolved from C:\WORK, which the fixture makes the current
 * directory.
 */
#include "common/startup/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/state/shared_state.h"
#include "platform/dos.h"
#include "platform/encoding.h"
#include "support/program_state.h"
#include "support/temp_tree.h"

namespace {

class Options : public ProgramStateTest {
 protected:
  void SetUp() override {
    // D: is mapped as well, for the configuration path that names another drive.
    ASSERT_TRUE(tree.map({{'C', "c"}, {'D', "d"}}));
    tree.dir("c/work");
    ASSERT_EQ(dos::change_dir("C:\\WORK"), dos::OK);
  }
  OptionsResult parse(ProgramKind kind, std::vector<const char*> args) {
    // Assigns into the existing object instead of replacing it, so the reference in state stays
    // valid. The arguments hold no program name: the first element is already an option.
    shared_state() = SharedState{};
    return parse_options(kind, static_cast<int>(args.size()), args.data());
  }
  TempTree tree;
  SharedState& state = shared_state();
};

TEST_F(Options, FlagsInEitherCaseWithSlashOrDash) {
  struct {
    std::vector<const char*> args;
    uint8_t run_flags;
    uint16_t view_flags;
  } cases[] = {
      {{}, 0, 0},
      {{"/S"}, RUN_SILENT, 0},
      {{"-s"}, RUN_SILENT, 0},
      {{"/q", "-Q"}, RUN_QUIT_AFTER_AUTO, 0},
      {{"/L"}, 0, SELECTED_LIST_ASK << VIEW_SELECTED_LIST_SHIFT},
      {{"-l"}, 0, SELECTED_LIST_ASK << VIEW_SELECTED_LIST_SHIFT},
      {{"/F"}, 0, VIEW_START_FILER},
      {{"/Amenu", "/S", "/Q"}, RUN_AUTO_MACRO | RUN_SILENT | RUN_QUIT_AFTER_AUTO, 0},
      {{"-aMENU"}, RUN_AUTO_MACRO, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse(ProgramKind::Shell, c.args), OptionsResult::Run);
    EXPECT_EQ(state.run_flags, c.run_flags);
    EXPECT_EQ(state.view_flags, c.view_flags);
  }
}

TEST_F(Options, StartMacroIsACallOfTheName) {
  ASSERT_EQ(parse(ProgramKind::Filer, {"/aMyMacro"}), OptionsResult::Run);
  EXPECT_STREQ(start_macro_text(), "(MyMacro");
  std::string longest(62, 'M');
  // The argument list keeps bare pointers, so the string must be a named variable that outlives
  // the call.
  std::string arg = "/A" + longest;
  ASSERT_EQ(parse(ProgramKind::Shell, {arg.c_str()}), OptionsResult::Run);
  EXPECT_EQ(start_macro_text(), "(" + longest);
  // Without /A the text is empty again, so the macro of the previous call does not linger.
  ASSERT_EQ(parse(ProgramKind::Shell, {}), OptionsResult::Run);
  EXPECT_STREQ(start_macro_text(), "");
}

// Covers a plain name, a subdirectory, a step up, another drive and a path from the root, which
// takes just the drive from the current directory. The result is in capitals.
TEST_F(Options, ConfigurationPathIsMadeAbsolute) {
  struct {
    const char* arg;
    const char* cfg_path;
  } cases[] = {
      {"/Cmy.cfg", "C:\\WORK\\MY.CFG"},           {"-csub\\x.cfg", "C:\\WORK\\SUB\\X.CFG"},
      {"/C..\\top.cfg", "C:\\TOP.CFG"},           {"/Cd:tova.cfg", "D:\\TOVA.CFG"},
      {"/C\\etc\\tova.cfg", "C:\\ETC\\TOVA.CFG"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(parse(ProgramKind::Shell, {c.arg}), OptionsResult::Run) << c.arg;
    EXPECT_STREQ(state.cfg_path, c.cfg_path) << c.arg;
  }
  // A name in the terminal's encoding becomes Shift-JIS.
  ASSERT_EQ(parse(ProgramKind::Shell, {"/C設定.cfg"}), OptionsResult::Run);
  EXPECT_EQ(std::string(state.cfg_path), sjis::from_utf8("C:\\WORK\\設定.CFG"));
}

// Arguments are handled from left to right and the first /? or bad one decides: "/S /? /X" gives
// Usage, but "/S /Z /?" gives Error.
TEST_F(Options, UsageAndErrors) {
  EXPECT_EQ(parse(ProgramKind::Shell, {"/?"}), OptionsResult::Usage);
  EXPECT_EQ(parse(ProgramKind::Filer, {"-?"}), OptionsResult::Usage);
  EXPECT_EQ(parse(ProgramKind::Shell, {"/S", "/?", "/X"}), OptionsResult::Usage);
  // One character more than the longest name accepted in StartMacroIsACallOfTheName.
  std::string too_long_macro = "/A" + std::string(63, 'M');
  std::string too_long_path = "/C" + std::string(60, 'P');  // C:\WORK\ + 60 > 63
  for (std::vector<const char*> args : std::vector<std::vector<const char*>>{
           {"/D"},
           {"/Dx"},
           {"/x"},
           {"file"},
           {"/"},
           {"-"},
           {""},
           {"/S", "/Z", "/?"},
           {"/A"},
           {too_long_macro.c_str()},
           {"/C"},
           {too_long_path.c_str()},
       }) {
    EXPECT_EQ(parse(ProgramKind::Shell, args), OptionsResult::Error)
        << (args.empty() ? "" : args[0]);
  }
  EXPECT_EQ(parse(ProgramKind::Filer, {"/F"}), OptionsResult::Error);  // the filer has no /F
}

}  // namespace
