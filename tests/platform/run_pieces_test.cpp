// What the platform's services keep belongs to one run of the program: a
// run made inside another starts from the program's start-up values, and
// the outer run finds its own again once the inner one ends.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/ctrl_break.h"
#include "platform/headless_screen.h"
#include "platform/launcher_link.h"
#include "platform/run_state.h"
#include "platform/screen.h"

namespace {

int32_t frozen() { return 1234; }

TEST(PlatformRun, TheClocksATestGaveStayInItsRun) {
  dos::FakeNow noon{dos::Date{2024, 5, 1, 3}, dos::Time{12, 0, 0, 0}};
  dos::set_fake_now(&noon);
  // frozen gives 1234 however much time passes, so a different value inside the inner run shows
  // that this function was not carried into it.
  dos::set_elapsed_clock(frozen);
  {
    run::Run inner;
    EXPECT_NE(dos::elapsed_ms(), 1234);
    EXPECT_NE(dos::get_date().year, 2024);
  }
  EXPECT_EQ(dos::elapsed_ms(), 1234);
  EXPECT_EQ(dos::get_time().hour, 12);
}

// A run's first elapsed_ms call fixes its zero. Between the two looks the fake clock goes from
// 12:00:00 to 12:00:07, hence 7 x 1000 = 7000 ms.
TEST(PlatformRun, TheElapsedTimeCountsFromTheRunsFirstLook) {
  dos::FakeNow noon{dos::Date{2024, 5, 1, 3}, dos::Time{12, 0, 0, 0}};
  dos::FakeNow later{dos::Date{2024, 5, 1, 3}, dos::Time{12, 0, 7, 0}};
  dos::set_fake_now(&noon);
  int32_t start = dos::elapsed_ms();
  dos::set_fake_now(&later);
  EXPECT_EQ(dos::elapsed_ms() - start, 7000);
  run::Run inner;
  // Set again because a new run starts without the fake time. Its first look is at 12:00:07, so it
  // reads 0, not 7000.
  dos::set_fake_now(&later);
  EXPECT_EQ(dos::elapsed_ms(), 0);
}

TEST(PlatformRun, TheConsoleStreamStartsAsStandardOutput) {
  console::set_stream(console::Stream::Err);
  {
    run::Run inner;
    // set_stream returns the stream it replaces, so this call also reads the start value; the one
    // after the block reads back Err the same way.
    EXPECT_EQ(console::set_stream(console::Stream::Out), console::Stream::Out);
  }
  EXPECT_EQ(console::set_stream(console::Stream::Out), console::Stream::Err);
}

TEST(PlatformRun, BreaksAndBreakCheckingAreTheRunsOwn) {
  ctrl_break::note();
  ctrl_break::set_checking(true);
  {
    run::Run inner;
    EXPECT_EQ(ctrl_break::count(), 0);
    EXPECT_FALSE(ctrl_break::checking());
    // Counts in both runs: the inner one goes from 0 to 1, the outer one from its own 1 to 2.
    ctrl_break::note();
    EXPECT_EQ(ctrl_break::count(), 1);
  }
  // The inner run's break came while the outer run went on too.
  EXPECT_EQ(ctrl_break::count(), 2);
  EXPECT_TRUE(ctrl_break::checking());
}

TEST(PlatformRun, TheHeadlessScreenAndItsLogsAreTheRunsOwn) {
  vram::use_backend(vram::Backend::Headless);
  // Unlike the start size of 80 by 25, so the inner probe cannot pass by finding the outer run's
  // terminal.
  headless_screen::set_terminal_size(100, 40);
  ASSERT_TRUE(vram::open(25));
  vram::tone(10, 2000);
  vram::chars()[0] = 'X';
  {
    run::Run inner;
    EXPECT_EQ(vram::backend(), vram::Backend::Terminal);
    EXPECT_FALSE(vram::is_open());
    EXPECT_EQ(vram::chars()[0], 0);
    vram::use_backend(vram::Backend::Headless);
    EXPECT_EQ(vram::probe().columns, 80);
    EXPECT_EQ(vram::probe().lines, 25);
    EXPECT_TRUE(headless_screen::tones().empty());
  }
  EXPECT_TRUE(vram::is_open());
  EXPECT_EQ(vram::chars()[0], 'X');
  EXPECT_EQ(vram::probe().columns, 100);
  EXPECT_EQ(headless_screen::tones().size(), 1u);
  vram::close();
}

TEST(PlatformRun, ALauncherBlockATestAttachedStaysInItsRun) {
  uint8_t segment[launcher_link::SEGMENT_BYTES] = {};
  launcher_link::Block block{-1, segment, sizeof segment};
  launcher_link::attach_for_test(&block);
  {
    run::Run inner;
    EXPECT_EQ(launcher_link::segment(), nullptr);
  }
  // Compared by address: the outer run finds the very array it attached.
  EXPECT_EQ(launcher_link::segment(), segment);
}

}  // namespace
