// A titled collection's marks when its directory is not read as a whole:
// the section's marks are cleared exactly when the directory holds a file
// the search would list, found or not among the titled names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "list_fixture.h"
#include "shell/section_build.h"

namespace {

class TitledMarks : public ListFixture {};

TEST_F(TitledMarks, SectionMarksFollowWhatTheDirectoryHolds) {
  struct Case {
    const char* what;
    std::vector<std::string> files;  // below COL/
    uint8_t section_after;           // the marks were PRESENT and NEW before
    std::vector<bool> present;       // the items of A.TXT, B.TXT
  } cases[] = {
      {"a titled file, new", {"a.txt"}, SECT_PRESENT | SECT_NEW, {true, false}},
      {"both titled files, old", {"A.TXT", "b.txt"}, SECT_PRESENT, {true, true}},
      {"only an untitled file: the marks go", {"OTHER.TXT"}, 0, {false, false}},
      {"only a hidden file: the directory lists nothing",
       {".a.txt"},
       SECT_PRESENT | SECT_NEW,
       {false, false}},
      {"only a subdirectory", {"SUB/C.TXT"}, SECT_PRESENT | SECT_NEW, {false, false}},
      {"no directory", {}, SECT_PRESENT | SECT_NEW, {false, false}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A collection of its own for each case.
    const std::string stem = "COL" + std::to_string(n++);
    file(stem + "_", "first\ta.txt\r\nsecond\tb.txt\r\n");
    for (const std::string& f : c.files) file(stem + "/" + f);
    if (!c.files.empty() && c.files[0] == "a.txt") date(stem + "\\A.TXT", 2024, 6, 15);
    clear_lists();
    SectionRec& sec = section(0, SECT_TITLED, stem.c_str());
    sec.flags = SECT_PRESENT | SECT_NEW;
    ASSERT_EQ(build_section(0), 0);
    ASSERT_EQ(sec.view_count(0), 2);
    EXPECT_EQ(sec.flags, c.section_after);
    for (int j = 0; j < 2; ++j)
      EXPECT_EQ(has_flag(view_item(sec, 0, j), ITEM_PRESENT), c.present[j]) << j;
  }
}

}  // namespace
