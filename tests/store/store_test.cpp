// The work-data store: where the stream goes, the file forms, and restores
// that cannot have their stream.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "store/store_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    out.push_back(e.path().filename().string());
  return out;
}

class Store : public StoreTest {};

TEST_F(Store, TheCountAndTheStreamFollowTheTables) {
  EXPECT_EQ(store_page_count(), (20 * 80 + 10 * 112) / 16384 + 5);
  EXPECT_EQ(store_stream_bytes(), 640u + 1024 + 4608 + 65 + 512 + 22016 + 10 * 112 + 20 * 80);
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
  EXPECT_THAT(entries(tree.path("t")), IsEmpty());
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
    EXPECT_EQ(tree.exists("t/TOV.TMP"), c.backing != StoreBacking::Ems) << c.free_pages;
    fill(4);
    ASSERT_EQ(restore_work_data(), 0);
    EXPECT_TRUE(holds(3));
    EXPECT_FALSE(tree.exists("t/TOV.TMP"));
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
    EXPECT_EQ(file_size("t/TOV.TMP"), c.heap_at_save
                                          ? uintmax_t{store_page_count() * STORE_PAGE_BYTES}
                                          : uintmax_t{store_stream_bytes()});
    struct stat st {};
    ASSERT_EQ(stat(tree.path("t/TOV.TMP").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(std::string(store_file_path()), "T:\\TOV.TMP");
    store_fail_heap_pages_for_test(!c.heap_at_restore);
    fill(6);
    ASSERT_EQ(restore_work_data(), 0);
    EXPECT_TRUE(holds(5));
    EXPECT_FALSE(tree.exists("t/TOV.TMP"));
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
      std::string file = tree.read("t/TOV.TMP");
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
    EXPECT_FALSE(tree.exists("t/TOV.TMP"));
    EXPECT_FALSE(ems_handle_exists());
  }
}

TEST_F(Store, ARestoreFindsTheFileAfterAChangeOfDirectory) {
  // Without TMP the file goes to the current directory.
  unsetenv("TMP");
  ASSERT_TRUE(tree.map({{'C', "c"}}));
  ASSERT_EQ(dos::change_dir("C:\\A"), dos::OK);
  fill(7);
  ASSERT_EQ(save_work_data(), 0);
  EXPECT_TRUE(tree.exists("c/a/TOV.TMP"));
  ASSERT_EQ(dos::change_dir("C:\\B"), dos::OK);
  fill(8);
  ASSERT_EQ(restore_work_data(), 0);
  EXPECT_TRUE(holds(7));
  EXPECT_FALSE(tree.exists("c/a/TOV.TMP"));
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
    EXPECT_FALSE(tree.exists("t/TOV.TMP"));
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
    if (c.keep_bytes < 0)
      std::filesystem::remove(tree.path("t/TOV.TMP"));
    else
      std::filesystem::resize_file(tree.path("t/TOV.TMP"), static_cast<uintmax_t>(c.keep_bytes));
    EXPECT_EQ(restore_work_data(), -1) << c.heap << " " << c.keep_bytes;
    EXPECT_TRUE(cleared());
    EXPECT_FALSE(tree.exists("t/TOV.TMP"));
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
      std::fstream f(tree.path("t/TOV.TMP"), std::ios::in | std::ios::out | std::ios::binary);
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

// A file of the user's own left in TMP (a run that ended before its
// restore) is written over from its start and holds nothing of its own after.
TEST_F(Store, ALongerFileLeftInTmpIsWrittenOverWhole) {
  for (bool heap : {true, false}) {
    tree.file("t/TOV.TMP", std::string(3 * STORE_PAGE_BYTES * store_page_count(), 'x'));
    chmod(tree.path("t/TOV.TMP").c_str(), 0644);
    store_fail_heap_pages_for_test(!heap);
    fill(16);
    ASSERT_EQ(save_work_data(), 0);
    EXPECT_EQ(file_size("t/TOV.TMP"), heap ? uintmax_t{store_page_count() * STORE_PAGE_BYTES}
                                           : uintmax_t{store_stream_bytes()});
    struct stat st {};
    ASSERT_EQ(stat(tree.path("t/TOV.TMP").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    store_fail_heap_pages_for_test(false);
    fill(17);
    ASSERT_EQ(restore_work_data(), 0);
    EXPECT_TRUE(holds(16));
  }
}

TEST_F(Store, ALinkPlantedInTmpIsNotFollowed) {
  tree.file("victim", "keep");
  std::filesystem::create_symlink(tree.path("victim"), tree.path("t/TOV.TMP"));
  fill(14);
  ASSERT_EQ(save_work_data(), 0);
  EXPECT_EQ(tree.read("victim"), "keep");
  struct stat st {};
  ASSERT_EQ(lstat(tree.path("t/TOV.TMP").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(restore_work_data(), 0);
  EXPECT_TRUE(holds(14));
}

TEST_F(Store, NothingIsSavedBeforeTheBuffersExist) {
  work_buffers_release();
  EXPECT_EQ(save_work_data(), -1);
  EXPECT_THAT(entries(tree.path("t")), IsEmpty());
}

TEST_F(Store, EmsIsPresentOnlyWithTheLaunchersDriver) {
  EXPECT_EQ(ems_present(), -1);
  attach(0);
  EXPECT_EQ(ems_present(), -1);
  attach(4);
  EXPECT_EQ(ems_present(), 0);
}

}  // namespace
