// The rules by which host names become DOS names: the aliases a
// directory's names get, the 8.3 form and the FCB patterns. The DOS service
// (platform/dos.h) goes by them; this is their face for what checks them
// from outside the platform, the fuzz target of the aliases.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dos::detail {

// Key for case-insensitive comparison of DOS names: ASCII and full-width
// Latin small letters folded to capitals.
std::string fold_name(std::string_view sjis);

// Whether a Shift-JIS name (already upper-cased) is a valid 8.3 name.
bool is_valid_83(std::string_view sjis);

// Truncates a path component to 8.3 the way DOS does (base to 8 bytes,
// extension to 3, never splitting a two-byte character) and upper-cases it.
std::string truncate_83(std::string_view sjis);

struct NamedEntry {
  std::string host;  // host name as read
  std::string dos;   // its DOS name
  uint8_t type = 0;  // dirent d_type
  // host_name_identity of the host name once a listing has worked it out,
  // else 0.
  uint64_t identity = 0;
};

// Gives every host name of one directory its DOS name, the aliases taken in
// byte order of the host names whatever the input's order; the output is
// sorted by DOS name.
void assign_dos_names(std::vector<NamedEntry>& entries);

// Splits a DOS path at "\" and "/" without breaking two-byte characters.
std::vector<std::string> split_components(std::string_view path);

// The 11-byte FCB form of a name or wildcard pattern.
void fcb_form(std::string_view name, char out[11], bool pattern);
bool fcb_match(const char pattern[11], const char name[11]);

}  // namespace dos::detail
