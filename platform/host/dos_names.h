// Host names to DOS 8.3 names, and DOS path text rules: the rules of
// platform/dos_name_rules.h, and what only the platform uses of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_name_rules.h"

namespace dos::detail {

// Upper-cases ASCII letters, leaving two-byte characters whole.
std::string upper_ascii(std::string_view sjis);

// What a directory search records of a host name, so that the entry it
// found is found again after its alias changed: never 0, which stands for
// "none" ("." and "..", a record made by hand).
uint64_t host_name_identity(std::string_view host);

}  // namespace dos::detail
