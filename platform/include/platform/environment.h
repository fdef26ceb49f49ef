// The environment as the programs see it: PATH, TMP, TEMP and COMSPEC in DOS
// form, every other variable as the host has it.
#pragma once

#include <optional>
#include <string>

namespace dos {

std::optional<std::string> getenv(const char* name);

}  // namespace dos
