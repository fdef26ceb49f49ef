/*
 * Checks the code that turns text lists and directories into the item records of a section. The
 * first tests feed single lines or whole buffers to the line parsers and compare the fields. The
 * next ones fix the clock and test when a file date counts as new. The builder tests set up a
 * section, put files on the fixture's disk, call build_section and read the result through the
 * section's views. Many of them then change the files and build again, because a rebuild has to
 * stay inside the records the section already holds. The section table, item table, settings,
 * shared state and message log belong to the fixture, so tests that loop over builds call
 * use_tables for each case.
 */
#include "shell/section_build.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/text/messages.h"
#include "list_fixture.h"

namespace {

// Fills up with blanks to the fixed field width, counted in bytes. The text must not be longer
// than width: the subtraction is unsigned and would wrap to a huge count instead of going
// negative.
std::string padded(const std::string& text, size_t width) {
  return text + std::string(width - text.size(), ' ');
}

// --- Board lines ------------------------------------------------------------

struct BoardCase {
  const char* label;
  // Selects the column layout: the same text can be a board line for one list and not for the
  // other, as the "shape on list" cases show.
  int list;
  std::string line;
  // The expected return value. When it is false, the loop skips the fields after it, so their
  // zeros and empty strings in the table are not compared.
  bool board_line;
  int board;
  int count;
  const char* date;
  std::string title;  // before padding
};

// The number columns are read by position, and a column without a digit counts as 0 in its place.
// So "(1 2 )" gives 1, 0, 2, 0 and thus 1020, "(x9y1)" gives 0901, and a line that ends after
// "(01" gives 0100, which is 100. For list 1 the count is the first number minus the second: 0100
// and 0030 give 70, while 0010 and 0030 give -20, so the result has to be signed.
TEST(BoardLine, ShapesAndNumbers) {
  // Columns of list 0: 0-1 board, 2 blank, 10 blank, 11 '(', 12-15 count,
  // 20-24 date, 28- title. List 1: 1 blank, 2-3 board, 6-9 and 13-16 the two
  // numbers, 11 blank, 12 '('.
  const BoardCase cases[] = {
      {"documented example", 0, " 5 SPORTS  (0123)   06/15   Baseball", true, 5, 123, "06/15",
       "Baseball"},
      {"two digits", 0, "12 SPORTS  (   7)   06/15   T", true, 12, 7, "06/15", "T"},
      {"blank after a digit counts 0", 0, " 3 SPORTS  (1 2 )   06/15   T", true, 3, 1020, "06/15",
       "T"},
      {"non-digits count 0", 0, " 3 SPORTS  (x9y1)   06/15   T", true, 3, 901, "06/15", "T"},
      {"tab is a blank", 0, " 3\tSPORTS \t(0001)   06/15   T", true, 3, 1, "06/15", "T"},
      {"board 20 is the last with a log name", 0, "20 SPORTS  (0001)   06/15   T", true, 20, 1,
       "06/15", "T"},
      {"board 21 has no log name", 0, "21 SPORTS  (0001)   06/15   T", false, 0, 0, "", ""},
      {"board 99", 0, "99 SPORTS  (0001)   06/15   T", false, 0, 0, "", ""},
      {"short line", 0, " 5 SPORTS  (01", true, 5, 100, "", ""},
      {"date cut by the line end", 0, " 5 SPORTS  (0001)   06/", true, 5, 1, "06/", ""},
      {"no digit in column 1", 0, "5  SPORTS  (0001)   06/15   T", false, 0, 0, "", ""},
      {"no blank in column 2", 0, " 5xSPORTS  (0001)   06/15   T", false, 0, 0, "", ""},
      {"no paren in column 11", 0, " 5 SPORTS   0001)   06/15   T", false, 0, 0, "", ""},
      {"too short for the shape", 0, " 5 SPORTS ", false, 0, 0, "", ""},
      {"empty", 0, "", false, 0, 0, "", ""},
      {"second list difference", 1, "   3  0100  (0030)  06/15   Talk", true, 3, 70, "06/15",
       "Talk"},
      {"second list negative", 1, "  13  0010  (0030)  06/15   Talk", true, 13, -20, "06/15",
       "Talk"},
      {"second list non-digits", 1, "  13  0a10  (00x0)  06/15   T", true, 13, 10, "06/15", "T"},
      {"second list shape on list 0", 0, "   3  0100  (0030)  06/15   T", false, 0, 0, "", ""},
      {"first list shape on list 1", 1, " 5 SPORTS  (0123)   06/15   T", false, 0, 0, "", ""},
      {"second list without blank in column 1", 1, " x 3  0100  (0030)  06/15   T", false, 0, 0, "",
       ""},
  };
  for (const auto& c : cases) {
    // Adds the label to the failure message; otherwise a failed expectation in the loop would not
    // tell which row it came from.
    SCOPED_TRACE(c.label);
    BoardLine out;
    bool ok = parse_board_line(c.line.data(), c.line.size(), c.list, &out);
    // An ASSERT leaves the whole test, not just this round of the loop, so rows after a wrong
    // return value are not run.
    ASSERT_EQ(ok, c.board_line);
    if (!ok) continue;
    EXPECT_EQ(out.board, c.board);
    EXPECT_EQ(out.msg_count, c.count);
    EXPECT_STREQ(out.date, c.date);
    // The title field is padded with blanks to 40 bytes, while the date above is compared as it
    // stands and may be cut short, as in "06/".
    EXPECT_EQ(std::string(out.title), padded(c.title, 40));
  }
}

TEST(BoardLine, TitleIsCutOnAWholeCharacter) {
  // The 39 letters leave one byte of the 40-byte title free, but the next character takes two
  // bytes, 0x8c and 0x8e. Keeping just the first would leave half a character at the end, so a
  // blank takes its place.
  std::string line = " 1 SPORTS  (0001)   06/15   " + std::string(39, 'x') + "\x8c\x8e" + "tail";
  BoardLine out;
  ASSERT_TRUE(parse_board_line(line.data(), line.size(), 0, &out));
  EXPECT_EQ(std::string(out.title), std::string(39, 'x') + " ");
}

// A last line without a line end still counts, but an empty remainder does not: "a\r\n" followed
// by Ctrl-Z gives one line. Empty lines that have a line end of their own are reported. Ctrl-Z
// cuts a line when no line end follows it; in "a\x1ab\r\nc" one does, so the byte stays in the
// line.
TEST(BoardFile, LineEnds) {
  struct Case {
    const char* label;
    std::string text;
    std::vector<std::string> lines;
  };
  // The expected "a\x1a" and "b" are separate literals because a hex escape takes in as many hex
  // digits as follow, and b is one.
  const Case cases[] = {
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"CR only", "a\rb\r", {"a", "b"}},
      {"LF only", "a\nb\n", {"a", "b"}},
      {"no final line end", "a\r\nb", {"a", "b"}},
      {"Ctrl-Z ends the last line", "a\r\nb\x1a junk", {"a", "b"}},
      {"Ctrl-Z alone at the end", "a\r\n\x1a", {"a"}},
      {"Ctrl-Z inside a line is data",
       std::string("a\x1a", 2) + "b\r\nc",
       {"a\x1a"
        "b",
        "c"}},
      {"empty lines", "\r\n\r\nx", {"", "", "x"}},
      {"empty file", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> got;
    // The callback gets a pointer and a length, so the line is copied by its length and not up to
    // a terminator.
    for_each_board_line(c.text.data(), c.text.size(),
                        [&](const char* line, size_t n) { got.emplace_back(line, n); });
    EXPECT_EQ(got, c.lines);
  }
}

// --- Title lines ------------------------------------------------------------

TEST(TitleLine, Fields) {
  struct Case {
    const char* label;
    std::string line;
    // False means that the line yields no item. It does not mean the end of the list: a line with
    // just CR LF is skipped and reading can go on, and Ctrl-Z is told apart by end_of_file.
    bool item;
    std::string name;  // before padding
    const char* file;
    bool end_of_file;
  };
  // The file name starts after the run of tabs and any blanks, and ends at a blank or comma. A ';'
  // after the first character ends the content, so in "T;note\tchap1.txt" the tab is never reached
  // and the file stays empty. A name of 28 bytes fits; one of 29 rejects the whole line, since a
  // shortened name could denote another file.
  const Case cases[] = {
      {"title and file", "Chapter 1\tchap1.txt\r\n", true, "Chapter 1", "CHAP1.TXT", false},
      {"run of tabs", "Chapter 1\t\tchap1.txt\r\n", true, "Chapter 1", "CHAP1.TXT", false},
      {"file cut at a blank", "T\tchap1.txt extra\r\n", true, "T", "CHAP1.TXT", false},
      {"file cut at a comma", "T\tchap1.txt,x\r\n", true, "T", "CHAP1.TXT", false},
      {"blanks before the file", "T\t  chap1.txt\r\n", true, "T", "CHAP1.TXT", false},
      {"comment ends the content", "T;note\tchap1.txt\r\n", true, "T", "", false},
      {"leading ';' is content", ";T\tchap1.txt\r\n", true, ";T", "CHAP1.TXT", false},
      {"title only", "Heading\r\n", true, "Heading", "", false},
      {"LF only", "T\tf.txt\n", true, "T", "F.TXT", false},
      {"no line end", "T\tf.txt", true, "T", "F.TXT", false},
      {"CR line skipped", "\r\n", false, "", "", false},
      {"empty LF-only line is a blank item", "\n", true, "", "", false},
      {"Ctrl-Z ends the file", "\x1a", false, "", "", true},
      {"28-byte file name", "T\t" + std::string(28, 'f') + "\r\n", true, "T",
       "FFFFFFFFFFFFFFFFFFFFFFFFFFFF", false},
      {"29-byte file name does not fit", "T\t" + std::string(29, 'f') + "\r\n", false, "", "",
       false},
      {"full-width letters upper-cased", "T\t\x82\x81.txt\r\n", true, "T", "\x82\x60.TXT", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TitleLine out;
    // Reset for each row, so that the Ctrl-Z row cannot pass its result on to the rows after it.
    bool eof = false;
    bool ok = parse_title_line(c.line.data(), c.line.size(), &out, &eof);
    EXPECT_EQ(ok, c.item);
    EXPECT_EQ(eof, c.end_of_file);
    if (!ok) continue;
    // The name is padded with blanks to 46 bytes, so a blank item gives 46 blanks and not an empty
    // string.
    EXPECT_EQ(std::string(out.name), padded(c.name, 46));
    EXPECT_STREQ(out.file, c.file);
  }
}

TEST(TitleLine, LongLineKeepsItsFileWhole) {
  // Longer than the 81 bytes a line was once read in: the title is cut to
  // 46 bytes, the file name stays whole instead of being cut into another.
  std::string title(75, 't');
  // The line has 90 bytes: 75 of title, a tab, 12 of file name and the line end. The file name
  // covers offsets 76 to 87, so a cut at 81 bytes would fall inside it.
  std::string line = title + "\tlongname.txt\r\n";
  TitleLine out;
  bool eof = false;
  ASSERT_TRUE(parse_title_line(line.data(), line.size(), &out, &eof));
  EXPECT_EQ(std::string(out.name), std::string(46, 't'));
  EXPECT_STREQ(out.file, "LONGNAME.TXT");
}

// --- The new-file rule ------------------------------------------------------

TEST(DaysInMonth, LeapYears) {
  EXPECT_EQ(dos::days_in_month(2023, 2), 28);
  EXPECT_EQ(dos::days_in_month(2024, 2), 29);
  // A year divisible by 100 is a leap year only if 400 divides it too: 1900 is not one, 2000 is. A
  // plain test for division by 4 would get 1900 wrong.
  EXPECT_EQ(dos::days_in_month(1900, 2), 28);
  EXPECT_EQ(dos::days_in_month(2000, 2), 29);
  EXPECT_EQ(dos::days_in_month(2024, 4), 30);
  EXPECT_EQ(dos::days_in_month(2024, 12), 31);
}

class IsNewTest : public ListFixture {};

// A file is new when its date is not before a reference day. That day is today, or yesterday while
// the hour is still below the delay.
TEST_F(IsNewTest, ReferenceDayByClockAndDelay) {
  struct Case {
    const char* label;
    int year, month, day, hour, minute;
    int delay;
    int file_year, file_month, file_day;
    bool is_new;
  };
  // With a delay of 5 on 15 June, 4:59 still has 14 June as its reference day, and 5:00 has 15
  // June. Stepping back a day must also cross months and years: from 1 March it leads to 28
  // February in 2023 but to 29 February in 2024, and from 1 January 2024 to 31 December 2023. The
  // pairs of rows around such a date pin the day from both sides.
  const Case cases[] = {
      {"today", 2024, 6, 15, 12, 0, 0, 2024, 6, 15, true},
      {"yesterday without delay", 2024, 6, 15, 0, 0, 0, 2024, 6, 14, false},
      {"yesterday before the delay hour", 2024, 6, 15, 4, 59, 5, 2024, 6, 14, true},
      {"yesterday at the delay hour", 2024, 6, 15, 5, 0, 5, 2024, 6, 14, false},
      {"two days ago before the delay hour", 2024, 6, 15, 4, 0, 5, 2024, 6, 13, false},
      {"just after midnight", 2024, 6, 15, 0, 0, 1, 2024, 6, 14, true},
      {"just before midnight", 2024, 6, 15, 23, 59, 15, 2024, 6, 14, false},
      {"a later date counts as new", 2024, 6, 15, 12, 0, 0, 2025, 1, 1, true},
      {"1 March before delay: 28 February", 2023, 3, 1, 2, 0, 5, 2023, 2, 28, true},
      {"1 March before delay: not 27 February", 2023, 3, 1, 2, 0, 5, 2023, 2, 27, false},
      {"leap year: 29 February", 2024, 3, 1, 2, 0, 5, 2024, 2, 29, true},
      {"leap year: not 28 February", 2024, 3, 1, 2, 0, 5, 2024, 2, 28, false},
      {"1 May: 30 April", 2024, 5, 1, 2, 0, 5, 2024, 4, 30, true},
      {"1 May: not 29 April", 2024, 5, 1, 2, 0, 5, 2024, 4, 29, false},
      {"1 August: 31 July", 2024, 8, 1, 2, 0, 5, 2024, 7, 31, true},
      {"1 January: 31 December", 2024, 1, 1, 2, 0, 5, 2023, 12, 31, true},
      {"1 January: not 30 December", 2024, 1, 1, 2, 0, 5, 2023, 12, 30, false},
      {"1 January after delay", 2024, 1, 1, 5, 0, 5, 2023, 12, 31, false},
      {"earlier year", 2024, 1, 1, 12, 0, 0, 2023, 12, 31, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    freeze(c.year, c.month, c.day, c.hour, c.minute);
    // The delay shares mode_flags with other settings, so its bits are cleared first and the new
    // value is shifted in. Without the clearing, the delay of an earlier row would mix with this
    // one.
    settings().mode_flags = static_cast<uint16_t>((settings().mode_flags & ~MODE_DELAY_MASK) |
                                                  (c.delay << MODE_DELAY_SHIFT));
    EXPECT_EQ(is_new(dos::pack_date(c.file_year, c.file_month, c.file_day)), c.is_new ? 1 : 0);
  }
}

TEST_F(IsNewTest, FileStateOfPresentNewAndOldFiles) {
  file("new.txt", "x");
  file("old.txt", "x");
  // The clock is not set here, so the test relies on the fixture's starting date, for which 15
  // June 2024 counts as new and 1 June does not.
  date("NEW.TXT", 2024, 6, 15);
  date("OLD.TXT", 2024, 6, 1);
  EXPECT_EQ(file_state("NEW.TXT"), ITEM_PRESENT | ITEM_NEW);
  // The full path and a bare name reach files in the same place, as C:\ARC is the directory the
  // bare names are resolved in.
  EXPECT_EQ(file_state("C:\\ARC\\OLD.TXT"), ITEM_PRESENT);
  EXPECT_EQ(file_state("MISSING.TXT"), 0);
}

// --- Builders ---------------------------------------------------------------

class BuildTest : public ListFixture {
 protected:
  // Returns the names in view order. It reads the dir member of the payload, so it fits SECT_DIR
  // sections and no other kind.
  static std::vector<std::string> dir_names(const SectionRec& sec) {
    std::vector<std::string> names;
    for (int j = 0; j < sec.view_count(0); ++j)
      names.emplace_back(view_item(sec, 0, j).payload.dir.name);
    return names;
  }
};

TEST_F(BuildTest, FileSectionMarksAndReusesItsItem) {
  // The reference stays bound to the table's record, so the checks below see what build_section
  // writes there.
  SectionRec& sec = section(0, SECT_FILE, "memo.txt");
  file("memo.txt", "hello");
  date("MEMO.TXT", 2024, 6, 15);
  ASSERT_EQ(build_section(0), 0);
  EXPECT_EQ(sec.view_first(0), 0);
  EXPECT_EQ(sec.view_count(0), 1);
  EXPECT_EQ(sec.flags, SECT_PRESENT | SECT_NEW);
  EXPECT_EQ(item(0).flags, ITEM_USED | ITEM_PRESENT | ITEM_NEW);
  EXPECT_EQ(item_family(item(0)), 0);
  EXPECT_STREQ(item(0).payload.file.name, "memo.txt");
  EXPECT_EQ(item(0).section, 0);

  // The item outlives its file: the rebuild keeps record 0 and ITEM_USED but drops the present and
  // new marks from both the item and the section.
  remove("memo.txt");
  ASSERT_EQ(build_section(0), 0);
  EXPECT_EQ(sec.view_first(0), 0);
  EXPECT_EQ(sec.flags, 0);
  EXPECT_EQ(item(0).flags, ITEM_USED);
  // allocate_item returns the index of the record it hands out, so 1 shows that record 0 is the
  // only one in use. The call takes a record itself, so it comes last.
  EXPECT_EQ(allocate_item(), 1);  // the rebuild took no record
}

TEST_F(BuildTest, RuleAndEnd) {
  section(0, SECT_RULE, "");
  EXPECT_EQ(build_section(0), 0);
  // A view_first of -1 marks a view without records. A rule has nothing to list, yet building it
  // succeeds.
  EXPECT_EQ(list_sections()[0].view_first(0), -1);
  EXPECT_EQ(build_section(1), -1);  // SECT_END
  // An index just outside the table on either side is refused with the same -1 as the end mark.
  EXPECT_EQ(build_section(-1), -1);
  EXPECT_EQ(build_section(section_max()), -1);
}

TEST_F(BuildTest, DirectoryListsFilesInDosNameOrder) {
  SectionRec& sec = section(0, SECT_DIR, "logs");
  file("logs/b.log", "x");
  file("logs/A.LOG", "x");
  file("logs/c.log", "x");
  // Neither the dot file nor the subdirectory below may show up in the list.
  file("logs/.hidden", "x");
  tree_.dir("c/arc/logs/sub");
  date("LOGS\\B.LOG", 2024, 6, 15);
  date("LOGS\\A.LOG", 2024, 1, 1);
  date("LOGS\\C.LOG", 2024, 1, 1);
  ASSERT_EQ(build_section(0), 0);
  EXPECT_EQ(dir_names(sec), (std::vector<std::string>{"A.LOG", "B.LOG", "C.LOG"}));
  // One new file, B.LOG, is enough to mark the whole section as new.
  EXPECT_EQ(sec.flags, SECT_PRESENT | SECT_NEW);
  // The mask limits the comparison to the low six bits; the family is checked separately through
  // item_family.
  EXPECT_EQ(view_item(sec, 0, 0).flags & 0x3F, ITEM_USED | ITEM_PRESENT);
  EXPECT_EQ(view_item(sec, 0, 1).flags & 0x3F, ITEM_USED | ITEM_PRESENT | ITEM_NEW);
  EXPECT_EQ(item_family(view_item(sec, 0, 2)), 1);
  EXPECT_EQ(view_item(sec, 0, 2).section, 0);
}

TEST_F(BuildTest, DirectoryRescanLeavesPlaceholdersForLostFiles) {
  SectionRec& sec = section(0, SECT_DIR, "LOGS");
  for (const char* name : {"1.LOG", "2.LOG", "3.LOG", "4.LOG", "5.LOG"})
    file(std::string("LOGS/") + name);
  ASSERT_EQ(build_section(0), 0);
  ASSERT_EQ(sec.view_count(0), 5);
  remove("LOGS/2.LOG");
  remove("LOGS/4.LOG");
  clear_section_marks(0, 1);
  ASSERT_EQ(build_section(0), 0);
  // The three files left move up into the first records in name order, and the two spare records
  // at the end become placeholders, so the count stays at 5.
  EXPECT_EQ(sec.view_count(0), 5);
  EXPECT_EQ(dir_names(sec), (std::vector<std::string>{"1.LOG", "3.LOG", "5.LOG",
                                                      "--- DELETEED ----", "--- DELETEED ----"}));
  EXPECT_EQ(allocate_item(), 5);  // still the same five records
}

TEST_F(BuildTest, DirectoryRescanKeepsItsCountWhenFilesAreAdded) {
  SectionRec& sec = section(0, SECT_DIR, "LOGS");
  file("LOGS/B.LOG");
  file("LOGS/D.LOG");
  ASSERT_EQ(build_section(0), 0);
  section(1, SECT_FILE, "X");
  ASSERT_EQ(build_section(1), 0);  // takes record 2, right after the directory
  file("LOGS/A.LOG");
  file("LOGS/C.LOG");
  ASSERT_EQ(build_section(0), 0);
  // The files now sort to A, B, C, D, but the section holds two records, so C.LOG and D.LOG drop
  // out, although D.LOG was listed before. A third entry would land in record 2, which belongs to
  // section 1.
  EXPECT_EQ(dir_names(sec), (std::vector<std::string>{"A.LOG", "B.LOG"}));
  EXPECT_STREQ(item(2).payload.file.name, "X");
}

TEST_F(BuildTest, EmptiedDirectoryBecomesPlaceholdersAndAMissingOneStays) {
  SectionRec& sec = section(0, SECT_DIR, "LOGS");
  file("LOGS/A.LOG");
  file("LOGS/B.LOG");
  ASSERT_EQ(build_section(0), 0);
  SectionRec& other = section(1, SECT_DIR, "GONE");
  file("GONE/X.LOG");
  ASSERT_EQ(build_section(1), 0);

  remove("LOGS/A.LOG");
  remove("LOGS/B.LOG");
  // An emptied directory and a missing one are treated differently: here the records turn into
  // placeholders, while below, with the directory itself gone, the old entry stays listed.
  ASSERT_EQ(build_section(0), 0);
  EXPECT_EQ(dir_names(sec), (std::vector<std::string>{"--- DELETEED ----", "--- DELETEED ----"}));

  remove("GONE/X.LOG");
  remove("GONE");
  ASSERT_EQ(build_section(1), 0);
  EXPECT_EQ(dir_names(other), (std::vector<std::string>{"X.LOG"}));
}

TEST_F(BuildTest, EmptyDirectoryStaysUnbuilt) {
  tree_.dir("c/arc/empty");
  SectionRec& sec = section(0, SECT_DIR, "EMPTY");
  ASSERT_EQ(build_section(0), 0);
  // Placeholders stand in for records a section already has. A first build that finds no files
  // takes none, and still returns 0.
  EXPECT_EQ(sec.view_first(0), -1);
  EXPECT_EQ(sec.view_count(0), 0);
}

TEST_F(BuildTest, TitledCollectionMarksTheFilesItNames) {
  SectionRec& sec = section(0, SECT_TITLED, "novel");
  // The titles come from a file beside the directory, with the section path plus "_" as its name;
  // the files they name lie inside the directory.
  sjis_file("novel_",
            "第一章\tchap1.txt\r\n"
            "第二章\tchap2.txt\r\n"
            "\r\n"
            "あとがき\tafter.txt\r\n"
            "\x1a"
            "ignored\tignored.txt\r\n");
  file("novel/chap1.txt", "x");
  file("novel/after.txt", "x");
  file("novel/other.txt", "x");
  date("NOVEL\\CHAP1.TXT", 2024, 6, 15);
  date("NOVEL\\AFTER.TXT", 2024, 6, 1);
  ASSERT_EQ(build_section(0), 0);
  // Three items: the CR LF line is skipped, Ctrl-Z ends the list before the "ignored" line, and
  // other.txt is not listed because no title names it.
  ASSERT_EQ(sec.view_count(0), 3);
  // Padding counts bytes, not characters: the three characters take 6 bytes in Shift-JIS, so 40
  // blanks follow.
  EXPECT_EQ(std::string(view_item(sec, 0, 0).payload.titled.name),
            padded(sjis::from_utf8("第一章"), 46));
  EXPECT_STREQ(view_item(sec, 0, 1).payload.titled.file, "CHAP2.TXT");
  EXPECT_EQ(view_item(sec, 0, 0).flags & 0x3F, ITEM_USED | ITEM_PRESENT | ITEM_NEW);
  EXPECT_EQ(view_item(sec, 0, 1).flags & 0x3F, ITEM_USED);
  EXPECT_EQ(view_item(sec, 0, 2).flags & 0x3F, ITEM_USED | ITEM_PRESENT);
  EXPECT_EQ(sec.flags, SECT_PRESENT | SECT_NEW);
  EXPECT_EQ(item_family(view_item(sec, 0, 2)), 1);

  // A rebuild keeps the count, even when the title file grew.
  sjis_file("novel_", "1\tchap1.txt\r\n2\tchap2.txt\r\n3\tafter.txt\r\n4\tnew.txt\r\n");
  ASSERT_EQ(build_section(0), 0);
  EXPECT_EQ(sec.view_count(0), 3);
  // The text is read afresh although the count is fixed, so the first record now has the new title
  // and the fourth line finds no record.
  EXPECT_EQ(std::string(view_item(sec, 0, 0).payload.titled.name), padded("1", 46));
}

TEST_F(BuildTest, TitledMarksOnlyFilesTheDirectorySearchWouldList) {
  SectionRec& sec = section(0, SECT_TITLED, "COL");
  file("COL_",
       "plain\ta.txt\r\n"
       "same file again\tA.TXT\r\n"
       "a directory\tsub\r\n"
       "a pattern\t*.txt\r\n"
       "a path\tsub\\b.txt\r\n"
       "not 8.3\tlongername.text\r\n");
  file("COL/A.TXT");
  // This file makes both "sub" and "sub\\b.txt" point at something that exists, so those lines
  // stay unmarked because of their form and not because nothing is there.
  file("COL/SUB/B.TXT");
  file("COL/longername.text");  // listed under an alias only
  ASSERT_EQ(build_section(0), 0);
  // Each line gets an item, even when it cannot match a file; what differs is the present mark.
  // Two lines may name the same file, and then both are marked.
  ASSERT_EQ(sec.view_count(0), 6);
  EXPECT_TRUE(has_flag(view_item(sec, 0, 0), ITEM_PRESENT));
  EXPECT_TRUE(has_flag(view_item(sec, 0, 1), ITEM_PRESENT));
  for (int j = 2; j < 6; ++j) EXPECT_FALSE(has_flag(view_item(sec, 0, j), ITEM_PRESENT)) << j;
}

// A tag belongs to a file name, not to a record number. In the first case A and C fill two records
// and C is tagged; once B.TXT exists, the records hold A and B, so the tag must vanish and not
// pass to B in C's old place.
TEST_F(BuildTest, RebuildKeepsEachTagWithItsFile) {
  struct Case {
    const char* label;
    uint8_t kind;
    std::string title_before;  // titled sections only
    std::vector<std::string> files;
    const char* tag;  // the file tagged before the rebuild
    std::string title_after;
    std::vector<std::string> added;
    std::vector<std::string> removed;
    std::vector<std::string> listed;  // after the rebuild
    // Runs parallel to listed: entry j tells whether the item at position j must have the tag
    // after the rebuild.
    std::vector<bool> tagged;
  };
  const std::string ac = "a\tA.TXT\r\nc\tC.TXT\r\n";
  const Case cases[] = {
      {"directory: a file sorted in before the tagged one",
       SECT_DIR,
       "",
       {"A.TXT", "C.TXT"},
       "C.TXT",
       "",
       {"B.TXT"},
       {},
       {"A.TXT", "B.TXT"},
       {false, false}},
      {"directory: a file sorted in after the tagged one",
       SECT_DIR,
       "",
       {"A.TXT", "C.TXT"},
       "A.TXT",
       "",
       {"B.TXT"},
       {},
       {"A.TXT", "B.TXT"},
       {true, false}},
      {"directory: the tagged file moves up",
       SECT_DIR,
       "",
       {"A.TXT", "B.TXT", "C.TXT"},
       "C.TXT",
       "",
       {},
       {"A.TXT"},
       {"B.TXT", "C.TXT", "--- DELETEED ----"},
       {false, true, false}},
      {"directory: the tagged file is gone",
       SECT_DIR,
       "",
       {"A.TXT", "B.TXT"},
       "B.TXT",
       "",
       {},
       {"B.TXT"},
       {"A.TXT", "--- DELETEED ----"},
       {false, false}},
      {"titled: a line added before the tagged one",
       SECT_TITLED,
       ac,
       {"A.TXT", "C.TXT"},
       "C.TXT",
       "a\tA.TXT\r\nb\tB.TXT\r\n"
       "c\tC.TXT\r\n",
       {"B.TXT"},
       {},
       {"A.TXT", "B.TXT"},
       {false, false}},
      {"titled: the tagged line moves up",
       SECT_TITLED,
       ac,
       {"A.TXT", "C.TXT"},
       "C.TXT",
       "c\tC.TXT\r\na\tA.TXT\r\n",
       {},
       {},
       {"C.TXT", "A.TXT"},
       {true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Starts with fresh tables, as a section built in the round before would keep its record
    // count.
    use_tables(20, 200);
    tree_.dir("c/arc/MAIL");
    for (const auto& f : c.files) file("MAIL/" + f);
    if (c.kind == SECT_TITLED) file("MAIL_", c.title_before);
    SectionRec& sec = section(0, c.kind, "MAIL");
    ASSERT_EQ(build_section(0), 0);
    auto listed = [&](int j) -> std::string {
      // The two kinds store the file name in different payload members, so the kind decides which
      // one to read.
      const ItemRec& it = view_item(sec, 0, j);
      return c.kind == SECT_DIR ? it.payload.dir.name : it.payload.titled.file;
    };
    for (int j = 0; j < sec.view_count(0); ++j)
      if (listed(j) == c.tag) set_flag(view_item(sec, 0, j), ITEM_TAGGED, true);
    // The flag above is set directly, so the counter has to be set by hand. Starting at 2 and not
    // 1 shows whether a rebuild takes off just the lost tag or resets the counter.
    shared_state().tag_count = 2;  // this tag and one of another section

    for (const auto& f : c.added) file("MAIL/" + f);
    for (const auto& f : c.removed) remove("MAIL/" + f);
    if (c.kind == SECT_TITLED) file("MAIL_", c.title_after);
    clear_section_marks(0, 1);
    ASSERT_EQ(build_section(0), 0);

    ASSERT_EQ(sec.view_count(0), static_cast<int>(c.listed.size()));
    int tags = 0;
    for (int j = 0; j < sec.view_count(0); ++j) {
      SCOPED_TRACE(j);
      EXPECT_EQ(listed(j), c.listed[j]);
      EXPECT_EQ(has_flag(view_item(sec, 0, j), ITEM_TAGGED), c.tagged[j]);
      if (c.tagged[j]) ++tags;
    }
    // A tag that survives leaves the counter at 2, and one whose file drops out of the list lowers
    // it to 1.
    EXPECT_EQ(shared_state().tag_count, 1 + tags);
    // The cases share the MAIL directory, so files left behind would be listed in the next case.
    for (const auto& f : c.files) remove("MAIL/" + f);
    for (const auto& f : c.added) remove("MAIL/" + f);
  }
}

TEST_F(BuildTest, PlaceholderIsNeitherPresentNorTaggable) {
  SectionRec& sec = section(0, SECT_DIR, "LOGS");
  file("LOGS/A.LOG");
  file("LOGS/B.LOG");
  date("LOGS\\B.LOG", 2024, 6, 15);
  ASSERT_EQ(build_section(0), 0);
  // Confirms that the record did have the present and new marks; otherwise their absence after the
  // rebuild would prove nothing.
  ASSERT_EQ(view_item(sec, 0, 1).flags & 0x3F, ITEM_USED | ITEM_PRESENT | ITEM_NEW);
  remove("LOGS/B.LOG");
  clear_section_marks(0, 1);
  ASSERT_EQ(build_section(0), 0);
  EXPECT_STREQ(view_item(sec, 0, 1).payload.dir.name, "--- DELETEED ----");
  // The placeholder keeps its record in use but inherits neither mark from the file that was
  // there.
  EXPECT_EQ(view_item(sec, 0, 1).flags & 0x3F, ITEM_USED);
  EXPECT_EQ(view_item(sec, 0, 0).flags & 0x3F, ITEM_USED | ITEM_PRESENT);
}

TEST_F(BuildTest, TitledWithoutTitleFileStaysUnbuilt) {
  SectionRec& sec = section(0, SECT_TITLED, "NOVEL");
  file("NOVEL/A.TXT");
  // Without a title file there is nothing to list, even though the directory holds a file. This is
  // no error: the build returns 0 and takes no records.
  ASSERT_EQ(build_section(0), 0);
  EXPECT_EQ(sec.view_first(0), -1);
  EXPECT_EQ(sec.flags, 0);
}

// A forum has three views over two board files: view 0 lists the boards of the "_" file, view 1
// those of the "#" file, and view 2 repeats the boards of view 0 for the logs of the third family.
class ForumTest : public BuildTest {
 protected:
  // Board lists of forum FSPORT: boards 1, 2, 5 and 12 in the first list,
  // 3 and 13 in the second.
  void write_board_files(const std::string& dir = "") {
    // The header line in the middle must be passed over without taking a record or ending the
    // list.
    file(dir + "FSPORT_",
         " 1 BASE    (0010)   06/15   Baseball\r\n"
         "header text that is no board line\r\n"
         " 2 SOCCER  (0200)   06/14   Soccer\r\n"
         " 5 TENNIS  (0003)   06/13   Tennis\r\n"
         "12 GOLF    (0040)   06/12   Golf\r\n");
    // The counts of this list are differences: 100 - 30 gives 70 for board 3, and 5 - 1 gives 4
    // for board 13.
    file(dir + "FSPORT#",
         "   3  0100  (0030)  06/15   Talk\r\n"
         "  13  0005  (0001)  06/15   Chat\r\n");
  }
};

TEST_F(ForumTest, BoardListsAndLogsOfAllFamilies) {
  // Assigning the whole word also sets the delay to 0, so yesterday's files do not count as new
  // here.
  settings().mode_flags = MODE_WARNING;
  SectionRec& sec = section(0, SECT_FORUM, "FSPORT");
  write_board_files();
  file("FSPORT~B");  // the banner's log
  file("FSPORT_1");
  file("FSPORT_5");
  file("FSPORT#3");
  file("FSPORT%2");      // board 2: only the third family
  file("FSPORT&2");      // board 12 of the third family
  file("FSPORT_9");      // board 9 is in no list
  file("FSPORT_1.TXT");  // an extension: not a log
  date("FSPORT_5", 2024, 6, 15);
  date("FSPORT#3", 2024, 6, 15);
  ASSERT_EQ(build_section(0), 0);

  // Records: banner and view 0, then view 2, then view 1.
  EXPECT_EQ(sec.view_first(0), 0);
  // The banner and four boards make 5 records, 0 to 4. View 2 has as many, 5 to 9, and view 1 has
  // no banner, so its two boards take 10 and 11.
  EXPECT_EQ(sec.view_count(0), 5);
  EXPECT_EQ(sec.view_first(2), 5);
  EXPECT_EQ(sec.view_count(2), 5);
  EXPECT_EQ(sec.view_first(1), 10);
  EXPECT_EQ(sec.view_count(1), 2);

  const ItemRec& banner = view_item(sec, 0, 0);
  EXPECT_STREQ(banner.payload.forum.board_title, text::TEXT_FORUM_BANNER);
  EXPECT_EQ(banner.payload.forum.msg_count, 0);
  EXPECT_STREQ(banner.payload.forum.date, "");
  // Board 0 stands for the banner. It is present here because its own log, FSPORT~B, exists.
  EXPECT_EQ(item_board(banner), 0);
  EXPECT_EQ(item_family(banner), 1);
  EXPECT_TRUE(has_flag(banner, ITEM_PRESENT));

  struct Want {
    int view, j, board, family, count;
    uint16_t flags;
  };
  // ITEM_ALT marks a board that has a log in the third family, and is set in both views. Board 2
  // has just FSPORT%2, so view 0 shows it as ALT without PRESENT, and view 2 as both. Board 1 has
  // just FSPORT_1, so it is present in view 0 and merely used in view 2.
  const Want wants[] = {
      {0, 1, 1, 1, 10, ITEM_USED | ITEM_PRESENT},
      {0, 2, 2, 1, 200, ITEM_USED | ITEM_ALT},
      {0, 3, 5, 1, 3, ITEM_USED | ITEM_PRESENT | ITEM_NEW},
      {0, 4, 12, 1, 40, ITEM_USED | ITEM_ALT},
      {2, 2, 2, 3, 200, ITEM_USED | ITEM_PRESENT | ITEM_ALT},
      {2, 4, 12, 3, 40, ITEM_USED | ITEM_PRESENT | ITEM_ALT},
      {2, 1, 1, 3, 10, ITEM_USED},
      {1, 0, 3, 2, 70, ITEM_USED | ITEM_PRESENT | ITEM_NEW},
      {1, 1, 13, 2, 4, ITEM_USED},
  };
  for (const auto& w : wants) {
    SCOPED_TRACE(std::to_string(w.view) + "/" + std::to_string(w.j));
    const ItemRec& it = view_item(sec, w.view, w.j);
    EXPECT_EQ(item_board(it), w.board);
    EXPECT_EQ(item_family(it), w.family);
    EXPECT_EQ(it.payload.forum.msg_count, w.count);
    EXPECT_EQ(it.flags & 0x3F, w.flags);
    EXPECT_EQ(it.section, 0);
  }
  EXPECT_EQ(std::string(view_item(sec, 0, 1).payload.forum.board_title), padded("Baseball", 40));
  EXPECT_STREQ(view_item(sec, 0, 1).payload.forum.date, "06/15");
  EXPECT_EQ(sec.flags, SECT_PRESENT | SECT_NEW);

  // Board 9's log is in no list: the user is sent to the board file.
  EXPECT_EQ(list_message_log().warnings, 1);
  EXPECT_STREQ(list_message_log().last_warning_title, "FSPORT_9");
  EXPECT_STREQ(list_message_log().last_warning, text::MSG_UPDATE_BOARD_FILE);

  // A view-0 item without its own log names the third family's.
  char out[ITEM_NAME_BYTES];
  item_file_name(NameForm::FileName, sec.view_first(0) + 2, out, UseFamily::Yes);
  EXPECT_STREQ(out, "FSPORT%2");
}

TEST_F(ForumTest, NoWarningWithoutTheSetting) {
  section(0, SECT_FORUM, "FSPORT");
  write_board_files();
  file("FSPORT_9");
  ASSERT_EQ(build_section(0), 0);
  EXPECT_EQ(list_message_log().warnings, 0);
}

TEST_F(ForumTest, ListFlagKeepsTheLogsInTheSectionDirectory) {
  set_list_flag(true);
  SectionRec& sec = section(0, SECT_FORUM, "FSPORT");
  write_board_files();
  file("FSPORT/FSPORT_1");
  file("FSPORT/FSPORT#3");
  file("FSPORT/OTHER_5");  // not this forum's name
  file("FSPORT_5");        // the list directory is not looked at
  ASSERT_EQ(build_section(0), 0);
  EXPECT_TRUE(has_flag(view_item(sec, 0, 1), ITEM_PRESENT));
  // Index 3 is board 5. Neither OTHER_5 in the section directory nor FSPORT_5 in the list
  // directory may mark it.
  EXPECT_FALSE(has_flag(view_item(sec, 0, 3), ITEM_PRESENT));
  EXPECT_TRUE(has_flag(view_item(sec, 1, 0), ITEM_PRESENT));
  char out[ITEM_NAME_BYTES];
  item_file_name(NameForm::FullPath, sec.view_first(0) + 1, out, UseFamily::Yes);
  EXPECT_STREQ(out, "C:\\ARC\\FSPORT\\FSPORT_1");
}

TEST_F(ForumTest, LogsOfAForumInASubdirectory) {
  struct Case {
    const char* label;
    bool list_flag;
    const char* log_dir;
  };
  const Case cases[] = {
      {"logs beside the board file", false, "SUB/"},
      {"logs in the section directory", true, "SUB/FPC/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    use_tables(20, 200);
    set_list_flag(c.list_flag);
    // The log names start with the last part of the path, FPC, while the directory part only says
    // where to look.
    SectionRec& sec = section(0, SECT_FORUM, "SUB\\FPC");
    file("SUB/FPC_",
         " 1 BASE    (0010)   06/15   Baseball\r\n"
         " 2 SOCCER  (0200)   06/14   Soccer\r\n");
    file(std::string(c.log_dir) + "FPC_1");
    file(std::string(c.log_dir) + "FPC_2");
    ASSERT_EQ(build_section(0), 0);
    ASSERT_EQ(sec.view_count(0), 3);
    // There is no FPC~B, so the banner is not present, but the logs of the boards still mark the
    // section.
    EXPECT_FALSE(has_flag(view_item(sec, 0, 0), ITEM_PRESENT));
    EXPECT_TRUE(has_flag(view_item(sec, 0, 1), ITEM_PRESENT));
    EXPECT_TRUE(has_flag(view_item(sec, 0, 2), ITEM_PRESENT));
    EXPECT_EQ(sec.flags & SECT_PRESENT, SECT_PRESENT);
    // Removes the logs so that the second case finds none left from the first and has to look in
    // its own directory.
    remove(std::string(c.log_dir) + "FPC_1");
    remove(std::string(c.log_dir) + "FPC_2");
  }
}

TEST_F(ForumTest, RescanOfAGrownBoardListKeepsItsCount) {
  SectionRec& sec = section(0, SECT_FORUM, "FSPORT");
  write_board_files();
  ASSERT_EQ(build_section(0), 0);
  section(1, SECT_FILE, "NEXT");
  ASSERT_EQ(build_section(1), 0);
  // This record comes directly after those of the forum, so any growth of the forum's views would
  // overwrite it.
  const int next_item = list_sections()[1].view_first(0);

  file("FSPORT_",
       " 1 BASE    (0011)   06/15   Baseball\r\n"
       " 2 SOCCER  (0200)   06/14   Soccer\r\n"
       " 3 RUGBY   (0001)   06/14   Rugby\r\n"
       " 5 TENNIS  (0003)   06/13   Tennis\r\n"
       "12 GOLF    (0040)   06/12   Golf\r\n"
       "14 CHESS   (0040)   06/12   Chess\r\n");
  file("FSPORT#",
       "   3  0100  (0030)  06/15   Talk\r\n"
       "   4  0100  (0030)  06/15   More\r\n"
       "  13  0005  (0001)  06/15   Chat\r\n");
  file("FSPORT_3");
  clear_section_marks(0, 1);
  ASSERT_EQ(build_section(0), 0);
  // The first list now has six boards, seven entries with the banner, but the view keeps 5: the
  // banner and boards 1, 2, 3 and 5. Boards 12 and 14 drop out, and board 3 moves in at index 3.
  // View 1 likewise keeps boards 3 and 4 and loses 13.
  EXPECT_EQ(sec.view_count(0), 5);
  EXPECT_EQ(sec.view_count(1), 2);
  EXPECT_EQ(sec.view_count(2), 5);
  EXPECT_EQ(item_board(view_item(sec, 0, 3)), 3);
  EXPECT_EQ(view_item(sec, 0, 1).payload.forum.msg_count, 11);
  EXPECT_TRUE(has_flag(view_item(sec, 0, 3), ITEM_PRESENT));
  EXPECT_EQ(item_board(view_item(sec, 2, 3)), 3);
  EXPECT_EQ(item_family(view_item(sec, 2, 3)), 3);
  EXPECT_EQ(item_board(view_item(sec, 1, 1)), 4);
  EXPECT_STREQ(item(next_item).payload.file.name, "NEXT");  // nothing overwritten
}

TEST_F(ForumTest, MissingBoardFilesLeaveOnlyTheBanner) {
  SectionRec& sec = section(0, SECT_FORUM, "FSPORT");
  ASSERT_EQ(build_section(0), 0);
  // The banner takes record 0, yet the count stays 0 when no board line was found. Whether the
  // view was built therefore shows in view_first, not in the count.
  EXPECT_EQ(sec.view_first(0), 0);
  EXPECT_EQ(sec.view_count(0), 0);
  EXPECT_EQ(sec.view_first(1), -1);
  EXPECT_EQ(sec.view_first(2), -1);
  EXPECT_EQ(allocate_item(), 1);
}

TEST_F(ForumTest, HugeBoardFileWithoutBoardLines) {
  section(0, SECT_FORUM, "FSPORT");
  std::string junk;
  // Puts more than 5 MB of other lines before the one board line, which also has no line end.
  // Finding it shows that the file is read to its end and that lines without a board take no
  // records.
  for (int i = 0; junk.size() < 5 * 1024 * 1024; ++i)
    junk += "no board line here " + std::to_string(i) + "\r\n";
  junk += " 7 LAST    (0001)   06/15   Last";
  file("FSPORT_", junk);
  ASSERT_EQ(build_section(0), 0);
  const SectionRec& sec = list_sections()[0];
  // The banner and board 7.
  ASSERT_EQ(sec.view_count(0), 2);
  EXPECT_EQ(item_board(view_item(sec, 0, 1)), 7);
}

// --- A full item table ------------------------------------------------------

TEST_F(BuildTest, FullItemTableIsReportedByEveryBuilder) {
  struct Case {
    const char* label;
    uint8_t kind;
    // The number of records left for the tested section, chosen so that the table runs out at the
    // step the label names. The forum needs 3 records for view 0, 3 for view 2 and 2 for view 1:
    // with 2 it fails in view 0, with 4 in view 2, and with 6 at the start of view 1.
    int imax;
  };
  const Case cases[] = {
      {"file", SECT_FILE, 0},          {"directory", SECT_DIR, 2},
      {"titled", SECT_TITLED, 1},      {"forum banner", SECT_FORUM, 0},
      {"forum view 0", SECT_FORUM, 2}, {"forum view 2", SECT_FORUM, 4},
      {"forum view 1", SECT_FORUM, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // One record is always taken by section 0, so imax counts from 1.
    use_tables(4, c.imax + 1);
    // Without the reset, the errors of earlier cases would add up and the check for exactly one
    // would fail.
    list_message_log_reset();
    section(0, SECT_FILE, "FIRST");
    ASSERT_EQ(build_section(0), 0);
    file("D/A");
    file("D/B");
    file("D/C");
    file("T_", "a\ta\r\nb\tb\r\n");
    file("F_", " 1 BASE    (0010)   06/15   Baseball\r\n 2 BASE    (0010)   06/15   B\r\n");
    file("F#", "   3  0100  (0030)  06/15   Talk\r\n   4  0100  (0030)  06/15   Talk\r\n");
    const char* path = c.kind == SECT_DIR      ? "D"
                       : c.kind == SECT_TITLED ? "T"
                       : c.kind == SECT_FORUM  ? "F"
                                               : "X";
    section(1, c.kind, path);
    EXPECT_EQ(build_section(1), -1);
    EXPECT_EQ(list_message_log().errors, 1);
    EXPECT_STREQ(list_message_log().last_error, text::MSG_ITEMS_FULL);
    EXPECT_EQ(allocate_item(), -1);  // what was taken stays taken
    // What was taken is a consistent view: a rebuild stays inside it.
    const SectionRec& sec = list_sections()[1];
    for (int v = 0; v < VIEW_COUNT; ++v) {
      // Views the build did not reach still have -1 and hold no range to check.
      if (sec.view_first(v) < 0) continue;
      EXPECT_LE(sec.view_first(v) + sec.view_count(v), item_max());
    }
    // Directory and titled sections got some records before the table ran out, and a rebuild fills
    // just those, so it succeeds. The file section got none and has to ask again, and a forum also
    // reports failure in each of its cases.
    bool rebuilds = c.kind == SECT_DIR || c.kind == SECT_TITLED;
    EXPECT_EQ(build_section(1), rebuilds ? 0 : -1);
    // Record 0 belongs to the other section and must survive both the failed build and the
    // rebuild.
    EXPECT_STREQ(item(0).payload.file.name, "FIRST");
  }
}

}  // namespace
