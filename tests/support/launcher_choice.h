// The end-to-end tests run the programs both ways: through a real tovarun,
// and alone.
#pragma once

#include <gtest/gtest.h>

#include <string>

enum class Launcher { With, Without };

// A command line of a program of the build, through tovarun or alone.
inline std::string through(Launcher launcher, const std::string& line) {
  return launcher == Launcher::With ? std::string(TOVA_BUILD_DIR) + "/tovarun " + line : line;
}

// For INSTANTIATE_TEST_SUITE_P: both ways, and the name of each.
inline auto both_launchers() { return ::testing::Values(Launcher::With, Launcher::Without); }
inline std::string launcher_name(const ::testing::TestParamInfo<Launcher>& info) {
  return info.param == Launcher::With ? "tovarun" : "alone";
}
