// The launcher's EMS driver, through its LIM functions.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>

#include "store/store_fixture.h"

namespace {

// Each test starts with a launcher block of 8 EMS pages. The base SetUp has to run first, as it
// builds the tree and buffers; attach() drops any earlier block, so a test may call it again with
// another page count. The inherited TearDown detaches.
class Ems : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    attach(8);
  }
};

// Names are eight raw bytes, padded with spaces, and the final zero is part of the name.
const char NAME_A[8] = {'A', 'A', 'A', ' ', ' ', ' ', ' ', '\0'};
const char NAME_B[8] = {'B', 'B', 'B', ' ', ' ', ' ', ' ', '\0'};
const char NO_NAME[8] = {};

TEST_F(Ems, TheDriverShowsItsDeviceNameStatusAndFrame) {
  const uint8_t* segment = ems::driver_segment();
  ASSERT_NE(segment, nullptr);
  // Offset 0x0A is the name field of a DOS device header, where programs look to detect an EMS
  // driver. It has no terminator, hence memcmp over 8 bytes.
  EXPECT_EQ(std::memcmp(segment + 0x0A, "EMMXXXX0", 8), 0);
  EXPECT_EQ(ems::get_status(), ems::OK);
  uint8_t* frame = nullptr;
  EXPECT_EQ(ems::get_page_frame(&frame), ems::OK);
  EXPECT_NE(frame, nullptr);
  uint16_t free_pages = 0, total = 0;
  EXPECT_EQ(ems::get_unallocated_pages(&free_pages, &total), ems::OK);
  EXPECT_EQ(free_pages, 8);
  EXPECT_EQ(total, 8);
}

TEST_F(Ems, WithoutTheLauncherThereIsNoDriver) {
  detach();
  EXPECT_EQ(ems::driver_segment(), nullptr);
  uint16_t handle = 0;
  EXPECT_NE(ems::get_status(), ems::OK);
  EXPECT_NE(ems::allocate_pages(1, &handle), ems::OK);
  EXPECT_NE(ems::search_handle_name(NAME_A, &handle), ems::OK);
}

TEST_F(Ems, AllocationsCountPagesAndRefuseWhatCannotBeHad) {
  struct Case {
    uint16_t pages;
    uint8_t status;
  };
  uint16_t handle = 0;
  // 9 is more than the 8 pages that exist at all, a different error from asking for more than are
  // free at the moment.
  for (Case c : {Case{0, ems::ERR_ZERO_PAGES}, Case{9, ems::ERR_TOO_MANY_PAGES}})
    EXPECT_EQ(ems::allocate_pages(c.pages, &handle), c.status) << c.pages;
  uint16_t a = 0, b = 0;
  ASSERT_EQ(ems::allocate_pages(5, &a), ems::OK);
  EXPECT_NE(a, 0) << "handle 0 is the operating system's";
  // 5 of the 8 pages are taken, so 4 exceeds the 3 left though it is within the total.
  EXPECT_EQ(ems::allocate_pages(4, &b), ems::ERR_NOT_ENOUGH_PAGES);
  ASSERT_EQ(ems::allocate_pages(3, &b), ems::OK);
  EXPECT_NE(a, b);
  EXPECT_EQ(ems_free_pages(), 0);
  EXPECT_EQ(ems::deallocate_pages(a), ems::OK);
  EXPECT_EQ(ems_free_pages(), 5);
  // A handle is dead once freed, so a second free is refused and cannot raise the free count
  // again.
  EXPECT_EQ(ems::deallocate_pages(a), ems::ERR_INVALID_HANDLE);
  EXPECT_EQ(ems::deallocate_pages(0), ems::ERR_INVALID_HANDLE);
}

TEST_F(Ems, HandlesRunOut) {
  // Each allocation takes one page, so there have to be more pages than handles for the handles to
  // run out first.
  attach(64);
  uint16_t handle = 0;
  // Counts from 1 because handle 0 is reserved, leaving MAX_HANDLES - 1 to give out.
  for (int i = 1; i < ems::MAX_HANDLES; ++i) ASSERT_EQ(ems::allocate_pages(1, &handle), ems::OK);
  EXPECT_EQ(ems::allocate_pages(1, &handle), ems::ERR_NO_HANDLES);
}

TEST_F(Ems, NamesAreUniqueAndGoWithTheirHandle) {
  uint16_t a = 0, b = 0, found = 0;
  ASSERT_EQ(ems::allocate_pages(1, &a), ems::OK);
  ASSERT_EQ(ems::allocate_pages(1, &b), ems::OK);
  EXPECT_EQ(ems::search_handle_name(NAME_A, &found), ems::ERR_NAME_NOT_FOUND);
  EXPECT_EQ(ems::set_handle_name(a, NAME_A), ems::OK);
  EXPECT_EQ(ems::set_handle_name(b, NAME_A), ems::ERR_NAME_EXISTS);
  EXPECT_EQ(ems::set_handle_name(b, NAME_B), ems::OK);
  EXPECT_EQ(ems::search_handle_name(NAME_A, &found), ems::OK);
  EXPECT_EQ(found, a);
  // The empty name is refused with a status of its own kind, not reported as not found.
  EXPECT_EQ(ems::search_handle_name(NO_NAME, &found), ems::ERR_NAME_EXISTS);
  EXPECT_EQ(ems::set_handle_name(99, NAME_A), ems::ERR_INVALID_HANDLE);
  ASSERT_EQ(ems::deallocate_pages(a), ems::OK);
  EXPECT_EQ(ems::search_handle_name(NAME_A, &found), ems::ERR_NAME_NOT_FOUND);
  uint16_t c = 0;
  // The new handle may get the number just freed; the old name must not come back with it.
  ASSERT_EQ(ems::allocate_pages(1, &c), ems::OK);
  EXPECT_EQ(ems::search_handle_name(NAME_A, &found), ems::ERR_NAME_NOT_FOUND);
}

TEST_F(Ems, MappingShowsEachLogicalPageInThePhysicalPage) {
  uint16_t h = 0;
  ASSERT_EQ(ems::allocate_pages(3, &h), ems::OK);
  uint8_t* frame = nullptr;
  ASSERT_EQ(ems::get_page_frame(&frame), ems::OK);
  // All three pages are written through the same physical page 0: logical page 0 is filled with
  // 'a', 1 with 'b' and 2 with 'c'.
  for (uint16_t page = 0; page < 3; ++page) {
    ASSERT_EQ(ems::map_page(0, page, h), ems::OK);
    std::memset(frame, 'a' + page, ems::PAGE_BYTES);
  }
  // Page 2 was mapped last, so reading page 1 first catches a mapping call that does nothing: it
  // would still show 'c'. The first and last bytes together check that the whole page is switched.
  for (uint16_t page : {1, 0, 2}) {
    ASSERT_EQ(ems::map_page(0, page, h), ems::OK);
    EXPECT_EQ(frame[0], 'a' + page);
    EXPECT_EQ(frame[ems::PAGE_BYTES - 1], 'a' + page);
  }
  // One past each range: the handle owns logical pages 0 to 2, and the frame has physical pages 0
  // to 3.
  EXPECT_EQ(ems::map_page(0, 3, h), ems::ERR_LOGICAL_PAGE);
  EXPECT_EQ(ems::map_page(4, 0, h), ems::ERR_PHYSICAL_PAGE);
  EXPECT_EQ(ems::map_page(0, 0, 17), ems::ERR_INVALID_HANDLE);
  EXPECT_EQ(ems::map_page(0, ems::UNMAP, h), ems::OK);
}

// Another process maps the same block: the named handle and its pages are
// there for it, as for the next program after a handoff.
TEST_F(Ems, NamedHandlesOutliveTheMappingThatMadeThem) {
  uint16_t h = 0;
  ASSERT_EQ(ems::allocate_pages(2, &h), ems::OK);
  ASSERT_EQ(ems::set_handle_name(h, NAME_B), ems::OK);
  uint8_t* frame = nullptr;
  ASSERT_EQ(ems::get_page_frame(&frame), ems::OK);
  ASSERT_EQ(ems::map_page(0, 1, h), ems::OK);
  // 12 bytes take in the terminating zero, which the string comparison at the end needs.
  std::memcpy(frame, "second page", 12);
  ASSERT_EQ(ems::map_page(0, ems::UNMAP, h), ems::OK);

  // Copies the block's description but gives it a second shared mapping of the same descriptor, so
  // both addresses show the same memory.
  launcher_link::Block other = block;
  void* p = mmap(nullptr, block.bytes, PROT_READ | PROT_WRITE, MAP_SHARED, block.fd, 0);
  ASSERT_NE(p, MAP_FAILED);
  other.base = static_cast<uint8_t*>(p);
  launcher_link::attach_for_test(&other);
  uint16_t found = 0;
  ASSERT_EQ(ems::search_handle_name(NAME_B, &found), ems::OK);
  EXPECT_EQ(found, h);
  // The frame is asked for again, because the earlier pointer was obtained under the first
  // mapping.
  ASSERT_EQ(ems::get_page_frame(&frame), ems::OK);
  ASSERT_EQ(ems::map_page(0, 1, found), ems::OK);
  EXPECT_STREQ(reinterpret_cast<const char*>(frame), "second page");
  // The fixture's block has to be attached again before the unmapping: other is a local and its
  // memory goes away, while TearDown still has to detach.
  launcher_link::attach_for_test(&block);
  munmap(p, block.bytes);
}

}  // namespace
