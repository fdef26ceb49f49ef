// The log-browser key of a filer started by itself, without the launcher:
// where neither the log browser nor the list shell is in the current
// directory, along PATH or in the start directory, it says so in the error
// box and the filer stays as it was; where one is there, it starts as
// before.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/handoff/execute.h"
#include "common/text/messages.h"
#include "filer_fixture.h"

namespace {

struct KeyCase {
  const char* what;
  const char* tool;     // the FILER tool
  const char* program;  // the program put into where ("" none)
  const char* where;    // "c/BIN" on PATH, or "c", the start directory
  const char* ran;      // the record it leaves ("" none runs)
};

class LogBrowserKey : public FilerTest {
 protected:
  void SetUp() override {
    FilerTest::SetUp();
    tree_.dir("c/BIN");
    tree_.file("c/DOC/ONE.TXT", "1");
    tree_.file("c/DOC/TWO.TXT", "2");
    tree_.file("c/TOVA.CFG", "");
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    setenv("PATH", tree_.path("c/BIN").c_str(), 1);
    unsetenv("TOVA_SHELL_WAITS");
    std::strcpy(shared_state().cfg_path, "C:\\TOVA.CFG");
    g_box.clear();
    keyboard::headless::on_wait(look_at_the_box);
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    settings().filer_command[0] = '\0';
    FilerTest::TearDown();
  }

  // The screen when the keyboard first waits (the box's wait for ESC).
  static inline std::string g_box;
  static void look_at_the_box(int32_t) {
    if (g_box.empty()) g_box = headless_screen::screen_text();
    keyboard::headless::push_scan(keys::SCAN_ESC);
  }

  void put_program(const std::string& where, const std::string& name) const {
    std::string path = tree_.path(where + "/" + name);
    tree_.file(where + "/" + name,
               "#!/bin/sh\necho \"$@\" > \"" + tree_.path("c/" + name + ".ran") + "\"\n");
    chmod(path.c_str(), 0755);
  }

  std::string saved_path_;
};

TEST_F(LogBrowserKey, SaysWhyWhereThereIsNoProgramAndStartsOneWhereThereIs) {
  const std::string message = sjis::to_utf8(text::MSG_NO_LOG_BROWSER.c_str());
  const std::vector<KeyCase> cases = {
      {"no tool, nothing on PATH", "", "", "", ""},
      {"KYRA, nothing on PATH", "KYRA", "", "", ""},
      {"kyra in small letters", "kyra", "", "", ""},
      {"the list shell on PATH", "KYRA", "tova", "c/BIN", "tova.ran"},
      {"the list shell in the start directory", "", "tova", "c", "tova.ran"},
      {"the log browser on PATH", "", "toval", "c/BIN", "toval.ran"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"BIN/tova", "BIN/toval", "tova", "tova.ran", "toval.ran"})
      std::remove(tree_.path(std::string("c/") + name).c_str());
    if (c.program[0] != '\0') put_program(c.where, c.program);
    std::strcpy(settings().filer_command, c.tool);
    g_box.clear();
    clear_table();
    put(0, 0);
    start_in("C:\\DOC");
    key(CMD_CURSOR_DOWN);
    key(CMD_TAG_ALL);
    ASSERT_EQ(shared_state().tag_count, 2);

    key(CMD_LOG_BROWSER);
    if (c.ran[0] == '\0') {
      EXPECT_NE(g_box.find(message), std::string::npos) << g_box;
      // The filer stays where it was, with its tags.
      EXPECT_STREQ(filer_path(), "C:\\DOC");
      EXPECT_EQ(shared_state().tag_count, 2);
      EXPECT_EQ(cursor(), 1);
      EXPECT_NE(headless_screen::screen_text().find("ONE     .TXT"), std::string::npos);
      EXPECT_EQ(headless_screen::screen_text().find(message), std::string::npos);
    } else {
      EXPECT_TRUE(tree_.exists(std::string("c/") + c.ran));
      EXPECT_EQ(g_box.find(message), std::string::npos) << g_box;
    }
    close_filer_window();
  }
}

}  // namespace
