// The drive map, and the drives' current directories.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "dos_internal.h"
#include "platform/dos.h"
#include "platform/run_state.h"

namespace dos {
namespace detail {

// Within one one-look scope a drive found ready is not probed again. A failure is not remembered,
// so each call on a missing drive probes again and tells the handler again.
bool DriveMap::ready(int drive) {
  uint64_t look = one_look_generation();
  // Generation 0 means that no scope is open, and it is also the initial value of looked_in_, so
  // it must not count as a match.
  if (look != 0 && looked_in_[drive] == look) return true;
  const std::string root = host_or_root(drives[drive].root);
  if (access(root.c_str(), R_OK | X_OK) == 0) {
    if (look != 0) looked_in_[drive] = look;
    return true;
  }
  if (critical_error) critical_error(drive);
  return false;
}

// Best effort: when the directory no longer resolves, the host working directory stays where it
// was and the caller is not told.
void DriveMap::sync_host_cwd() {
  const Drive& d = drives[current];
  if (!d.mapped) return;
  DosPath p{current, split_components(d.cwd)};
  // Empty components are dropped because parts holds only names; the root, whose cwd is "", ends
  // up with none.
  p.parts.erase(std::remove(p.parts.begin(), p.parts.end(), std::string()), p.parts.end());
  Resolved r;
  if (resolve(p, &r) == OK && r.exists) {
    if (chdir(r.host.c_str()) != 0) {
      // The directory vanished; DOS keeps its idea of it until it is changed.
    }
  }
}

DriveMap& drive_map() { return run::state<DriveMap>(); }

namespace {

// Maps one drive, its DOS directory starting at the root. The realpath result is stored so that
// from_host_path can compare roots as plain text with the path getcwd gives.
bool init_drive(int index, const std::string& dir, std::string* error) {
  char real[PATH_MAX];
  if (realpath(dir.c_str(), real) == nullptr) {
    *error =
        std::string("drive ") + static_cast<char>('A' + index) + ": " + dir + " is not a directory";
    return false;
  }
  // realpath also succeeds on plain files, so the kind is checked separately.
  struct stat st {};
  if (stat(real, &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error =
        std::string("drive ") + static_cast<char>('A' + index) + ": " + dir + " is not a directory";
    return false;
  }
  std::string root = real;
  // Roots carry no trailing slash, so "/" is kept as ""; join_host then gives "/name" and not
  // "//name".
  if (root == "/") root.clear();
  drive_map().drives[index] = Drive{root, "", true};
  return true;
}

// Forgets mappings, open files, searches and kept names together, since they belong to the old
// map. The critical-error handler stays installed.
void reset_state() {
  DriveMap& map = drive_map();
  for (auto& d : map.drives) d = Drive{};
  close_all_files();
  end_all_searches();
  forget_kept_names();
  map.current = 2;
}

// Reads entries such as "C=/home;D=/srv". Empty entries are skipped, so a trailing semicolon does
// no harm, but at least one drive must be given. On failure the drives already read stay mapped.
bool parse_spec(std::string_view spec, std::string* error) {
  bool any = false;
  while (!spec.empty()) {
    size_t semi = spec.find(';');
    std::string_view pair = spec.substr(0, semi);
    spec = semi == std::string_view::npos ? std::string_view() : spec.substr(semi + 1);
    if (pair.empty()) continue;
    if (pair.size() < 3 || !is_letter(pair[0]) || pair[1] != '=') {
      *error = "TOVA_DRIVES: malformed entry \"" + std::string(pair) + "\" (expected LETTER=DIR)";
      return false;
    }
    int index = letter_index(pair[0]);
    // letter_index ignores case, so "c=" after "C=" counts as a repeat.
    if (drive_map().drives[index].mapped) {
      *error = "TOVA_DRIVES: drive " + std::string(1, pair[0]) + " given twice";
      return false;
    }
    if (!init_drive(index, std::string(pair.substr(2)), error)) {
      *error = "TOVA_DRIVES: " + *error;
      return false;
    }
    any = true;
  }
  if (!any) {
    *error = "TOVA_DRIVES: no drive given";
    return false;
  }
  return true;
}

}  // namespace
}  // namespace detail

using detail::DosPath;
using detail::drive_map;
using detail::DriveMap;
using detail::errno_to_dos;
using detail::fold_name;
using detail::Resolved;

// --- Drive map --------------------------------------------------------------

bool drives_init(const char* spec, std::string* error) {
  // Must come before parsing, which would take drives left from an earlier call for repeats.
  detail::reset_state();
  if (spec != nullptr && *spec != '\0') {
    if (!detail::parse_spec(spec, error)) return false;
  } else {
    // Without a spec, C: is the home directory if it can be had, and its failure is ignored
    // because Z: covers the whole host tree. from_host_path prefers the longest root, so paths
    // under home are still given on C:.
    const char* home = std::getenv("HOME");
    if (home && *home) {
      std::string ignored;
      detail::init_drive(2, home, &ignored);
    }
    if (!detail::init_drive(25, "/", error)) return false;
  }
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) {
    *error = "the current directory cannot be read";
    return false;
  }
  std::string dos_cwd;
  if (!from_host_path(cwd, &dos_cwd)) {
    *error = std::string("the current directory ") + cwd + " is on no drive of TOVA_DRIVES";
    return false;
  }
  DriveMap& map = drive_map();
  map.current = detail::letter_index(dos_cwd[0]);
  // "C:\" has three characters and becomes "", the stored form of the root; "C:\SRC" becomes
  // "\SRC".
  map.drives[map.current].cwd = dos_cwd.size() > 3 ? dos_cwd.substr(2) : "";
  return true;
}

// Unlike drives_init, this does not start from the process's working directory: it picks the
// lowest mapped letter and moves the host directory to that drive's root.
bool drives_init_for_test(std::string_view spec, std::string* error) {
  detail::reset_state();
  if (!detail::parse_spec(spec, error)) return false;
  DriveMap& map = drive_map();
  for (int i = 0; i < DRIVE_COUNT; ++i) {
    if (map.drives[i].mapped) {
      map.current = i;
      break;
    }
  }
  map.sync_host_cwd();
  return true;
}

std::string drive_root(int drive) {
  if (!drive_is_mapped(drive)) return "";
  return detail::host_or_root(drive_map().drives[drive].root);
}

// The range is tested before the array is indexed, so callers may pass numbers straight from a
// program.
bool drive_is_mapped(int drive) {
  return drive >= 0 && drive < DRIVE_COUNT && drive_map().drives[drive].mapped;
}

void set_critical_error_handler(CriticalErrorHandler handler) {
  drive_map().critical_error = handler;
}

// --- Drives and directories -------------------------------------------------

int get_drive() { return drive_map().current; }

// Drives count from 0 for A: here, whereas get_current_dir and free_space take 0 for the current
// drive and 1 for A:.
uint16_t set_drive(int drive) {
  if (!drive_is_mapped(drive)) return ERR_INVALID_DRIVE;
  DriveMap& map = drive_map();
  map.current = drive;
  map.sync_host_cwd();
  return OK;
}

int last_drive() { return DRIVE_COUNT; }

uint16_t get_current_dir(int drive, std::string* out) {
  int d = drive == 0 ? drive_map().current : drive - 1;
  if (!drive_is_mapped(d)) return ERR_INVALID_DRIVE;
  // The stored text begins with a backslash, which the result leaves out: "\A\B" is given as
  // "A\B".
  const std::string& cwd = drive_map().drives[d].cwd;
  *out = cwd.empty() ? "" : cwd.substr(1);
  return OK;
}

// Each drive keeps its own directory. Naming another drive changes only that drive's entry; the
// host directory moves only for the current one.
uint16_t change_dir(const char* path) {
  DosPath p;
  if (uint16_t e = detail::parse_path(path, &p)) return e;
  Resolved r;
  std::vector<std::string> proper;
  if (uint16_t e = detail::resolve(p, &r, &proper)) return e;
  struct stat st {};
  if (!r.exists || stat(r.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return ERR_PATH_NOT_FOUND;
  DriveMap& map = drive_map();
  map.drives[p.drive].cwd = detail::dos_dir_text(proper, proper.size());
  if (p.drive == map.current && chdir(r.host.c_str()) != 0) return ERR_PATH_NOT_FOUND;
  return OK;
}

uint16_t make_dir(const char* path) {
  DosPath p;
  if (uint16_t e = detail::parse_path(path, &p)) return e;
  // No components means the root, which can be neither made nor removed.
  if (p.parts.empty()) return ERR_ACCESS_DENIED;
  Resolved r;
  if (uint16_t e = detail::resolve(p, &r)) return e;
  if (r.exists) return ERR_ACCESS_DENIED;
  // The last component was just found missing, so ENOENT here points to its parent directory.
  if (mkdir(r.host.c_str(), 0777) != 0)
    return errno == ENOENT ? ERR_PATH_NOT_FOUND : errno_to_dos(errno);
  return OK;
}

uint16_t remove_dir(const char* path) {
  DosPath p;
  if (uint16_t e = detail::parse_path(path, &p)) return e;
  if (p.parts.empty()) return ERR_ACCESS_DENIED;
  Resolved r;
  std::vector<std::string> proper;
  if (uint16_t e = detail::resolve(p, &r, &proper)) return e;
  if (!r.exists) return ERR_PATH_NOT_FOUND;
  std::string text = detail::dos_dir_text(proper, proper.size());
  const std::string& cwd = drive_map().drives[p.drive].cwd;
  // A drive's current directory and those above it cannot be removed. The added backslash keeps
  // whole names apart: with "\SRC2" current, "\SRC" may still go.
  if (fold_name(cwd) == fold_name(text) || fold_name(cwd).rfind(fold_name(text) + "\\", 0) == 0)
    return ERR_REMOVE_CURRENT_DIR;
  struct stat st {};
  // lstat does not follow links, so a link to a directory is refused as not being one.
  if (lstat(r.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERR_PATH_NOT_FOUND;
  if (rmdir(r.host.c_str()) != 0) return errno_to_dos(errno);
  return OK;
}

uint16_t free_space(int drive, uint64_t* bytes) {
  int d = drive == 0 ? drive_map().current : drive - 1;
  if (!drive_is_mapped(d)) return ERR_INVALID_DRIVE;
  // Asked before statvfs so that the critical-error handler hears of a missing drive.
  if (!drive_map().ready(d)) return ERR_FAIL_ON_INT24;
  struct statvfs vfs {};
  // The result counts the blocks open to ordinary users, f_bavail, in units of f_frsize: 1000
  // blocks of 4096 make 4096000 bytes.
  if (statvfs(detail::host_or_root(drive_map().drives[d].root).c_str(), &vfs) != 0)
    return ERR_INVALID_DRIVE;
  *bytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  return OK;
}

}  // namespace dos
