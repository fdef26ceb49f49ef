/*
 * Pins down the byte layout of the SharedState block, the bits its accessors touch, and the
 * sizing, allocation and clearing of the eight work buffers. The layout test writes through the
 * fields and compares raw bytes, so moving or widening a field fails it. The buffer tests work
 * through settings(): smax and imax size the last two tables, work_buffers_allocate() sets the
 * pointers, and work_buffers_clear() writes through them, so it has to come after a successful
 * allocation.
 */
#include "common/state/shared_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/state/settings.h"
#include "common/state/work_buffers.h"
#include "support/program_state.h"

namespace {

TEST(SharedState, EveryFieldLandsAtItsOffsetLittleEndian) {
  SharedState s;
  s.run_flags = 0xA1;
  s.run_flags2 = 0xB2;
  std::strcpy(s.macro_name, "(DOS");
  s.macro_pos = 0x1234;
  std::strcpy(s.list_title, "T");
  std::strcpy(s.list_file, "F");
  s.rescan_section = -2;
  s.check_interval_ms = 0x01020304;
  s.view_flags = 0xCAFE;
  s.section_top = 0x0506;
  s.section_row = 0x0708;
  s.item_top = 0x090A;
  s.item_row = -1;
  s.tag_run_active = 1;
  s.tag_scan = 0x0B0C;
  s.tag_count = 0x0D0E;
  s.copy_answer = 3;
  std::strcpy(s.pending_command, "P");
  std::strcpy(s.start_dir, "A:\\NET");
  std::strcpy(s.list_dir, "B:");
  std::strcpy(s.cfg_path, "C:");

  // Bytes not put below are expected to be zero, so the test also relies on a new SharedState
  // starting out zeroed.
  std::vector<uint8_t> expected(473, 0);
  auto put = [&expected](size_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) expected[at++] = b;
  };
  put(0, {0xA1, 0xB2, '(', 'D', 'O', 'S'});
  put(16, {0x34, 0x12, 'T'});
  put(50, {'F'});
  put(66, {0xFE, 0xFF, 0x04, 0x03, 0x02, 0x01, 0xFE, 0xCA});
  // section_top sits at the odd offset 75, so the struct has to be packed; natural alignment would
  // move it and what follows. Byte 74 belongs to no field set here and stays 0.
  put(75, {0x06, 0x05, 0x08, 0x07, 0x0A, 0x09, 0xFF, 0xFF, 1, 0x0C, 0x0B, 0x0E, 0x0D, 3, 'P'});
  put(217, {'A', ':', '\\', 'N', 'E', 'T'});
  put(281, {'B', ':'});
  put(345, {'C', ':'});
  std::vector<uint8_t> actual(473);
  std::memcpy(actual.data(), &s, sizeof s);
  EXPECT_EQ(actual, expected);
}

TEST(SharedState, BitFieldsOfTheFlagBytes) {
  SharedState s;
  s.run_flags = RUN_AUTO_MACRO | RUN_PAUSE_AFTER;
  set_run_mode(s, 7);
  // The mode occupies bits 4 to 6: 7 gives 0x70 beside the two flags' 0x81, and 2 gives 0x20,
  // hence 0xA1. Storing 2 over 7 also shows that the old bits are cleared first.
  EXPECT_EQ(s.run_flags, 0xF1);
  EXPECT_EQ(run_mode(s), 7);
  set_run_mode(s, 2);
  EXPECT_EQ(s.run_flags, 0xA1);

  s.run_flags2 = RUN2_TAG_RUN | RUN2_SORT_DESCENDING;
  set_sort_kind(s, 5);
  // 5 << 4 is 0x50, added to the two flags' 0x88.
  EXPECT_EQ(s.run_flags2, 0xD8);
  EXPECT_EQ(sort_kind(s), 5);

  s.view_flags = VIEW_REFRESH | 0xE000;
  set_list_level(s, 3);
  set_column_mode(s, 4);
  set_btype(s, 2);
  set_selected_list(s, 15);
  // From the left: the preset top bits, list 15 << 9, btype 2 << 7, column mode 4 << 4, list level
  // 3 << 2 and VIEW_REFRESH.
  EXPECT_EQ(s.view_flags, 0xE000 | 0x1E00 | 0x0100 | 0x0040 | 0x000C | 0x0001);
  EXPECT_EQ(list_level(s), 3);
  EXPECT_EQ(column_mode(s), 4);
  EXPECT_EQ(btype(s), 2);
  EXPECT_EQ(selected_list(s), 15);
  set_selected_list(s, 16);  // out of the field: only its own bits change
  EXPECT_EQ(selected_list(s), 0);
  EXPECT_EQ(s.view_flags & 0xE000, 0xE000);
}

TEST(SharedState, WithoutTheLauncherTheBlockIsOurOwnAndNeverARestart) {
  SharedState* block = shared_state_acquire();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block, &shared_state());
  EXPECT_FALSE(is_restart());
}

class WorkBuffers : public ProgramStateTest {};

TEST_F(WorkBuffers, SizesAndOrderFollowSmaxAndImax) {
  settings().smax = 3;
  settings().imax = 5;
  // The first six sizes are fixed; a section record takes 112 bytes and an item record 80.
  const size_t sizes[8] = {640, 1024, 4608, 65, 512, 22097, 3 * 112, 5 * 80};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(work_buffer_size(i), sizes[i]) << i;
  ASSERT_EQ(work_buffers_allocate(), 0);
  for (int i = 0; i < 8; ++i) EXPECT_NE(settings().buffers[i], nullptr) << i;
  EXPECT_EQ(reinterpret_cast<uint8_t*>(history_buffer()), settings().buffers[0]);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(directory_buffer()), settings().buffers[5]);
  EXPECT_EQ(item_table(), settings().buffers[7]);
}

TEST_F(WorkBuffers, FreshStartClearsEverythingAndMarksViewsUnbuilt) {
  settings().smax = 2;
  settings().imax = 3;
  ASSERT_EQ(work_buffers_allocate(), 0);
  // Filled with a nonzero byte first, so that anything the clearing misses shows up.
  for (int i = 0; i < 8; ++i) std::memset(settings().buffers[i], 0x5A, work_buffer_size(i));
  work_buffers_clear();
  for (int i = 0; i < 6; ++i)
    for (size_t b = 0; b < work_buffer_size(i); ++b)
      ASSERT_EQ(settings().buffers[i][b], 0) << "buffer " << i << " byte " << b;
  for (int r = 0; r < 2; ++r) {
    for (size_t b = 0; b < 112; ++b) {
      // Three 16-bit fields, at bytes 5, 9 and 13 of each section record, are set to -1 instead of
      // 0.
      bool first_item = (b >= 5 && b < 7) || (b >= 9 && b < 11) || (b >= 13 && b < 15);
      ASSERT_EQ(section_table()[r * 112 + b], first_item ? 0xFF : 0)
          << "record " << r << " byte " << b;
    }
  }
  for (size_t b = 0; b < 3 * 80; ++b) ASSERT_EQ(item_table()[b], 0);
}

TEST_F(WorkBuffers, TablesOfZeroOr64KbAreRefused) {
  struct {
    int16_t smax, imax;
    int result;
  } cases[] = {
      {0, 10, -1},        {10, 0, -1}, {-5, 10, -1}, {585, 819, 0}, {586, 10, -1},  // 65632 bytes
      {10, 820, -1},                                                                // 65600 bytes
      {32767, 32767, -1},
  };
  // 585 * 112 and 819 * 80 are both 65520, the largest tables under 65536. The last case guards
  // the width of the multiplication: 32767 * 112 cut to 16 bits is 65424, which would pass as a
  // valid size.
  for (const auto& c : cases) {
    settings().smax = c.smax;
    settings().imax = c.imax;
    EXPECT_EQ(work_buffers_allocate(), c.result) << c.smax << " " << c.imax;
    // The refusal after the 585/819 success shows that a failed call also drops the buffers of an
    // earlier one.
    if (c.result != 0) {
      for (int i = 0; i < 8; ++i) EXPECT_EQ(settings().buffers[i], nullptr);
    }
  }
}

}  // namespace
