// Runs over the tagged items without the launcher: every command runs as a
// child of this process (a recording program found along PATH), and the
// tags, counts and run state afterwards are those a run must leave.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/command/command_hooks.h"
#include "common/command/macro_entry.h"
#include "common/command/run.h"
#include "common/command/run_entry.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/state/work_buffers.h"
#include "platform/dos.h"
#include "shell/item_codes.h"
#include "shell/list_fixture.h"
#include "shell/list_model.h"

namespace {

// Puts the five items M0 to M4 into one directory section and lets each test tag some of them,
// call a run function and compare three results: the lines rec logged, the tags still set and the
// run flags in the shared state. The children inherit this process's environment, so PATH and REC
// are changed here and put back in TearDown.
class TagRun : public ListFixture {
 protected:
  void SetUp() override {
    ListFixture::SetUp();
    tree_.dir("c/tmp");
    tree_.dir("c/arc/MAIL");
    // rec writes its arguments and the directory it runs in, one run a line.
    tree_.file("c/bin/rec", "#!/bin/sh\necho \"$* @ $(pwd)\" >> \"$REC\"\n");
    // Without the execute bit the search along PATH would not start the script.
    chmod(tree_.path("c/bin/rec").c_str(), 0755);
    // An unset PATH is remembered as an empty string, because a null pointer cannot initialise a
    // std::string.
    saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (tree_.path("c/bin") + ":/usr/bin:/bin").c_str(), 1);
    setenv("REC", tree_.path("rec.log").c_str(), 1);
    setenv("TMP", tree_.path("c/tmp").c_str(), 1);
    SectionRec& mail = section(0, SECT_DIR, "MAIL");
    mail.set_view_first(0, 0);
    mail.set_view_count(0, 5);
    for (int i = 0; i < 5; ++i) {
      ItemRec& it = item(allocate_item());
      // Item 4 has no file.
      it.flags = static_cast<uint16_t>(ITEM_USED | (i == 4 ? 0 : ITEM_PRESENT));
      set_item_family(it, 1);
      std::snprintf(it.payload.dir.name, DIR_NAME_BYTES, i == 3 ? "M%d.DOC" : "M%d.TXT", i);
      // The file is created for item 4 too, so the missing ITEM_PRESENT flag alone makes it an
      // item that cannot be run.
      tree_.file("c/arc/MAIL/" + std::string(it.payload.dir.name), "");
    }
    set_command_hooks(&shell_command_hooks());
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    unsetenv("REC");
    unsetenv("TMP");
    ListFixture::TearDown();
  }

  // Sets the count to the length of the list instead of adding to it, so the list must hold no
  // duplicates and no other tag may be set. The order of the numbers is lost, since a tag is only
  // a flag on its item. tag_run_active is left for the run itself to set.
  static void tag(std::initializer_list<int> items) {
    for (int i : items) set_flag(item(i), ITEM_TAGGED, true);
    shared_state().tag_count = static_cast<uint16_t>(items.size());
  }
  // Splits the log at its newlines, one entry per run. Text after the last newline is dropped, and
  // an empty log gives an empty list.
  std::vector<std::string> runs() const {
    std::vector<std::string> lines;
    std::string all = tree_.read("rec.log");
    size_t start = 0;
    for (size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1)
      lines.push_back(all.substr(start, nl - start));
    return lines;
  }
  std::string host(const std::string& rel) const {
    // An empty name gives the list directory without a trailing slash, the form in which pwd
    // prints it.
    return rel.empty() ? tree_.path("c/arc") : tree_.path("c/arc/" + rel);
  }
  static std::vector<int> tagged() {
    std::vector<int> out;
    // Goes through the whole table, not just the five items of the fixture, so a stray tag on an
    // unused record fails a test as well.
    for (int i = 0; i < item_max(); ++i)
      if (has_flag(item(i), ITEM_TAGGED)) out.push_back(i);
    return out;
  }
  // The run is over: nothing to continue at a restart.
  static void expect_run_over() {
    const SharedState& st = shared_state();
    EXPECT_EQ(run_mode(st), 0);
    EXPECT_EQ(st.tag_run_active, 0);
    EXPECT_FALSE(st.run_flags2 & RUN2_TAG_RUN);
  }

  // Section BROWSEn of a configuration file (the others are empty).
  void browse(const std::string& body, int n = 1) {
    std::string text;
    for (int i = 1; i <= BROWSE_SECTIONS; ++i) {
      std::string header = "[BROWSE" + std::to_string(i) + "]\r\n";
      text += header;
      // The position is taken after the header is appended, so it is the offset of the section's
      // first body byte. A header such as "[BROWSE1]\r\n" has 11 bytes: for n = 4 the first three
      // bodies are empty and the positions are 11, 22, 33 and 44.
      settings().browse_pos[i - 1] = static_cast<uint32_t>(text.size());
      if (i == n) text += body;
    }
    tree_.file("c/TOVA.CFG", text);
    std::strcpy(shared_state().cfg_path, "C:\\TOVA.CFG");
  }

  std::string saved_path_;
};

TEST_F(TagRun, ACommandStringRunsOncePerTaggedItemInTableOrder) {
  // Tagged out of order on purpose: the runs must come as 0, 2, 3. Item 1, on which the command is
  // started, has no tag and must not run.
  tag({3, 0, 2});
  run_command_string("rec $@", 1);
  EXPECT_EQ(runs(), (std::vector<std::string>{host("MAIL/M0.TXT") + " @ " + host(""),
                                              host("MAIL/M2.TXT") + " @ " + host(""),
                                              host("MAIL/M3.DOC") + " @ " + host("")}));
  EXPECT_EQ(shared_state().tag_count, 0);
  EXPECT_TRUE(tagged().empty());
  expect_run_over();
  // The pending command keeps its codes unexpanded, since the same string has to be expanded anew
  // for each tagged item.
  EXPECT_STREQ(shared_state().pending_command, "rec $@");
  EXPECT_TRUE(shared_state().run_flags2 & RUN2_USER_STARTED);
}

TEST_F(TagRun, WithoutTagsTheCurrentItemRunsOnceAndIsNotLeftTagged) {
  run_command_string("rec $@", 1);
  // Expanding $@ puts a one-shot tag on the current item. It must be gone after the run, or the
  // next command would take the item for one the user tagged.
  EXPECT_EQ(runs(), (std::vector<std::string>{host("MAIL/M1.TXT") + " @ " + host("")}));
  EXPECT_TRUE(tagged().empty());
  EXPECT_EQ(shared_state().tag_count, 0);
  expect_run_over();
}

TEST_F(TagRun, TheFileNameCodeRunsEachCommandInItsItemsDirectory) {
  tag({1, 2});
  run_command_string("rec $<", -1);
  EXPECT_EQ(runs(),
            (std::vector<std::string>{"M1.TXT @ " + host("MAIL"), "M2.TXT @ " + host("MAIL")}));
  // Afterwards the list directory is current again, as after a restart.
  std::string cwd;
  dos::get_current_dir(0, &cwd);
  // The directory comes back without drive and leading backslash, so C:\ARC reads "ARC".
  EXPECT_EQ(cwd, "ARC");
}

TEST_F(TagRun, ACommandThatConsumesNoTagRunsOnceAndKeepsTheTags) {
  tag({0, 2, 3});
  // Neither $# nor $: marks the command as a tag run, so it is not repeated for items 2 and 3. $#
  // still names the section of a tagged item, here MAIL.
  run_command_string("rec $# $:", 1);
  // The list directory reaches the program as its host directory.
  EXPECT_EQ(runs(), (std::vector<std::string>{"MAIL " + host("") + " @ " + host("")}));
  EXPECT_EQ(tagged(), (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(shared_state().tag_count, 3);
  expect_run_over();
  // A plain command with tags present, likewise.
  run_command_string("rec plain", 1);
  // One line from the command above and one from this one; three tags did not multiply either.
  EXPECT_EQ(runs().size(), 2u);
  EXPECT_EQ(shared_state().tag_count, 3);
}

TEST_F(TagRun, ACommandThatIsNotFoundStillTakesItsTags) {
  tag({0, 1});
  run_command_string("nosuchtool $@", -1);
  EXPECT_TRUE(runs().empty());
  // The tag is used up by expanding $@, not by the success of the program, so the run moves on
  // from item 0 to item 1 and ends.
  EXPECT_TRUE(tagged().empty());
  EXPECT_EQ(shared_state().tag_count, 0);
  expect_run_over();
}

TEST_F(TagRun, EnterRunsTheBrowseCommandOfEachTaggedItemsName) {
  browse(
      "rec text $@\r\n"
      "=*.TXT\r\n"
      "rec doc $<\r\n"
      "=*.DOC\r\n");
  tag({0, 3, 2});
  // The command is looked up again for each tagged name: M0.TXT and M2.TXT match the first
  // pattern, M3.DOC the second. As $< changes to the item's directory, only the last run reports
  // MAIL.
  run_item_command(0, 1);
  EXPECT_EQ(runs(), (std::vector<std::string>{"text " + host("MAIL/M0.TXT") + " @ " + host(""),
                                              "text " + host("MAIL/M2.TXT") + " @ " + host(""),
                                              "doc M3.DOC @ " + host("MAIL")}));
  EXPECT_EQ(shared_state().tag_count, 0);
  EXPECT_TRUE(tagged().empty());
  expect_run_over();
}

TEST_F(TagRun, EnterWithoutTagsRunsOnTheItemUnderTheCursor) {
  browse("rec $@\r\n=*\r\n");
  run_item_command(0, 3);
  EXPECT_EQ(runs(), (std::vector<std::string>{host("MAIL/M3.DOC") + " @ " + host("")}));
  EXPECT_TRUE(tagged().empty());
  expect_run_over();
  // An item without a file runs nothing, and neither does no item.
  run_item_command(0, 4);
  run_item_command(0, -1);
  // Still the single run of M3.DOC from above.
  EXPECT_EQ(runs().size(), 1u);
  EXPECT_TRUE(tagged().empty());
}

TEST_F(TagRun, EnterStopsWhereNoCommandServesTheNextName) {
  browse("rec $@\r\n=*.TXT\r\n");
  tag({0, 3, 1});
  run_item_command(0, -1);
  // Item 0 ran; item 1 is a .TXT too and ran; M3.DOC has no command and
  // keeps its tag, and no later step takes it.
  EXPECT_EQ(runs().size(), 2u);
  EXPECT_EQ(tagged(), (std::vector<int>{3}));
  EXPECT_EQ(shared_state().tag_count, 1);
  EXPECT_FALSE(shared_state().run_flags2 & RUN2_TAG_RUN);
}

TEST_F(TagRun, AnEnterCommandThatConsumesNoTagIsNotRepeated) {
  browse("rec once\r\n=*\r\n");
  tag({0, 1});
  run_item_command(0, -1);
  // The command has no code that takes a tag, so item 0 would stay the next tagged item; repeating
  // until the tags ran out would never end.
  EXPECT_EQ(runs(), (std::vector<std::string>{"once @ " + host("")}));
  EXPECT_EQ(shared_state().tag_count, 2);
}

TEST_F(TagRun, EachEnterModeKeepsToItsOwnSectionOverTheTags) {
  browse("rec four $@\r\n=*\r\n", 4);
  tag({1, 2});
  // Modes 0 to 3 read BROWSE1 to BROWSE4. The first three calls must leave both tags alone, or the
  // fourth would have fewer than two items to run on.
  run_item_command(0, -1);
  run_item_command(1, -1);
  run_item_command(2, -1);
  EXPECT_TRUE(runs().empty()) << "BROWSE1-BROWSE3 have no command";
  run_item_command(3, -1);
  EXPECT_EQ(runs(), (std::vector<std::string>{"four " + host("MAIL/M1.TXT") + " @ " + host(""),
                                              "four " + host("MAIL/M2.TXT") + " @ " + host("")}));
  expect_run_over();
}

TEST_F(TagRun, AHostPathWithShellCharactersReachesTheProgramWhole) {
  // Board logs of the second family are named with '$' and '&'.
  std::strcpy(item(0).payload.dir.name, "FPC$3");
  std::strcpy(item(1).payload.dir.name, "FPC&B");
  tree_.file("c/arc/MAIL/FPC$3");
  tree_.file("c/arc/MAIL/FPC&B");
  tag({0, 1});
  // A shell would replace $3 and split the line at &. A second pass over the codes would damage
  // the name as well, because $3 also names a variable.
  run_command_string("rec $@", -1);
  EXPECT_EQ(runs(), (std::vector<std::string>{host("MAIL/FPC$3") + " @ " + host(""),
                                              host("MAIL/FPC&B") + " @ " + host("")}));
}

TEST_F(TagRun, TheEditorCommandIsHandedOverAsItIs) {
  SharedState& st = shared_state();
  // Set beforehand to show that a direct run clears the mark left by an earlier command.
  st.run_flags2 = static_cast<uint8_t>(st.run_flags2 | RUN2_TAG_RUN);
  // Neither the code $: nor %PATH% is expanded; rec must receive both as typed.
  EXPECT_EQ(run_command_directly("rec x$:y %PATH%"), 0);
  EXPECT_EQ(runs(), (std::vector<std::string>{"x$:y %PATH% @ " + host("")}));
  EXPECT_FALSE(st.run_flags2 & RUN2_TAG_RUN);
}

// Until the interpreter exists a macro call fails as a macro that cannot be
// loaded: the error box once, nothing run for it and no tag taken for it.
TEST_F(TagRun, AMacroCallSaysItCannotRunAndConsumesNoTag) {
  struct Case {
    const char* name;
    std::vector<int> tags;
    bool enter;  // else a command string
    int item;
    size_t runs;
    std::vector<int> tagged_after;
  };
  // In the last case items 0 and 2 match *.TXT and run rec, which makes two runs. Item 3 is
  // M3.DOC, reaches the macro line and keeps its tag.
  const std::vector<Case> cases = {
      {"string, nothing tagged", {}, false, 1, 0, {}},
      {"string over tags", {0, 2}, false, -1, 0, {0, 2}},
      {"Enter, a macro after two commands", {0, 3, 2}, true, -1, 2, {3}},
  };
  const std::string message = "マクロを実行できません";
  browse("rec $@\r\n=*.TXT\r\n(M $@\r\n=*.DOC\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so the log and the tags are cleared before each. The tags are
    // set by hand because tag() takes an initializer list, not a vector.
    tree_.file("rec.log", "");
    for (int i = 0; i < item_max(); ++i) set_flag(item(i), ITEM_TAGGED, false);
    shared_state().tag_count = 0;
    for (int i : c.tags) set_flag(item(i), ITEM_TAGGED, true);
    shared_state().tag_count = static_cast<uint16_t>(c.tags.size());
    testing::internal::CaptureStdout();
    if (c.enter)
      run_item_command(0, c.item);
    else
      run_command_string("(M $@", c.item);
    std::string shown = testing::internal::GetCapturedStdout();
    size_t first = shown.find(message);
    EXPECT_NE(first, std::string::npos) << shown;
    // Searching on from first + 1 finds a second box. If there was no first one, npos + 1 wraps to
    // 0 and the search fails again, so only the check above reports it.
    EXPECT_EQ(shown.find(message, first + 1), std::string::npos) << "shown more than once";
    EXPECT_EQ(runs().size(), c.runs);
    EXPECT_EQ(tagged(), c.tagged_after);
    EXPECT_EQ(shared_state().tag_count, c.tagged_after.size());
    EXPECT_FALSE(shared_state().run_flags2 & RUN2_TAG_RUN);
  }
  testing::internal::CaptureStdout();
  // Called directly, the macro reports failure as -1. The capture only keeps its message out of
  // the test output.
  EXPECT_EQ(call_macro("(M", -1), -1);
  testing::internal::GetCapturedStdout();
}

}  // namespace
