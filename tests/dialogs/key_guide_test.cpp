// The key guide: key names of every kind of binding, and the pages of both
// programs drawn from a test configuration on the headless screen.
#include "common/startup/key_guide.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/startup/config.h"
#include "common/startup/key_notation.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/state/work_buffers.h"
#include "common/ui/keyboard.h"
#include "guide_config.h"
#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "support/program_state.h"
#include "support/temp_tree.h"
#include "ui/ui_fixture.h"

namespace {

namespace headless = keyboard::headless;

class KeyGuide : public HeadlessScreen {
 protected:
  void SetUp() override {
    headless::reset(headless::Shift::HeadOfInput);
    HeadlessScreen::SetUp();
    settings().buffers[BUFFER_KEY_MACRO] = reinterpret_cast<uint8_t*>(&queue_);
  }
  void TearDown() override {
    // The queue is the fixture's, not a work buffer to give back.
    settings().buffers[BUFFER_KEY_MACRO] = nullptr;
    HeadlessScreen::TearDown();
  }

  // What format_key_name writes for a first key, in a frameless window.
  static std::string name_of(KeyCode first, KeyCode second = 0) {
    settings().command_keys[4][0] = first;
    settings().command_keys[4][1] = second;
    int id = plain_window(1, 1, 30, 1);
    win_goto(id, 1, 1);
    format_key_name(id, 4);
    std::string text = line(0);
    win_close(id);
    return text;
  }

  static void read_test_config(TempTree& tree) {
    ASSERT_TRUE(tree.map({{'C', "c"}}));
    tree.file("c/TOVA.CFG", guide_test_config());
    shared_state() = SharedState{};
    std::strcpy(shared_state().cfg_path, "C:\\TOVA.CFG");
    testing::internal::CaptureStdout();
    int result = read_config();
    std::string output = testing::internal::GetCapturedStdout();
    ASSERT_EQ(result, 0) << output;
    settings().buffers[BUFFER_KEY_MACRO] = reinterpret_cast<uint8_t*>(&queue_);
  }

  // The guide's 22 lines with one page drawn.
  static std::string page(ProgramKind kind, int n) {
    int id = key_guide_open(kind);
    EXPECT_GE(id, 0);
    key_guide_draw(kind, id, n);
    std::string text = lines(2, 23);
    win_close(id);
    return text;
  }

  static KeyMacroBuffer queue_;
};
KeyMacroBuffer KeyGuide::queue_{};

// The names of FKEY_CODES in order.
const char* const TABLE_NAMES[FKEY_CODE_COUNT] = {
    "F01",       "F02",       "F03",       "F04",       "F05",       "F06",       "F07",
    "F08",       "F09",       "F10",       "F11",       "F12",       "F13",       "F14",
    "F15",       "SHIFT+F01", "SHIFT+F02", "SHIFT+F03", "SHIFT+F04", "SHIFT+F05", "SHIFT+F06",
    "SHIFT+F07", "SHIFT+F08", "SHIFT+F09", "SHIFT+F10", "SHIFT+F11", "SHIFT+F12", "SHIFT+F13",
    "SHIFT+F14", "SHIFT+F15", "CTRL+F01",  "CTRL+F02",  "CTRL+F03",  "CTRL+F04",  "CTRL+F05",
    "CTRL+F06",  "CTRL+F07",  "CTRL+F08",  "CTRL+F09",  "CTRL+F10",  "CTRL+F11",  "CTRL+F12",
    "CTRL+F13",  "CTRL+F14",  "CTRL+F15",  "[RLUP]",    "[RLDN]",    "[INS]",     "[DEL]",
    "[UP]",      "[<-]",      "[->]",      "[DN]",      "[HOME]",    "[HELP]",    "[CLR]",
};

TEST_F(KeyGuide, NamesOfTheKeyTable) {
  for (int i = 0; i < FKEY_CODE_COUNT; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(name_of(FKEY_CODES[i]), TABLE_NAMES[i]);
    // The SHIFT and CTRL groups as the keyboard delivers them, with the
    // modifier bit: the name is the same.
    if (i >= 15 && i < 45) {
      KeyCode bit = i < 30 ? KEY_SHIFT : KEY_CTRL;
      EXPECT_EQ(name_of(static_cast<KeyCode>(FKEY_CODES[i] | bit)), TABLE_NAMES[i]);
    }
  }
}

struct NameCase {
  const char* what;
  KeyCode code;
  const char* name;
};

TEST_F(KeyGuide, NamesOfModifiersAndPlainKeys) {
  const NameCase cases[] = {
      {"SHIFT+ROLL UP", 0x351, "SHIFT+[RLUP]"},
      {"CTRL+DEL", 0x553, "CTRL+[DEL]"},
      {"GRPH+UP", 0x948, "GRPH+[UP]"},
      {"SHIFT+CTRL+ROLL UP has no prefix", 0x751, "[RLUP]"},
      {"SHIFT+CTRL+F1 is found among CTRL+F", 0x75E, "CTRL+F01"},
      {"CLR comes with its SHIFT", 0x377, "[CLR]"},
      {"CTRL+CLR", 0x777, "CTRL+[CLR]"},
      {"CTRL+A", 0x401, "CTRL+A"},
      {"CTRL+Z", 0x41A, "CTRL+Z"},
      {"CTRL+[", 0x41B, "CTRL+["},
      {"BS", 0x08, "[BS]"},
      {"TAB", 0x09, "[TAB]"},
      {"ESC", 0x1B, "[ESC]"},
      {"SPACE", 0x20, "[SPACE]"},
      {"a letter", 'Q', "Q"},
      {"a digit", '7', "7"},
      {"a sign", '?', "?"},
      {"GRPH+X", 0x858, "GRPH+X"},
      {"GRPH+1", 0x831, "GRPH+1"},
      {"unbound", 0, ""},
      {"a specification that did not parse", key_spec::INVALID, ""},
  };
  for (const NameCase& c : cases) EXPECT_EQ(name_of(c.code), c.name) << c.what;
}

TEST_F(KeyGuide, OnlyTheFirstKeyOfASlotIsShown) {
  EXPECT_EQ(name_of(0, 'E'), "");
  EXPECT_EQ(name_of('K', KEY_UP), "K");
}

TEST_F(KeyGuide, NamesOfParsedSpecifications) {
  // From the [KEY] syntax to the guide's name.
  const std::map<std::string, std::string> specs = {
      {"[F01]", "F01"},       {"\\[F03]", "SHIFT+F03"},   {"[F18]", "SHIFT+F03"},
      {"^[F10]", "CTRL+F10"}, {"[F45]", "CTRL+F15"},      {"\\[DEL]", "SHIFT+[DEL]"},
      {"^[<-]", "CTRL+[<-]"}, {"*[HOME]", "GRPH+[HOME]"}, {"[CLR]", "[CLR]"},
      {"^A", "CTRL+A"},       {"*X", "GRPH+X"},           {"[SPACE]", "[SPACE]"},
  };
  for (const auto& [spec, name] : specs) {
    KeyCode code = 0;
    ASSERT_EQ(key_spec::parse(spec.c_str(), &code), 0) << spec;
    EXPECT_EQ(name_of(code), name) << spec;
  }
}

// The golden pages: "== name" lines, each followed by the guide's lines.
std::map<std::string, std::string> golden_pages() {
  std::ifstream in(std::string(TOVA_SOURCE_DIR) + "/tests/golden/key_guide.txt");
  std::map<std::string, std::string> pages;
  std::string line;
  std::string name;
  while (std::getline(in, line)) {
    if (line.rfind("== ", 0) == 0) {
      name = line.substr(3);
      continue;
    }
    pages[name] += line + "\n";
  }
  return pages;
}

TEST_F(KeyGuide, PagesOfBothPrograms) {
  TempTree tree;
  read_test_config(tree);
  std::map<std::string, std::string> golden = golden_pages();
  ASSERT_EQ(golden.size(), 4u);
  EXPECT_EQ(page(ProgramKind::Shell, 0), golden["tova page 0"]);
  EXPECT_EQ(page(ProgramKind::Shell, 1), golden["tova page 1"]);
  EXPECT_EQ(page(ProgramKind::Shell, 2), golden["tova page 2"]);
  EXPECT_EQ(page(ProgramKind::Filer, 0), golden["tovad page 0"]);
}

TEST_F(KeyGuide, ColoursOfTheShellComeFromEntryOne) {
  TempTree tree;
  read_test_config(tree);
  // [COLOR] line 2: frame style 1, frame magenta, title yellow, body green,
  // footer reverse red.
  ASSERT_EQ(settings().colors[1].frame_style, 1);
  int id = key_guide_open(ProgramKind::Shell);
  key_guide_draw(ProgramKind::Shell, id, 0);
  EXPECT_EQ(colours(2).substr(10, 60), "mm" + std::string(5, 'y') + std::string(53, 'm'));
  EXPECT_EQ(colours(5).substr(10, 60), "m" + std::string(58, 'g') + "m");
  // Footer over the bottom edge, then the ESC hint.
  EXPECT_EQ(colours(23).substr(10, 60),
            std::string(14, 'm') + std::string(32, 'R') + std::string(4, 'm') + "YYYwwwww" + "mm");
  win_close(id);
}

TEST_F(KeyGuide, ColoursOfTheFilerAreFixed) {
  TempTree tree;
  read_test_config(tree);
  int id = key_guide_open(ProgramKind::Filer);
  key_guide_draw(ProgramKind::Filer, id, 0);
  EXPECT_EQ(line(2).substr(10, 3), "╭");  // frame style 2
  EXPECT_EQ(colours(2).substr(10, 60), "cc" + std::string(5, 'C') + std::string(53, 'c'));
  EXPECT_EQ(colours(5).substr(10, 60), "c" + std::string(58, 'W') + "c");
  EXPECT_EQ(colours(23).substr(10, 60),
            std::string(14, 'c') + std::string(32, 'G') + std::string(4, 'c') + "YYYwwwww" + "cc");
  win_close(id);
}

struct LoopCase {
  ProgramKind kind;
  std::vector<std::string> keys;  // terminal bytes; "ESC" a plain ESC
};

TEST_F(KeyGuide, OnlyEscClosesTheGuide) {
  TempTree tree;
  read_test_config(tree);
  const LoopCase cases[] = {
      // Page keys past both ends, RETURN, a letter, and the filer's page
      // keys, which the shell does not bind (its page keys are P and N).
      // ESC is bound to the quit slot, and still closes the guide.
      {ProgramKind::Shell, {"N", "N", "N", "P", "P", "P", "\r", "x", "\x1b[6~", "ESC"}},
      {ProgramKind::Filer, {"\x1b[6~", "\x1b[6~", "\x1b[6~", "\x1b[5~", "\r", "N", "ESC"}},
  };
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.kind == ProgramKind::Shell ? "tova" : "tovad");
    std::string before = lines(0, 24);
    for (const std::string& k : c.keys) {
      if (k == "ESC") {
        headless::push_scan(keys::SCAN_ESC);
      } else {
        headless::push_terminal_bytes(k);
        headless::advance_ms(keys::ESC_WAIT_MS + 1);
      }
    }
    headless::push_terminal_bytes("z");
    show_key_guide(c.kind);
    EXPECT_EQ(lines(0, 24), before);
    EXPECT_EQ(key_poll(), 'z');
    for (int id = 2; id < WINDOW_SLOTS; ++id) EXPECT_EQ(win_get(id), nullptr) << id;
  }
}

TEST_F(KeyGuide, OnTheSmallestScreenTheGuideIsCutAtTheBottom) {
  // 20 lines: the 22-line window from line 2 runs past the screen's end.
  screen_stop();
  headless_screen::set_terminal_size(80, 20);
  ASSERT_EQ(screen_start(1), 20);
  TempTree tree;
  read_test_config(tree);
  int id = key_guide_open(ProgramKind::Filer);
  ASSERT_GE(id, 0);
  key_guide_draw(ProgramKind::Filer, id, 0);
  EXPECT_NE(line(3).find("【基本操作】"), std::string::npos);
  EXPECT_NE(line(19).find("ファイル移動"), std::string::npos);
  win_close(id);
  EXPECT_EQ(lines(2, 18), std::string(17, '\n'));
  screen_stop();
  headless_screen::set_terminal_size(80, 25);
  ASSERT_EQ(screen_start(1), 25);
}

}  // namespace
