// A tagged entry is the file it was read as. Its alias is numbered in the
// directory and renumbers when a name before it goes, so a run over tagged
// entries that deletes one never moves on to a file that has taken another
// entry's old alias, nor does a hand-off in the middle of the run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/command/expand.h"
#include "common/handoff/paths.h"
#include "common/handoff/store.h"
#include "filer_model/filer_model_fixture.h"

namespace {

class TaggedHostNames : public FilerModelTest {
 protected:
  void SetUp() override {
    FilerModelTest::SetUp();
    for (const char* n : {"LONGNAME1.TXT", "LONGNAME2.TXT", "LONGNAME3.TXT"})
      tree.file(std::string("a/L/") + n, n);
    ASSERT_EQ(read("A:\\L"), 0);  // "..", LONGNA~1.TXT, LONGNA~2.TXT, LONGNA~3.TXT
    ASSERT_EQ(names(),
              (std::vector<std::string>{"..", "LONGNA~1.TXT", "LONGNA~2.TXT", "LONGNA~3.TXT"}));
  }
  // A run over the tags as the command layer makes one.
  static void start_run() {
    SharedState& s = shared_state();
    s.tag_run_active = 1;
    s.tag_scan = 0;
    s.run_flags2 = static_cast<uint8_t>(s.run_flags2 | RUN2_TAG_RUN);
  }
  static std::string code(const char* text) {
    char out[PATH_BUFFER_BYTES] = "";
    expand_entry_code(out, sizeof out, text, -1);
    return out;
  }
  std::vector<std::string> host_names() const {
    std::vector<std::string> out;
    for (const char* n : {"LONGNAME1.TXT", "LONGNAME2.TXT", "LONGNAME3.TXT"})
      if (tree.exists(std::string("a/L/") + n)) out.emplace_back(n);
    return out;
  }
};

// The filer's delete over two tagged entries: the first delete makes the
// second's alias LONGNA~1.TXT, and LONGNA~2.TXT then names the untagged
// third file.
TEST_F(TaggedHostNames, ADeleteOverTaggedEntriesTakesTheTaggedFilesAfterTheAliasesRenumber) {
  for (bool hand_off : {false, true}) {
    SCOPED_TRACE(hand_off ? "with a hand-off between the files" : "in one run");
    for (const char* n : {"LONGNAME1.TXT", "LONGNAME2.TXT", "LONGNAME3.TXT"})
      tree.file(std::string("a/L/") + n, n);
    ASSERT_EQ(read("A:\\L"), 0);
    tag(index_of("LONGNA~1.TXT"));
    tag(index_of("LONGNA~2.TXT"));
    start_run();
    const char* expected[] = {"A:\\L\\LONGNA~1.TXT", "A:\\L\\LONGNA~1.TXT"};
    for (const char* path : expected) {
      char out[PATH_BUFFER_BYTES] = "";
      ASSERT_EQ(next_tagged_entry(1, out), 1);
      EXPECT_STREQ(out, path);
      EXPECT_EQ(code("$#"), "LONGNA~1.TXT");
      EXPECT_EQ(code("$<"), "LONGNA~1.TXT");
      ASSERT_EQ(dos::remove(out), dos::OK);
      finish_tag_step();
      if (hand_off) {
        // The table goes through the work data as it does for the launcher.
        ASSERT_EQ(save_work_data(), 0);
        work_buffers_clear();
        ASSERT_EQ(restore_work_data(), 0);
      }
    }
    EXPECT_EQ(shared_state().tag_count, 0);
    char out[PATH_BUFFER_BYTES] = "";
    EXPECT_EQ(next_tagged_entry(1, out), 0);
    EXPECT_EQ(host_names(), (std::vector<std::string>{"LONGNAME3.TXT"}));
  }
}

// A tagged file that went while it waited (another program deleted it) is
// untagged and passed over, never named by the alias another file has now.
TEST_F(TaggedHostNames, ATaggedEntryWhoseFileWentIsUntaggedAndPassedOver) {
  struct Case {
    const char* what;
    std::vector<const char*> tagged;  // DOS names as read
    const char* gone;                 // the host file deleted behind the filer
    const char* first;                // what the iterator gives ("" nothing)
  } const cases[] = {
      {"the only tag", {"LONGNA~2.TXT"}, "LONGNAME2.TXT", ""},
      {"a tag before another", {"LONGNA~1.TXT", "LONGNA~3.TXT"}, "LONGNAME1.TXT", "LONGNA~2.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* n : {"LONGNAME1.TXT", "LONGNAME2.TXT", "LONGNAME3.TXT"})
      tree.file(std::string("a/L/") + n, n);
    ASSERT_EQ(read("A:\\L"), 0);
    for (const char* n : c.tagged) tag(index_of(n));
    ASSERT_EQ(unlink(tree.path(std::string("a/L/") + c.gone).c_str()), 0);
    start_run();
    char out[PATH_BUFFER_BYTES] = "";
    EXPECT_EQ(next_tagged_entry(0, out), c.first[0] != '\0' ? 1 : 0);
    EXPECT_STREQ(out, c.first);
    EXPECT_EQ(code("$#"), c.first);
    EXPECT_EQ(shared_state().tag_count, c.tagged.size() - 1);
    EXPECT_EQ(tagged_entries(), static_cast<int>(c.tagged.size()) - 1);
  }
}

}  // namespace
