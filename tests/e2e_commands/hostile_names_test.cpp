// An archive whose file names are shell code, in a real terminal (tmux),
// through a real tovarun and without it: a function key, a GRPH key and
// Enter run over every tagged item, and each name reaches the program as
// the one argument it is, never as a command.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/arg_recorder.h"
#include "support/launcher_choice.h"
#include "support/temp_tree.h"
#include "support/tmux_session.h"
#include "tova_in_tmux.h"

namespace {

using ::testing::UnorderedElementsAreArray;

// Host names of the archive's files: valid DOS names that are shell code,
// and names that only an alias can show.
const char* const NAMES[] = {
    "$(PWN)",  "&PWN",       "B$(PWN)",       "`PWN`",      "PWN)",      "X&",
    "A'B",     "Z;PWN",      "Y|PWN",         "a\"b.txt",   "new\nline", "-RF",
    "-rf.doc", "\xff\xfe.x", "two words.txt", "q;rm -rf x", "${PWN:=1}", "it's \"b\".x",
};

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

class HostileArchive : public ::testing::TestWithParam<Launcher> {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    for (const char* name : NAMES) tree_.file(std::string("c/arc/NAMES/") + name, "x");
    tree_.file("c/HOSTILE.LST", crlf("NAMES\tHostile names\tD\n"));
    // Function key and GRPH key through the interpreter and as a program;
    // Enter with the user's own quotes and separator around the codes.
    tree_.file("c/TOVA.CFG", crlf("[MODE]\nCHECK=0\n[LIST]\nSMAX=10\nIMAX=100\n"
                                  "MENU=Hostile\tHOSTILE.LST\tC:\\ARC\tN\n"
                                  "[BROWSE1]\n!rec EN \"$@\" $<;true\n=*\n"
                                  "[FUNC]\n02 Rec\t!rec FK $< $@\n"
                                  "[GRPH]\nG=rec GR $@ $<\n"
                                  "[KEY]\n01 [UP]\n02 [DN]\n03 [<-]\n04 [->]\n13 [HOME]\n19 Q\n"));
    tree_.dir("c/tmp");
    tree_.file("c/bin/rec", test_support::ARG_RECORDER);
    chmod(tree_.path("c/bin/rec").c_str(), 0755);
    for (const char* pwn : {"PWN", "pwn", "rm"}) {
      tree_.file(std::string("c/bin/") + pwn, "#!/bin/sh\necho \"$0 $*\" >> \"$PWNED\"\n");
      chmod(tree_.path(std::string("c/bin/") + pwn).c_str(), 0755);
    }
    tmux_ = std::make_unique<TmuxSession>(tree_.root());
    std::string program = through(GetParam(), std::string(TOVA_BUILD_DIR) + "/tova");
    ASSERT_TRUE(tmux_->start(tova_command(tree_.path("c"), program), 80, 25,
                             {{"TOVA_DRIVES", "C=" + tree_.path("c")},
                              {"TMP", tree_.path("c/tmp")},
                              {"PATH", tree_.path("c/bin") + ":/usr/bin:/bin"},
                              {"REC", tree_.path("rec")},
                              {"PWNED", tree_.path("pwned")}}));
    ASSERT_TRUE(tmux_->wait_for("TOVA  Ver")) << tmux_->capture();
    ASSERT_TRUE(tmux_->wait_for("Hostile names")) << tmux_->capture();
  }

  // The runs one key made over every tagged item, once they are all there
  // and tova is back.
  std::vector<std::string> runs_of(const std::string& key) {
    const size_t count = std::size(NAMES);
    tmux_->key(key);
    EXPECT_TRUE(tmux_->wait_until([&] { return lines().size() >= count; }, 20000))
        << lines().size() << " runs of " << count;
    EXPECT_TRUE(tmux_->wait_for("TOVA  Ver")) << tmux_->capture();
    std::vector<std::string> runs = lines();
    tree_.file("rec", "");
    return runs;
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::string text = tree_.exists("rec") ? tree_.read("rec") : "";
    for (size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
      out.push_back(text.substr(start, nl - start));
    return out;
  }
  // What each of the items' runs must have been given.
  std::vector<std::string> expected(const std::string& tag, bool path_first) const {
    std::vector<std::string> out;
    for (const char* name : NAMES) {
      std::string full = tree_.path("c/arc/NAMES/" + std::string(name));
      std::string bare = (name[0] == '-' ? "./" : "") + std::string(name);
      out.push_back(path_first ? test_support::recorded_line({tag, full, bare})
                               : test_support::recorded_line({tag, bare, full}));
    }
    return out;
  }

  TempTree tree_{"tova-hostile"};
  std::unique_ptr<TmuxSession> tmux_;
};

TEST_P(HostileArchive, EveryNameReachesTheProgramAsOneArgumentAndRunsNothing) {
  // Every file is new: the tag key on the section list tags them all, and
  // each key's run takes the tags again.
  tmux_->key("Home");
  EXPECT_THAT(runs_of("F2"), UnorderedElementsAreArray(expected("FK", false)));
  tmux_->key("Home");
  EXPECT_THAT(runs_of("M-g"), UnorderedElementsAreArray(expected("GR", true)));
  tmux_->key("Right");
  tmux_->key("Home");
  EXPECT_THAT(runs_of("Enter"), UnorderedElementsAreArray(expected("EN", true)));
  EXPECT_FALSE(tree_.exists("pwned")) << tree_.read("pwned");
  tmux_->key("q");
  EXPECT_TRUE(tmux_->wait_for("TOVA-ENDED rc=0")) << tmux_->capture();
}

INSTANTIATE_TEST_SUITE_P(Both, HostileArchive, both_launchers(), launcher_name);

}  // namespace
