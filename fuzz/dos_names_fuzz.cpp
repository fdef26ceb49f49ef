// The host names of a directory, whatever bytes they hold, get DOS names
// that are valid 8.3 names, distinct as DOS compares them, in the same
// order and with the same aliases whatever order the listing gave, and that
// every name's own search pattern and "*.*" find.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/dos_name_rules.h"

namespace {

using dos::detail::NamedEntry;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

std::map<std::string, std::string> by_host(const std::vector<NamedEntry>& entries) {
  std::map<std::string, std::string> out;
  for (const NamedEntry& e : entries) out[e.host] = e.dos;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Names as a directory can hold them: split at NUL and '/', no "." or
  // "..", each once.
  std::vector<std::string> hosts;
  std::string current;
  auto take = [&] {
    if (!current.empty() && current != "." && current != ".." &&
        std::find(hosts.begin(), hosts.end(), current) == hosts.end())
      hosts.push_back(current);
    current.clear();
  };
  for (size_t i = 0; i < size; ++i) {
    char c = static_cast<char>(data[i]);
    if (c == '\0' || c == '/')
      take();
    else
      current += c;
  }
  take();
  if (hosts.size() > 200) hosts.resize(200);

  std::vector<NamedEntry> given;
  for (const std::string& h : hosts) given.push_back(NamedEntry{h, "", 0});
  std::vector<NamedEntry> reversed(given.rbegin(), given.rend());
  dos::detail::assign_dos_names(given);
  dos::detail::assign_dos_names(reversed);

  check(given.size() == hosts.size());
  check(by_host(given) == by_host(reversed));
  std::vector<std::string> folded;
  char any[11];
  dos::detail::fcb_form("*.*", any, true);
  for (size_t i = 0; i < given.size(); ++i) {
    const std::string& dos = given[i].dos;
    check(dos::detail::is_valid_83(dos));
    check(given[i].dos == reversed[i].dos && given[i].host == reversed[i].host);
    if (i > 0) check(given[i - 1].dos < dos);
    folded.push_back(dos::detail::fold_name(dos));
    char name[11];
    char pattern[11];
    dos::detail::fcb_form(dos, name, false);
    dos::detail::fcb_form(dos, pattern, true);
    check(dos::detail::fcb_match(pattern, name));
    check(dos::detail::fcb_match(any, name));
  }
  std::sort(folded.begin(), folded.end());
  check(std::adjacent_find(folded.begin(), folded.end()) == folded.end());

  // Paths of any bytes split and cut without a fault.
  std::string path(reinterpret_cast<const char*>(data), size);
  for (const std::string& part : dos::detail::split_components(path)) {
    std::string cut = dos::detail::truncate_83(part);
    check(cut.size() <= 12);
  }
  return 0;
}
