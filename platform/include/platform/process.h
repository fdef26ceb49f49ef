// Starting host programs.
#pragma once

#include <string>
#include <vector>

namespace host_process {

// Runs a program (looked up on the host PATH when it has no slash) with the
// given arguments and waits for it. Returns its exit status, 128 + the
// signal number when a signal ended it, or -1 when it could not be started.
int run_and_wait(const std::vector<std::string>& argv);

}  // namespace host_process
