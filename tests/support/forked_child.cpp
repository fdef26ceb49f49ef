/*
 * Polls the child without blocking, so that a hung one becomes a test failure instead of hanging
 * the test program.
 */
#include "support/forked_child.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

::testing::AssertionResult forked_child_succeeds(pid_t child) {
  int status = -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  pid_t done = 0;
  // With WNOHANG, 0 means still running; the child's pid or -1 ends the loop.
  while ((done = waitpid(child, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (done == 0) {
    kill(child, SIGKILL);
    // SIGKILL cannot be ignored, so this blocking wait ends and leaves no zombie.
    waitpid(child, &status, 0);
    return ::testing::AssertionFailure() << "the child never ended";
  }
  if (!WIFEXITED(status)) return ::testing::AssertionFailure() << "the child died of a signal";
  if (WEXITSTATUS(status) != 0)
    return ::testing::AssertionFailure() << "the child exited with " << WEXITSTATUS(status);
  return ::testing::AssertionSuccess();
}
