// Every piece of state the programs keep for their run (settings, shared
// state, work buffers, the command hooks, the launcher link's answer, the
// list messages, the headless screen's logs and keys), put back as a fresh
// process has it, so that no test sees what an earlier one left.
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
