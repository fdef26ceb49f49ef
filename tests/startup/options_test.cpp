/*
 * Feeds argument lists to parse_options in this process and compares the result code, the fields
 * of SharedState, the start macro text and what lands on standard error. The parse helper resets
 * SharedState first, so a case sees only what its own arguments set. Drives C and D are
 * directories of a temporary tree, which lets relative, drive-letter and host paths be checked
 * against exact DOS paths. Cases that depend on HOME hold it in a scoped object that puts the old
 * value back.
 */
#include "common/startup/options.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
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
  // The drive map has to come first, since C: must point into the tree before change_dir can enter
  // WORK. Relative /C names are then resolved from there: "my.cfg" has to come out as
  // C:\WORK\MY.CFG.
  void SetUp() override {
    ASSERT_TRUE(tree.map({{'C', "c"}, {'D', "d"}}));
    tree.dir("c/work");
    ASSERT_EQ(dos::change_dir("C:\\WORK"), dos::OK);
  }
  // The list holds options alone, with no program name in front, so args[0] is already the first
  // option and an empty list gives a count of 0.
  OptionsResult parse(ProgramKind kind, std::vector<const char*> args) {
    shared_state() = SharedState{};
    return parse_options(kind, static_cast<int>(args.size()), args.data());
  }
  TempTree tree;
  // Bound once per test. parse assigns into the same object instead of replacing it, so this
  // reference shows the outcome of the latest parse.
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
    // Both flag words are compared whole, so a stray bit fails too. Giving an option twice, as in
    // "/q" "-Q", leaves the same single flag.
    EXPECT_EQ(state.run_flags, c.run_flags);
    EXPECT_EQ(state.view_flags, c.view_flags);
  }
}

// The text is "(" and the name with its case kept. A name of 62 letters is the longest taken, 63
// characters with the bracket.
TEST_F(Options, StartMacroIsACallOfTheName) {
  ASSERT_EQ(parse(ProgramKind::Filer, {"/aMyMacro"}), OptionsResult::Run);
  EXPECT_STREQ(start_macro_text(), "(MyMacro");
  std::string longest(62, 'M');
  std::string arg = "/A" + longest;
  ASSERT_EQ(parse(ProgramKind::Shell, {arg.c_str()}), OptionsResult::Run);
  EXPECT_EQ(start_macro_text(), "(" + longest);
  // A parse without /A has to leave no macro text, although the one before it stored 63
  // characters.
  ASSERT_EQ(parse(ProgramKind::Shell, {}), OptionsResult::Run);
  EXPECT_STREQ(start_macro_text(), "");
}

// None of these files exist: a DOS path is made absolute and put in capitals without a look at the
// disk, unlike the host paths further down. From C:\WORK, "..\top.cfg" climbs to the root, and
// "\etc\tova.cfg" keeps the current drive.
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

// The first argument that settles the matter ends the parse: "/S /? /X" is Usage in spite of the
// bad /X, while "/S /Z /?" is Error because /Z comes before the request for help.
TEST_F(Options, UsageHelpAndErrors) {
  EXPECT_EQ(parse(ProgramKind::Shell, {"/?"}), OptionsResult::Usage);
  EXPECT_EQ(parse(ProgramKind::Filer, {"-?"}), OptionsResult::Usage);
  EXPECT_EQ(parse(ProgramKind::Shell, {"/S", "/?", "/X"}), OptionsResult::Usage);
  // H is the letter of the program's own help, in any of its four forms.
  for (const char* help : {"--help", "-h", "-H", "/h", "/H"}) {
    EXPECT_EQ(parse(ProgramKind::Shell, {help}), OptionsResult::Help) << help;
    EXPECT_EQ(parse(ProgramKind::Filer, {"/L", help}), OptionsResult::Help) << help;
  }
  EXPECT_EQ(parse(ProgramKind::Shell, {"--version"}), OptionsResult::Version);
  // One letter more than the longest macro name that is accepted.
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

// HOME as the test wants it, and back as it was afterwards.
class Home {
 public:
  // The old value is copied before HOME changes, because setenv may invalidate the pointer getenv
  // returned. A null value unsets HOME, and the optional keeps "was not set" apart from "was set
  // to an empty text".
  explicit Home(const char* value) {
    if (const char* old = getenv("HOME")) saved_ = old;
    if (value) {
      setenv("HOME", value, 1);
    } else {
      unsetenv("HOME");
    }
  }
  ~Home() {
    if (saved_) {
      setenv("HOME", saved_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }
  // A copy would restore HOME a second time, perhaps over a value set in between.
  Home(const Home&) = delete;
  Home& operator=(const Home&) = delete;

 private:
  std::optional<std::string> saved_;
};

// A /C path that begins with / or ~ is a host path: it is taken through the
// drive that holds it, whatever the current drive and directory.
TEST_F(Options, HostPathsAreTakenThroughTheDriveMap) {
  tree.file("c/logs/TOVA.CFG");
  // The space keeps "my logs" from being a DOS name, so the expected path has the short form
  // MYLOGS~1. Its case also doubles a slash, which must count as one.
  tree.file("d/my logs/tova.cfg");
  tree.file("d/日本語/TOVA.CFG");
  Home home(tree.path("c").c_str());
  struct {
    std::string arg;
    std::string cfg_path;
  } cases[] = {
      {"/C" + tree.path("c/logs/TOVA.CFG"), "C:\\LOGS\\TOVA.CFG"},
      {"-c" + tree.path("c/work/../logs/./TOVA.CFG"), "C:\\LOGS\\TOVA.CFG"},
      {"/C" + tree.path("d") + "//my logs/tova.cfg", "D:\\MYLOGS~1\\TOVA.CFG"},
      {"/C" + tree.path("d/日本語/TOVA.CFG"), sjis::from_utf8("D:\\日本語\\TOVA.CFG")},
      {"/C~/logs/TOVA.CFG", "C:\\LOGS\\TOVA.CFG"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(parse(ProgramKind::Shell, {c.arg.c_str()}), OptionsResult::Run) << c.arg;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.arg;
    EXPECT_EQ(std::string(state.cfg_path), c.cfg_path) << c.arg;
  }
}

TEST_F(Options, HostPathsThatCannotBeTakenAreRefusedNamingThem) {
  // Eight levels of eight letters make a DOS form of 83 characters.
  std::string deep = "c";
  // Each level is exactly eight characters, so none is shortened: 3 for C:\, 8 times 9 for the
  // names with their backslashes and 8 for TOVA.CFG make 83.
  for (int i = 0; i < 8; ++i) deep += "/ABCDEFG" + std::to_string(i);
  // The file has to exist, or the refusal would be File Not Found and the length would go
  // untested.
  tree.file(deep + "/TOVA.CFG");
  tree.file("c/short/TOVA.CFG");
  // Drive numbers count from A as 0, so 2 is C and 3 is D. The message lists the drives in this
  // form.
  std::string drives = "C=" + dos::drive_root(2) + ";D=" + dos::drive_root(3);
  struct {
    std::string arg;
    const char* home;
    std::string message;
  } cases[] = {
      {"/C/nonexistent-tova/TOVA.CFG", nullptr,
       "Not On A Drive [/nonexistent-tova/TOVA.CFG]: no drive of TOVA_DRIVES holds it (" + drives +
           ")\n"},
      {"/C" + tree.path("c/short/NONE.CFG"), nullptr,
       "File Not Found [" + tree.path("c/short/NONE.CFG") + "]\n"},
      {"/C" + tree.path("c/nodir/TOVA.CFG"), nullptr,
       "File Not Found [" + tree.path("c/nodir/TOVA.CFG") + "]\n"},
      {"/C" + tree.path(deep + "/TOVA.CFG"), nullptr,
       "Path Too Long [" + tree.path(deep + "/TOVA.CFG") +
           "]: its DOS form C:\\ABCDEFG0\\ABCDEFG1\\ABCDEFG2\\ABCDEFG3\\ABCDEFG4\\ABCDEFG5\\"
           "ABCDEFG6\\ABCDEFG7\\TOVA.CFG has 83 characters, more than the 63 of a "
           "configuration path\n"},
      {"/C~/short/NONE.CFG", "/nonexistent-home",
       "Not On A Drive [/nonexistent-home/short/NONE.CFG]: no drive of TOVA_DRIVES holds it (" +
           drives + ")\n"},
      {"/C~/TOVA.CFG", nullptr, "Cannot Expand [~/TOVA.CFG]: HOME is not set\n"},
      {"/C~ann/TOVA.CFG", "/home/ann",
       "Cannot Expand [~ann/TOVA.CFG]: only ~ and ~/ stand for HOME\n"},
  };
  for (const auto& c : cases) {
    // Lives for one round of the loop, so the next case starts from the HOME the test was given.
    Home home(c.home);
    testing::internal::CaptureStderr();
    EXPECT_EQ(parse(ProgramKind::Shell, {c.arg.c_str()}), OptionsResult::Refused) << c.arg;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.arg;
    // A refused path must not be left behind half converted.
    EXPECT_STREQ(state.cfg_path, "") << c.arg;
  }
}

}  // namespace
