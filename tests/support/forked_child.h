// The end of a child that a test forked to run part of itself.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

// Waits for the child, at most a minute, and kills it if it is still there
// then. Succeeds when the child exited with 0.
::testing::AssertionResult forked_child_succeeds(pid_t child);
