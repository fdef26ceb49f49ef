// One command expanded and run: the two length limits, %NAME% references in
// the DOS view of the environment, the temporary mark, and the built-in word.
#include "common/command/expand.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/command/command_hooks.h"
#include "common/command/run.h"
#include "common/handoff/execute.h"
#include "common/state/shared_state.h"
#include "common/state/work_buffers.h"
#include "platform/dos.h"
#include "platform/encoding.h"
#include "platform/process.h"
#include "shell/item_codes.h"
#include "shell/list_fixture.h"
#include "shell/list_model.h"

namespace {

// A code's text as the expansion hands it to the command runner.
std::string code(const std::string& text) {
  return host_process::CODE_TEXT_BEGIN + text + host_process::CODE_TEXT_END;
}

class Expand : public ListFixture {
 protected:
  void SetUp() override {
    ListFixture::SetUp();
    tree_.dir("c/arc/MAIL");
    tree_.dir("c/tmp");
    SectionRec& mail = section(0, SECT_DIR, "MAIL");
    mail.set_view_first(0, 0);
    mail.set_view_count(0, 3);
    for (int i = 0; i < 3; ++i) {
      ItemRec& it = item(allocate_item());
      it.flags = ITEM_USED | ITEM_PRESENT;
      set_item_family(it, 1);
      std::snprintf(it.payload.dir.name, DIR_NAME_BYTES, "M%d.TXT", i + 1);
    }
    saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("TMP", tree_.path("c/tmp").c_str(), 1);
    set_command_hooks(&shell_command_hooks());
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    unsetenv("TMP");
    unsetenv("TOVA_X");
    ListFixture::TearDown();
  }

  static std::string expanded(const std::string& command, int item_index = -1) {
    char out[EXPANDED_COMMAND_BYTES];
    expand_command_text(command.c_str(), item_index, out);
    return out;
  }

  std::string saved_path_;
};

TEST_F(Expand, TheWalkStopsAt118BytesAndTheOutputIsCutAt193) {
  // Plain text: 118 of 200 characters.
  EXPECT_EQ(expanded(std::string(200, 'a')), std::string(118, 'a'));
  // A code just before the mark carries the output past it, and the walk
  // then ends: the text after the code is not copied.
  std::string path = "C:\\ARC\\MAIL\\M1.TXT";
  std::string start(110, 'a');
  EXPECT_EQ(expanded(start + "$@ tail", 0), start + code(path));
  // A variable of 127 bytes from byte 117 on is cut at 193.
  std::memset(variable_table()->slots[0], 'v', 127);
  variable_table()->slots[0][127] = '\0';
  std::string cut = expanded(std::string(117, 'a') + "$1");
  EXPECT_EQ(cut, std::string(117, 'a') + code(std::string(76, 'v')));
  // A two-byte character at the mark is copied whole.
  std::string kanji = sjis::from_utf8("漢");
  EXPECT_EQ(expanded(std::string(117, 'a') + kanji + "b"), std::string(117, 'a') + kanji);
  // A '$' at the very end expands to nothing.
  EXPECT_EQ(expanded("ls $"), "ls ");
}

TEST_F(Expand, EveryCodesTextStandsBetweenMarksThatTheLimitsDoNotCount) {
  // The marks do not count towards the walk's limit.
  EXPECT_EQ(expanded(std::string(100, 'a') + "$: " + std::string(50, 'b')),
            std::string(100, 'a') + code("C:\\ARC") + " " + std::string(11, 'b'));
  // A code that gives nothing leaves no marks.
  EXPECT_EQ(expanded("ls $9 $?"), "ls  ");
  // Marks inside a text (a list file may hold any byte) cannot end it early.
  std::strcpy(shared_state().list_dir, "C:\\A\x02 x\x01RC");
  EXPECT_EQ(expanded("cd $:;ls"), "cd " + code("C:\\A xRC") + ";ls");
}

TEST_F(Expand, TwoDollarsAreOneBareDollarAndNoOtherCodeChanges) {
  struct {
    const char* command;
    std::string text;
  } const cases[] = {
      {"!echo $$HOME", "!echo $HOME"},
      {"!awk '{print $$1}' $@", "!awk '{print $1}' " + code("C:\\ARC\\MAIL\\M1.TXT")},
      {"$$$$", "$$"},
      {"$$$:", "$" + code("C:\\ARC")},
      {"a$$", "a$"},
      {"$:$$", code("C:\\ARC") + "$"},
  };
  for (const auto& c : cases) EXPECT_EQ(expanded(c.command, 0), c.text) << c.command;
}

TEST_F(Expand, EnvironmentReferencesUseTheDosView) {
  setenv("TOVA_X", "value", 1);
  unsetenv("TOVA_UNSET");
  EXPECT_EQ(expanded("a%TOVA_X%b"), "avalueb");
  EXPECT_EQ(expanded("a%TOVA_UNSET%b"), "ab");
  EXPECT_EQ(expanded("a%%b"), "ab");
  // TMP is a host directory; commands see it as a DOS path.
  EXPECT_EQ(expanded("dir %TMP%\\X"), "dir C:\\TMP\\X");
  // No closing '%': the rest is the name.
  EXPECT_EQ(expanded("a%TOVA_X"), "avalue");
  EXPECT_EQ(expanded("a%TOVA_X b"), "a");
}

TEST_F(Expand, TheMarkOfTheCurrentItemLastsForTheExpansionOnly) {
  EXPECT_EQ(expanded("view $@ $@", 1),
            "view " + code("C:\\ARC\\MAIL\\M2.TXT") + " " + code("C:\\ARC\\MAIL\\M2.TXT"));
  EXPECT_FALSE(has_flag(item(1), ITEM_TAGGED));
  // A command without codes marks nothing.
  EXPECT_EQ(expanded("ls", 1), "ls");
  EXPECT_FALSE(has_flag(item(1), ITEM_TAGGED));
  // With a tag run the tags are the user's and stay.
  set_flag(item(2), ITEM_TAGGED, true);
  shared_state().tag_count = 1;
  shared_state().tag_run_active = 1;
  shared_state().tag_scan = 0;
  EXPECT_EQ(expanded("view $@", 1), "view " + code("C:\\ARC\\MAIL\\M3.TXT"));
  EXPECT_TRUE(has_flag(item(2), ITEM_TAGGED));
  EXPECT_FALSE(has_flag(item(1), ITEM_TAGGED));
}

TEST_F(Expand, TheBuiltInWordStartsTheFilerFromTheFirstStateOfTheList) {
  // A filer on PATH that says it ran.
  tree_.file("c/bin/tovad", "#!/bin/sh\necho started >> \"$FILER_LOG\"\n");
  chmod(tree_.path("c/bin/tovad").c_str(), 0755);
  setenv("PATH", (tree_.path("c/bin") + ":/usr/bin:/bin").c_str(), 1);
  setenv("FILER_LOG", tree_.path("filer.log").c_str(), 1);
  struct Case {
    const char* command;
    bool builtin;
  };
  const Case cases[] = {
      {"KYRA", true},      {"kyra", true}, {"Kyra /x", true},
      {"KYRAFILER", true}, {"KYR", false}, {"XKYRA", false},
  };
  int starts = 0;
  for (const Case& c : cases) {
    SharedState& st = shared_state();
    st.section_row = 1;
    st.item_row = 2;
    st.item_top = 1;
    set_list_level(st, 1);
    set_btype(st, 2);
    st.view_flags = static_cast<uint16_t>(st.view_flags | VIEW_START_FILER);
    st.run_flags = static_cast<uint8_t>(st.run_flags | RUN_PAUSE_AFTER);
    set_flag(item(0), ITEM_TAGGED, true);
    set_flag(item(2), ITEM_TAGGED, true);
    st.tag_count = 2;
    expand_command(c.command, -1);
    SCOPED_TRACE(c.command);
    if (c.builtin) {
      ++starts;
      EXPECT_EQ(st.section_top, 0);
      EXPECT_EQ(st.section_row, 0);
      EXPECT_EQ(st.item_top, 0);
      EXPECT_EQ(st.item_row, 0);
      EXPECT_EQ(list_level(st), 0);
      EXPECT_EQ(btype(st), 0);
      EXPECT_FALSE(st.view_flags & VIEW_START_FILER);
      EXPECT_FALSE(st.run_flags & RUN_PAUSE_AFTER);
      EXPECT_FALSE(st.run_flags2 & RUN2_TAG_RUN);
      EXPECT_EQ(st.tag_count, 0);
      EXPECT_FALSE(has_flag(item(0), ITEM_TAGGED));
      EXPECT_FALSE(has_flag(item(2), ITEM_TAGGED));
    } else {
      EXPECT_EQ(st.section_row, 1);
      EXPECT_EQ(list_level(st), 1);
      EXPECT_EQ(st.tag_count, 2);
    }
    std::string log = tree_.read("filer.log");
    int lines = 0;
    for (char ch : log) lines += ch == '\n';
    EXPECT_EQ(lines, starts);
  }
}

TEST_F(Expand, FinishTagStepTakesOneTagAndCountsDownOnce) {
  SharedState& st = shared_state();
  set_flag(item(1), ITEM_TAGGED, true);
  set_flag(item(2), ITEM_TAGGED, true);
  st.tag_count = 2;
  st.tag_run_active = 1;
  st.tag_scan = 1;
  // Without tag_run nothing happens.
  finish_tag_step();
  EXPECT_EQ(st.tag_count, 2);
  EXPECT_EQ(st.tag_scan, 1);
  st.run_flags2 = static_cast<uint8_t>(st.run_flags2 | RUN2_TAG_RUN);
  finish_tag_step();
  EXPECT_FALSE(has_flag(item(1), ITEM_TAGGED));
  EXPECT_TRUE(has_flag(item(2), ITEM_TAGGED));
  EXPECT_EQ(st.tag_scan, 2);
  EXPECT_EQ(st.tag_count, 1);
  // Without an active tag run the count stays (it counted no one-shot mark).
  st.tag_run_active = 0;
  finish_tag_step();
  EXPECT_EQ(st.tag_count, 1);
  EXPECT_EQ(st.tag_scan, 3);
  // Past the used items: no tag to take, no step.
  st.tag_scan = 3;
  st.tag_run_active = 1;
  finish_tag_step();
  EXPECT_EQ(st.tag_scan, 3);
  EXPECT_EQ(st.tag_count, 0);
  finish_tag_step();
  EXPECT_EQ(st.tag_count, 0) << "never below zero";
}

}  // namespace
