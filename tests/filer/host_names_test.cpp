// Real names where the filer has room for them: the information line shows
// the host name of the cursor entry where it is not the DOS name, and the
// one-column layout shows it in the free part of each row. The other
// layouts, and entries whose host name is their DOS name, stay as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filer_fixture.h"

namespace {

// Each host name, the DOS name the filer lists it by, and what the screen
// shows of it: in a one-column row (26 columns free) and in the
// information line (31 columns from column 50). "" where the name is its
// DOS name and nothing is added.
struct NameCase {
  std::string host;  // as the file system holds it
  std::string dos;   // UTF-8, as the cell shows it
  std::string row;
  std::string info;
};

const std::vector<NameCase>& name_cases() {
  static const std::vector<NameCase> cases = {
      {"name with spaces.txt", "NAMEWI~1.TXT", "name with spaces.txt", "name with spaces.txt"},
      {"readme.txt", "README.TXT", "readme.txt", "readme.txt"},
      {"Mixed.Log", "MIXED.LOG", "Mixed.Log", "Mixed.Log"},
      {"日本語のファイル名.txt", "日本語~1.TXT", "日本語のファイル名.txt",
       "日本語のファイル名.txt"},
      // Longer than the room: cut at a character, and the cut shown.
      {"a long name that goes on past the end.text", "ALONGN~1.TEX", "a long name that goes on…",
       "a long name that goes on past…"},
      {"長い日本語の名前がまだまだ続いていきます.txt", "長い日~1.TXT", "長い日本語の名前がまだま…",
       "長い日本語の名前がまだまだ続…"},
      // What Shift-JIS cannot hold, and bytes that are no character.
      // (The DOS names take their bytes for Shift-JIS.)
      {"snow\xe2\x98\x83man.txt", "SNOW笘~1.TXT", "snow？man.txt", "snow？man.txt"},
      {"caf\xc3\xa9.txt", "CAFﾃｩ.TXT", "caf？.txt", "caf？.txt"},
      {"bad\xff.dat", "BAD~1.DAT", "bad？.dat", "bad？.dat"},
      // A name in Shift-JIS bytes is shown as it is.
      {"\x83\x65\x83\x58\x83\x67.log", "テスト.LOG", "テスト.log", "テスト.log"},
      {"PLAIN.TXT", "PLAIN.TXT", "", "PLAIN.TXT"},
  };
  return cases;
}

class FilerHostNames : public FilerTest {
 protected:
  void SetUp() override {
    FilerTest::SetUp();
    for (const NameCase& c : name_cases()) tree_.file("c/NAMES/" + c.host, "12345");
  }

  // Puts the cursor on the entry listed by the DOS name (UTF-8).
  static int go_to(const std::string& dos) {
    std::string sjis_name = sjis::from_utf8(dos);
    for (int i = 0; i < entry_count(); ++i) {
      if (sjis_name == dir_entries()[i].name) {
        draw_cursor_bar(BAR_OFF);
        put(top(), i);
        draw_cursor_bar(BAR_ON);
        return i;
      }
    }
    ADD_FAILURE() << dos << " is not listed";
    return -1;
  }
  // The DOS cell at the start of a row: " NAMEWI~1.TXT".
  static std::string dos_cell(const std::string& dos) {
    size_t dot = dos.find('.');
    std::string base = dos.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : dos.substr(dot + 1);
    int base_columns = static_cast<int>(sjis::from_utf8(base).size());
    return " " + base + std::string(static_cast<size_t>(8 - base_columns), ' ') + "." + ext;
  }
};

TEST_F(FilerHostNames, TheOneColumnRowsAndTheInformationLineShowTheHostNames) {
  set_column_mode(shared_state(), 0);
  start_in("C:\\NAMES");
  ASSERT_EQ(entry_count(), static_cast<int>(name_cases().size()) + 1);
  for (const NameCase& c : name_cases()) {
    SCOPED_TRACE(c.dos);
    int i = go_to(c.dos);
    ASSERT_GE(i, 0);
    int r = i - top();
    // The row as before, then the host name from the first free column.
    EXPECT_EQ(list_text(r, 1, 14), dos_cell(c.dos));
    EXPECT_EQ(list_text(r, 44, 51), "- - - A");
    EXPECT_EQ(list_text(r, 52, 78), c.row);
    // The cursor bar covers the name too, and the rest of the line is blank.
    EXPECT_EQ(list_colours(r, 1, 77), all(CURSOR, 77));
    EXPECT_EQ(at(50, 2, 31), c.info);
    EXPECT_EQ(at(50, 3, 11), "5");
  }
}

// After a long host name the DOS name of a plain entry stands alone.
TEST_F(FilerHostNames, APlainNameAfterALongOneLeavesNothingBehind) {
  start_in("C:\\NAMES");
  go_to("ALONGN~1.TEX");
  ASSERT_EQ(at(50, 2, 31), "a long name that goes on past…");
  go_to("PLAIN.TXT");
  EXPECT_EQ(at(50, 2, 31), "PLAIN.TXT");
}

// The layouts of two, three and five columns have no room: their cells
// show the DOS names as they did, and only the information line tells the
// host name.
TEST_F(FilerHostNames, TheLayoutsOfSeveralColumnsKeepTheirCells) {
  for (int mode : {1, 2, 4}) {
    SCOPED_TRACE(mode);
    set_column_mode(shared_state(), mode);
    start_in("C:\\NAMES");
    int w = FILER_COLUMN_WIDTHS[mode];
    for (const NameCase& c : name_cases()) {
      SCOPED_TRACE(c.dos);
      int i = go_to(c.dos);
      ASSERT_GE(i, 0);
      std::string cell = list_text(i - top(), 1, w + 1);
      std::string want = dos_cell(c.dos);
      if (mode == 1) want += "       5 ";
      if (mode == 2) want += "       5";
      ASSERT_GE(cell.size(), want.size());
      EXPECT_EQ(cell.substr(0, want.size()), want);
      // Then the date in two columns, and nothing after it.
      EXPECT_EQ(cell.size(), want.size() + (mode == 1 ? 14 : 0)) << cell;
      EXPECT_EQ(at(50, 2, 31), c.info);
    }
    close_filer_window();
  }
}

}  // namespace
