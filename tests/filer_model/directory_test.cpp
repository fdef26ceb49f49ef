// The filer's directory table: what a read lists and in which order, the
// 510-entry cut, the tags and their iterator, the entry codes, the sizes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/command/expand.h"
#include "common/handoff/paths.h"
#include "filer_model/filer_model_fixture.h"
#include "platform/process.h"

namespace {

using Names = std::vector<std::string>;

// Reads real directories of a temporary tree, whose folders a and b serve as drives A: and B:, and
// checks the table, the tags and the texts made from them. A read fills the records and resets
// tags and counts. next_tagged_entry then leaves the index of the entry it found in tag_scan, and
// finish_tag_step takes the tag off that entry so that the scan can move on. The entry codes use
// the same tags and scan position, so cases that expand several codes reset the marks between
// them.
bool tag_run() { return (shared_state().run_flags2 & RUN2_TAG_RUN) != 0; }
void clear_tag_run() {
  shared_state().run_flags2 = static_cast<uint8_t>(shared_state().run_flags2 & ~RUN2_TAG_RUN);
}
bool refresh() { return (shared_state().view_flags & VIEW_REFRESH) != 0; }

class DirectoryRead : public FilerModelTest {
 protected:
  // The base SetUp comes first, before the tree and drives are used. Folder b stays empty, which
  // makes B: a root without a single entry.
  void SetUp() override {
    FilerModelTest::SetUp();
    tree.dir("a/DOC/SUB");
    tree.dir("a/DOC/ALPHA");
    tree.file("a/DOC/README.TXT", "read me");
    tree.file("a/DOC/B.TXT", "b");
    // Neither a file nor a directory: listed by no ordinary search.
    ASSERT_EQ(mkfifo(tree.path("a/DOC/PIPE").c_str(), 0600), 0);
    tree.file("a/TOP.TXT");
    tree.dir("b");
  }
};

TEST_F(DirectoryRead, ListsDirectoriesFirstWithTheParentOnlyBelowARoot) {
  struct Case {
    const char* path;
    int result;
    Names names;
  };
  const Case cases[] = {
      {"A:\\DOC", 0, {"..", "ALPHA", "SUB", "B.TXT", "README.TXT"}},
      {"A:\\", 0, {"DOC", "TOP.TXT"}},
      {"A:\\DOC\\SUB", 0, {".."}},
      {"B:\\", -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Puts a tag in place before each read, so the zero counts below show that the read itself
    // drops old tags, also when it fails.
    tag(0);
    EXPECT_EQ(read(c.path), c.result);
    EXPECT_EQ(names(), c.names);
    // One record more than the entries is counted, except for an empty listing, which has none at
    // all. The five entries of A:\DOC give 6.
    EXPECT_EQ(record_count(), c.names.empty() ? 0 : static_cast<int>(c.names.size()) + 1);
    EXPECT_EQ(shared_state().tag_count, 0);
    EXPECT_EQ(tagged_entries(), 0);
    EXPECT_FALSE(directory_was_cut());
    EXPECT_STREQ(filer_path(), c.path);
    // Every record is laid out as it was found, with its name NUL-filled.
    for (int i = 0; i < entry_count(); ++i) {
      const DirEntry& e = dir_entries()[i];
      for (size_t b = std::strlen(e.name); b < sizeof e.name; ++b) EXPECT_EQ(e.name[b], '\0');
      // In this tree only files have a dot in their names. The parent entry consists of dots and
      // has to be named separately.
      bool directory = c.names[i] == ".." || c.names[i].find('.') == std::string::npos;
      EXPECT_EQ((e.attribute & dos::ATTR_DIRECTORY) != 0, directory) << e.name;
    }
  }
}

TEST_F(DirectoryRead, HiddenFilesAreListedAfterTheDirectories) {
  tree.file("a/DOC/SUB/.secret", "x");
  ASSERT_EQ(read("A:\\DOC\\SUB"), 0);
  ASSERT_EQ(entry_count(), 2);
  EXPECT_STREQ(dir_entries()[0].name, "..");
  // The leading dot of the host name is what turns into the hidden attribute.
  EXPECT_NE(dir_entries()[1].attribute & dos::ATTR_HIDDEN, 0);
}

TEST_F(DirectoryRead, APathThatCannotBeEnteredReadsTheCurrentDirectoryUnderItsOwnName) {
  // A missing directory, a drive without a folder and a file in place of a directory are among the
  // paths that cannot be entered.
  for (const char* path : {"A:\\GONE", "Q:\\NOWHERE", "", "A:\\DOC\\README.TXT"}) {
    SCOPED_TRACE(path);
    // Each round starts again from A:\DOC, because a read may change the current drive and
    // directory.
    ASSERT_EQ(dos::set_drive(0), dos::OK);
    ASSERT_EQ(dos::change_dir("A:\\DOC"), dos::OK);
    // Copied straight into the buffer, so the path reaches read_directory without passing through
    // set_filer_path.
    std::strcpy(filer_path(), path);
    EXPECT_EQ(read_directory(), 0);
    EXPECT_STREQ(filer_path(), "A:\\DOC");
    EXPECT_EQ(names(), (Names{"..", "ALPHA", "SUB", "B.TXT", "README.TXT"}));
  }
}

int g_critical = 0;
void count_critical(int) { ++g_critical; }

TEST_F(DirectoryRead, ADriveThatIsNotReadyIsReportedOnceAndListsNothing) {
  // An empty root returns -1 as well, though the drive is there. Only the handler count below
  // tells this apart from a drive that is not ready.
  ASSERT_EQ(read("B:\\"), -1);
  tree.file("b/X.TXT");
  // Fills the table with an entry, so the zero counts at the end prove that the failed read
  // emptied it.
  ASSERT_EQ(read("B:\\"), 0);
  std::filesystem::remove_all(tree.path("b"));
  g_critical = 0;
  dos::set_critical_error_handler(count_critical);
  EXPECT_EQ(read("B:\\"), -1);
  EXPECT_EQ(g_critical, 1);
  EXPECT_EQ(entry_count(), 0);
  EXPECT_EQ(record_count(), 0);
  EXPECT_STREQ(filer_path(), "B:\\");
}

TEST_F(FilerModelTest, MoreThan510EntriesAreCutDirectoriesFirstAndTheCutIsKnown) {
  struct Case {
    const char* rel;
    int files, dirs;
    bool cut;
  };
  // The subdirectory's ".." counts as an entry.
  const Case cases[] = {{"a/FULL", 509, 0, false},
                        {"a/OVER", 510, 0, true},
                        {"a/MANY", 600, 3, true},
                        {"a/DIRS", 0, 520, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rel);
    fill(c.rel, c.files, c.dirs);
    // Skips the two characters of the folder prefix, so a/FULL becomes A:\FULL.
    std::string path = "A:\\" + std::string(c.rel + 2);
    ASSERT_EQ(read(path.c_str()), 0);
    EXPECT_EQ(entry_count(), MAX_ENTRIES);
    EXPECT_EQ(record_count(), MAX_ENTRIES + 1);
    EXPECT_EQ(directory_was_cut(), c.cut);
    // Index 0 is the parent and the subdirectories follow at 1 to dirs, hence the comparison with
    // <=. For a/MANY the indexes 0 to 3 are directories and the remaining 506 places go to files.
    for (int i = 0; i < entry_count(); ++i)
      ASSERT_EQ((dir_entries()[i].attribute & dos::ATTR_DIRECTORY) != 0, i <= c.dirs) << i;
  }
  // Record 511 of the buffer is never written.
  const uint8_t* last = directory_buffer()->records[DIRECTORY_RECORDS - 1];
  for (int b = 0; b < DIRECTORY_RECORD_BYTES; ++b) EXPECT_EQ(last[b], 0);
  // The mark of the cut belongs to the last read, so a root with four directories takes it away.
  ASSERT_EQ(read("A:\\"), 0);
  EXPECT_FALSE(directory_was_cut());
}

TEST_F(DirectoryRead, TogglingTagsEveryFileThenClearsEverything) {
  ASSERT_EQ(read("A:\\DOC"), 0);
  // With nothing tagged, the toggle marks B.TXT and README.TXT and passes over the directories.
  // With tags present, the next call clears instead of adding.
  toggle_all_entry_tags();
  EXPECT_EQ(shared_state().tag_count, 2);
  for (int i = 0; i < entry_count(); ++i)
    EXPECT_EQ(dir_entries()[i].tag, (dir_entries()[i].attribute & dos::ATTR_DIRECTORY) ? 0 : 1);
  // A directory the user tagged by hand goes too.
  tag(index_of("SUB"));
  toggle_all_entry_tags();
  EXPECT_EQ(shared_state().tag_count, 0);
  EXPECT_EQ(tagged_entries(), 0);

  tag(index_of("ALPHA"));
  tag(index_of("B.TXT"));
  clear_all_entry_tags();
  EXPECT_EQ(shared_state().tag_count, 0);
  EXPECT_EQ(tagged_entries(), 0);
}

TEST_F(FilerModelTest, TheIteratorStaysOnEachTaggedEntryUntilItsStepIsTaken) {
  fill("a/DOC", 6);
  ASSERT_EQ(read("A:\\DOC"), 0);  // "..", F0000, F0001, ...
  // The parent is index 0, so index 2 is F0001 and index 5 is F0004.
  tag(2);
  tag(5);
  SharedState& s = shared_state();
  s.tag_run_active = 1;
  s.tag_scan = 0;
  char out[PATH_BUFFER_BYTES];
  // The first argument chooses the form of the text: 0 gives the bare name, 1 the name joined to
  // the directory path.
  ASSERT_EQ(next_tagged_entry(0, out), 1);
  EXPECT_STREQ(out, "F0001");
  EXPECT_EQ(s.tag_scan, 2);
  // Asking again without a step gives the same entry.
  ASSERT_EQ(next_tagged_entry(1, out), 1);
  EXPECT_STREQ(out, "A:\\DOC\\F0001");

  s.run_flags2 |= RUN2_TAG_RUN;
  // Takes the tag off the entry at tag_scan, lowers the count from 2 to 1 and asks for a refresh.
  // Without this step the iterator would return F0001 forever.
  finish_tag_step();
  EXPECT_TRUE(refresh());
  EXPECT_EQ(s.tag_count, 1);
  EXPECT_EQ(tagged_entries(), 1);
  ASSERT_EQ(next_tagged_entry(0, out), 1);
  EXPECT_STREQ(out, "F0004");
  EXPECT_EQ(s.tag_scan, 5);

  finish_tag_step();
  EXPECT_EQ(s.tag_count, 0);
  EXPECT_EQ(tagged_entries(), 0);
  EXPECT_EQ(next_tagged_entry(0, out), 0);
}

TEST_F(FilerModelTest, ACountThatDisagreesWithTheTagsSearchesFromTheStartAtMostOnce) {
  fill("a/DOC", 6);
  ASSERT_EQ(read("A:\\DOC"), 0);
  struct Case {
    const char* label;
    int tagged;  // -1 none
    int count, active, scan;
    int found;
    int scan_after;
  };
  // The table has seven entries, so a scan position of 7 means the end was reached without a hit.
  // A second search from 0 needs both an active run and a count above zero: a tag at 1 behind scan
  // 4 is found only then. A count of 3 with no tags still ends, because the search starts over
  // just once.
  const Case cases[] = {
      {"count without tags", -1, 3, 1, 0, 0, 7},
      {"tag behind the scan, run active", 1, 1, 1, 4, 1, 1},
      {"tag behind the scan, no run", 1, 1, 0, 4, 0, 7},
      {"tag behind the scan, count 0", 1, 0, 1, 4, 0, 7},
      {"scan past the table", 3, 2, 1, 60000, 1, 3},
  };
  SharedState& s = shared_state();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Sets the tags without touching the count, which is how the two come to disagree.
    for (int i = 0; i < entry_count(); ++i) dir_entries()[i].tag = i == c.tagged ? 1 : 0;
    s.tag_count = static_cast<uint16_t>(c.count);
    s.tag_run_active = static_cast<uint8_t>(c.active);
    s.tag_scan = static_cast<uint16_t>(c.scan);
    char out[PATH_BUFFER_BYTES] = "";
    EXPECT_EQ(next_tagged_entry(0, out), c.found);
    EXPECT_EQ(s.tag_scan, c.scan_after);
  }
}

TEST_F(FilerModelTest, ARecordCountFromElsewhereNeverReachesPastTheTable) {
  // item_row counts records, one more than the entries, so 1 means no entries. Values too large
  // are held to 510 and negative ones to 0.
  shared_state().item_row = 30000;
  EXPECT_EQ(entry_count(), MAX_ENTRIES);
  shared_state().item_row = -5;
  EXPECT_EQ(entry_count(), 0);
  shared_state().item_row = 1;
  EXPECT_EQ(entry_count(), 0);
  // Starts with a character in place, so the check shows that entry_text writes its terminator
  // even when there is no such entry.
  char out[PATH_BUFFER_BYTES] = "x";
  entry_text(1, 0, out);
  EXPECT_STREQ(out, "");
}

class EntryCodes : public FilerModelTest {
 protected:
  void SetUp() override {
    FilerModelTest::SetUp();
    tree.file("a/DOC/README.TXT", "read me");
    tree.file("a/DOC/NOTES.TXT");
    tree.dir("a/DOC/SUB");
    ASSERT_EQ(read("A:\\DOC"), 0);  // "..", SUB, NOTES.TXT, README.TXT
    // This directory differs from the one that was read, so $: cannot pass by giving the path of
    // the table.
    std::strcpy(shared_state().list_dir, "A:\\ARC");
    std::strcpy(variable_table()->slots[variable_index("$1")], "VALUE");
    std::strcpy(variable_table()->slots[variable_index("$A")], "ALPHA");
    readme = index_of("README.TXT");
  }
  std::string code(const char* text, int entry) {
    char out[PATH_BUFFER_BYTES + 8];
    // Fills the buffer with a visible character, so a missing terminator shows up. The returned
    // pointer must stand on the terminator, where a caller can append the next text.
    std::memset(out, 'x', sizeof out);
    char* end = expand_entry_code(out, PATH_BUFFER_BYTES, text, entry);
    EXPECT_EQ(*end, '\0');
    EXPECT_EQ(static_cast<size_t>(end - out), std::strlen(out));
    return out;
  }
  int readme = -1;
};

TEST_F(EntryCodes, EachCodeGivesItsTextAndOnlyThePathAndNameCodesStartATagRun) {
  struct Case {
    const char* code;
    const char* text;
    bool starts_run;
  };
  // $a finds the value stored for $A, so the letter's case does not matter. $# gives the same name
  // as $< but starts no run, and codes with nothing to give leave only a terminator.
  const Case cases[] = {
      {"$@", "A:\\DOC\\README.TXT", true},
      {"$<", "README.TXT", true},
      {"$#", "README.TXT", false},
      {"$:", "A:\\ARC", false},
      {"$1", "VALUE", false},
      {"$a", "ALPHA", false},
      {"$Z", "", false},
      {"$?", "", false},
      {"$.", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The flag stays set once a code has raised it, so it is cleared before each case.
    clear_tag_run();
    EXPECT_EQ(code(c.code, readme), c.text);
    EXPECT_EQ(tag_run(), c.starts_run);
    // Removes the mark that $@ and $< put on README.TXT, so the next code does not find it as a
    // tagged entry.
    dir_entries()[readme].tag = 0;
  }
}

TEST_F(EntryCodes, TheMarkOfTheEntryAStartedCommandIsOnGoesAgainAfterTheExpansion) {
  char out[EXPANDED_COMMAND_BYTES];
  // The text that replaces a code is enclosed in two marker strings, which keep it apart from the
  // text typed around it.
  expand_command_text("TYPE $@", readme, out);
  std::string text = out;
  EXPECT_EQ(text, std::string("TYPE ") + host_process::CODE_TEXT_BEGIN + "A:\\DOC\\README.TXT" +
                      host_process::CODE_TEXT_END);
  EXPECT_EQ(tagged_entries(), 0);
  EXPECT_EQ(shared_state().tag_count, 0);
  // The run flag must outlast the mark, since it is what still says that the command consumed an
  // entry.
  EXPECT_TRUE(tag_run());

  // $# names the entry and consumes nothing, so the command is not repeated.
  clear_tag_run();
  expand_command_text("ECHO $#", readme, out);
  EXPECT_NE(std::string(out).find("README.TXT"), std::string::npos);
  EXPECT_FALSE(tag_run());
  EXPECT_EQ(tagged_entries(), 0);
}

TEST_F(EntryCodes, DuringATagRunTheCodesTakeTheTaggedEntryNotTheOneUnderTheCursor) {
  tag(index_of("NOTES.TXT"));
  shared_state().tag_run_active = 1;
  EXPECT_EQ(code("$@", readme), "A:\\DOC\\NOTES.TXT");
  EXPECT_EQ(dir_entries()[readme].tag, 0);
  // The tag on NOTES.TXT is still there, because expanding a code reads the entry and leaves the
  // step to finish_tag_step.
  EXPECT_EQ(tagged_entries(), 1);
}

TEST_F(EntryCodes, TheParentEntryIsNeverMarkedForACommandButATagOnItCounts) {
  // DEL with the cursor on ".." must not reach the directory above.
  EXPECT_EQ(code("$@", 0), "");
  EXPECT_EQ(dir_entries()[0].tag, 0);
  tag(0);
  // No run is active, so a tag behind the scan position would not be found. At 0 the scan starts
  // on the tagged parent itself.
  shared_state().tag_scan = 0;
  EXPECT_EQ(code("$@", 0), "A:\\DOC\\..");
}

TEST_F(EntryCodes, TheDirectoryCodeEntersADirectoryEntryAndLeavesAFileAlone) {
  std::string dir;
  code("$.", index_of("SUB"));
  dir_entries()[index_of("SUB")].tag = 0;
  ASSERT_EQ(dos::get_current_dir(0, &dir), dos::OK);
  EXPECT_EQ(dir, "DOC\\SUB");
  // Goes back to the parent, so the file is tried from a known directory and not from SUB.
  ASSERT_EQ(dos::change_dir("A:\\DOC"), dos::OK);
  code("$.", readme);
  ASSERT_EQ(dos::get_current_dir(0, &dir), dos::OK);
  EXPECT_EQ(dir, "DOC");
}

TEST_F(EntryCodes, ATextIsCutToTheRoomGivenAndNeverWrittenPast) {
  char out[16];
  std::memset(out, 'x', sizeof out);
  // A room of 5 counts the terminator, so four characters fit. A room of 0 leaves no place even
  // for that, and nothing may be written.
  char* end = expand_entry_code(out, 5, "$@", readme);
  EXPECT_STREQ(out, "A:\\D");
  EXPECT_EQ(end, out + 4);
  EXPECT_EQ(out[5], 'x');
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(expand_entry_code(out, 0, "$@", readme), out);
  EXPECT_EQ(out[0], 'x');
}

// A path of exactly `length` characters below A:, made of 8.3 directories.
std::string deep_path(TempTree& tree, size_t length) {
  // Whole components of nine characters are added until 13 or fewer remain, which is a backslash
  // and a full 8.3 name. For 75 that is seven components and a rest of 10, so k is 9 and the last
  // name is DDDDD.EEE. The loop leaves at least 5, so the last name is never too short; a caller
  // must ask for a length of 4 or more.
  std::string dos = "A:";
  while (length - dos.size() > 13) dos += "\\DDDDDDDD";
  size_t k = length - dos.size() - 1;
  dos += "\\" + (k <= 8 ? std::string(k, 'D') : std::string(k - 4, 'D') + ".EEE");
  std::string host = dos.substr(2);
  for (char& c : host)
    if (c == '\\') c = '/';
  tree.dir("a" + host);
  return dos;
}

TEST_F(FilerModelTest, AFullPathLongerThan80CharactersIsRefusedNotCut) {
  struct Case {
    size_t path_length;
    bool fits;  // the path joined with "\A.TXT"
  };
  // The joined name adds six characters: 74 + 6 = 80 still fits, 75 + 6 = 81 does not. A directory
  // of 80 characters can itself be read, though none of its entries has a full path.
  const Case cases[] = {{74, true}, {75, false}, {79, false}, {80, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path_length);
    std::string dir = deep_path(tree, c.path_length);
    ASSERT_EQ(dir.size(), c.path_length);
    std::string host = dir.substr(2);
    for (char& ch : host)
      if (ch == '\\') ch = '/';
    tree.file("a" + host + "/A.TXT");
    ASSERT_EQ(read(dir.c_str()), 0);
    EXPECT_EQ(names(), (Names{"..", "A.TXT"}));
    char out[PATH_BUFFER_BYTES + 8];
    std::memset(out, 'x', sizeof out);
    entry_text(1, 1, out);
    EXPECT_EQ(std::string(out), c.fits ? dir + "\\A.TXT" : "");
    EXPECT_EQ(out[PATH_BUFFER_BYTES], 'x');
    entry_text(0, 1, out);
    EXPECT_STREQ(out, "A.TXT");
    // Without an active run, $@ takes the entry it is given, which is the long one wanted here.
    shared_state().tag_run_active = 0;
    char code[PATH_BUFFER_BYTES];
    expand_entry_code(code, sizeof code, "$@", 1);
    EXPECT_EQ(std::string(code), c.fits ? dir + "\\A.TXT" : "");
    // $@ may have marked the entry, and the next directory must start without that mark.
    dir_entries()[1].tag = 0;
  }
  // A path of 81 characters is never taken, so the last one read stays.
  std::string longer = deep_path(tree, 81);
  EXPECT_FALSE(set_filer_path(longer.c_str()));
  EXPECT_EQ(std::strlen(filer_path()), 80u);
}

TEST_F(FilerModelTest, AFileOf5GiBHasItsTrueSizeInTheTotals) {
  tree.file("a/BIG/SMALL.TXT", "12345");
  // 5368709120 bytes do not fit the 32-bit size of a record, which then holds its largest value.
  // entry_size has to get the true length from the file itself.
  const uint64_t big = 5ull << 30;
  tree.file("a/BIG/HUGE.DAT");
  ASSERT_EQ(truncate(tree.path("a/BIG/HUGE.DAT").c_str(), static_cast<off_t>(big)), 0);
  ASSERT_EQ(read("A:\\BIG"), 0);
  int huge = index_of("HUGE.DAT");
  int small = index_of("SMALL.TXT");
  EXPECT_EQ(dir_entries()[huge].size, 0xFFFFFFFFu);
  EXPECT_EQ(entry_size(huge), big);
  EXPECT_EQ(entry_size(small), 5u);
  EXPECT_EQ(entry_size(0), 0u);  // ".."
  EXPECT_EQ(listed_bytes(), big + 5);
  EXPECT_EQ(tagged_bytes(), 0u);
  // Tagging the large file first shows that the total of the tagged entries uses entry_size too
  // and not the capped value in the record.
  tag(huge);
  EXPECT_EQ(tagged_bytes(), big);
  tag(small);
  EXPECT_EQ(tagged_bytes(), big + 5);
  // The file is gone since the read: the record's size is all there is.
  std::remove(tree.path("a/BIG/HUGE.DAT").c_str());
  EXPECT_EQ(entry_size(huge), 0xFFFFFFFFu);
}

}  // namespace
