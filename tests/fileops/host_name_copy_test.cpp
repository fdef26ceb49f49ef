// Copies and moves go by host name: a long name's alias is numbered in its
// directory, so the same alias names other files elsewhere. The file a copy
// meets is the one of its own host name, and nothing arrives under an alias.
#include <filesystem>
#include <map>

#include "common/command/run.h"
#include "fileops/fileops_fixture.h"

namespace {

using Files = std::map<std::string, std::string>;

class HostNameCopy : public FileOpsTest {
 protected:
  void SetUp() override {
    FileOpsTest::SetUp();
    g_answers.clear();
    g_conflicts.clear();
    keyboard::headless::on_wait(answer_boxes);
  }

  Files files(const std::string& rel) const {
    Files out;
    for (const std::string& n : names(rel)) out[n] = read(rel + "/" + n);
    return out;
  }
  void put(const std::string& rel, const Files& content) const {
    tree_.dir(rel);
    for (const auto& [name, bytes] : content) write(rel + "/" + name, bytes);
  }

  // Each conflict box gets the next answer (ESC when none is left) and its
  // screen is kept; other waits are left to the fixture's.
  static inline std::string g_answers;
  static inline std::vector<std::string> g_conflicts;
  static void answer_boxes(int32_t ms) {
    std::string screen = headless_screen::screen_text();
    if (screen.find("ファイルが存在します") == std::string::npos) {
      give_up_waiting(ms);
      return;
    }
    g_conflicts.push_back(screen);
    if (g_answers.empty()) {
      keyboard::headless::push_scan(keys::SCAN_ESC);
      return;
    }
    keyboard::headless::push_char(static_cast<uint8_t>(g_answers[0]));
    g_answers.erase(0, 1);
  }
};

// C:\ARC\SRC into D:\SRC, where another long name has the alias the source
// has at home.
TEST_F(HostNameCopy, TheFileThereIsTheOneOfTheSourcesHostNameNotOneThatSharesItsAlias) {
  struct Case {
    const char* what;
    Files source;
    Files there;
    int mode;             // conflict_mode() before
    const char* answers;  // to the conflict boxes, in order
    const char* act;      // a statement, or "copy_file" or "tree_walk" of SRC
    bool done;            // the operation's result is 0
    Files there_after;
    Files source_after;
    size_t conflicts;
    const char* named;  // the path the conflict box names
  };
  const Files one{{"LONGNAME1.TXT", "one"}};
  const Files precious2{{"LONGNAME2.TXT", "precious"}};
  const Files both{{"LONGNAME1.TXT", "one"}, {"LONGNAME2.TXT", "precious"}};
  const Files zero_one{{"LONGNAME0.TXT", "zero"}, {"LONGNAME1.TXT", "one"}};
  const Files precious1{{"LONGNAME1.TXT", "precious"}};
  const Case cases[] = {
      {"copy_file of LONGNA~1.TXT", one, precious2, CONFLICT_ASK, "", "copy_file", true, both, one,
       0, ""},
      {".C of LONGNA~1.TXT", one, precious2, CONFLICT_ASK, "",
       ".C C:\\ARC\\SRC\\LONGNA~1.TXT,D:\\SRC", true, both, one, 0, ""},
      {".M after an earlier O",
       one,
       precious2,
       CONFLICT_OVERWRITE,
       "",
       ".M C:\\ARC\\SRC\\LONGNA~1.TXT,D:\\SRC",
       true,
       both,
       {},
       0,
       ""},
      {"a tree copy into the directory there",
       {{"LONGNAME1.TXT", "one"}, {"LONGNAME2.TXT", "two"}},
       precious2,
       CONFLICT_ASK,
       "O",
       "tree_walk",
       true,
       {{"LONGNAME1.TXT", "one"}, {"LONGNAME2.TXT", "two"}},
       {{"LONGNAME1.TXT", "one"}, {"LONGNAME2.TXT", "two"}},
       1,
       "D:\\SRC\\LONGNA~2.TXT"},
      // LONGNAME1.TXT is LONGNA~2.TXT at home and LONGNA~1.TXT there.
      {".M whose rename would make the alias a name, ESC", zero_one, precious1, CONFLICT_ASK, "",
       ".M C:\\ARC\\SRC\\LONGNA~2.TXT,D:\\SRC", false, precious1, zero_one, 1,
       "D:\\SRC\\LONGNA~1.TXT"},
      {".M whose rename would make the alias a name, O",
       zero_one,
       precious1,
       CONFLICT_ASK,
       "O",
       ".M C:\\ARC\\SRC\\LONGNA~2.TXT,D:\\SRC",
       true,
       one,
       {{"LONGNAME0.TXT", "zero"}},
       1,
       "D:\\SRC\\LONGNA~1.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(at("c/arc/SRC"));
    std::filesystem::remove_all(at("d/SRC"));
    put("c/arc/SRC", c.source);
    put("d/SRC", c.there);
    conflict_mode() = c.mode;
    g_answers = c.answers;
    g_conflicts.clear();
    int result = 0;
    if (std::string(c.act) == "copy_file") {
      result = copy("C:\\ARC\\SRC", "D:\\SRC", "LONGNA~1.TXT");
    } else if (std::string(c.act) == "tree_walk") {
      result = tree_walk(TREE_COPY, "C:\\ARC", "D:\\", "SRC");
    } else {
      mcr({"(GO", c.act, ")"});
      result = run("(GO");
    }
    EXPECT_EQ(result == 0, c.done);
    EXPECT_EQ(files("d/SRC"), c.there_after);
    EXPECT_EQ(files("c/arc/SRC"), c.source_after);
    ASSERT_EQ(g_conflicts.size(), c.conflicts);
    if (c.conflicts != 0) {
      EXPECT_NE(g_conflicts[0].find(c.named), std::string::npos);
    }
  }
}

}  // namespace
