// Programs and files named by DOS paths, looked up the way execvp looks for
// a command: a stat of each likely host form of the name in its directory,
// without reading the directory unless it is small. A search along PATH
// asks for many names that are not there, in directories of thousands of
// entries; it looks in PATH's host directories and gives only the one that
// holds the name its DOS form. Also the idle read-ahead of the directories
// the program needs first.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unordered_map>

#include "dos_internal.h"
#include "platform/dos.h"
#include "platform/environment.h"
#include "platform/idle.h"
#include "platform/run_state.h"

namespace dos {
namespace {

using detail::DosPath;
using detail::join_host;
using detail::Resolved;

// A directory of one block holds at most a few hundred names: reading it
// costs about as much as the stats, and finds the names in mixed case.
constexpr off_t SMALL_DIRECTORY_BYTES = 4096;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The host forms a plain DOS name most likely has: itself (capitals come
// first in byte order, so an entry of that name always owns the DOS name),
// all small, and capitalised.
std::vector<std::string> likely_forms(const std::string& dos_name) {
  std::string small = dos_name;
  std::transform(small.begin(), small.end(), small.begin(), lower);
  std::string capitalised = small;
  capitalised[0] = dos_name[0];
  std::vector<std::string> forms{dos_name};
  for (const std::string& f : {small, capitalised})
    if (std::find(forms.begin(), forms.end(), f) == forms.end()) forms.push_back(f);
  return forms;
}

bool plain(const std::string& dos_name) {
  return std::all_of(dos_name.begin(), dos_name.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; }) &&
         dos_name.find('~') == std::string::npos;
}

// What a search found of a host directory in the open one-look scope: a
// search along PATH asks each directory for every extension.
enum class DirectorySize : uint8_t { Missing, Small, Large };

// What the open one-look scope found: the sizes of host directories, and
// the host directories of DOS paths (a search along PATH tries every
// directory for each extension).
struct FoundInLook {
  uint64_t sizes_generation = 0;
  std::unordered_map<std::string, DirectorySize> sizes;
  uint64_t directories_generation = 0;
  std::unordered_map<std::string, std::string> directories;  // by DOS path
};

FoundInLook& found_in_look() { return run::state<FoundInLook>(); }

DirectorySize size_of_directory(const std::string& host_dir) {
  FoundInLook& found = found_in_look();
  uint64_t look = detail::one_look_generation();
  if (look != found.sizes_generation) {
    found.sizes.clear();
    found.sizes_generation = look;
  }
  if (look != 0) {
    auto it = found.sizes.find(host_dir);
    if (it != found.sizes.end()) return it->second;
  }
  struct stat st {};
  const std::string dir = detail::host_or_root(host_dir);
  DirectorySize size = DirectorySize::Missing;
  if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    // One whose names cannot be read is looked in as a large one.
    size = st.st_size <= SMALL_DIRECTORY_BYTES && access(dir.c_str(), R_OK) == 0
               ? DirectorySize::Small
               : DirectorySize::Large;
  if (look != 0) found.sizes.emplace(host_dir, size);
  return size;
}

// The host name in host_dir ("" for "/") of the entry that a DOS name (8.3,
// capitals) names. In a large directory plain names are found by a stat of
// their likely forms, in no other letter case unless the DOS name layer
// keeps the directory's names already; a small directory is read, as
// cheaply as the stats, and answers in every letter case with the entry
// that owns the name. Other names (aliases, two-byte names) need the names
// of the directory in any case.
bool entry_named(const std::string& host_dir, const std::string& dos_name, std::string* host_name) {
  // Names already read answer from memory, in every letter case.
  if (!plain(dos_name) || detail::kept_listing(host_dir))
    return detail::lookup(host_dir, dos_name, host_name);
  switch (size_of_directory(host_dir)) {
    case DirectorySize::Missing:
      return false;
    case DirectorySize::Small:
      return detail::lookup(host_dir, dos_name, host_name);
    case DirectorySize::Large:
      break;
  }
  struct stat st {};
  for (const std::string& form : likely_forms(dos_name)) {
    if (lstat(join_host(host_dir, form).c_str(), &st) == 0) {
      *host_name = form;
      return true;
    }
  }
  return false;
}

// The host directory of everything but the last component, which is left
// in name; false when there is none.
bool directory_of(const char* path, std::string* host_dir, std::string* name) {
  DosPath p;
  if (detail::parse_path(path, &p) != OK || p.parts.empty()) return false;
  *name = p.parts.back();
  p.parts.pop_back();
  FoundInLook& found = found_in_look();
  uint64_t generation = detail::one_look_generation();
  if (found.directories_generation != generation) {
    found.directories.clear();
    found.directories_generation = generation;
  }
  std::string key =
      static_cast<char>('A' + p.drive) + detail::dos_dir_text(p.parts, p.parts.size());
  if (generation != 0) {
    auto it = found.directories.find(key);
    if (it != found.directories.end()) {
      *host_dir = it->second;
      return true;
    }
  }
  Resolved r;
  if (detail::resolve(p, &r) != OK || !r.exists) return false;
  *host_dir = r.is_root ? drive_root(p.drive) : r.host;
  if (generation != 0) found.directories[key] = *host_dir;
  return true;
}

// For a NAME.EXE, a host program NAME.
bool program_exe_in(const std::string& host_dir, const std::string& name, std::string* host) {
  if (name.size() < 5 || name.compare(name.size() - 4, 4, ".EXE") != 0) return false;
  std::string host_name;
  if (!entry_named(host_dir, name.substr(0, name.size() - 4), &host_name)) return false;
  std::string program = join_host(host_dir, host_name);
  struct stat st {};
  if (stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(program.c_str(), X_OK) != 0)
    return false;
  if (host) *host = program;
  return true;
}

// The entry itself when it is a regular file, else for a NAME.EXE a host
// program NAME.
bool program_in(const std::string& host_dir, const std::string& name, std::string* host) {
  std::string host_name;
  struct stat st {};
  if (entry_named(host_dir, name, &host_name) &&
      stat(join_host(host_dir, host_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    *host = join_host(host_dir, host_name);
    return true;
  }
  return program_exe_in(host_dir, name, host);
}

// An entry of the DOS name in a host directory, or the program NAME.EXE
// names.
bool entry_or_program_in(const std::string& host_dir, const std::string& name) {
  std::string host_name;
  struct stat st {};
  if (entry_named(host_dir, name, &host_name))
    return stat(join_host(host_dir, host_name).c_str(), &st) == 0 ||
           program_exe_in(host_dir, name, nullptr);
  return program_exe_in(host_dir, name, nullptr);
}

// The host PATH's directories that have a DOS form, in their order, once
// each: absolute, with "." and ".." resolved by the names alone as the DOS
// form sees them, "" for "/".
std::vector<std::string> host_path_directories() {
  std::vector<std::string> dirs;
  const char* path = std::getenv("PATH");
  if (path == nullptr) return dirs;
  std::string_view list = path;
  for (size_t i = 0; i <= list.size();) {
    size_t j = std::min(list.find(':', i), list.size());
    std::string_view entry = list.substr(i, j - i);
    i = j + 1;
    // A relative entry has no DOS form, so the DOS PATH leaves it out.
    if (entry.empty() || entry[0] != '/') continue;
    std::string dir = std::filesystem::path(entry).lexically_normal().string();
    while (!dir.empty() && dir.back() == '/') dir.pop_back();
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(std::move(dir));
  }
  return dirs;
}

}  // namespace

void read_ahead() {
  // Nothing the user asked for: a drive that is not ready stays unreported.
  detail::DriveMap& map = detail::drive_map();
  CriticalErrorHandler handler = map.critical_error;
  map.critical_error = nullptr;
  // A directory whose listing is kept has its names already.
  auto read_dir = [](const std::string& dir) {
    DosPath p;
    Resolved r;
    if (!dir.empty() && detail::parse_path(dir.c_str(), &p) == OK && detail::resolve(p, &r) == OK &&
        r.exists && !detail::kept_listing(r.host == "/" ? "" : r.host))
      detail::keep_plain_index(r.host);
  };
  // What the program lists and opens first.
  if (map.ready(map.current)) read_dir(".");
  // Where the work data goes when it goes to a file.
  read_dir(dos::getenv("TMP").value_or(""));
  map.critical_error = handler;
  // The small directories of PATH, which a command's search reads for the
  // other letter cases of its names; a large one it never reads.
  for (const std::string& dir : host_path_directories())
    if (size_of_directory(dir) == DirectorySize::Small && !detail::kept_listing(dir))
      detail::keep_plain_index(dir);
}

namespace {
// Registered before main, as a function run at the start rather than an
// object: no storage of its own in any build.
[[gnu::constructor]] void register_read_ahead() { idle::add_task(read_ahead); }
}  // namespace

bool program_host_path(const char* path, std::string* host) {
  std::string dir, name;
  return directory_of(path, &dir, &name) && program_in(dir, name, host);
}

bool entry_or_program_exists(const char* path) {
  std::string dir, name;
  return directory_of(path, &dir, &name) && entry_or_program_in(dir, name);
}

std::optional<std::string> path_directory_holding(
    std::string_view name, const std::function<bool(const std::string& dos_dir)>& accept) {
  // The name as the last component of a DOS path has it: capitals, 8.3.
  DosPath p;
  std::string text = "\\" + std::string(name);
  if (detail::parse_path(text.c_str(), &p) != OK || p.parts.size() != 1) return std::nullopt;
  for (const std::string& dir : host_path_directories()) {
    if (!entry_or_program_in(dir, p.parts[0])) continue;
    // No drive holds it: not on the DOS PATH.
    std::string dos_dir;
    if (from_host_path(dir.empty() ? "/" : dir, &dos_dir) && accept(dos_dir)) return dos_dir;
  }
  return std::nullopt;
}

}  // namespace dos
