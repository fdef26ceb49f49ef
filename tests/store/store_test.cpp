// The work-data store: where the stream goes, the file forms, and restores
// that cannot have their stream.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "store/store_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class Store : public StoreTest {};

TEST_F(Store, TheCountAndTheStreamFollowTheTables) {
  EXPECT_EQ(store_page_count(), (20 * 80 + 10 * 112) / 16384 + 5);
  EXPECT_EQ(store_stream_bytes(), 640u + 1024 + 4608 + 65 + 512 + 22097 + 10 * 112 + 20 * 80);
  use_tables(585, 819);
  EXPECT_EQ(store_page_count(), 12);
}

TEST_F(Store, EmsWithEnoughPagesWritesNoFileAndTheRestoreFreesTheHandle) {
  attach(16);
  fill(1);
  ASSERT_EQ(save_work_data(), 0);
  EXPECT_EQ(saved_backing(), StoreBacking::Ems);
  EXPECT_TRUE(ems_handle_exists());
  EXPECT_EQ(ems_free_pages(), 16 - store_page_count());
  EXPECT_THAT(entries("t"), IsEmpty());
  fill(2);
  ASSERT_EQ(restore_work_data(), 0);
  EXPECT_TRUE(holds(1));
  EXPECT_FALSE(ems_handle_exists());
  EXPECT_EQ(ems_free_pages(), 16);
  EXPECT_EQ(saved_backing(), StoreBacking::None);
}

TEST_F(Store, EmsMustHaveMoreFreePagesThanTheCount) {
  const int count = store_page_count();
  struct Case {
    int free_pages;
    StoreBacking backing;
  };
  for (Case c : {Case{count - 1, StoreBacking::HeapPages}, Case{count, StoreBacking::HeapPages},
                 Case{count + 1, StoreBacking::Ems}}) {
    attach(static_cast<uint16_t>(count + 4));
    uint16_t other = 0;
    ASSERT_EQ(ems::allocate_pages(static_cast<uint16_t>(count + 4 - c.free_pages), &other),
              ems::OK);
    fill(3);
    ASSERT_EQ(save_work_data(), 0);
    EXPECT_EQ(saved_backing(), c.backing) << c.free_pages;
    EXPECT_EQ(entries("t").size(), c.backing != StoreBacking::Ems ? 1u : 0u) << c.free_pages;
    fill(4);
    ASSERT_EQ(restore_work_data(), 0);
    EXPECT_TRUE(holds(3));
    EXPECT_THAT(entries("t"), IsEmpty());
    EXPECT_EQ(ems_free_pages(), c.free_pages);
  }
}

TEST_F(Store, BothFileFormsHaveTheirSizeAndEitherIsRead) {
  struct Case {
    bool heap_at_save;
    bool heap_at_restore;
  };
  for (Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
    store_fail_heap_pages_for_test(!c.heap_at_save);
    fill(5);
    ASSERT_EQ(save_work_data(), 0);
    EXPECT_EQ(saved_backing(), c.heap_at_save ? StoreBacking::HeapPages : StoreBacking::DirectFile);
    std::string file = stored_file();
    ASSERT_NE(file, "");
    EXPECT_EQ(file_size(file), c.heap_at_save ? uintmax_t{store_page_count() * STORE_PAGE_BYTES}
                                              : uintmax_t{store_stream_bytes()});
    struct stat st {};
    ASSERT_EQ(stat(tree.path(file).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(std::string(store_file_path()), tree.path(file));
    store_fail_heap_pages_for_test(!c.heap_at_restore);
    fill(6);
    ASSERT_EQ(restore_work_data(), 0);
    EXPECT_TRUE(holds(5));
    EXPECT_THAT(entries("t"), IsEmpty());
  }
}

TEST_F(Store, AStreamEndingOnAPageBoundaryWritesNothingBeyondIt) {
  std::vector<uint8_t> data(2 * STORE_PAGE_BYTES);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i % 251 + 1);
  for (uint16_t ems_pages : {0, 8}) {
    if (ems_pages) attach(ems_pages);
    ASSERT_EQ(store_open(STORE_CREATE, STORE_NAME, 4), 0);
    uint32_t p = store_write(0, data.data(), 10);
    p = store_write(p, data.data() + p, STORE_PAGE_BYTES - 10);
    p = store_write(p, data.data() + p, STORE_PAGE_BYTES);
    EXPECT_EQ(p, 2 * STORE_PAGE_BYTES);
    EXPECT_EQ(store_write(p, data.data(), 0), p);
    ASSERT_EQ(store_close(STORE_CLOSE_WRITTEN), 0);
    if (ems_pages) {
      // The pages after the stream are as the allocation left them.
      uint16_t handle = 0;
      ASSERT_EQ(ems::search_handle_name(STORE_NAME, &handle), ems::OK);
      uint8_t* frame = nullptr;
      ASSERT_EQ(ems::get_page_frame(&frame), ems::OK);
      for (uint16_t page : {2, 3}) {
        ASSERT_EQ(ems::map_page(0, page, handle), ems::OK);
        EXPECT_TRUE(std::all_of(frame, frame + STORE_PAGE_BYTES, [](uint8_t b) { return b == 0; }));
      }
    } else {
      std::string file = tree.read(stored_file());
      ASSERT_EQ(file.size(), 4 * STORE_PAGE_BYTES);
      EXPECT_EQ(std::memcmp(file.data(), data.data(), data.size()), 0);
      EXPECT_EQ(file.find_first_not_of('\0', data.size()), std::string::npos);
    }
    std::vector<uint8_t> back(data.size());
    ASSERT_EQ(store_open(STORE_OPEN_READ, STORE_NAME, 4), 0);
    p = store_read(0, back.data(), STORE_PAGE_BYTES + 5);
    p = store_read(p, back.data() + p, STORE_PAGE_BYTES - 5);
    EXPECT_EQ(store_read(p, back.data(), 0), p);
    ASSERT_EQ(store_close(STORE_CLOSE_READ), 0);
    EXPECT_EQ(back, data);
    EXPECT_THAT(entries("t"), IsEmpty());
    EXPECT_FALSE(ems_handle_exists());
  }
}

// The record carries the file's full path: neither the directory nor TMP
// of the restore matters.
TEST_F(Store, ARestoreFindsTheFileAfterAChangeOfDirectoryAndOfTmp) {
  tree.dir("u");
  fill(7);
  ASSERT_EQ(save_work_data(), 0);
  ASSERT_NE(stored_file(), "");
  ASSERT_EQ(dos::change_dir("C:\\B"), dos::OK);
  setenv("TMP", tree.path("u").c_str(), 1);
  fill(8);
  ASSERT_EQ(restore_work_data(), 0);
  EXPECT_TRUE(holds(7));
  EXPECT_THAT(entries("t"), IsEmpty());
}

TEST_F(Store, AStreamSavedWithOtherTableSizesIsNotRestored) {
  for (uint16_t ems_pages : {0, 16}) {
    if (ems_pages) attach(ems_pages);
    fill(9);
    ASSERT_EQ(save_work_data(), 0);
    use_tables(11, 20);
    fill(10);
    SharedState& state = shared_state();
    state.tag_count = 2;
    state.tag_run_active = 1;
    state.run_flags2 |= RUN2_TAG_RUN;
    state.run_flags |= RUN_MACRO_RUNNING;
    state.item_row = 5;
    state.view_flags = 0;
    EXPECT_EQ(restore_work_data(), -1);
    EXPECT_TRUE(cleared());
    EXPECT_EQ(state.tag_count, 0);
    EXPECT_EQ(state.tag_run_active, 0);
    EXPECT_EQ(state.run_flags2 & RUN2_TAG_RUN, 0);
    EXPECT_EQ(state.run_flags & RUN_MACRO_RUNNING, 0);
    EXPECT_EQ(state.item_row, 0);
    EXPECT_NE(state.view_flags & VIEW_REFRESH, 0);
    // The stream is given back all the same.
    EXPECT_THAT(entries("t"), IsEmpty());
    if (ems_pages) {
      EXPECT_FALSE(ems_handle_exists());
    }
    use_tables(10, 20);
  }
}

TEST_F(Store, AMissingOrTruncatedFileGivesClearedBuffers) {
  struct Case {
    bool heap;
    long keep_bytes;  // -1: the file is removed
  };
  for (Case c : {Case{true, -1}, Case{false, -1}, Case{true, 1000}, Case{false, 1000},
                 Case{false, static_cast<long>(store_stream_bytes()) - 1}}) {
    store_fail_heap_pages_for_test(!c.heap);
    fill(11);
    ASSERT_EQ(save_work_data(), 0);
    store_fail_heap_pages_for_test(false);
    std::string file = stored_file();
    ASSERT_NE(file, "");
    if (c.keep_bytes < 0)
      std::filesystem::remove(tree.path(file));
    else
      std::filesystem::resize_file(tree.path(file), static_cast<uintmax_t>(c.keep_bytes));
    EXPECT_EQ(restore_work_data(), -1) << c.heap << " " << c.keep_bytes;
    EXPECT_TRUE(cleared());
    EXPECT_THAT(entries("t"), IsEmpty());
  }
}

// A byte changed anywhere in the saved stream, its last one included, is
// found: the buffers start cleared instead of holding what was never saved.
TEST_F(Store, AChangedByteInTheFileGivesClearedBuffers) {
  for (long at : {0L, 4097L, static_cast<long>(store_stream_bytes()) - 1}) {
    store_fail_heap_pages_for_test(true);  // the direct file: the stream as it is
    fill(12);
    ASSERT_EQ(save_work_data(), 0);
    store_fail_heap_pages_for_test(false);
    {
      std::fstream f(tree.path(stored_file()), std::ios::in | std::ios::out | std::ios::binary);
      f.seekg(at);
      char c = 0;
      f.get(c);
      f.seekp(at);
      f.put(static_cast<char>(c ^ 0x01));
    }
    EXPECT_EQ(restore_work_data(), -1) << at;
    EXPECT_TRUE(cleared()) << at;
  }
}

// A restore around a command reads the stream aside until it is known
// whole: a broken one leaves the buffers as they were, not half read; a
// restart reads into the buffers and clears them. Both forms of the file.
TEST_F(Store, ABrokenStreamLeavesTheBuffersWholeOrCleared) {
  for (bool heap : {true, false}) {
    for (RestoreFailure failure : {RestoreFailure::KeepBuffers, RestoreFailure::ClearBuffers}) {
      store_fail_heap_pages_for_test(!heap);
      fill(14);
      ASSERT_EQ(save_work_data(), 0);
      store_fail_heap_pages_for_test(false);
      // The last byte of the stream changed: everything before it reads.
      {
        std::fstream f(tree.path(stored_file()), std::ios::in | std::ios::out | std::ios::binary);
        long at = static_cast<long>(store_stream_bytes()) - 1;
        f.seekg(at);
        char c = 0;
        f.get(c);
        f.seekp(at);
        f.put(static_cast<char>(c ^ 0x01));
      }
      fill(15);
      EXPECT_EQ(restore_work_data(failure), -1) << heap;
      if (failure == RestoreFailure::KeepBuffers)
        EXPECT_TRUE(holds(15)) << heap;
      else
        EXPECT_TRUE(cleared()) << heap;
      // A whole stream is read back either way.
      fill(16);
      ASSERT_EQ(save_work_data(), 0);
      fill(17);
      EXPECT_EQ(restore_work_data(failure), 0) << heap;
      EXPECT_TRUE(holds(16)) << heap;
    }
  }
}

TEST_F(Store, ARestoreWithNothingSavedClearsOrKeepsAsAsked) {
  fill(12);
  EXPECT_EQ(restore_work_data(RestoreFailure::KeepBuffers), -1);
  EXPECT_TRUE(holds(12));
  EXPECT_EQ(restore_work_data(RestoreFailure::ClearBuffers), -1);
  EXPECT_TRUE(cleared());
}

TEST_F(Store, AStaleHandleOfTheSameNameIsFreedBeforeASave) {
  attach(16);
  uint16_t stale = 0;
  ASSERT_EQ(ems::allocate_pages(10, &stale), ems::OK);
  ASSERT_EQ(ems::set_handle_name(stale, STORE_NAME), ems::OK);
  fill(13);
  ASSERT_EQ(save_work_data(), 0);
  EXPECT_EQ(saved_backing(), StoreBacking::Ems);
  EXPECT_EQ(ems_free_pages(), 16 - store_page_count());
  ASSERT_EQ(restore_work_data(), 0);
  EXPECT_TRUE(holds(13));
  EXPECT_EQ(ems_free_pages(), 16);
}

// Files already in TMP, the user's own or one named as the store's file
// used to be, are never opened: the save makes a file of its own beside them.
TEST_F(Store, AFileOrLinkLeftInTmpIsNeverOpened) {
  tree.file("victim", "keep");
  for (bool heap : {true, false}) {
    tree.file("t/TOV.TMP", "the user's own");
    chmod(tree.path("t/TOV.TMP").c_str(), 0644);
    std::filesystem::create_symlink(tree.path("victim"), tree.path("t/TOVA.TMP"));
    store_fail_heap_pages_for_test(!heap);
    fill(16);
    ASSERT_EQ(save_work_data(), 0);
    std::vector<std::string> names = entries("t");
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(tree.read("t/TOV.TMP"), "the user's own");
    EXPECT_EQ(tree.read("victim"), "keep");
    EXPECT_TRUE(std::filesystem::is_symlink(tree.path("t/TOVA.TMP")));
    struct stat st {};
    ASSERT_EQ(lstat(store_file_path(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    store_fail_heap_pages_for_test(false);
    fill(17);
    ASSERT_EQ(restore_work_data(), 0);
    EXPECT_TRUE(holds(16));
    EXPECT_THAT(entries("t"), ElementsAre("TOV.TMP", "TOVA.TMP"));
    EXPECT_EQ(tree.read("t/TOV.TMP"), "the user's own");
    std::filesystem::remove(tree.path("t/TOVA.TMP"));
  }
}

TEST_F(Store, NothingIsSavedBeforeTheBuffersExist) {
  work_buffers_release();
  EXPECT_EQ(save_work_data(), -1);
  EXPECT_THAT(entries("t"), IsEmpty());
}

TEST_F(Store, EmsIsPresentOnlyWithTheLaunchersDriver) {
  EXPECT_EQ(ems_present(), -1);
  attach(0);
  EXPECT_EQ(ems_present(), -1);
  attach(4);
  EXPECT_EQ(ems_present(), 0);
}

// The file goes to the host's temporary directory, the first of TMP, TMPDIR
// and /tmp that can hold it, whether or not a drive maps it; never where the
// program stands, which is the user's list directory.
TEST_F(Store, TheFileGoesToTheFirstUsableTemporaryDirectory) {
  tree.dir("h");  // on no drive
  tree.file("a-file", "x");
  struct Case {
    const char* tmp;  // nullptr: unset
    const char* tmpdir;
    std::string where;  // the directory in the tree, "/tmp" for the host's
  };
  const std::string t = tree.path("t"), h = tree.path("h");
  const std::string file = tree.path("a-file"), missing = tree.path("missing"), h_slash = h + "/";
  for (const Case& c :
       {Case{t.c_str(), nullptr, "t"}, Case{h.c_str(), t.c_str(), "h"},
        Case{nullptr, h.c_str(), "h"}, Case{"", h.c_str(), "h"}, Case{".", h.c_str(), "h"},
        Case{"t", h.c_str(), "h"}, Case{file.c_str(), h.c_str(), "h"},
        Case{missing.c_str(), h.c_str(), "h"}, Case{missing.c_str(), nullptr, "/tmp"},
        Case{nullptr, nullptr, "/tmp"}, Case{h_slash.c_str(), nullptr, "h"}}) {
    std::string label = std::string(c.tmp ? c.tmp : "(unset)") + " " + (c.tmpdir ? c.tmpdir : "");
    tree.file("c/a/TOV.TMP", "the user's own");
    if (c.tmp)
      setenv("TMP", c.tmp, 1);
    else
      unsetenv("TMP");
    if (c.tmpdir)
      setenv("TMPDIR", c.tmpdir, 1);
    else
      unsetenv("TMPDIR");
    for (bool heap : {true, false}) {
      store_fail_heap_pages_for_test(!heap);
      fill(20);
      ASSERT_EQ(save_work_data(), 0) << label;
      std::string dir = c.where == "/tmp" ? c.where : tree.path(c.where);
      std::string path = store_file_path();
      EXPECT_EQ(path.substr(0, dir.size() + 4), dir + "/TOV") << label;
      EXPECT_TRUE(std::filesystem::is_regular_file(path)) << label;
      EXPECT_THAT(entries("c/a"), ElementsAre("TOV.TMP")) << label;
      EXPECT_EQ(tree.read("c/a/TOV.TMP"), "the user's own") << label;
      store_fail_heap_pages_for_test(false);
      fill(21);
      ASSERT_EQ(restore_work_data(), 0) << label;
      EXPECT_TRUE(holds(20)) << label;
      EXPECT_FALSE(std::filesystem::exists(path)) << label;
      EXPECT_THAT(entries("c/a"), ElementsAre("TOV.TMP")) << label;
      EXPECT_EQ(tree.read("c/a/TOV.TMP"), "the user's own") << label;
    }
  }
  EXPECT_THAT(entries("t"), IsEmpty());
  EXPECT_THAT(entries("h"), IsEmpty());
  unsetenv("TMPDIR");
}

// Two launchers without EMS at once, each with its own block: the second
// save leaves the first one's file alone, and each restore gets its own data.
TEST_F(Store, TwoStoresAtOnceEachGetTheirOwnDataBack) {
  launcher_link::Block other;
  std::string error;
  ASSERT_TRUE(launcher_link::create_block(0, &other, &error)) << error;
  init_segment(other.base);
  attach(0);
  for (bool heap : {true, false}) {
    store_fail_heap_pages_for_test(!heap);
    fill(30);
    ASSERT_EQ(save_work_data(), 0);
    launcher_link::attach_for_test(&other);
    launcher_segment_forget();
    fill(31);
    ASSERT_EQ(save_work_data(), 0);
    EXPECT_EQ(entries("t").size(), 2u);
    fill(32);
    ASSERT_EQ(restore_work_data(), 0);
    EXPECT_TRUE(holds(31));
    launcher_link::attach_for_test(&block);
    launcher_segment_forget();
    ASSERT_EQ(restore_work_data(), 0);
    EXPECT_TRUE(holds(30));
    EXPECT_THAT(entries("t"), IsEmpty());
  }
  launcher_link::destroy_block(&other);
}

// A save whose program was killed before the restore left its file; the
// next save in the same launcher gives it back instead of leaving it forever.
TEST_F(Store, ASaveThatNeverGotItsRestoreLeavesNoFileBehind) {
  attach(0);
  fill(33);
  ASSERT_EQ(save_work_data(), 0);
  std::string first = store_file_path();
  fill(34);
  ASSERT_EQ(save_work_data(), 0);
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_EQ(entries("t").size(), 1u);
  ASSERT_EQ(restore_work_data(), 0);
  EXPECT_TRUE(holds(34));
  EXPECT_THAT(entries("t"), IsEmpty());
}

// A disk that fills during the save (a file-size limit, as a full disk
// gives): the save fails, and no half-written file stays. The saving runs in
// a child that the limit does not outlive.
TEST_F(Store, AFullDiskFailsTheSaveAndLeavesNoFile) {
  struct Case {
    bool heap;
    rlim_t limit;
  };
  for (Case c : {Case{true, 0}, Case{true, STORE_PAGE_BYTES + 100}, Case{false, 0},
                 Case{false, 4096}, Case{false, store_stream_bytes() - 1}}) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The write then fails with EFBIG instead of ending the process.
      std::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{c.limit, c.limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
      store_fail_heap_pages_for_test(!c.heap);
      fill(40);
      if (save_work_data() != -1) _exit(11);
      if (saved_backing() != StoreBacking::None) _exit(12);
      if (store_file_path()[0] != '\0') _exit(13);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.heap << " " << c.limit;
    EXPECT_THAT(entries("t"), IsEmpty()) << c.heap << " " << c.limit;
  }
}

}  // namespace
