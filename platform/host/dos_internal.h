// What the parts of the DOS file service share. Internal to the platform
// layer: dos_drives.cpp (the drive map and directories), dos_listing.cpp
// (kept listings and plain-name indexes), dos_paths.cpp (DOS paths to host
// entries), dos.cpp (files), dos_copy.cpp (the file operations' copies and
// moves), dos_search.cpp (directory searches),
// dos_host_paths.cpp (host paths both ways) and dos_dates.cpp.
#pragma once

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dos_names.h"
#include "platform/dos_basics.h"

namespace dos::detail {

inline std::string join_host(const std::string& dir, const std::string& name) {
  return dir + "/" + name;
}

inline std::string host_or_root(const std::string& dir) { return dir.empty() ? "/" : dir; }

// A thread of the DOS layer's own, which takes no signals: the program's
// handlers, and the waits that their signals end, are the main thread's.
template <class Work>
std::thread thread_without_signals(Work&& work) {
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    std::thread t(std::forward<Work>(work));
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return t;
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    throw;
  }
}

// Threads of the DOS layer's own, made when first needed. A child forked
// while they stand has none of them (and their lock may have been held at
// the fork): it makes its own and leaves the parent's alone, never ending
// them.
template <class Pool>
class ProcessThreads {
 public:
  ProcessThreads() = default;
  ProcessThreads(const ProcessThreads&) = delete;
  ProcessThreads& operator=(const ProcessThreads&) = delete;
  ~ProcessThreads() {
    if (pool_ && owner_ != getpid()) static_cast<void>(pool_.release());
  }

  Pool& get() {
    pid_t now = getpid();
    if (!pool_ || owner_ != now) {
      if (pool_) static_cast<void>(pool_.release());
      pool_ = std::make_unique<Pool>();
      owner_ = now;
    }
    return *pool_;
  }

 private:
  std::unique_ptr<Pool> pool_;
  pid_t owner_ = 0;
};

inline bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline int letter_index(char c) { return (c >= 'a' ? c - 'a' : c - 'A'); }

// --- Drive map (dos_drives.cpp) ---------------------------------------------

struct Drive {
  std::string root;  // host directory, no trailing slash ("" for "/")
  std::string cwd;   // DOS directory without drive: "" for the root, else "\A\B"
  bool mapped = false;
};

class DriveMap {
 public:
  Drive drives[DRIVE_COUNT];
  int current = 2;
  CriticalErrorHandler critical_error = nullptr;

  // A drive whose host directory is missing or unreadable is not ready;
  // the critical-error handler hears of it.
  bool ready(int drive);
  // Puts the host working directory where the current drive's directory is.
  void sync_host_cwd();

 private:
  uint64_t looked_in_[DRIVE_COUNT] = {};  // the one-look scope that last found it ready
};

DriveMap& drive_map();

// --- Kept names (dos_listing.cpp) -------------------------------------------

// The generation of the open one-look scope (dos::OneLook), 0 when none is
// open: what was found standing in it is not looked at again.
uint64_t one_look_generation();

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

inline uint64_t identity_of(const NamedEntry& e) {
  return e.identity != 0 ? e.identity : host_name_identity(e.host);
}

// Folded DOS names to the entries of a listing, made when first asked for:
// most listings are only walked by searches.
class FoldIndex {
 public:
  using Map = std::unordered_map<std::string, size_t>;
  explicit FoldIndex(const std::vector<NamedEntry>* entries) : entries_(entries) {}
  Map::const_iterator find(const std::string& folded) const { return map().find(folded); }
  Map::const_iterator end() const { return map().end(); }

 private:
  const Map& map() const;
  const std::vector<NamedEntry>* entries_;
  mutable Map map_;
  mutable bool made_ = false;
};

// Identities of the host names (host_name_identity) to the entries of a
// listing, made when first asked for.
class IdentityIndex {
 public:
  explicit IdentityIndex(const std::vector<NamedEntry>* entries) : entries_(entries) {}
  // The entry whose host name has that identity, SIZE_MAX when none has.
  size_t find(uint64_t identity) const;

 private:
  const std::unordered_map<uint64_t, size_t>& map() const;
  const std::vector<NamedEntry>* entries_;
  mutable std::unordered_map<uint64_t, size_t> map_;
  mutable bool made_ = false;
};

// The names of a host directory with their DOS names.
struct Listing {
  Listing() = default;
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;

  DirStamp stamp;
  std::vector<NamedEntry> entries;  // by DOS name
  FoldIndex by_fold{&entries};      // folded DOS name -> entry
  IdentityIndex by_identity{&entries};
};

// The listing of a host directory ("" for "/"), read once and kept while
// the directory stays unchanged: validated against the fstat of the open
// directory, or by a stat of its own.
std::shared_ptr<const Listing> listing_of(const std::string& host_dir, int dir_fd,
                                          const struct stat& st);
std::shared_ptr<const Listing> listing_of(const std::string& host_dir);
// The kept listing of a host directory when it still holds, without
// reading the directory; nullptr otherwise.
std::shared_ptr<const Listing> kept_listing(const std::string& host_dir);

// Reads and keeps the plain-name index of a host directory unless a kept
// one still holds.
void keep_plain_index(const std::string& host_dir);

// The host entry of one DOS name in a host directory: its host name, its
// DOS name as the directory gives it, and the kind from the directory (left
// as it was when unknown).
bool lookup(const std::string& host_dir, const std::string& dos_name, std::string* host_name,
            std::string* proper = nullptr, uint8_t* type = nullptr);

void forget_kept_names();

// --- DOS paths (dos_paths.cpp) ----------------------------------------------

struct DosPath {
  int drive = 0;
  std::vector<std::string> parts;  // absolute, normalised, 8.3 upper case
};

enum class Wildcards : uint8_t { Refused, InLastPart };

// Parses a DOS path into drive and absolute components.
uint16_t parse_path(const char* text, DosPath* out, Wildcards wildcards = Wildcards::Refused);

std::string dos_dir_text(const std::vector<std::string>& parts, size_t count);

struct Resolved {
  std::string host;         // host path of the whole path
  std::string host_parent;  // host path of its directory
  std::string last_host;    // host name of the last component
  bool exists = false;      // the last component exists
  bool is_root = false;
};

// Resolves every component but the last, which may be missing; proper gets
// the DOS names of the components as their directories give them.
uint16_t resolve(const DosPath& p, Resolved* r, std::vector<std::string>* proper = nullptr);

// Tells whoever installed the long-work hook that a call may take long.
void tell_long_work();

// --- Files (dos.cpp) --------------------------------------------------------

uint16_t errno_to_dos(int e);
// The user's, read once a run.
uid_t effective_uid();
uint8_t attributes_of(const std::string& name, const struct stat& st);
// DOS's delete of one entry whose lstat is st: a directory or a read-only
// file stays (access denied); anything else, a link as a link, is unlinked.
uint16_t delete_entry(int dir_fd, const std::string& host, const struct stat& st);
void close_all_files();
// The host descriptor of a handle without text translation, else -1.
int host_fd(int handle);

// --- Copies (dos_copy.cpp) --------------------------------------------------

// Copies count bytes (UINT64_MAX: to the end) from the position of in to
// that of out, the fastest way the host has.
uint16_t copy_fd_data(int in, int out, uint64_t count, uint64_t* done);
// Copies a host file or link to to_host through a temporary name in to_dir.
uint16_t copy_host_entry(const std::string& from_host, const std::string& to_dir,
                         const std::string& to_host);
// The directory a tree copy made last (make_dir_like, make_found_dir), held
// open for the copies into it, which would otherwise look up its path again
// in a parent that changes with every directory made.
class MadeDirectory {
 public:
  MadeDirectory() = default;
  MadeDirectory(const MadeDirectory&) = delete;
  MadeDirectory& operator=(const MadeDirectory&) = delete;
  ~MadeDirectory();
  void keep(const char* dos_path, int fd);
  // Its descriptor (the caller's to close) when it was made as dos_path, else -1.
  int take(const std::string& dos_path);

 private:
  std::string path_;
  int fd_ = -1;
};
// The run's.
MadeDirectory& made_directory();

// The umask, when it alone decides the mode of files made in the directory
// (no default ACL there); else -1.
int creation_umask(int dir_fd);
// Copies the file or link `name` of the directory from_dir into to_dir as
// `to`, never over an entry that is there (ERR_FILE_EXISTS) unless replace:
// the new entry appears complete, with the source's permission bits and
// times, or not at all (a kill while the data goes leaves no name). to_umask
// is creation_umask(to_dir), or -1.
uint16_t copy_new_at(int from_dir, const std::string& name, int to_dir, const std::string& to,
                     int to_umask = -1, bool replace = false);
// A full disk, a file-size limit or a quota is ERR_DISK_FULL here.
uint16_t copy_errno_to_dos(int e);

// --- Directory search (dos_search.cpp) --------------------------------------

void end_all_searches();
// Lets go of what the closing one-look scope held open.
void end_one_look_holds();

// --- Dates (dos_dates.cpp) --------------------------------------------------

// Host time to a packed DOS time and date, clamped to the years DOS holds.
void pack_mtime(time_t t, uint16_t* time_out, uint16_t* date_out);
// Local host time of a packed DOS time and date; -1 when there is none.
time_t host_time(uint16_t time, uint16_t date);

}  // namespace dos::detail
