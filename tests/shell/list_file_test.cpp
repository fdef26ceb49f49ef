/*
 * Loads small list files with load_list and checks what arrives in the section table, the message
 * log and the cursor positions of the shared state. A test writes its text through list(), then
 * loads it into tables the fixture has just emptied. load_list both reads the lines and builds the
 * sections' items, so the later tests also put files below C:\ARC. Tables that already hold
 * sections are kept and the list file is not read, so a second real load needs clear_lists first.
 */
#include "shell/list_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/text/messages.h"
#include "list_fixture.h"
#include "shell/section_build.h"

namespace {

class ListFileTest : public ListFixture {
 protected:
  // The list file lies beside the configuration file in C:\CFG, while the current directory and
  // list_dir are C:\ARC, so a load has to go by the directory of cfg_path.
  void SetUp() override {
    ListFixture::SetUp();
    tree_.dir("c/cfg");
    std::strcpy(shared_state().cfg_path, "C:\\CFG\\TOVA.CFG");
    std::strcpy(shared_state().list_file, "DEMO.LST");
  }
  // The list file, written in UTF-8 and stored in Shift-JIS.
  void list(const std::string& utf8) { tree_.file("c/cfg/DEMO.LST", sjis::from_utf8(utf8)); }

  static std::vector<int> kinds() {
    std::vector<int> out;
    for (int s = 0; s < section_count(); ++s) out.push_back(list_sections()[s].kind);
    return out;
  }
};

TEST_F(ListFileTest, EveryKindOfLine) {
  list(
      "memo.txt\tメモ\tN\r\n"
      "LOGS\tログ置き場\tD\r\n"
      "NOVEL\t小説\tT\r\n"
      "COL\t作品集\tM\r\n"
      "FSPORT\tスポーツ\tForum and more\r\n"
      "-----------------\r\n"
      "-any text\tafter\tD\r\n"
      "x\ty\tS\r\n"
      "  \t　LEAD\tlead\tD ; a comment\r\n"
      "\x1a"
      "never\tread\tQ\r\n");
  ASSERT_EQ(load_list(), 0);
  // T and M both give SECT_TITLED. A leading '-' makes a rule whatever follows, even a D field,
  // and type S makes one too. Of a longer third field the first letter counts: "Forum and more" is
  // F.
  EXPECT_EQ(kinds(), (std::vector<int>{SECT_FILE, SECT_DIR, SECT_TITLED, SECT_TITLED, SECT_FORUM,
                                       SECT_RULE, SECT_RULE, SECT_RULE, SECT_DIR}));
  const SectionRec* s = list_sections();
  EXPECT_STREQ(s[0].path, "memo.txt");
  EXPECT_EQ(std::string(s[1].title), sjis::from_utf8("ログ置き場"));
  EXPECT_STREQ(s[6].path, "");  // a rule keeps nothing of its line
  EXPECT_STREQ(s[8].path, "LEAD");
  EXPECT_STREQ(s[8].title, "lead");
  EXPECT_EQ(s[9].kind, SECT_END);
  // The line after the 1Ah byte would have added a section or an error if it had been read.
  EXPECT_EQ(list_message_log().errors, 0);
}

TEST_F(ListFileTest, LineErrors) {
  struct Case {
    const char* label;
    std::string text;
    const char* message;  // nullptr: loads
    int stored;           // sections stored
  };
  const std::string twenty = [] {
    std::string t;
    for (int i = 0; i < 20; ++i) t += "F" + std::to_string(i) + "\tt\tN\r\n";
    return t;
  }();
  // Sections stored before the failing line stay in the table. The last \r\n closes its line and
  // starts no further one, while a lone \r\n is a line without a type. The line over 127 bytes has
  // 5 + 130 characters: the first read takes 127 of them and stores a section of type N, the other
  // 8 come as a line without tabs and fail.
  const Case cases[] = {
      {"exactly smax lines", twenty, nullptr, 20},
      {"one line more than smax", twenty + "X\tt\tN\r\n", text::MSG_LIST_TOO_MANY, 20},
      {"a rule past smax", twenty + "----\r\n", text::MSG_LIST_TOO_MANY, 20},
      {"no lines", "", nullptr, 0},
      {"only a line end", "\r\n", text::MSG_LIST_TYPE_MISSING, 0},
      {"empty line inside", "A\ta\tN\r\n\r\nB\tb\tN\r\n", text::MSG_LIST_TYPE_MISSING, 1},
      {"empty last line ends the file", "A\ta\tN\r\nB\tb\tN\r\n", nullptr, 2},
      {"no final line end", "A\ta\tN\r\nB\tb\tN", nullptr, 2},
      {"leading ';' is no comment", "A\ta\tN\r\n;comment\r\n", text::MSG_LIST_TYPE_MISSING, 1},
      {"a lone ';'", ";\r\n", text::MSG_LIST_TYPE_MISSING, 0},
      {"two fields", "A\ta\r\n", text::MSG_LIST_TYPE_MISSING, 0},
      {"empty third field", "A\ta\t\r\n", text::MSG_LIST_TYPE_MISSING, 0},
      {"a run of tabs is one separator", "A\t\t\ta\t\tN\r\n", nullptr, 1},
      {"lower-case type", "A\ta\tf\r\n", text::MSG_LIST_TYPE_UNKNOWN, 0},
      {"unknown type", "A\ta\tX\r\n", text::MSG_LIST_TYPE_UNKNOWN, 0},
      {"15-character path", "ABCDEFGHIJKLMNO\ta\tD\r\n", nullptr, 1},
      {"16-character path", "ABCDEFGHIJKLMNOP\ta\tD\r\n", text::MSG_LIST_PATH_TOO_LONG, 0},
      // Read 127 bytes at a time: the rest of the line is a line of its own.
      {"line over 127 bytes", "A\ta\tN" + std::string(130, 'x') + "\r\n",
       text::MSG_LIST_TYPE_MISSING, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // With sections still in the table load_list would keep them and not read this case's text.
    // The log is reset because the error count must be that of this case alone.
    clear_lists();
    list_message_log_reset();
    list(c.text);
    int result = load_list();
    if (c.message) {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(list_message_log().errors, 1);
      EXPECT_STREQ(list_message_log().last_error, c.message);
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(list_message_log().errors, 0);
    }
    EXPECT_EQ(section_count(), c.stored);
  }
}

// Fourteen kana take 28 bytes in Shift-JIS, and twelve of them fill the 24. Of the 26 letters the
// first 24 stay, up to x.
TEST_F(ListFileTest, TitleKeepsWholeCharactersOf24Bytes) {
  list("A\tあいうえおかきくけこさしすせ\tN\r\nB\tabcdefghijklmnopqrstuvwxyz\tN\r\n");
  ASSERT_EQ(load_list(), 0);
  EXPECT_EQ(std::string(list_sections()[0].title), sjis::from_utf8("あいうえおかきくけこさし"));
  EXPECT_STREQ(list_sections()[1].title, "abcdefghijklmnopqrstuvwx");
}

TEST_F(ListFileTest, MissingListFile) {
  EXPECT_EQ(load_list(), -1);
  EXPECT_STREQ(list_message_log().last_error, text::MSG_LIST_NOT_FOUND);
  EXPECT_EQ(section_count(), 0);
}

// The name carries five trailing blanks, while list() stores plain DEMO.LST, so the blanks must go
// before the file is opened.
TEST_F(ListFileTest, PaddedListFileNameIsFound) {
  std::strcpy(shared_state().list_file, "DEMO.LST     ");
  list("A\ta\tN\r\n");
  EXPECT_EQ(load_list(), 0);
  EXPECT_EQ(section_count(), 1);
}

TEST_F(ListFileTest, BuildsEverySectionAndResetsThePositions) {
  file("A.TXT", "x");
  file("LOGS/1.LOG");
  file("LOGS/2.LOG");
  list("A.TXT\ta\tN\r\n----\r\nLOGS\tl\tD\r\nNONE.TXT\tn\tN\r\n");
  SharedState& st = shared_state();
  st.section_top = 3;
  st.section_row = 2;
  st.item_top = 5;
  st.item_row = 1;
  ASSERT_EQ(load_list(), 0);
  const SectionRec* s = list_sections();
  EXPECT_EQ(s[0].flags, SECT_PRESENT);
  // The rule takes no item: A.TXT has item 0, the two logs 1 and 2, and NONE.TXT item 3. That file
  // does not exist, so its section lacks SECT_PRESENT but still gets its item.
  EXPECT_EQ(s[2].view_count(0), 2);
  EXPECT_EQ(s[3].view_first(0), 3);
  EXPECT_EQ(s[3].flags, 0);
  EXPECT_EQ(st.rescan_section, -1);
  EXPECT_EQ(st.section_top, 0);
  EXPECT_EQ(st.section_row, 0);
  EXPECT_EQ(st.item_top, 0);
  EXPECT_EQ(st.item_row, 0);
}

TEST_F(ListFileTest, WithCheckOnlyTheFirstSectionIsBuilt) {
  file("A.TXT", "x");
  file("LOGS/1.LOG");
  list("A.TXT\ta\tN\r\nLOGS\tl\tD\r\n");
  // With an interval set, load_list builds section 0 alone. rescan_section 1 names the next one,
  // and a view_first of -1 marks it as not yet built.
  shared_state().check_interval_ms = 2000;
  ASSERT_EQ(load_list(), 0);
  EXPECT_EQ(list_sections()[0].view_first(0), 0);
  EXPECT_EQ(list_sections()[1].view_first(0), -1);
  EXPECT_EQ(shared_state().rescan_section, 1);
}

TEST_F(ListFileTest, BuildingStopsAtTheFirstFullTable) {
  // Two items: A.TXT takes one although the file is missing, one log takes the other, and the next
  // log finds the table full.
  use_tables(20, 2);
  file("LOGS/1.LOG");
  file("LOGS/2.LOG");
  file("LOGS/3.LOG");
  list("A.TXT\ta\tN\r\nLOGS\tl\tD\r\nB.TXT\tb\tN\r\n");
  EXPECT_EQ(load_list(), 0);  // loaded; the builder reported the full table
  EXPECT_STREQ(list_message_log().last_error, text::MSG_ITEMS_FULL);
  EXPECT_EQ(list_sections()[2].view_first(0), -1);
  EXPECT_EQ(shared_state().rescan_section, -1);
}

TEST_F(ListFileTest, TablesSurviveASaveAndRestoreByteForByte) {
  file("MEMO.TXT", "memo");
  file("LOGS/1.LOG");
  file("LOGS/2.LOG");
  sjis_file("NOVEL_", "第一章\tchap1.txt\r\n第二章\tchap2.txt\r\n");
  file("NOVEL/CHAP1.TXT");
  file("FSPORT_", " 1 BASE    (0010)   06/15   Baseball\r\n 2 SOCCER  (0200)   06/14   Soccer\r\n");
  file("FSPORT#", "   3  0100  (0030)  06/15   Talk\r\n");
  file("FSPORT_1");
  file("FSPORT%2");
  file("FSPORT#3");
  // Must follow file(), which dates the log 1 January 2024. The frozen today makes it new, and
  // that sets SECT_NEW on the forum section.
  date("FSPORT_1", 2024, 6, 15);
  list("MEMO.TXT\tmemo\tN\r\nLOGS\tlogs\tD\r\nNOVEL\tnovel\tT\r\n---\r\nFSPORT\tforum\tF\r\n");
  ASSERT_EQ(load_list(), 0);
  // allocate_item sets the flag word to ITEM_USED alone, so a tag still there after the second
  // load shows that the record was not built again.
  item(0).flags = item(0).flags | ITEM_TAGGED;

  // Save both tables through the DOS file services, as the work-data store
  // does, then wipe them and read them back.
  const size_t section_bytes = sizeof(SectionRec) * section_max();
  const size_t item_bytes = sizeof(ItemRec) * item_max();
  std::vector<uint8_t> before(section_bytes + item_bytes);
  std::memcpy(before.data(), list_sections(), section_bytes);
  std::memcpy(before.data() + section_bytes, list_items(), item_bytes);
  int handle = -1;
  size_t done = 0;
  ASSERT_EQ(dos::create("C:\\TABLES.DAT", 0, &handle), dos::OK);
  ASSERT_EQ(dos::write(handle, list_sections(), section_bytes, &done), dos::OK);
  ASSERT_EQ(dos::write(handle, list_items(), item_bytes, &done), dos::OK);
  dos::close(handle);

  std::memset(static_cast<void*>(list_sections()), 0xA5, section_bytes);
  std::memset(static_cast<void*>(list_items()), 0x5A, item_bytes);
  ASSERT_EQ(dos::open("C:\\TABLES.DAT", dos::OPEN_READ, &handle), dos::OK);
  ASSERT_EQ(dos::read(handle, list_sections(), section_bytes, &done), dos::OK);
  // A read that meets the end of the file gives fewer bytes and still returns OK, so the count is
  // checked too.
  ASSERT_EQ(done, section_bytes);
  ASSERT_EQ(dos::read(handle, list_items(), item_bytes, &done), dos::OK);
  ASSERT_EQ(done, item_bytes);
  dos::close(handle);

  std::vector<uint8_t> after(section_bytes + item_bytes);
  std::memcpy(after.data(), list_sections(), section_bytes);
  std::memcpy(after.data() + section_bytes, list_items(), item_bytes);
  EXPECT_EQ(after, before);

  // The restored tables are taken as they are: nothing is read again.
  list("garbage\r\n");
  EXPECT_EQ(load_list(), 0);
  EXPECT_EQ(list_message_log().errors, 0);
  EXPECT_TRUE(has_flag(item(0), ITEM_TAGGED));
  const SectionRec& forum = list_sections()[4];
  char out[ITEM_NAME_BYTES];
  // Board 2 has no FSPORT_2, only FSPORT%2, so the name takes the third family's character.
  item_file_name(NameForm::FullPath, forum.view_first(0) + 2, out, UseFamily::Yes);
  EXPECT_STREQ(out, "C:\\ARC\\FSPORT%2");
  item_file_name(NameForm::FullPath, list_sections()[2].view_first(0), out, UseFamily::Yes);
  EXPECT_STREQ(out, "C:\\ARC\\NOVEL\\CHAP1.TXT");
  EXPECT_EQ(forum.flags, SECT_PRESENT | SECT_NEW);
}

}  // namespace
