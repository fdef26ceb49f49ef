// The key guide: key names of every kind of binding, and the pages of both
// programs drawn from a test configuration on the headless screen.
#include "common/startup/key_guide.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/startup/config.h"
#include "common/startup/key_notation.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/state/work_buffers.h"
#include "common/ui/fkey_labels.h"
#include "common/ui/fkey_line.h"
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

// The names of FKEY_CODES in order, as the user's keyboard names the keys:
// ROLL UP is PageDown, ROLL DOWN PageUp, HELP End, CLR SHIFT+Home.
std::vector<std::string> table_names() {
  std::vector<std::string> names;
  for (const char* group : {"", "Shift+", "Ctrl+"})
    for (int n = 1; n <= 15; ++n) names.push_back(group + std::string("F") + std::to_string(n));
  for (const char* key : {"[PgDn]", "[PgUp]", "[Ins]", "[Del]", "[Up]", "[Left]", "[Right]",
                          "[Down]", "[Home]", "[End]", "Shift+[Home]"})
    names.push_back(key);
  return names;
}

TEST_F(KeyGuide, NamesOfTheKeyTable) {
  std::vector<std::string> names = table_names();
  ASSERT_EQ(names.size(), static_cast<size_t>(FKEY_CODE_COUNT));
  for (int i = 0; i < FKEY_CODE_COUNT; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(name_of(FKEY_CODES[i]), names[i]);
    // The SHIFT and CTRL groups as the keyboard delivers them, with the
    // modifier bit: the name is the same.
    if (i >= 15 && i < 45) {
      KeyCode bit = i < 30 ? KEY_SHIFT : KEY_CTRL;
      EXPECT_EQ(name_of(static_cast<KeyCode>(FKEY_CODES[i] | bit)), names[i]);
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
      {"SHIFT+ROLL UP", 0x351, "Shift+[PgDn]"},
      {"CTRL+DEL", 0x553, "Ctrl+[Del]"},
      {"GRPH+UP", 0x948, "Alt+[Up]"},
      {"SHIFT+CTRL+ROLL UP names both", 0x751, "Shift+Ctrl+[PgDn]"},
      {"SHIFT+CTRL+F1, which key_poll delivers so", 0x75E, "Shift+Ctrl+F1"},
      {"CLR comes with its SHIFT", 0x377, "Shift+[Home]"},
      {"CTRL+CLR", 0x777, "Shift+Ctrl+[Home]"},
      {"HELP", 0x14F, "[End]"},
      {"CTRL+A", 0x401, "Ctrl+A"},
      {"CTRL+Z", 0x41A, "Ctrl+Z"},
      {"CTRL+[", 0x41B, "Ctrl+["},
      {"CTRL+Space", 0x420, "Ctrl+[Space]"},
      {"BS", 0x08, "[Backspace]"},
      {"TAB", 0x09, "[Tab]"},
      {"SHIFT+TAB", 0x209, "Shift+[Tab]"},
      {"ESC", 0x1B, "[Esc]"},
      {"SHIFT+ESC, never the ESC byte itself", 0x21B, "Shift+[Esc]"},
      {"SPACE", 0x20, "[Space]"},
      {"a letter", 'Q', "Q"},
      {"a digit", '7', "7"},
      {"a sign", '?', "?"},
      {"GRPH+X", 0x858, "Alt+X"},
      {"GRPH+1", 0x831, "Alt+1"},
      {"unbound", 0, ""},
      {"a specification that did not parse", key_spec::INVALID, ""},
  };
  for (const NameCase& c : cases) EXPECT_EQ(name_of(c.code), c.name) << c.what;
}

TEST_F(KeyGuide, BothKeysOfASlotAreShown) {
  const struct {
    KeyCode first, second;
    const char* name;
  } cases[] = {
      {'K', KEY_UP, "K,[Up]"},
      {0, 'E', "E"},  // only the second is bound
      {'E', 0, "E"},
      {'K', 'K', "K"},  // one key bound twice
      {key_spec::INVALID, 'E', "E"},
      {0, 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(name_of(c.first, c.second), c.name) << c.name;
}

TEST_F(KeyGuide, TwoLongKeysMoveLeftUpToTheCommandName) {
  settings() = Settings{};
  settings().buffers[BUFFER_KEY_MACRO] = reinterpret_cast<uint8_t*>(&queue_);
  settings().colors[1] = ColorEntry{2, 0x0003, 0x0203, 0x020F, 0x0202, 0};
  // Slot 0 (カーソル上, 10 bytes) has room; slot 8 (the re-scan, 43 bytes)
  // keeps one blank after its name and loses the end of the keys.
  KeyCode shift_f5 = 0x358, ctrl_f1 = 0x55E;
  settings().command_keys[0][0] = shift_f5;
  settings().command_keys[0][1] = ctrl_f1;
  settings().command_keys[8][0] = shift_f5;
  settings().command_keys[8][1] = ctrl_f1;
  settings().command_keys[1][0] = shift_f5;  // one key stays at column 50
  std::string text = page(ProgramKind::Shell, 0);
  auto row = [&](const char* name) {
    std::string utf8 = name;
    size_t at = text.find(utf8);
    EXPECT_NE(at, std::string::npos) << name;
    return text.substr(at, text.find('\n', at) - at);
  };
  // The keys end at the frame: column 43 to 58.
  EXPECT_EQ(row("カーソル上"), "カーソル上" + std::string(31, ' ') + "Shift+F5,Ctrl+F1│");
  EXPECT_EQ(row("カーソル下"), "カーソル下                                      Shift+F5 │");
  EXPECT_EQ(row("リスト再検索"), "リスト再検索 (ｾｸｼｮﾝ:全検索/ｱｲﾃﾑ:ｾｸｼｮﾝONLY） Shift+F5,Ctrl│");
}

TEST_F(KeyGuide, NamesOfParsedSpecifications) {
  // From the [KEY] syntax to the guide's name.
  const std::map<std::string, std::string> specs = {
      {"[F01]", "F1"},          {"\\[F03]", "Shift+F3"},   {"[F18]", "Shift+F3"},
      {"^[F10]", "Ctrl+F10"},   {"[F45]", "Ctrl+F15"},     {"\\[DEL]", "Shift+[Del]"},
      {"^[<-]", "Ctrl+[Left]"}, {"*[HOME]", "Alt+[Home]"}, {"[CLR]", "Shift+[Home]"},
      {"^A", "Ctrl+A"},         {"*X", "Alt+X"},           {"[SPACE]", "[Space]"},
      {"[RLUP]", "[PgDn]"},     {"[RLDN]", "[PgUp]"},      {"[HELP]", "[End]"},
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
            std::string(15, 'm') + std::string(29, 'R') + std::string(6, 'm') + "YYYwwwww" + "mm");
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
            std::string(15, 'c') + std::string(29, 'G') + std::string(6, 'c') + "YYYwwwww" + "cc");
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

// The guide on screens of 20, 22, 25 and 50 lines laid out as the programs
// lay them out: the function-key line, with labels, on the last line.
class KeyGuideHeights : public KeyGuide {
 protected:
  static void restart_screen(int lines) {
    screen_stop();
    headless_screen::set_terminal_size(80, lines);
    fkey_line_offset() = 0;
    ASSERT_EQ(screen_start(1), lines);
    for (int slot = 1; slot <= 10; ++slot)
      fkey_label_set(slot, ("KEY" + std::to_string(slot)).c_str());
    fkey_line_draw(-1);
    ASSERT_NE(line(lines - 1).find("KEY10"), std::string::npos);
  }
  // The guide's line with the footer: its bottom frame, the last line above
  // the function-key line, or line 23 where the screen is taller.
  static int footer_line(int lines) { return std::min(23, lines - 2); }
  // The entries of the page shown: the rows between the heading and the
  // footer, inside the frame, blank rows left out.
  static std::vector<std::string> entries(int last_line) {
    std::vector<std::string> out;
    for (int l = 4; l <= last_line; ++l) {
      std::string text = line(l);
      size_t left = text.find("│");
      size_t right = text.rfind("│");
      if (left == std::string::npos || right == left) {
        ADD_FAILURE() << "line " << l << " is not inside the frame: " << text;
        continue;
      }
      text = text.substr(left + 3, right - left - 3);
      size_t first = text.find_first_not_of(' ');
      if (first == std::string::npos) continue;
      out.push_back(text.substr(first, text.find_last_not_of(' ') - first + 1));
    }
    return out;
  }
};

TEST_F(KeyGuideHeights, EveryPageEndsWithItsFooterAboveTheFunctionKeyLineAndNothingIsLeftOut) {
  TempTree tree;
  read_test_config(tree);
  std::map<std::string, std::string> golden = golden_pages();
  for (ProgramKind kind : {ProgramKind::Shell, ProgramKind::Filer}) {
    const char* program = kind == ProgramKind::Shell ? "tova" : "tovad";
    std::vector<std::string> at_25;
    for (int lines : {25, 20, 22, 50}) {
      SCOPED_TRACE(std::string(program) + " at " + std::to_string(lines) + " lines");
      restart_screen(lines);
      std::string fkeys = line(lines - 1);
      std::string fkey_colours = colours(lines - 1);
      int bottom = footer_line(lines);
      int id = key_guide_open(kind);
      ASSERT_GE(id, 0);
      int pages = key_guide_pages(kind, id);
      std::vector<std::string> listed;
      for (int p = 0; p < pages; ++p) {
        SCOPED_TRACE("page " + std::to_string(p));
        key_guide_draw(kind, id, p);
        EXPECT_NE(line(2).find("ｶﾞｲﾄﾞ"), std::string::npos) << line(2);
        EXPECT_NE(line(bottom).find("PgUp/PgDn : ページ切替"), std::string::npos) << line(bottom);
        EXPECT_NE(line(bottom).find("ESC:中断"), std::string::npos) << line(bottom);
        for (int l = bottom + 1; l < lines - 1; ++l) EXPECT_EQ(line(l), "") << l;
        EXPECT_EQ(line(lines - 1), fkeys);
        EXPECT_EQ(colours(lines - 1), fkey_colours);
        std::vector<std::string> on_page = entries(bottom - 1);
        EXPECT_FALSE(on_page.empty());
        listed.insert(listed.end(), on_page.begin(), on_page.end());
        // From 25 lines on, the pages are the design's.
        std::string name = std::string(program) + " page " + std::to_string(p);
        if (lines >= 25 && golden.count(name) != 0) {
          EXPECT_EQ(KeyGuide::lines(2, 23), golden[name]);
        }
      }
      win_close(id);
      EXPECT_EQ(line(lines - 1), fkeys);
      if (lines == 25) {
        EXPECT_EQ(pages, 3);
        // 17 or 19 commands and the 26 GRPH letters.
        EXPECT_EQ(listed.size(), kind == ProgramKind::Shell ? 43u : 45u);
        at_25 = listed;
      } else {
        EXPECT_EQ(pages, lines >= 25 ? 3 : 4);
        EXPECT_EQ(listed, at_25);
      }
    }
  }
}

// Each wait of the guide's loop, the page it shows; then the next key.
std::vector<std::string> g_seen;
std::vector<std::function<void()>> g_script;
void take_page_and_type(int32_t) {
  g_seen.push_back(headless_screen::screen_text(2, 18));
  if (g_seen.size() <= g_script.size()) {
    g_script[g_seen.size() - 1]();
  } else {
    headless::push_scan(keys::SCAN_ESC);  // a loop that would not end
  }
}

TEST_F(KeyGuideHeights, ThePageKeysReachEveryPageOnTheSmallestScreen) {
  TempTree tree;
  read_test_config(tree);
  restart_screen(20);
  for (ProgramKind kind : {ProgramKind::Shell, ProgramKind::Filer}) {
    SCOPED_TRACE(kind == ProgramKind::Shell ? "tova" : "tovad");
    // The pages as drawn one by one.
    int id = key_guide_open(kind);
    int pages = key_guide_pages(kind, id);
    ASSERT_EQ(pages, 4);
    std::vector<std::string> drawn;
    for (int p = 0; p < pages; ++p) {
      key_guide_draw(kind, id, p);
      drawn.push_back(headless_screen::screen_text(2, 18));
    }
    win_close(id);
    // Next past the last page, back past the first, then ESC.
    auto next = [kind] {
      if (kind == ProgramKind::Shell) {
        headless::push_char('N');
      } else {
        headless::push_scan(keys::SCAN_ROLL_UP);
      }
    };
    auto previous = [kind] {
      if (kind == ProgramKind::Shell) {
        headless::push_char('P');
      } else {
        headless::push_scan(keys::SCAN_ROLL_DOWN);
      }
    };
    g_seen.clear();
    g_script.clear();
    for (int i = 0; i < pages; ++i) g_script.push_back(next);
    for (int i = 0; i < pages; ++i) g_script.push_back(previous);
    g_script.push_back([] { headless::push_scan(keys::SCAN_ESC); });
    headless::on_wait(take_page_and_type);
    show_key_guide(kind);
    headless::on_wait(nullptr);
    const std::vector<std::string> expected = {drawn[0], drawn[1], drawn[2], drawn[3], drawn[3],
                                               drawn[2], drawn[1], drawn[0], drawn[0]};
    EXPECT_EQ(g_seen, expected);
  }
}

}  // namespace
