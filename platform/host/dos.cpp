#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "dos_names.h"
#include "platform/encoding.h"
#include "platform/environment.h"
#include "platform/idle.h"
#include "platform/screen.h"

namespace dos {
namespace {

using detail::NamedEntry;

// --- State ------------------------------------------------------------------

struct Drive {
  std::string root;  // host directory, no trailing slash ("" for "/")
  std::string cwd;   // DOS directory without drive: "" for the root, else "\A\B"
  bool mapped = false;
};

// A directory as it stood when its names were read: kept names hold while
// the directory still stands so.
struct DirStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{};
  timespec ctime{};
  bool racy = false;
  mutable uint64_t looked_in = 0;  // the one-look scope that last found it standing
};

// One-look scopes (dos::OneLook): while one is open, a directory found
// standing once is not looked at again.
int g_look_depth = 0;
uint64_t g_look_generation = 0;
uint64_t g_drive_looked_in[DRIVE_COUNT] = {};

bool looked_at(const DirStamp& d) { return g_look_depth > 0 && d.looked_in == g_look_generation; }
void mark_looked(const DirStamp& d) {
  if (g_look_depth > 0) d.looked_in = g_look_generation;
}

struct Listing {
  DirStamp stamp;
  std::vector<NamedEntry> entries;                  // by DOS name
  std::unordered_map<std::string, size_t> by_fold;  // folded DOS name -> entry
};

struct OpenFile {
  int fd = -1;
  bool text = false;
  uint8_t access = OPEN_READ;
};

struct Search {
  uint32_t id = 0;
  int dir_fd = -1;
  std::shared_ptr<const Listing> listing;
  char pattern[11] = {};
  uint8_t mask = 0;
  bool root = false;
  uint32_t next = 0;  // 0 ".", 1 "..", then 2 + entry index
  timespec dir_mtime{};
};

Drive g_drives[DRIVE_COUNT];
int g_current = 2;
CriticalErrorHandler g_crit_handler = nullptr;
std::unordered_map<std::string, std::shared_ptr<const Listing>> g_listings;
// The same listings by directory identity, so that a directory reached by
// two paths (/bin and /usr/bin) is read once.
std::map<std::pair<dev_t, ino_t>, std::shared_ptr<const Listing>> g_listings_by_id;
constexpr int FIRST_HANDLE = 5;
constexpr int MAX_FILES = 64;
OpenFile g_files[MAX_FILES];
constexpr int MAX_SEARCHES = 16;
Search g_searches[MAX_SEARCHES];
uint32_t g_search_serial = 0;

// --- Host helpers -----------------------------------------------------------

std::string join_host(const std::string& dir, const std::string& name) { return dir + "/" + name; }

std::string host_or_root(const std::string& dir) { return dir.empty() ? "/" : dir; }

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether a directory read now could still change without its times
// showing it: the file system stamps changes with a clock that ticks in
// steps of milliseconds, so a change in the same step as the read gets the
// times the read saw. Names read so are used once, not kept.
bool racy_times(const struct stat& st) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  auto not_older = [&](const timespec& t) {
    return t.tv_sec > now.tv_sec || (t.tv_sec == now.tv_sec && t.tv_nsec >= now.tv_nsec);
  };
  return not_older(st.st_mtim) || not_older(st.st_ctim);
}

uint8_t attributes_of(const std::string& name, const struct stat& st) {
  uint8_t attr = 0;
  if (S_ISDIR(st.st_mode)) {
    attr |= ATTR_DIRECTORY;
  } else if (S_ISREG(st.st_mode)) {
    attr |= ATTR_ARCHIVE;
  } else {
    attr |= ATTR_SYSTEM;
  }
  if (!name.empty() && name[0] == '.') attr |= ATTR_HIDDEN;
  // The write bit of the class the user falls in, as DOS shows one bit.
  static const uid_t uid = geteuid();
  static const gid_t gid = getegid();
  mode_t bit = S_IWOTH;
  if (st.st_uid == uid) {
    bit = S_IWUSR;
  } else if (st.st_gid == gid) {
    bit = S_IWGRP;
  }
  if ((st.st_mode & bit) == 0) attr |= ATTR_READONLY;
  return attr;
}

void pack_mtime(time_t t, uint16_t* time_out, uint16_t* date_out) {
  struct tm tm {};
  localtime_r(&t, &tm);
  int year = tm.tm_year + 1900;
  if (year < 1980) {
    *date_out = pack_date(1980, 1, 1);
    *time_out = 0;
  } else if (year > 2107) {
    *date_out = pack_date(2107, 12, 31);
    *time_out = pack_time(23, 59, 58);
  } else {
    *date_out = pack_date(year, tm.tm_mon + 1, tm.tm_mday);
    *time_out = pack_time(tm.tm_hour, tm.tm_min, tm.tm_sec);
  }
}

DirStamp stamp_of(const struct stat& st) {
  return DirStamp{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim, racy_times(st)};
}

bool still_stands(const DirStamp& d, const struct stat& st) {
  bool stands = !d.racy && d.dev == st.st_dev && d.ino == st.st_ino &&
                same_time(d.mtime, st.st_mtim) && same_time(d.ctime, st.st_ctim);
  if (stands) mark_looked(d);
  return stands;
}

bool listing_current(const Listing& l, const struct stat& st) { return still_stands(l.stamp, st); }

// The names of a host directory, read once and kept while the directory
// stays unchanged. Validated against an fstat of the open directory.
std::shared_ptr<const Listing> listing_of(const std::string& host_dir, int dir_fd,
                                          const struct stat& st) {
  auto it = g_listings.find(host_dir);
  if (it != g_listings.end() && listing_current(*it->second, st)) return it->second;
  auto same = g_listings_by_id.find({st.st_dev, st.st_ino});
  if (same != g_listings_by_id.end() && listing_current(*same->second, st)) {
    g_listings[host_dir] = same->second;
    return same->second;
  }
  int fd = dup(dir_fd);
  if (fd < 0) return nullptr;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return nullptr;
  }
  rewinddir(dir);
  auto listing = std::make_shared<Listing>();
  listing->stamp = stamp_of(st);
  mark_looked(listing->stamp);
  while (struct dirent* d = readdir(dir)) {
    if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
    listing->entries.push_back(NamedEntry{d->d_name, "", d->d_type});
  }
  closedir(dir);
  std::sort(listing->entries.begin(), listing->entries.end(),
            [](const NamedEntry& a, const NamedEntry& b) { return a.host < b.host; });
  detail::assign_dos_names(listing->entries);
  for (size_t i = 0; i < listing->entries.size(); ++i)
    listing->by_fold.emplace(detail::fold_name(listing->entries[i].dos), i);
  if (g_listings.size() > 256) {
    g_listings.clear();
    g_listings_by_id.clear();
  }
  g_listings[host_dir] = listing;
  g_listings_by_id[{st.st_dev, st.st_ino}] = listing;
  return listing;
}

std::shared_ptr<const Listing> listing_of(const std::string& host_dir) {
  // A stat tells whether the kept listing still holds; only a changed or
  // new directory is opened and read.
  auto it = g_listings.find(host_dir);
  if (it != g_listings.end()) {
    if (looked_at(it->second->stamp)) return it->second;
    struct stat st {};
    if (stat(host_or_root(host_dir).c_str(), &st) != 0) return nullptr;
    if (listing_current(*it->second, st)) return it->second;
  }
  int fd = ::open(host_or_root(host_dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  std::shared_ptr<const Listing> l;
  if (fstat(fd, &st) == 0) l = listing_of(host_dir, fd, st);
  ::close(fd);
  return l;
}

// --- DOS paths --------------------------------------------------------------

struct DosPath {
  int drive = 0;
  std::vector<std::string> parts;  // absolute, normalised, 8.3 upper case
};

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
int letter_index(char c) { return (c >= 'a' ? c - 'a' : c - 'A'); }

bool has_wildcard(const std::string& s) {
  return s.find('*') != std::string::npos || s.find('?') != std::string::npos;
}

// Parses a DOS path into drive and absolute components. Wildcards are
// allowed only in the last component and only when asked for.
uint16_t parse_path(const char* text, DosPath* out, bool allow_wildcards = false) {
  if (text == nullptr) return ERR_PATH_NOT_FOUND;
  size_t len = strnlen(text, MAX_PATH_BYTES + 1);
  if (len > MAX_PATH_BYTES) return ERR_PATH_NOT_FOUND;
  std::string_view s(text, len);
  out->drive = g_current;
  if (s.size() >= 2 && is_letter(s[0]) && s[1] == ':') {
    out->drive = letter_index(s[0]);
    s.remove_prefix(2);
  }
  if (!g_drives[out->drive].mapped) return ERR_PATH_NOT_FOUND;
  std::string full;
  if (s.empty() || (s[0] != '\\' && s[0] != '/')) {
    full = g_drives[out->drive].cwd + "\\" + std::string(s);
  } else {
    full = std::string(s);
  }
  std::vector<std::string> raw = detail::split_components(full);
  out->parts.clear();
  for (size_t i = 0; i < raw.size(); ++i) {
    const std::string& c = raw[i];
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (!out->parts.empty()) out->parts.pop_back();
      continue;
    }
    if (c.find_first_not_of('.') == std::string::npos) return ERR_PATH_NOT_FOUND;
    if (has_wildcard(c) && !(allow_wildcards && i + 1 == raw.size())) return ERR_PATH_NOT_FOUND;
    std::string t = detail::truncate_83(c);
    if (!has_wildcard(t) && !detail::is_valid_83(t)) return ERR_PATH_NOT_FOUND;
    out->parts.push_back(t);
  }
  return OK;
}

std::string dos_dir_text(const std::vector<std::string>& parts, size_t count) {
  std::string s;
  for (size_t i = 0; i < count; ++i) s += "\\" + parts[i];
  return s;
}

// A drive whose host directory is missing or unreadable is not ready.
bool drive_ready(int drive) {
  if (g_look_depth > 0 && g_drive_looked_in[drive] == g_look_generation) return true;
  const std::string root = host_or_root(g_drives[drive].root);
  if (access(root.c_str(), R_OK | X_OK) == 0) {
    if (g_look_depth > 0) g_drive_looked_in[drive] = g_look_generation;
    return true;
  }
  if (g_crit_handler) g_crit_handler(drive);
  return false;
}

// The ASCII host names of a directory by their capitals, each kept for the
// first host name in byte order: enough to look up plain DOS names.
struct PlainIndex {
  DirStamp stamp;
  std::unordered_map<std::string, std::pair<std::string, uint8_t>> by_upper;
};
struct PlainIndexes {
  std::unordered_map<std::string, std::shared_ptr<const PlainIndex>> by_path;
  // A directory reached by two paths (/bin and /usr/bin) is read once.
  std::map<std::pair<dev_t, ino_t>, std::shared_ptr<const PlainIndex>> by_id;
};
// Kept for the whole run and never torn down: the end of the process frees
// them faster than thousands of single frees would.
PlainIndexes& plain_indexes() {
  static PlainIndexes* indexes = new PlainIndexes;
  return *indexes;
}

bool index_current(const PlainIndex& index, const struct stat& st) {
  return still_stands(index.stamp, st);
}

// The kept index of the directory when it still holds (nullptr otherwise),
// without reading the directory.
const PlainIndex* kept_plain_index(const std::string& host_dir) {
  PlainIndexes& indexes = plain_indexes();
  auto it = indexes.by_path.find(host_dir);
  if (it == indexes.by_path.end() || !it->second) return nullptr;
  if (looked_at(it->second->stamp)) return it->second.get();
  struct stat st {};
  if (stat(host_or_root(host_dir).c_str(), &st) != 0) return nullptr;
  return index_current(*it->second, st) ? it->second.get() : nullptr;
}

const PlainIndex* plain_index_of(const std::string& host_dir) {
  if (const PlainIndex* kept = kept_plain_index(host_dir)) return kept;
  struct stat st {};
  if (stat(host_or_root(host_dir).c_str(), &st) != 0) return nullptr;
  PlainIndexes& indexes = plain_indexes();
  std::shared_ptr<const PlainIndex>& slot = indexes.by_path[host_dir];
  if (slot && index_current(*slot, st)) return slot.get();
  auto same = indexes.by_id.find({st.st_dev, st.st_ino});
  if (same != indexes.by_id.end() && index_current(*same->second, st)) {
    slot = same->second;
    return slot.get();
  }
  DIR* dir = opendir(host_or_root(host_dir).c_str());
  if (dir == nullptr) return nullptr;
  std::vector<std::pair<std::string, uint8_t>> names;
  while (struct dirent* d = readdir(dir)) {
    const char* n = d->d_name;
    if (std::all_of(n, n + std::strlen(n),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
      names.emplace_back(n, d->d_type);
  }
  closedir(dir);
  auto index = std::make_shared<PlainIndex>();
  index->stamp = stamp_of(st);
  mark_looked(index->stamp);
  index->by_upper.reserve(names.size());
  for (auto& [name, type] : names) {
    std::string upper = name;
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    auto [it, added] = index->by_upper.try_emplace(std::move(upper), name, type);
    if (!added && it->second.first > name) it->second = {std::move(name), type};
  }
  if (indexes.by_path.size() > 256) {
    indexes.by_path.clear();
    indexes.by_id.clear();
  }
  indexes.by_path[host_dir] = index;
  indexes.by_id[{st.st_dev, st.st_ino}] = index;
  return index.get();
}

// The host entry of one DOS name in a host directory.
bool lookup(const std::string& host_dir, const std::string& dos_name, std::string* host_name,
            std::string* proper = nullptr, uint8_t* type = nullptr) {
  // A host name that is already the DOS name in capitals is always that
  // entry's DOS name, so it needs no listing.
  bool plain = std::all_of(dos_name.begin(), dos_name.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80 && !(c >= 'a' && c <= 'z');
  });
  if (plain && g_listings.find(host_dir) == g_listings.end()) {
    // A kept index answers with one look at the directory; the capitals
    // are the first of their letter-case variants in byte order, so it
    // gives the same entry as the test below.
    if (dos_name.find('~') == std::string::npos) {
      if (const PlainIndex* index = kept_plain_index(host_dir)) {
        auto it = index->by_upper.find(dos_name);
        if (it == index->by_upper.end()) return false;
        *host_name = it->second.first;
        if (proper) *proper = dos_name;
        if (type) *type = it->second.second;
        return true;
      }
    }
    struct stat st {};
    if (lstat(join_host(host_dir, dos_name).c_str(), &st) == 0) {
      *host_name = dos_name;
      if (proper) *proper = dos_name;
      return true;
    }
    // A plain name that is no alias can only belong to a host name that is
    // the same in another letter case, and of those the first in byte order
    // keeps it. An index of the directory's ASCII names answers that without
    // the names and aliases of a whole listing (a search along PATH asks for
    // absent names in large directories).
    if (dos_name.find('~') == std::string::npos) {
      const PlainIndex* index = plain_index_of(host_dir);
      if (index == nullptr) return false;
      auto it = index->by_upper.find(dos_name);
      if (it == index->by_upper.end()) return false;
      *host_name = it->second.first;
      if (proper) *proper = dos_name;
      if (type) *type = it->second.second;
      return true;
    }
  }
  auto l = listing_of(host_dir);
  if (!l) return false;
  auto it = l->by_fold.find(detail::fold_name(dos_name));
  if (it == l->by_fold.end()) return false;
  *host_name = l->entries[it->second].host;
  if (proper) *proper = l->entries[it->second].dos;
  if (type) *type = l->entries[it->second].type;
  return true;
}

struct Resolved {
  std::string host;         // host path of the whole path
  std::string host_parent;  // host path of its directory
  std::string last_host;    // host name of the last component
  bool exists = false;      // the last component exists
  bool is_root = false;
};

std::string to_host_name(const std::string& dos_name) {
  std::string u;
  if (sjis::to_utf8(dos_name, &u, true)) return u;
  return dos_name;
}

// Resolves every component but the last, which may be missing.
uint16_t resolve(const DosPath& p, Resolved* r, std::vector<std::string>* proper = nullptr) {
  vram::catch_up();
  if (!drive_ready(p.drive)) return ERR_FAIL_ON_INT24;
  std::string host = g_drives[p.drive].root;
  if (proper) proper->clear();
  if (p.parts.empty()) {
    r->host = host_or_root(host);
    r->host_parent = r->host;
    r->exists = true;
    r->is_root = true;
    return OK;
  }
  for (size_t i = 0; i + 1 < p.parts.size(); ++i) {
    std::string name, dos_name;
    uint8_t type = DT_UNKNOWN;
    if (!lookup(host, p.parts[i], &name, &dos_name, &type)) return ERR_PATH_NOT_FOUND;
    host = join_host(host, name);
    struct stat st {};
    if (type != DT_DIR && (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
      return ERR_PATH_NOT_FOUND;
    if (proper) proper->push_back(dos_name);
  }
  r->host_parent = host_or_root(host);
  std::string name, dos_name;
  r->exists = lookup(host, p.parts.back(), &name, &dos_name);
  if (!r->exists) {
    name = to_host_name(p.parts.back());
    dos_name = p.parts.back();
  }
  if (proper) proper->push_back(dos_name);
  r->last_host = name;
  r->host = join_host(host, name);
  return OK;
}

uint16_t errno_to_dos(int e) {
  switch (e) {
    case ENOENT:
      return ERR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST:
    case EISDIR:
    case ENOTEMPTY:
    case EBUSY:
      return ERR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
      return ERR_TOO_MANY_OPEN;
    case ENOMEM:
      return ERR_NO_MEMORY;
    case EXDEV:
      return ERR_NOT_SAME_DEVICE;
    case ENOSPC:
    case EIO:
      return ERR_WRITE_FAULT;
    default:
      return ERR_ACCESS_DENIED;
  }
}

OpenFile* file_of(int handle) {
  int i = handle - FIRST_HANDLE;
  if (i < 0 || i >= MAX_FILES || g_files[i].fd < 0) return nullptr;
  return &g_files[i];
}

uint16_t new_handle(int fd, bool text, uint8_t access, int* handle) {
  for (int i = 0; i < MAX_FILES; ++i) {
    if (g_files[i].fd < 0) {
      g_files[i] = OpenFile{fd, text, access};
      *handle = i + FIRST_HANDLE;
      return OK;
    }
  }
  ::close(fd);
  return ERR_TOO_MANY_OPEN;
}

void sync_host_cwd() {
  const Drive& d = g_drives[g_current];
  if (!d.mapped) return;
  DosPath p{g_current, detail::split_components(d.cwd)};
  p.parts.erase(std::remove(p.parts.begin(), p.parts.end(), std::string()), p.parts.end());
  Resolved r;
  if (resolve(p, &r) == OK && r.exists) {
    if (chdir(r.host.c_str()) != 0) {
      // The directory vanished; DOS keeps its idea of it until it is changed.
    }
  }
}

bool readonly_by_mode(const struct stat& st) {
  return (attributes_of("x", st) & ATTR_READONLY) != 0;
}

uint16_t stat_existing(const char* path, Resolved* r, struct stat* st) {
  DosPath p;
  if (uint16_t e = parse_path(path, &p)) return e;
  if (uint16_t e = resolve(p, r)) return e;
  if (!r->exists) return ERR_FILE_NOT_FOUND;
  if (stat(r->host.c_str(), st) != 0) return errno_to_dos(errno);
  return OK;
}

bool init_drive(int index, const std::string& dir, std::string* error) {
  char real[PATH_MAX];
  if (realpath(dir.c_str(), real) == nullptr) {
    *error =
        std::string("drive ") + static_cast<char>('A' + index) + ": " + dir + " is not a directory";
    return false;
  }
  struct stat st {};
  if (stat(real, &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error =
        std::string("drive ") + static_cast<char>('A' + index) + ": " + dir + " is not a directory";
    return false;
  }
  std::string root = real;
  if (root == "/") root.clear();
  g_drives[index] = Drive{root, "", true};
  return true;
}

void reset_state() {
  for (auto& d : g_drives) d = Drive{};
  for (auto& f : g_files) {
    if (f.fd >= 0) ::close(f.fd);
    f = OpenFile{};
  }
  for (auto& s : g_searches) {
    if (s.dir_fd >= 0) ::close(s.dir_fd);
    s = Search{};
  }
  g_listings.clear();
  g_listings_by_id.clear();
  plain_indexes().by_path.clear();
  plain_indexes().by_id.clear();
  g_current = 2;
}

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
    if (g_drives[index].mapped) {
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

// --- Drive map --------------------------------------------------------------

bool drives_init(const char* spec, std::string* error) {
  reset_state();
  if (spec != nullptr && *spec != '\0') {
    if (!parse_spec(spec, error)) return false;
  } else {
    const char* home = std::getenv("HOME");
    if (home && *home) {
      std::string ignored;
      init_drive(2, home, &ignored);
    }
    if (!init_drive(25, "/", error)) return false;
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
  g_current = letter_index(dos_cwd[0]);
  g_drives[g_current].cwd = dos_cwd.size() > 3 ? dos_cwd.substr(2) : "";
  return true;
}

bool drives_init_for_test(std::string_view spec, std::string* error) {
  reset_state();
  if (!parse_spec(spec, error)) return false;
  for (int i = 0; i < DRIVE_COUNT; ++i) {
    if (g_drives[i].mapped) {
      g_current = i;
      break;
    }
  }
  sync_host_cwd();
  return true;
}

std::string drive_root(int drive) {
  if (drive < 0 || drive >= DRIVE_COUNT || !g_drives[drive].mapped) return "";
  return host_or_root(g_drives[drive].root);
}

bool drive_is_mapped(int drive) {
  return drive >= 0 && drive < DRIVE_COUNT && g_drives[drive].mapped;
}

void set_critical_error_handler(CriticalErrorHandler handler) { g_crit_handler = handler; }

// --- Drives and directories -------------------------------------------------

int get_drive() { return g_current; }

uint16_t set_drive(int drive) {
  if (!drive_is_mapped(drive)) return ERR_INVALID_DRIVE;
  g_current = drive;
  sync_host_cwd();
  return OK;
}

int last_drive() { return DRIVE_COUNT; }

uint16_t get_current_dir(int drive, std::string* out) {
  int d = drive == 0 ? g_current : drive - 1;
  if (!drive_is_mapped(d)) return ERR_INVALID_DRIVE;
  const std::string& cwd = g_drives[d].cwd;
  *out = cwd.empty() ? "" : cwd.substr(1);
  return OK;
}

uint16_t change_dir(const char* path) {
  DosPath p;
  if (uint16_t e = parse_path(path, &p)) return e;
  Resolved r;
  std::vector<std::string> proper;
  if (uint16_t e = resolve(p, &r, &proper)) return e;
  struct stat st {};
  if (!r.exists || stat(r.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return ERR_PATH_NOT_FOUND;
  g_drives[p.drive].cwd = dos_dir_text(proper, proper.size());
  if (p.drive == g_current && chdir(r.host.c_str()) != 0) return ERR_PATH_NOT_FOUND;
  return OK;
}

uint16_t make_dir(const char* path) {
  DosPath p;
  if (uint16_t e = parse_path(path, &p)) return e;
  if (p.parts.empty()) return ERR_ACCESS_DENIED;
  Resolved r;
  if (uint16_t e = resolve(p, &r)) return e;
  if (r.exists) return ERR_ACCESS_DENIED;
  if (mkdir(r.host.c_str(), 0777) != 0)
    return errno == ENOENT ? ERR_PATH_NOT_FOUND : errno_to_dos(errno);
  return OK;
}

uint16_t remove_dir(const char* path) {
  DosPath p;
  if (uint16_t e = parse_path(path, &p)) return e;
  if (p.parts.empty()) return ERR_ACCESS_DENIED;
  Resolved r;
  std::vector<std::string> proper;
  if (uint16_t e = resolve(p, &r, &proper)) return e;
  if (!r.exists) return ERR_PATH_NOT_FOUND;
  std::string text = dos_dir_text(proper, proper.size());
  const std::string& cwd = g_drives[p.drive].cwd;
  if (detail::fold_name(cwd) == detail::fold_name(text) ||
      detail::fold_name(cwd).rfind(detail::fold_name(text) + "\\", 0) == 0)
    return ERR_REMOVE_CURRENT_DIR;
  struct stat st {};
  if (lstat(r.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERR_PATH_NOT_FOUND;
  if (rmdir(r.host.c_str()) != 0) return errno_to_dos(errno);
  return OK;
}

uint16_t free_space(int drive, uint64_t* bytes) {
  int d = drive == 0 ? g_current : drive - 1;
  if (!drive_is_mapped(d)) return ERR_INVALID_DRIVE;
  if (!drive_ready(d)) return ERR_FAIL_ON_INT24;
  struct statvfs vfs {};
  if (statvfs(host_or_root(g_drives[d].root).c_str(), &vfs) != 0) return ERR_INVALID_DRIVE;
  *bytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  return OK;
}

// --- Files ------------------------------------------------------------------

uint16_t open(const char* path, uint8_t mode, int* handle) {
  uint8_t access_mode = mode & 0x03;
  if (access_mode > OPEN_READWRITE) return ERR_INVALID_ACCESS;
  DosPath p;
  if (uint16_t e = parse_path(path, &p)) return e;
  if (p.parts.empty()) return ERR_ACCESS_DENIED;
  Resolved r;
  if (uint16_t e = resolve(p, &r)) return e;
  if (!r.exists) return ERR_FILE_NOT_FOUND;
  struct stat st {};
  if (stat(r.host.c_str(), &st) != 0) return ERR_FILE_NOT_FOUND;
  // Devices, pipes and directories are never opened as files.
  if (!S_ISREG(st.st_mode)) return ERR_ACCESS_DENIED;
  if (access_mode != OPEN_READ && readonly_by_mode(st)) return ERR_ACCESS_DENIED;
  int flags = O_CLOEXEC | (access_mode == OPEN_READ    ? O_RDONLY
                           : access_mode == OPEN_WRITE ? O_WRONLY
                                                       : O_RDWR);
  int fd = ::open(r.host.c_str(), flags);
  if (fd < 0) return errno_to_dos(errno);
  return new_handle(fd, (mode & OPEN_TEXT) != 0, access_mode, handle);
}

namespace {
uint16_t create_file(const char* path, uint8_t attributes, bool text, int* handle) {
  DosPath p;
  if (uint16_t e = parse_path(path, &p)) return e;
  if (p.parts.empty()) return ERR_ACCESS_DENIED;
  Resolved r;
  if (uint16_t e = resolve(p, &r)) return e;
  if (r.exists) {
    struct stat st {};
    if (stat(r.host.c_str(), &st) != 0) return ERR_ACCESS_DENIED;
    if (!S_ISREG(st.st_mode) || readonly_by_mode(st)) return ERR_ACCESS_DENIED;
  }
  mode_t perm = (attributes & ATTR_READONLY) ? 0444 : 0666;
  int fd = ::open(r.host.c_str(), O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC, perm);
  if (fd < 0) return errno == ENOENT ? ERR_PATH_NOT_FOUND : errno_to_dos(errno);
  return new_handle(fd, text, OPEN_READWRITE, handle);
}
}  // namespace

uint16_t create(const char* path, uint8_t attributes, int* handle) {
  return create_file(path, attributes, false, handle);
}

uint16_t create_text(const char* path, int* handle) { return create_file(path, 0, true, handle); }

uint16_t read(int handle, void* buffer, size_t count, size_t* done) {
  vram::catch_up();
  *done = 0;
  OpenFile* f = file_of(handle);
  if (!f) return ERR_INVALID_HANDLE;
  if (f->access == OPEN_WRITE) return ERR_ACCESS_DENIED;
  auto* out = static_cast<char*>(buffer);
  if (!f->text) {
    while (*done < count) {
      ssize_t n = ::read(f->fd, out + *done, count - *done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return ERR_ACCESS_DENIED;
      if (n == 0) break;
      *done += static_cast<size_t>(n);
    }
    return OK;
  }
  // Text translation: CR LF becomes LF, and Ctrl-Z ends the file (it stays
  // unread, so every later read also ends there).
  std::vector<char> raw(count);
  while (*done < count) {
    ssize_t n = ::read(f->fd, raw.data(), count - *done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ERR_ACCESS_DENIED;
    if (n == 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      char c = raw[static_cast<size_t>(i)];
      if (c == 0x1A) {
        lseek(f->fd, i - n, SEEK_CUR);
        return OK;
      }
      if (c == '\r') {
        char next = 0;
        if (i + 1 < n) {
          next = raw[static_cast<size_t>(i) + 1];
        } else if (::read(f->fd, &next, 1) == 1) {
          lseek(f->fd, -1, SEEK_CUR);
        }
        if (next == '\n') continue;
      }
      out[(*done)++] = c;
    }
  }
  return OK;
}

uint16_t write(int handle, const void* buffer, size_t count, size_t* done) {
  vram::catch_up();
  *done = 0;
  OpenFile* f = file_of(handle);
  if (!f) return ERR_INVALID_HANDLE;
  if (f->access == OPEN_READ) return ERR_ACCESS_DENIED;
  const auto* in = static_cast<const char*>(buffer);
  std::string translated;
  if (f->text) {
    translated.reserve(count + count / 16);
    for (size_t i = 0; i < count; ++i) {
      if (in[i] == '\n') translated.push_back('\r');
      translated.push_back(in[i]);
    }
  }
  const char* p = f->text ? translated.data() : in;
  size_t left = f->text ? translated.size() : count;
  size_t written = 0;
  while (written < left) {
    ssize_t n = ::write(f->fd, p + written, left - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a full disk shows as a short write, as on DOS
    written += static_cast<size_t>(n);
  }
  if (!f->text) {
    *done = written;
  } else {
    // Count the caller's bytes that went out completely.
    size_t out = 0, consumed = 0;
    while (consumed < count) {
      size_t need = in[consumed] == '\n' ? 2 : 1;
      if (out + need > written) break;
      out += need;
      ++consumed;
    }
    *done = consumed;
  }
  return OK;
}

uint16_t seek(int handle, int64_t offset, SeekFrom from, uint64_t* position) {
  OpenFile* f = file_of(handle);
  if (!f) return ERR_INVALID_HANDLE;
  int whence = from == SeekFrom::Start ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
  off_t r = lseek(f->fd, static_cast<off_t>(offset), whence);
  if (r < 0) return ERR_INVALID_FUNCTION;
  if (position) *position = static_cast<uint64_t>(r);
  return OK;
}

uint16_t close(int handle) {
  OpenFile* f = file_of(handle);
  if (!f) return ERR_INVALID_HANDLE;
  ::close(f->fd);
  *f = OpenFile{};
  return OK;
}

uint16_t rename(const char* from, const char* to) {
  DosPath a, b;
  if (uint16_t e = parse_path(from, &a)) return e;
  if (uint16_t e = parse_path(to, &b)) return e;
  if (a.parts.empty() || b.parts.empty()) return ERR_ACCESS_DENIED;
  Resolved ra, rb;
  if (uint16_t e = resolve(a, &ra)) return e;
  if (!ra.exists) return ERR_FILE_NOT_FOUND;
  if (a.drive != b.drive) return ERR_NOT_SAME_DEVICE;
  if (uint16_t e = resolve(b, &rb)) return e;
  // Renaming to the same entry in another letter case is a no-op to DOS.
  if (rb.exists && rb.host != ra.host) return ERR_ACCESS_DENIED;
  if (rb.host == ra.host) return OK;
  struct stat st {};
  if (lstat(rb.host.c_str(), &st) == 0) return ERR_ACCESS_DENIED;
  if (::rename(ra.host.c_str(), rb.host.c_str()) != 0) return errno_to_dos(errno);
  return OK;
}

uint16_t remove(const char* path) {
  Resolved r;
  struct stat st {};
  if (uint16_t e = stat_existing(path, &r, &st)) return e;
  if (S_ISDIR(st.st_mode)) return ERR_ACCESS_DENIED;
  if (readonly_by_mode(st)) return ERR_ACCESS_DENIED;
  if (unlink(r.host.c_str()) != 0) return errno_to_dos(errno);
  return OK;
}

uint16_t get_attributes(const char* path, uint8_t* attributes) {
  Resolved r;
  struct stat st {};
  if (uint16_t e = stat_existing(path, &r, &st)) return e;
  *attributes = attributes_of(r.is_root ? std::string() : r.last_host, st);
  return OK;
}

uint16_t set_attributes(const char* path, uint8_t attributes) {
  Resolved r;
  struct stat st {};
  if (uint16_t e = stat_existing(path, &r, &st)) return e;
  if (r.is_root) return ERR_ACCESS_DENIED;
  mode_t bit = st.st_uid == geteuid() ? S_IWUSR : st.st_gid == getegid() ? S_IWGRP : S_IWOTH;
  mode_t mode = st.st_mode & 07777;
  mode = (attributes & ATTR_READONLY) ? (mode & ~bit) : (mode | bit);
  if (chmod(r.host.c_str(), mode) != 0) return errno_to_dos(errno);
  return OK;
}

uint16_t get_file_time(int handle, uint16_t* time, uint16_t* date) {
  OpenFile* f = file_of(handle);
  if (!f) return ERR_INVALID_HANDLE;
  struct stat st {};
  if (fstat(f->fd, &st) != 0) return ERR_INVALID_HANDLE;
  pack_mtime(st.st_mtim.tv_sec, time, date);
  return OK;
}

uint16_t set_file_time(int handle, uint16_t time, uint16_t date) {
  OpenFile* f = file_of(handle);
  if (!f) return ERR_INVALID_HANDLE;
  DateTime dt = unpack(date, time);
  struct tm tm {};
  tm.tm_year = dt.year - 1900;
  tm.tm_mon = dt.month - 1;
  tm.tm_mday = dt.day;
  tm.tm_hour = dt.hour;
  tm.tm_min = dt.minute;
  tm.tm_sec = dt.second;
  tm.tm_isdst = -1;
  time_t t = mktime(&tm);
  if (t == static_cast<time_t>(-1)) return ERR_INVALID_FUNCTION;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = t;
  times[1].tv_nsec = 0;
  if (futimens(f->fd, times) != 0) return errno_to_dos(errno);
  return OK;
}

// --- Directory search -------------------------------------------------------

namespace {

Search* search_of(const FindRecord& rec) {
  uint32_t id = le::load32(rec.reserved + 1);
  for (auto& s : g_searches)
    if (s.id != 0 && s.id == id) return &s;
  return nullptr;
}

void end_search(Search* s) {
  if (s->dir_fd >= 0) ::close(s->dir_fd);
  *s = Search{};
}

void fill_record(FindRecord* rec, const std::string& dos_name, uint8_t attr, const struct stat& st,
                 int drive) {
  rec->reserved[0] = static_cast<uint8_t>(drive + 1);
  rec->attribute = attr;
  uint16_t t = 0, d = 0;
  pack_mtime(st.st_mtim.tv_sec, &t, &d);
  rec->time = t;
  rec->date = d;
  uint64_t size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  rec->size = static_cast<uint32_t>(std::min<uint64_t>(size, 0xFFFFFFFFu));
  std::memset(rec->name, 0, sizeof rec->name);
  std::memcpy(rec->name, dos_name.data(), std::min<size_t>(dos_name.size(), 12));
}

// Advances the search to its next match and fills the record.
uint16_t search_step(Search* s, FindRecord* rec) {
  vram::catch_up();
  int drive = rec->reserved[0] - 1;
  char fcb[11];
  while (true) {
    uint32_t at = s->next++;
    if (at < 2) {
      if (s->root || !(s->mask & ATTR_DIRECTORY)) continue;
      const char* name = at == 0 ? "." : "..";
      detail::fcb_form(name, fcb, false);
      if (!detail::fcb_match(s->pattern, fcb)) continue;
      struct stat st {};
      if (fstat(s->dir_fd, &st) != 0) continue;
      fill_record(rec, name, ATTR_DIRECTORY, st, drive);
      le::store32(rec->reserved + 5, s->next);
      return OK;
    }
    size_t index = at - 2;
    if (index >= s->listing->entries.size()) break;
    const NamedEntry& e = s->listing->entries[index];
    detail::fcb_form(e.dos, fcb, false);
    if (!detail::fcb_match(s->pattern, fcb)) continue;
    bool hidden = e.host[0] == '.';
    if (hidden && !(s->mask & ATTR_HIDDEN)) continue;
    // The kind known from the directory saves a stat for entries the mask
    // leaves out; links and unknown kinds need the stat to tell.
    if (e.type == DT_DIR && !(s->mask & ATTR_DIRECTORY)) continue;
    bool known = e.type == DT_DIR || e.type == DT_REG;
    if (!known && e.type != DT_LNK && e.type != DT_UNKNOWN && !(s->mask & ATTR_SYSTEM)) continue;
    struct stat st {};
    if (fstatat(s->dir_fd, e.host.c_str(), &st, 0) != 0) continue;
    uint8_t attr = attributes_of(e.host, st);
    if ((attr & ATTR_DIRECTORY) && !(s->mask & ATTR_DIRECTORY)) continue;
    if ((attr & ATTR_SYSTEM) && !(s->mask & ATTR_SYSTEM)) continue;
    fill_record(rec, e.dos, attr, st, drive);
    le::store32(rec->reserved + 5, s->next);
    return OK;
  }
  end_search(s);
  return ERR_NO_MORE_FILES;
}

}  // namespace

uint16_t find_first(const char* pattern, uint8_t mask, FindRecord* record) {
  DosPath p;
  if (uint16_t e = parse_path(pattern, &p, true)) return e;
  if (p.parts.empty()) return ERR_NO_MORE_FILES;
  std::string last = p.parts.back();
  p.parts.pop_back();
  Resolved r;
  if (p.parts.empty()) {
    if (uint16_t e = resolve(p, &r)) return e;
  } else {
    if (uint16_t e = resolve(p, &r)) return e;
    if (!r.exists) return ERR_PATH_NOT_FOUND;
  }
  int fd = ::open(r.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return ERR_PATH_NOT_FOUND;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    ::close(fd);
    return ERR_PATH_NOT_FOUND;
  }
  auto listing = listing_of(r.host == "/" ? "" : r.host, fd, st);
  if (!listing) {
    ::close(fd);
    return ERR_PATH_NOT_FOUND;
  }
  // Take a free slot, or the oldest one: searches that are never finished
  // must not use up the table.
  Search* slot = nullptr;
  for (auto& s : g_searches) {
    if (s.id == 0) {
      slot = &s;
      break;
    }
    if (!slot || s.id < slot->id) slot = &s;
  }
  end_search(slot);
  slot->id = ++g_search_serial;
  if (slot->id == 0) slot->id = ++g_search_serial;
  slot->dir_fd = fd;
  slot->listing = listing;
  slot->mask = mask;
  slot->root = p.parts.empty();
  slot->next = 0;
  detail::fcb_form(last, slot->pattern, true);
  *record = FindRecord{};
  record->reserved[0] = static_cast<uint8_t>(p.drive + 1);
  le::store32(record->reserved + 1, slot->id);
  return search_step(slot, record);
}

uint16_t find_next(FindRecord* record) {
  Search* s = search_of(*record);
  if (!s) return ERR_NO_MORE_FILES;
  s->next = le::load32(record->reserved + 5);
  return search_step(s, record);
}

// --- Host paths -------------------------------------------------------------

uint16_t to_host_path(const char* path, std::string* host) {
  DosPath p;
  if (uint16_t e = parse_path(path, &p, true)) return e;
  Resolved r;
  if (uint16_t e = resolve(p, &r)) return e;
  *host = r.host;
  return OK;
}

OneLook::OneLook() {
  if (g_look_depth++ == 0) ++g_look_generation;
}
OneLook::~OneLook() { --g_look_depth; }

void read_ahead() {
  // Nothing the user asked for: a drive that is not ready stays unreported.
  CriticalErrorHandler handler = g_crit_handler;
  g_crit_handler = nullptr;
  auto read_dir = [](const std::string& dir) {
    DosPath p;
    Resolved r;
    if (!dir.empty() && parse_path(dir.c_str(), &p) == OK && resolve(p, &r) == OK && r.exists)
      plain_index_of(r.host);
  };
  // A command's search begins in the current directory.
  if (drive_ready(g_current)) read_dir(".");
  std::string list = dos::getenv("PATH").value_or("");
  for (size_t i = 0; !list.empty() && i <= list.size();) {
    size_t j = std::min(list.find(';', i), list.size());
    read_dir(list.substr(i, j - i));
    i = j + 1;
  }
  // Where the work data goes when it goes to a file.
  read_dir(dos::getenv("TMP").value_or(""));
  g_crit_handler = handler;
}

namespace {
struct ReadAheadRegistration {
  ReadAheadRegistration() { idle::add_task(read_ahead); }
} g_read_ahead_registration;
}  // namespace

bool program_host_path(const char* path, std::string* host) {
  DosPath p;
  if (parse_path(path, &p) != OK || p.parts.empty()) return false;
  Resolved r;
  if (resolve(p, &r) != OK) return false;
  struct stat st {};
  if (r.exists && stat(r.host.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    *host = r.host;
    return true;
  }
  std::string& last = p.parts.back();
  if (last.size() < 5 || last.compare(last.size() - 4, 4, ".EXE") != 0) return false;
  last.resize(last.size() - 4);
  if (resolve(p, &r) != OK || !r.exists) return false;
  if (stat(r.host.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(r.host.c_str(), X_OK) != 0)
    return false;
  *host = r.host;
  return true;
}

bool from_host_path(std::string_view host, std::string* dos_path) {
  if (host.empty() || host[0] != '/') return false;
  // Normalise "." and ".." and repeated slashes without touching the disk.
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < host.size()) {
    size_t j = host.find('/', i);
    if (j == std::string_view::npos) j = host.size();
    std::string part(host.substr(i, j - i));
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string norm;
  for (const auto& part : parts) norm += "/" + part;
  int best = -1;
  size_t best_len = 0;
  for (int d = 0; d < DRIVE_COUNT; ++d) {
    if (!g_drives[d].mapped) continue;
    const std::string& root = g_drives[d].root;
    bool prefix = root.empty() || (norm.compare(0, root.size(), root) == 0 &&
                                   (norm.size() == root.size() || norm[root.size()] == '/'));
    if (prefix && (best < 0 || root.size() > best_len)) {
      best = d;
      best_len = root.size();
    }
  }
  if (best < 0) return false;
  std::string dir = g_drives[best].root;
  std::string out = std::string(1, static_cast<char>('A' + best)) + ":";
  std::string rest = norm.substr(best_len);
  size_t k = 0;
  bool any = false;
  while (k < rest.size()) {
    size_t j = rest.find('/', k + 1);
    if (j == std::string::npos) j = rest.size();
    std::string name = rest.substr(k + 1, j - k - 1);
    std::string dos_name = dos_name_of(host_or_root(dir), name);
    if (dos_name.empty()) return false;
    out += "\\" + dos_name;
    dir = join_host(dir, name);
    any = true;
    k = j;
  }
  if (!any) out += "\\";
  *dos_path = out;
  return true;
}

std::string dos_name_of(std::string_view host_dir, std::string_view host_name) {
  std::string dir(host_dir);
  if (dir == "/") dir.clear();
  auto l = listing_of(dir);
  if (!l) return "";
  for (const auto& e : l->entries)
    if (e.host == host_name) return e.dos;
  return "";
}

// --- Packed dates and times -------------------------------------------------

uint16_t pack_date(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

uint16_t pack_time(int hour, int minute, int second) {
  return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

DateTime unpack(uint16_t date, uint16_t time) {
  return DateTime{1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F,
                  time >> 11,         (time >> 5) & 0x3F, (time & 0x1F) * 2};
}

}  // namespace dos
