// Keys typed into a real terminal: the UI test driver runs in a private tmux
// server at 80 x 25 with extended keys on, tmux types the keys, and the test
// reads the KeyCode values the driver shows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "support/shell_commands.h"
#include "support/temp_tree.h"
#include "support/tmux_session.h"

namespace {

using test_support::eventually;

const std::string DRIVER = std::string(TOVA_BUILD_DIR) + "/tests/uidriver/uidriver";
const std::string UTF8_ENV = "env LANG=C.UTF-8 LC_ALL=C.UTF-8 ";

// The KeyCode values of the driver's "key XXX" lines.
std::vector<unsigned> shown_keys(const std::string& capture) {
  std::vector<unsigned> keys;
  std::istringstream in(capture);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("key ", 0) == 0) keys.push_back(std::stoul(line.substr(4), nullptr, 16));
  return keys;
}

struct Typed {
  const char* name;
  const char* keys;  // send-keys key names, or text with `literal`
  bool literal;
  std::vector<unsigned> expected;
};

const Typed TYPED[] = {
    {"F1", "F1", false, {0x13B}},
    {"SHIFT+F3", "S-F3", false, {0x356}},
    {"CTRL+F10", "C-F10", false, {0x567}},
    {"PageDown is ROLL UP", "PageDown", false, {0x151}},
    {"Alt+A is GRPH+A", "M-a", false, {0x841}},
    {"日本 arrives as Shift-JIS bytes", "日本", true, {0x93, 0xFA, 0x96, 0x7B}},
    {"ESC alone", "Escape", false, {0x1B}},
    {"SHIFT+Enter through extended keys", "S-Enter", false, {0x20D}},
    {"SHIFT+Home is CLR", "S-Home", false, {0x377}},
    {"End is HELP", "End", false, {0x14F}},
    {"PageUp is ROLL DOWN", "PageUp", false, {0x149}},
    {"Alt+0 is GRPH+0", "M-0", false, {0x83A}},
    {"F12 is the second VF key", "F12", false, {0x186}},
    {"SHIFT+CTRL+F1", "C-S-F1", false, {0x75E}},
};

class TerminalKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    tmux_ = std::make_unique<TmuxSession>(tree_.root());
  }
  void TearDown() override {
    if (!tmux_) return;
    tree_.file("quit");
    tmux_.reset();
  }

  std::string capture() const { return tmux_->capture(false, TmuxSession::Blanks::Trimmed); }

  // Starts the driver in a new 80 x 25 session and waits until its screen is up.
  bool start_driver(int count) {
    std::string command = UTF8_ENV + DRIVER + " keys --count " + std::to_string(count) +
                          " --steps " + host_process::shell_quote(tree_.root());
    return tmux_->start(command) && eventually([&] { return tree_.exists("ready"); });
  }

  TempTree tree_{"tova-keys"};
  std::unique_ptr<TmuxSession> tmux_;
};

TEST_F(TerminalKeys, KeysTypedInTmuxArriveAsKeyCodes) {
  size_t total = 0;
  for (const Typed& t : TYPED) total += t.expected.size();
  ASSERT_TRUE(start_driver(static_cast<int>(total))) << capture();

  std::vector<unsigned> expected;
  for (const Typed& t : TYPED) {
    // One key at a time, each once the one before is shown, so that ESC
    // alone is not taken for an Alt prefix.
    if (t.literal)
      tmux_->type(t.keys);
    else
      tmux_->key(t.keys);
    expected.insert(expected.end(), t.expected.begin(), t.expected.end());
    std::vector<unsigned> shown;
    bool all_shown = eventually([&] {
      shown = shown_keys(capture());
      return shown.size() >= expected.size();
    });
    EXPECT_TRUE(all_shown) << t.name;
    EXPECT_EQ(shown, expected) << t.name << "\n" << capture();
    if (shown.size() != expected.size()) break;
  }
  EXPECT_TRUE(eventually([&] { return tree_.exists("done"); })) << capture();
}

TEST_F(TerminalKeys, TheFunctionKeyLineShowsTheLabels) {
  ASSERT_TRUE(start_driver(1)) << capture();
  std::string line;
  EXPECT_TRUE(eventually([&] {
    std::istringstream in(capture());
    for (int row = 0; row <= 23 && std::getline(in, line); ++row) {
    }
    return line.find("F10") != std::string::npos;
  })) << capture();
  // Line 24: labels at columns 5, 12, ... 71, a wider gap after F5.
  EXPECT_EQ(line, "    ヘルプ F2     F3     F4     F5        F6     F7     F8     F9     F10");
}

}  // namespace
