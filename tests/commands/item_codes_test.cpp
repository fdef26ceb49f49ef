// The shell's $ codes for every section kind, with and without tags, and the
// tag iterator behind them.
#include "shell/item_codes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "common/command/command_hooks.h"
#include "common/state/shared_state.h"
#include "common/state/work_buffers.h"
#include "platform/dos.h"
#include "shell/list_fixture.h"
#include "shell/list_model.h"

namespace {

class ItemCodes : public ListFixture {
 protected:
  void SetUp() override {
    ListFixture::SetUp();
    for (const char* d : {"c/arc/MAIL", "c/arc/NOVEL", "c/arc/FPC", "c/other"}) tree_.dir(d);
    // 0: a file section, 1-2: a directory, 3: a titled item, 4-7: a forum
    // (banner, board 3, board 12, board 5 with only its third-family log).
    add(section(0, SECT_FILE, "README.TXT"), 0, ITEM_PRESENT, "README.TXT");
    SectionRec& mail = section(1, SECT_DIR, "MAIL");
    add(mail, 1, ITEM_PRESENT, "M1.TXT");
    add(mail, 1, ITEM_PRESENT, "M2.TXT");
    SectionRec& novel = section(2, SECT_TITLED, "NOVEL");
    add(novel, 1, ITEM_PRESENT, "EP01.TXT");
    SectionRec& forum = section(3, SECT_FORUM, "FPC");
    add(forum, 1, ITEM_PRESENT, "", 0);
    add(forum, 1, ITEM_PRESENT, "", 3);
    add(forum, 1, ITEM_PRESENT, "", 12);
    add(forum, 1, ITEM_ALT, "", 5);
    add(section(4, SECT_DIR, "MAIL"), 1, 0, "GONE.TXT");  // 8: no file
    set_list_flag(true);
    set_command_hooks(&shell_command_hooks());
  }

  // Adds an item to view 0 of the section.
  static int add(SectionRec& sec, int family, uint16_t flags, const char* name, int board = 0) {
    int i = allocate_item();
    int s = static_cast<int>(&sec - list_sections());
    ItemRec& it = item(i);
    it.flags = static_cast<uint16_t>(ITEM_USED | flags);
    it.section = static_cast<int16_t>(s);
    set_item_family(it, family);
    set_item_board(it, board);
    if (sec.kind == SECT_TITLED) {
      std::snprintf(it.payload.titled.name, TITLED_NAME_BYTES, "%-46.46s", "title");
      std::strcpy(it.payload.titled.file, name);
    } else if (sec.kind != SECT_FORUM) {
      std::strcpy(it.payload.dir.name, name);
    }
    if (sec.view_first(0) < 0) sec.set_view_first(0, static_cast<int16_t>(i));
    sec.set_view_count(0, static_cast<int16_t>(sec.view_count(0) + 1));
    return i;
  }

  struct Expanded {
    std::string text;
    bool tag_run = false;
    std::string dir;  // the current drive and directory afterwards
  };
  // One code for an item, from a fresh start of the command: tag_scan 0,
  // tag_run clear, the current directory somewhere else. The one-shot mark
  // is taken off again afterwards, as the command layer does.
  static Expanded expand(const char* code, int item_index) {
    SharedState& st = shared_state();
    st.tag_scan = 0;
    st.run_flags2 = static_cast<uint8_t>(st.run_flags2 & ~RUN2_TAG_RUN);
    dos::change_dir("C:\\OTHER");
    bool tagged_before = item_index >= 0 && has_flag(item(item_index), ITEM_TAGGED);
    char out[200];
    std::memset(out, 'x', sizeof out);
    char* end = expand_item_code(out, sizeof out, code, item_index);
    Expanded e;
    e.text = std::string(out, static_cast<size_t>(end - out));
    EXPECT_EQ(*end, '\0') << code;
    e.tag_run = (st.run_flags2 & RUN2_TAG_RUN) != 0;
    std::string cwd;
    dos::get_current_dir(0, &cwd);
    e.dir = std::string(1, static_cast<char>('A' + dos::get_drive())) + ":\\" + cwd;
    if (item_index >= 0 && !tagged_before && !st.tag_run_active)
      set_flag(item(item_index), ITEM_TAGGED, false);
    return e;
  }
  static void tag(int i) {
    set_flag(item(i), ITEM_TAGGED, true);
    shared_state().tag_count = static_cast<uint16_t>(shared_state().tag_count + 1);
    shared_state().tag_run_active = 1;
  }
};

TEST_F(ItemCodes, EveryCodeOnTheItemTheCommandWasStartedOn) {
  struct Case {
    const char* code;
    int item;
    const char* text;
    bool tag_run;
    const char* dir;
  };
  const char* away = "C:\\OTHER";
  const Case cases[] = {
      // A file section: no directory of its own.
      {"$#", 0, "", false, away},
      {"$@", 0, "C:\\ARC\\README.TXT", true, away},
      {"$<", 0, "README.TXT", true, "C:\\ARC"},
      {"$.", 0, "", false, "C:\\ARC"},
      {"$F", 0, "", false, away},
      {"$N", 0, "", false, away},
      // A directory item.
      {"$#", 2, "MAIL", false, away},
      {"$@", 2, "C:\\ARC\\MAIL\\M2.TXT", true, away},
      {"$<", 2, "M2.TXT", true, "C:\\ARC\\MAIL"},
      {"$.", 2, "", false, "C:\\ARC\\MAIL"},
      {"$f", 2, "", false, away},
      {"$n", 2, "", false, away},
      // A titled item.
      {"$#", 3, "NOVEL", false, away},
      {"$@", 3, "C:\\ARC\\NOVEL\\EP01.TXT", true, away},
      {"$<", 3, "EP01.TXT", true, "C:\\ARC\\NOVEL"},
      {"$F", 3, "NOVEL", false, away},
      {"$N", 3, "", false, away},
      // Forum items: the banner (board 0), boards 3 and 12, and board 5 of
      // which only the third-family log exists.
      {"$N", 4, "", false, away},
      {"$@", 4, "C:\\ARC\\FPC\\FPC~b", true, away},
      {"$#", 5, "FPC", false, away},
      {"$@", 5, "C:\\ARC\\FPC\\FPC_3", true, away},
      {"$<", 6, "FPC~2", true, "C:\\ARC\\FPC"},
      {"$F", 6, "FPC", false, away},
      {"$N", 6, "12", false, away},
      {"$@", 7, "C:\\ARC\\FPC\\FPC%5", true, away},
      // An item whose file does not exist names nothing.
      {"$@", 8, "", false, away},
      {"$<", 8, "", false, away},
      {"$.", 8, "", false, away},
      {"$#", 8, "", false, away},
      // The list directory, whatever the item.
      {"$:", 2, "C:\\ARC", false, away},
      {"$:", 8, "C:\\ARC", false, away},
      {"$:", -1, "C:\\ARC", false, away},
      // No item and nothing tagged: nothing to name.
      {"$@", -1, "", false, away},
      {"$#", -1, "", false, away},
      // Anything else names a variable or nothing.
      {"$?", 2, "", false, away},
      {"$$", 2, "", false, away},
  };
  for (const Case& c : cases) {
    Expanded e = expand(c.code, c.item);
    SCOPED_TRACE(std::string(c.code) + " on item " + std::to_string(c.item));
    EXPECT_EQ(e.text, c.text);
    EXPECT_EQ(e.tag_run, c.tag_run);
    EXPECT_EQ(e.dir, c.dir);
  }
}

TEST_F(ItemCodes, TheOneShotMarkIsSetForEveryCodeOnAnItemWithAFile) {
  for (const char* code : {"$@", "$:", "$1", "$?"}) {
    shared_state().tag_scan = 0;
    char out[100];
    expand_item_code(out, sizeof out, code, 2);
    EXPECT_TRUE(has_flag(item(2), ITEM_TAGGED)) << code;
    set_flag(item(2), ITEM_TAGGED, false);
    // No file, no mark.
    expand_item_code(out, sizeof out, code, 8);
    EXPECT_FALSE(has_flag(item(8), ITEM_TAGGED)) << code;
  }
}

TEST_F(ItemCodes, AForumOfAListWithoutSubdirectoriesChangesToTheListDirectory) {
  // Without list_flag the board logs lie in the list directory itself; the
  // section's path names no directory there.
  set_list_flag(false);
  tree_.file("c/arc/FPC_3", "log");
  ::rmdir(tree_.path("c/arc/FPC").c_str());
  Expanded e = expand("$<", 5);
  EXPECT_EQ(e.text, "FPC_3");
  EXPECT_EQ(e.dir, "C:\\ARC");
  EXPECT_EQ(expand("$@", 5).text, "C:\\ARC\\FPC_3");
  EXPECT_EQ(expand("$.", 5).dir, "C:\\ARC");
}

TEST_F(ItemCodes, VariablesByTheirNames) {
  VariableTable* v = variable_table();
  std::strcpy(v->slots[0], "one");
  std::strcpy(v->slots[10], "zero");
  std::strcpy(v->slots[11], "letter a");
  std::strcpy(v->slots[35], "letter y");
  EXPECT_EQ(expand("$1", 2).text, "one");
  EXPECT_EQ(expand("$0", 2).text, "zero");
  EXPECT_EQ(expand("$a", 2).text, "letter a");
  EXPECT_EQ(expand("$Y", 2).text, "letter y");
  EXPECT_EQ(expand("$Z", 2).text, "") << "$Z has no slot";
  EXPECT_FALSE(expand("$1", 2).tag_run);
}

TEST_F(ItemCodes, TheTextIsCutToTheRoomGiven) {
  char out[8];
  char* end = expand_item_code(out, sizeof out, "$@", 2);
  EXPECT_EQ(std::string(out), "C:\\ARC\\");
  EXPECT_EQ(end, out + 7);
  end = expand_item_code(out, 0, "$@", 2);
  EXPECT_EQ(end, out);
}

TEST_F(ItemCodes, WithTagsTheCodesNameTheTaggedItemsInTableOrder) {
  tag(3);
  tag(6);
  // The command was started on item 2, which is not tagged: it is neither
  // named nor marked.
  EXPECT_EQ(expand("$@", 2).text, "C:\\ARC\\NOVEL\\EP01.TXT");
  EXPECT_FALSE(has_flag(item(2), ITEM_TAGGED));
  // Each code of one command names the same item: tag_scan stays on it.
  SharedState& st = shared_state();
  st.tag_scan = 0;
  char out[100];
  expand_item_code(out, sizeof out, "$@", -1);
  EXPECT_EQ(st.tag_scan, 3);
  expand_item_code(out, sizeof out, "$F", -1);
  EXPECT_STREQ(out, "NOVEL");
  EXPECT_EQ(st.tag_scan, 3);
  // Once the command layer has taken the tag of item 3 and stepped past it,
  // the next run names item 6.
  set_flag(item(3), ITEM_TAGGED, false);
  st.tag_scan = 4;
  expand_item_code(out, sizeof out, "$N", -1);
  EXPECT_STREQ(out, "12");
  expand_item_code(out, sizeof out, "$@", -1);
  EXPECT_STREQ(out, "C:\\ARC\\FPC\\FPC~2");
}

TEST_F(ItemCodes, TheIteratorWrapsAroundOnceWhileATagRunIsActive) {
  SharedState& st = shared_state();
  tag(1);
  tag(5);
  char out[ITEM_NAME_BYTES] = "";
  st.tag_scan = 2;
  ASSERT_EQ(next_tagged_name(0, out), 1);
  EXPECT_STREQ(out, "FPC_3");
  EXPECT_EQ(st.tag_scan, 5);
  // Past the last tag: back to the first.
  st.tag_scan = 6;
  ASSERT_EQ(next_tagged_name(1, out), 1);
  EXPECT_STREQ(out, "C:\\ARC\\MAIL\\M1.TXT");
  EXPECT_EQ(st.tag_scan, 1);
  // No wrap-around when the run is not a tag run, or the count is 0.
  st.tag_scan = 6;
  st.tag_run_active = 0;
  std::strcpy(out, "untouched");
  EXPECT_EQ(next_tagged_name(0, out), 0);
  EXPECT_STREQ(out, "untouched");
  st.tag_run_active = 1;
  st.tag_count = 0;
  st.tag_scan = 6;
  EXPECT_EQ(next_tagged_name(0, out), 0);
  // A count that disagrees with the tags searches from the start once and
  // gives up.
  set_flag(item(1), ITEM_TAGGED, false);
  set_flag(item(5), ITEM_TAGGED, false);
  st.tag_count = 2;
  st.tag_scan = 3;
  EXPECT_EQ(next_tagged_name(0, out), 0);
  EXPECT_EQ(st.tag_scan, 9) << "left at the end of the used items";
}

TEST_F(ItemCodes, TheIteratorStopsAtTheEndOfTheUsedItems) {
  // A tagged record after the first free one is not part of the list.
  item(10).flags = ITEM_USED | ITEM_PRESENT | ITEM_TAGGED;
  item(10).section = 1;
  std::strcpy(item(10).payload.dir.name, "LATE.TXT");
  shared_state().tag_count = 1;
  shared_state().tag_run_active = 1;
  char out[ITEM_NAME_BYTES] = "";
  EXPECT_EQ(next_tagged_name(0, out), 0);
}

}  // namespace
