// The bundled demo archive, copied to a temporary drive C: and read through
// its own TOVA.CFG: every kind of section builds into the right items with
// the right marks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/startup/config.h"
#include "common/text/messages.h"
#include "list_fixture.h"
#include "shell/list_file.h"
#include "shell/list_select.h"
#include "shell/section_build.h"

namespace {

// Runs the bundled demo through the real configuration reader and list builder, then compares the
// built sections with known results. SetUp copies the tree, dates the logs, and reads the
// configuration before it allocates and clears the work buffers. Each test then calls load() for
// one MENU list and reads the shared section table through the static helpers. The file dates
// decide the N marks, so stamping has to be finished before load().
class DemoArchiveTest : public ListFixture {
 protected:
  void SetUp() override {
    ListFixture::SetUp();
    std::filesystem::copy(std::string(TOVA_SOURCE_DIR) + "/demo", tree_.path("c"),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    // Everything old, then a few files of today (the frozen 15 June 2024).
    for (const auto& e : std::filesystem::recursive_directory_iterator(tree_.path("c"))) {
      if (!e.is_regular_file()) continue;
      // Cuts off the host prefix with its slash, leaving for example LOG/MAIL/M0615.TXT.
      std::string rel = e.path().string().substr(tree_.path("c/").size());
      // rfind from position 0 matches only at the start, so this is a prefix test; files outside
      // both log trees keep their copied dates.
      if (rel.rfind("LOG/", 0) != 0 && rel.rfind("FORUM/", 0) != 0) continue;
      for (char& c : rel)
        if (c == '/') c = '\\';
      ASSERT_TRUE(stamp("C:\\" + rel, 2024, 1, 1)) << rel;
    }
    // Has to follow the loop above, which would otherwise set these five back to January. They
    // account for every N expected below.
    for (const char* rel : {"LOG\\FCOOK_1", "LOG\\MAIL\\M0615.TXT", "LOG\\NOVEL\\EP03.TXT",
                            "FORUM\\FSPORT\\FSPORT_1", "FORUM\\FSPORT\\FSPORT%3"})
      ASSERT_TRUE(stamp(std::string("C:\\") + rel, 2024, 6, 15)) << rel;
    setenv("TOVA_DEMO", "C:", 1);
    std::strcpy(shared_state().cfg_path, "C:\\TOVA.CFG");
    std::strcpy(shared_state().start_dir, "C:\\");
    // A fatal failure here makes gtest skip the test body, while TearDown still runs and unsets
    // the variable.
    ASSERT_EQ(read_config(), 0);
    ASSERT_EQ(work_buffers_allocate(), 0);
    work_buffers_clear();
    clear_lists();
  }
  void TearDown() override {
    unsetenv("TOVA_DEMO");
    ListFixture::TearDown();
  }

  // Sets the file to 09:00 on the given day through the DOS services; false if it cannot be opened
  // or dated.
  static bool stamp(const std::string& path, int year, int month, int day) {
    int handle = -1;
    if (dos::open(path.c_str(), dos::OPEN_READ, &handle) != dos::OK) return false;
    // The result is kept rather than returned at once, so the handle is closed on failure too.
    bool ok = dos::set_file_time(handle, dos::pack_time(9, 0, 0),
                                 dos::pack_date(year, month, day)) == dos::OK;
    dos::close(handle);
    return ok;
  }

  // Puts MENU list n into force and loads it with every section built.
  void load(int n) {
    set_selected_list(shared_state(), n);
    ASSERT_EQ(select_list(0), 0);
    // Zero makes load_list build everything at once; with 100, as in the idle step test, it
    // returns with rescan_section at 1 and the rest still to build.
    shared_state().check_interval_ms = 0;
    ASSERT_EQ(load_list(), 0);
  }

  static const SectionRec& sec(int s) { return list_sections()[s]; }
  // The marks of a view as letters: P present, N new, A third family, '.'
  // none; one group per item.
  static std::string marks(int s, int view) {
    // Letters come in the fixed order P, N, A, so a present, new item is always PN. Each item adds
    // at least a dot, which keeps positions in step with boards().
    std::string out;
    for (int j = 0; j < sec(s).view_count(view); ++j) {
      const ItemRec& it = view_item(sec(s), view, j);
      if (!out.empty()) out += ' ';
      std::string m;
      if (has_flag(it, ITEM_PRESENT)) m += 'P';
      if (has_flag(it, ITEM_NEW)) m += 'N';
      if (has_flag(it, ITEM_ALT)) m += 'A';
      out += m.empty() ? "." : m;
    }
    return out;
  }
  static std::vector<int> boards(int s, int view) {
    std::vector<int> out;
    for (int j = 0; j < sec(s).view_count(view); ++j)
      out.push_back(item_board(view_item(sec(s), view, j)));
    return out;
  }
  // The index counts through the whole item table, hence view_first() plus an offset in the
  // callers. UseFamily::No stops at the underscore, as in C:\LOG\NOVEL_.
  static std::string path_of(int index, UseFamily use_family = UseFamily::Yes) {
    char out[ITEM_NAME_BYTES];
    item_file_name(NameForm::FullPath, index, out, use_family);
    return out;
  }
};

TEST_F(DemoArchiveTest, ConferenceListWithoutSubdirectories) {
  load(0);
  EXPECT_EQ(std::string(shared_state().list_title), sjis::from_utf8("デモ会議室"));
  EXPECT_STREQ(shared_state().list_dir, "C:\\LOG");
  EXPECT_EQ(shared_state().run_flags2 & RUN2_LIST_FLAG, 0);
  ASSERT_EQ(section_count(), 8);
  const int want_kinds[] = {SECT_FILE,   SECT_FILE,  SECT_RULE, SECT_DIR,
                            SECT_TITLED, SECT_FORUM, SECT_RULE, SECT_DIR};
  for (int s = 0; s < 8; ++s) EXPECT_EQ(sec(s).kind, want_kinds[s]) << s;
  EXPECT_EQ(std::string(sec(4).title), sjis::from_utf8("連載小説「風の谷の旅人」"));

  // Compared whole, so a stray SECT_NEW would fail as well.
  EXPECT_EQ(sec(0).flags, SECT_PRESENT);
  EXPECT_EQ(path_of(sec(0).view_first(0)), "C:\\LOG\\README.TXT");

  EXPECT_EQ(marks(3, 0), "P P P PN");
  EXPECT_EQ(sec(3).flags, SECT_PRESENT | SECT_NEW);
  EXPECT_EQ(path_of(sec(3).view_first(0) + 3), "C:\\LOG\\MAIL\\M0615.TXT");

  EXPECT_EQ(sec(4).view_count(0), 5);
  EXPECT_EQ(marks(4, 0), "P P PN . P");  // the fourth episode was never fetched
  EXPECT_EQ(path_of(sec(4).view_first(0) + 2), "C:\\LOG\\NOVEL\\EP03.TXT");
  EXPECT_EQ(path_of(sec(4).view_first(0), UseFamily::No), "C:\\LOG\\NOVEL_");

  // Boards 0 (banner), 1, 2, 3, 4, 10, 11; the second list 1 and 2.
  EXPECT_EQ(boards(5, 0), (std::vector<int>{0, 1, 2, 3, 4, 10, 11}));
  // Board 4 has only a third-family log: A without P here, P in view 2, and its path becomes
  // FCOOK%4.
  EXPECT_EQ(marks(5, 0), "P PN P PA A P .");
  EXPECT_EQ(boards(5, 1), (std::vector<int>{1, 2}));
  EXPECT_EQ(marks(5, 1), "P .");
  EXPECT_EQ(marks(5, 2), ". . . PA PA . .");
  EXPECT_EQ(view_item(sec(5), 0, 1).payload.forum.msg_count, 128);
  EXPECT_EQ(view_item(sec(5), 1, 0).payload.forum.msg_count, 5);
  EXPECT_EQ(path_of(sec(5).view_first(0) + 4), "C:\\LOG\\FCOOK%4");
  // Board 10 is written as the single character a in the file name.
  EXPECT_EQ(path_of(sec(5).view_first(0) + 5), "C:\\LOG\\FCOOK_a");
  EXPECT_EQ(list_message_log().warnings, 0);

  EXPECT_EQ(marks(7, 0), "P P");
}

TEST_F(DemoArchiveTest, ForumListWithSubdirectories) {
  load(1);
  EXPECT_STREQ(shared_state().list_dir, "C:\\FORUM");
  EXPECT_NE(shared_state().run_flags2 & RUN2_LIST_FLAG, 0);
  ASSERT_EQ(section_count(), 7);

  EXPECT_EQ(boards(2, 0), (std::vector<int>{0, 1, 2, 3, 5, 10, 12}));
  // N belongs to the view's own file: board 3 shows a bare A here though FSPORT%3 is dated today,
  // and its N appears in view 2.
  EXPECT_EQ(marks(2, 0), "P PNA P A . P P");
  EXPECT_EQ(boards(2, 1), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(marks(2, 1), "P . P");
  EXPECT_EQ(marks(2, 2), ". PA . PNA . . .");
  EXPECT_EQ(view_item(sec(2), 1, 0).payload.forum.msg_count, 22);
  EXPECT_EQ(path_of(sec(2).view_first(0) + 1), "C:\\FORUM\\FSPORT\\FSPORT_1");
  EXPECT_EQ(path_of(sec(2).view_first(0) + 3), "C:\\FORUM\\FSPORT\\FSPORT%3");
  EXPECT_EQ(path_of(sec(2).view_first(0), UseFamily::No), "C:\\FORUM\\FSPORT_");

  // FPC holds logs of a board the board lists do not name.
  EXPECT_EQ(marks(3, 0), "A P P . .");
  EXPECT_EQ(marks(3, 1), "P");
  // The unlisted board counts as a warning, named after its log, and leaves the error count at
  // zero.
  EXPECT_EQ(list_message_log().warnings, 1);
  EXPECT_STREQ(list_message_log().last_warning_title, "FPC$3");

  EXPECT_EQ(marks(5, 0), "P P .");
  EXPECT_EQ(path_of(sec(5).view_first(0) + 1), "C:\\FORUM\\LIBRARY\\LOGTOOL.TXT");
  EXPECT_EQ(marks(6, 0), "P P");
  EXPECT_EQ(list_message_log().errors, 0);
}

}  // namespace
