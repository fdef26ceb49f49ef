// A launcher block of the test's own, made and attached to this process as
// tovarun's would be, so that the code under test finds a launcher.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/state/launcher_block.h"
#include "launcher/launcher.h"
#include "platform/launcher_link.h"

struct TestLauncher {
  launcher_link::Block block;

  // Makes the block (with EMS pages) and attaches it.
  ::testing::AssertionResult attach(uint16_t ems_pages = 16) {
    std::string error;
    if (!launcher_link::create_block(ems_pages, &block, &error))
      return ::testing::AssertionFailure() << error;
    init_segment(block.base);
    launcher_link::attach_for_test(&block);
    launcher_segment_forget();
    return ::testing::AssertionSuccess();
  }
  // No launcher attached any more, and the block gone.
  void detach() {
    launcher_link::attach_for_test(nullptr);
    launcher_segment_forget();
    if (block.base) launcher_link::destroy_block(&block);
  }
};
