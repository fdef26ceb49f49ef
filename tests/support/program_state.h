// What the run's own pieces do not hold (each test has a fresh run for the
// settings, the shared state, the work buffers and the rest): the screen
// taken down, the headless screen's logs and keys, no launcher block
// attached and the list messages, put back as a fresh process has them, so
// that no test sees what an earlier one left.
#pragma once

#include <gtest/gtest.h>

// For fixtures that derive from another base: call it first in SetUp and
// last in TearDown.
void reset_program_state();

// The base of fixtures that touch program state. The reset runs before
// SetUp and after TearDown, so a fixture that overrides them cannot miss it.
class ProgramStateTest : public ::testing::Test {
 protected:
  ProgramStateTest() { reset_program_state(); }
  ~ProgramStateTest() override { reset_program_state(); }
};
