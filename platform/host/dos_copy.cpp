// The file operations' copies and moves: whole files through a temporary
// name that replaces the destination only once complete, links as links,
// and renames across drives that share a host file system.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "dos_internal.h"
#include "platform/dos.h"
#include "platform/dos_tree.h"
#include "platform/run_state.h"

namespace dos {
namespace detail {
namespace {

constexpr size_t COPY_CHUNK = size_t{1} << 30;
// Small enough that a watched copy reports a few times a second.
constexpr size_t WATCHED_CHUNK = size_t{1} << 24;
// Reads and writes through a buffer that stays in the processor's own
// cache: one of a megabyte copies a quarter as fast.
constexpr size_t FALLBACK_BUFFER = size_t{128} << 10;

struct Copying {
  CopyProgressHook progress = nullptr;
  // What the host was found to lack, tried no more (the copies of a tree
  // walk may ask from its workers): whether linkat may name a descriptor
  // itself (kernels before 6.10 ask for the capability to open any file by
  // its inode), else its /proc name; and O_TMPFILE, or /proc to name its
  // file by, without which the temporary name it is.
  std::atomic<bool> no_empty_path{false};
  std::atomic<bool> no_unnamed{false};
  std::atomic<unsigned> serial{0};  // of the temporary names
  MadeDirectory made;
};

Copying& copying() { return run::state<Copying>(); }

void tell_progress(uint64_t done, uint64_t total) {
  CopyProgressHook progress = copying().progress;
  if (progress != nullptr && total != 0) progress(done, total);
}

// A source that is there but cannot be read is a read fault, whatever
// keeps it from being read.
uint16_t source_errno_to_dos(int e) {
  return e == ENOENT || e == ENOTDIR ? errno_to_dos(e) : ERR_READ_FAULT;
}

bool fast_path_refused(int e) {
  return e == EXDEV || e == ENOSYS || e == EINVAL || e == EOPNOTSUPP || e == EBADF || e == EPERM;
}

size_t chunk_of(uint64_t left) {
  size_t chunk = copying().progress != nullptr ? WATCHED_CHUNK : COPY_CHUNK;
  return left < chunk ? static_cast<size_t>(left) : chunk;
}

// Writes n bytes: OK, or the error after *put of them went.
uint16_t write_all(int out, const char* data, size_t n, size_t* put) {
  for (*put = 0; *put < n;) {
    ssize_t w = ::write(out, data + *put, n - *put);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return w < 0 ? copy_errno_to_dos(errno) : ERR_DISK_FULL;
    *put += static_cast<size_t>(w);
  }
  return OK;
}

// A large file read by reads is read ahead on a thread of its own while
// this one writes what was read: the two copies through memory, out of one
// file system and into the other, overlap.
constexpr uint64_t READ_AHEAD_FROM = uint64_t{8} << 20;
constexpr size_t READ_AHEAD_BUFFERS = 8;
constexpr size_t READ_AHEAD_BUFFER = size_t{256} << 10;

class ReadAhead {
 public:
  // Reads up to left bytes of the regular file in from pos on.
  ReadAhead(int in, off_t pos, uint64_t left)
      : in_(in), pos_(pos), left_(left), data_(new char[READ_AHEAD_BUFFERS * READ_AHEAD_BUFFER]) {}
  ~ReadAhead() { stop(); }

  // false when no thread can be had.
  bool start() {
    try {
      reader_ = thread_without_signals([this] { read_all(); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  // The next piece read: its bytes and length, 0 at the end, -1 after a
  // read that failed. Valid until next() is called again.
  ssize_t next(const char** bytes) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (taken_) {
      ++tail_;
      changed_.notify_all();
    }
    changed_.wait(lock, [&] { return head_ != tail_; });
    taken_ = true;
    size_t i = tail_ % READ_AHEAD_BUFFERS;
    *bytes = data_.get() + i * READ_AHEAD_BUFFER;
    return length_[i];
  }

  void stop() {
    if (!reader_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      changed_.notify_all();
    }
    reader_.join();
  }

 private:
  void read_all() {
    while (true) {
      size_t i = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || head_ - tail_ < READ_AHEAD_BUFFERS; });
        if (stopping_) return;
        i = head_ % READ_AHEAD_BUFFERS;
      }
      size_t want = left_ < READ_AHEAD_BUFFER ? static_cast<size_t>(left_) : READ_AHEAD_BUFFER;
      ssize_t got = 0;
      if (want > 0) {
        do {
          got = ::pread(in_, data_.get() + i * READ_AHEAD_BUFFER, want, pos_);
        } while (got < 0 && errno == EINTR);
      }
      if (got > 0) {
        pos_ += got;
        left_ -= static_cast<uint64_t>(got);
      }
      std::lock_guard<std::mutex> lock(mutex_);
      length_[i] = got < 0 ? -1 : got;
      ++head_;
      changed_.notify_all();
      if (got <= 0) return;
    }
  }

  const int in_;
  off_t pos_;
  uint64_t left_;
  std::unique_ptr<char[]> data_;
  ssize_t length_[READ_AHEAD_BUFFERS] = {};
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t head_ = 0, tail_ = 0;  // pieces read, and written
  bool taken_ = false;
  bool stopping_ = false;
  std::thread reader_;
};

// copy_loop's reads and writes for a large regular file, with the reads on
// a thread of their own: 1 when that does not pay or cannot be had (nothing
// was done), else 0 with the result. in ends after what was written.
int copy_reading_ahead(int in, int out, uint64_t count, uint64_t* done, uint64_t total,
                       uint16_t* result) {
  struct stat st {};
  const off_t at = lseek(in, 0, SEEK_CUR);
  if (at < 0 || fstat(in, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= at) return 1;
  uint64_t left = count - *done;
  if (static_cast<uint64_t>(st.st_size - at) < left) left = static_cast<uint64_t>(st.st_size - at);
  if (left < READ_AHEAD_FROM) return 1;
  // To the end of a file that may still grow, else what was asked for.
  ReadAhead ahead(in, at, count == UINT64_MAX ? UINT64_MAX : count - *done);
  if (!ahead.start()) return 1;
  const uint64_t started = *done;
  uint64_t told = *done;
  *result = OK;
  while (*result == OK) {
    if (*done == told) tell_long_work();
    const char* bytes = nullptr;
    ssize_t got = ahead.next(&bytes);
    if (got == 0) break;
    if (got < 0) {
      *result = ERR_READ_FAULT;
      break;
    }
    size_t put = 0;
    *result = write_all(out, bytes, static_cast<size_t>(got), &put);
    *done += put;
    if (*done - told >= chunk_of(UINT64_MAX)) {
      tell_progress(*done, total);
      told = *done;
    }
  }
  ahead.stop();
  // What was read and not written went nowhere; the source gives it again.
  lseek(in, at + static_cast<off_t>(*done - started), SEEK_SET);
  if (*done != told) tell_progress(*done, total);
  return 0;
}

// The kernel's copy first; a host that refuses it (between two file
// systems) gets plain reads and writes, which copy faster there than
// sendfile does. total (0: unknown) is what the progress hook hears the
// done bytes against.
uint16_t copy_loop(int in, int out, uint64_t count, uint64_t* done, uint64_t total = 0) {
  bool range = true, ahead = true;
  // A fast path is refused at its first call, before it moved anything.
  const uint64_t started = *done;
  // The reads and writes tell of their work once a chunk's worth went.
  uint64_t told = *done;
  while (*done < count) {
    uint64_t left = count - *done;
    ssize_t n = -1;
    if (range) {
      tell_long_work();
      n = copy_file_range(in, nullptr, out, nullptr, chunk_of(left), 0);
      if (n < 0 && fast_path_refused(errno) && *done == started) {
        range = false;
        continue;
      }
    } else {
      uint16_t result = OK;
      if (ahead && copy_reading_ahead(in, out, count, done, total, &result) == 0) return result;
      ahead = false;
      if (*done == told) tell_long_work();
      static thread_local std::unique_ptr<char[]> buffer(new char[FALLBACK_BUFFER]);
      size_t want = left < FALLBACK_BUFFER ? static_cast<size_t>(left) : FALLBACK_BUFFER;
      ssize_t got = ::read(in, buffer.get(), want);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return ERR_READ_FAULT;
      if (got == 0) break;
      size_t put = 0;
      uint16_t e = write_all(out, buffer.get(), static_cast<size_t>(got), &put);
      *done += put;
      if (e != OK) {
        // What was read and not written went nowhere; the source gives it again.
        lseek(in, static_cast<off_t>(put) - got, SEEK_CUR);
        return e;
      }
      if (*done - told >= chunk_of(UINT64_MAX) || *done >= count) {
        tell_progress(*done, total);
        told = *done;
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return copy_errno_to_dos(errno);
    if (n == 0) return OK;
    *done += static_cast<uint64_t>(n);
    tell_progress(*done, total);
  }
  // A source that ended early, read by reads, tells where it ended.
  if (!range && *done != told) tell_progress(*done, total);
  return OK;
}

// A sparse source keeps its holes, as cp keeps them: only the data between
// them is copied, and out gets its length over the last one. Only where out
// has nothing yet from its position on (a hole skipped over old data would
// keep that data); else, and where the host cannot tell the holes, all of
// it is copied. *done starts at 0 and counts holes as copied.
uint16_t copy_keeping_holes(int in, int out, uint64_t count, uint64_t* done, uint64_t total) {
  struct stat si {
  }, so{};
  if (fstat(in, &si) != 0 || fstat(out, &so) != 0 || !S_ISREG(si.st_mode) || !S_ISREG(so.st_mode) ||
      static_cast<uint64_t>(si.st_blocks) * 512 >= static_cast<uint64_t>(si.st_size))
    return copy_loop(in, out, count, done, total);
  const off_t in_at = lseek(in, 0, SEEK_CUR);
  const off_t out_at = lseek(out, 0, SEEK_CUR);
  if (in_at < 0 || out_at < 0 || out_at < so.st_size) return copy_loop(in, out, count, done, total);
  off_t end = si.st_size < in_at ? in_at : si.st_size;
  if (count != UINT64_MAX && static_cast<uint64_t>(end - in_at) > count)
    end = in_at + static_cast<off_t>(count);
  for (off_t pos = in_at; pos < end;) {
    off_t data = lseek(in, pos, SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // a hole to the end
    if (data < 0) {
      // No holes to be told here: the rest as it is.
      if (lseek(in, pos, SEEK_SET) < 0 || lseek(out, out_at + (pos - in_at), SEEK_SET) < 0)
        return ERR_READ_FAULT;
      *done = static_cast<uint64_t>(pos - in_at);
      return copy_loop(in, out, count, done, total);
    }
    if (data >= end) break;
    off_t hole = lseek(in, data, SEEK_HOLE);
    if (hole < 0 || hole > end) hole = end;
    if (lseek(in, data, SEEK_SET) < 0 || lseek(out, out_at + (data - in_at), SEEK_SET) < 0)
      return ERR_READ_FAULT;
    *done = static_cast<uint64_t>(data - in_at);
    const uint64_t until = static_cast<uint64_t>(hole - in_at);
    if (uint16_t e = copy_loop(in, out, until, done, total)) return e;
    if (*done < until) return OK;  // the source ended early
    pos = hole;
  }
  const uint64_t length = static_cast<uint64_t>(end - in_at);
  if (ftruncate(out, out_at + static_cast<off_t>(length)) != 0) return copy_errno_to_dos(errno);
  lseek(in, end, SEEK_SET);
  lseek(out, out_at + static_cast<off_t>(length), SEEK_SET);
  *done = length;
  tell_progress(*done, total);
  return OK;
}

uint16_t resolve_text(const char* path, Resolved* r) {
  DosPath p;
  if (uint16_t e = parse_path(path, &p)) return e;
  return resolve(p, r);
}

uint16_t resolve_existing(const char* path, Resolved* r) {
  if (uint16_t e = resolve_text(path, r)) return e;
  return r->exists ? OK : ERR_FILE_NOT_FOUND;
}

// A new entry under the DOS name of the one it comes from takes that one's
// host name, so an alias (LONGNA~1.TXT, a dot file) is not what arrives.
// Empty when an entry of that host name is there under another DOS name:
// the alias, made a host name, would be a third name for neither.
std::string new_host_path(const char* from, const Resolved& rf, const char* to,
                          const Resolved& rt) {
  if (rt.exists) return rt.host;
  DosPath a, b;
  if (parse_path(from, &a) != OK || parse_path(to, &b) != OK || a.parts.empty() ||
      b.parts.empty() || fold_name(a.parts.back()) != fold_name(b.parts.back()))
    return rt.host;
  std::string same = join_host(rt.host_parent == "/" ? "" : rt.host_parent, rf.last_host);
  struct stat st {};
  return lstat(same.c_str(), &st) == 0 ? std::string() : same;
}

// A name of our own beside the destination: hidden, and never one that is there.
std::string temporary_beside(const std::string& host_dir) {
  char name[64];
  std::snprintf(name, sizeof name, "/.tova~%d.%u.%x", static_cast<int>(getpid()),
                copying().serial++, static_cast<unsigned>(std::rand()));
  return host_dir + name;
}

uint16_t copy_link(const std::string& from, const struct stat& st, const std::string& dir,
                   const std::string& to) {
  std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
  ssize_t n = readlink(from.c_str(), target.data(), target.size());
  if (n < 0 || static_cast<size_t>(n) >= target.size()) return ERR_READ_FAULT;
  target.resize(static_cast<size_t>(n));
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = temporary_beside(dir);
    if (symlink(target.c_str(), temp.c_str()) != 0) {
      if (errno == EEXIST) continue;
      return copy_errno_to_dos(errno);
    }
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    utimensat(AT_FDCWD, temp.c_str(), times, AT_SYMLINK_NOFOLLOW);
    if (::rename(temp.c_str(), to.c_str()) != 0) {
      int e = errno;
      unlink(temp.c_str());
      return copy_errno_to_dos(e);
    }
    return OK;
  }
  return ERR_CANNOT_MAKE;
}

uint16_t copy_regular(const std::string& from, const struct stat& st, const std::string& dir,
                      const std::string& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return source_errno_to_dos(errno);
  std::string temp;
  int out = -1;
  for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
    temp = temporary_beside(dir);
    out = ::open(temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (out < 0 && errno != EEXIST) break;
  }
  if (out < 0) {
    int e = errno;
    ::close(in);
    return copy_errno_to_dos(e);
  }
  uint64_t done = 0;
  uint16_t result =
      copy_keeping_holes(in, out, UINT64_MAX, &done, static_cast<uint64_t>(st.st_size));
  ::close(in);
  if (result == OK) {
    fchmod(out, st.st_mode & 07777);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out, times);
  }
  // A file system that reports a full disk only at the close still loses the copy.
  if (::close(out) != 0 && result == OK) result = copy_errno_to_dos(errno);
  if (result == OK && ::rename(temp.c_str(), to.c_str()) != 0) result = copy_errno_to_dos(errno);
  if (result != OK) unlink(temp.c_str());
  return result;
}

// A temporary name of our own, for a directory held open.
std::string temporary_name() { return temporary_beside("").substr(1); }

// Gives a complete temporary entry of to_dir the name `to` unless that name
// is taken (or over what has it, with replace); the temporary goes either way.
uint16_t rename_new(int to_dir, const std::string& temp, const std::string& to,
                    bool replace = false) {
  int got = replace ? renameat(to_dir, temp.c_str(), to_dir, to.c_str())
                    : renameat2(to_dir, temp.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE);
  if (got != 0 && errno == EINVAL && !replace) {
    // A file system without the flag: looked at first, as the walk did before.
    struct stat st {};
    if (fstatat(to_dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      errno = EEXIST;
    } else {
      got = renameat(to_dir, temp.c_str(), to_dir, to.c_str());
    }
  }
  if (got == 0) return OK;
  int e = errno;
  unlinkat(to_dir, temp.c_str(), 0);
  return e == EEXIST ? ERR_FILE_EXISTS : copy_errno_to_dos(e);
}

void fill_info(const struct stat& st, FileInfo* info) {
  info->device = st.st_dev;
  info->inode = st.st_ino;
  info->size = static_cast<uint64_t>(st.st_size);
  info->mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  info->link = S_ISLNK(st.st_mode);
  info->directory = S_ISDIR(st.st_mode);
}

// read: the link as it was read, when wanted.
uint16_t copy_new_link(int from_dir, const std::string& name, int to_dir, const std::string& to,
                       bool replace, FileInfo* read) {
  struct stat st {};
  if (fstatat(from_dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno_to_dos(errno);
  if (!S_ISLNK(st.st_mode)) return ERR_ACCESS_DENIED;
  if (read != nullptr) fill_info(st, read);
  std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
  ssize_t n = readlinkat(from_dir, name.c_str(), target.data(), target.size());
  if (n < 0 || static_cast<size_t>(n) >= target.size()) return ERR_READ_FAULT;
  target.resize(static_cast<size_t>(n));
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = temporary_name();
    if (symlinkat(target.c_str(), to_dir, temp.c_str()) != 0) {
      if (errno == EEXIST) continue;
      return copy_errno_to_dos(errno);
    }
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    utimensat(to_dir, temp.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return rename_new(to_dir, temp, to, replace);
  }
  return ERR_CANNOT_MAKE;
}

// The mode a new copy of st is made with, and whether that is already the
// source's (to_umask: as for copy_new_at).
mode_t creation_mode(const struct stat& st, int to_umask, bool* as_source) {
  *as_source = false;
  if (to_umask < 0) return 0600;
  mode_t asked = st.st_mode & 0777;
  *as_source = (asked & ~static_cast<mode_t>(to_umask)) == (st.st_mode & 07777);
  return asked;
}

// Below this a file goes in one read and one write, which cost less than
// the kernel's copy and its second call to find the end.
constexpr size_t SMALL_FILE = size_t{64} << 10;

// The whole of in from its position to its end into out, size the size it
// was opened with.
uint16_t copy_to_end(int in, int out, uint64_t size) {
  uint64_t done = 0;
  if (size < SMALL_FILE) {
    static thread_local std::unique_ptr<char[]> small(new char[SMALL_FILE + 1]);
    // A read that comes back short of what was asked has met the end of a
    // regular file; one that fills it finds a file that grew.
    size_t want = static_cast<size_t>(size) + 1;
    ssize_t got = -1;
    do {
      got = ::read(in, small.get(), want);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return ERR_READ_FAULT;
    size_t put = 0;
    if (uint16_t e = write_all(out, small.get(), static_cast<size_t>(got), &put)) return e;
    done = put;
    tell_progress(done, size);
    if (static_cast<size_t>(got) < want) return OK;
    return copy_loop(in, out, UINT64_MAX, &done, size);
  }
  return copy_keeping_holes(in, out, UINT64_MAX, &done, size);
}

// The data, permission bits (unless the creation gave them) and times of
// in; out closed. A failed copy is ERR_*, and the caller drops what out holds.
uint16_t fill_copy(int in, const struct stat& st, int out, bool mode_as_source) {
  uint16_t result = copy_to_end(in, out, static_cast<uint64_t>(st.st_size));
  if (result != OK) return result;
  if (!mode_as_source) fchmod(out, st.st_mode & 07777);
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  futimens(out, times);
  return OK;
}

int link_unnamed(int fd, int to_dir, const std::string& to) {
  std::atomic<bool>& no_empty_path = copying().no_empty_path;
  if (!no_empty_path) {
    if (linkat(fd, "", to_dir, to.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return -1;
    no_empty_path = true;
  }
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, self, to_dir, to.c_str(), AT_SYMLINK_FOLLOW);
}

// An unnamed file is complete before it gets its name, and a kill leaves
// nothing: 1 when the host cannot, and nothing was made.
int copy_unnamed(int in, const struct stat& st, int to_dir, const std::string& to, int to_umask,
                 bool replace, uint16_t* result) {
  std::atomic<bool>& no_unnamed = copying().no_unnamed;
  if (no_unnamed) return 1;
  bool as_source = false;
  mode_t mode = creation_mode(st, to_umask, &as_source);
  int out = openat(to_dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (out < 0) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      *result = copy_errno_to_dos(errno);
      return 0;
    }
    no_unnamed = true;
    return 1;
  }
  *result = fill_copy(in, st, out, as_source);
  if (*result == OK) {
    // In place of a file it gets a temporary name, and then the rename over it.
    std::string name = replace ? temporary_name() : to;
    int linked = link_unnamed(out, to_dir, name);
    for (int attempt = 0; replace && linked != 0 && errno == EEXIST && attempt < 100; ++attempt) {
      name = temporary_name();
      linked = link_unnamed(out, to_dir, name);
    }
    if (linked != 0) {
      int e = errno;
      if (e == ENOENT && access("/proc/self/fd", X_OK) != 0) {
        no_unnamed = true;
        ::close(out);
        lseek(in, 0, SEEK_SET);
        return 1;
      }
      *result = e == EEXIST ? ERR_FILE_EXISTS : copy_errno_to_dos(e);
    } else if (::close(out) != 0) {
      // A file system that reports a full disk only at the close loses the copy.
      *result = copy_errno_to_dos(errno);
      unlinkat(to_dir, name.c_str(), 0);
      return 0;
    } else {
      if (replace) *result = rename_new(to_dir, name, to, true);
      return 0;
    }
  }
  ::close(out);
  return 0;
}

// An entry and a directory it goes into under its own host name.
struct IntoDirectory {
  Resolved from;
  DosPath dir;
  std::string host_dir;  // "" for "/"

  std::string host() const { return join_host(host_dir, from.last_host); }
  std::string dir_host() const { return host_or_root(host_dir); }
  std::string dos_path(const std::string& name) const {
    return std::string(1, static_cast<char>('A' + dir.drive)) + ":" +
           dos_dir_text(dir.parts, dir.parts.size()) + "\\" + name;
  }
};

uint16_t resolve_into(const char* from, const char* to_dir, IntoDirectory* into) {
  if (uint16_t e = resolve_existing(from, &into->from)) return e;
  if (into->from.is_root) return ERR_ACCESS_DENIED;
  if (uint16_t e = parse_path(to_dir, &into->dir)) return e;
  Resolved r;
  if (uint16_t e = resolve(into->dir, &r)) return e;
  if (!r.exists) return ERR_PATH_NOT_FOUND;
  into->host_dir = r.host == "/" ? "" : r.host;
  return OK;
}

uint16_t lstat_error() {
  return errno == ENOENT    ? ERR_FILE_NOT_FOUND
         : errno == ENOTDIR ? ERR_PATH_NOT_FOUND
                            : errno_to_dos(errno);
}

// Renames an entry to a host path that no entry has.
uint16_t rename_unless_taken(const std::string& from, const std::string& to) {
  int got = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (got != 0 && errno == EINVAL) {
    // A file system without the flag: looked at first.
    struct stat st {};
    if (lstat(to.c_str(), &st) == 0) return ERR_FILE_EXISTS;
    got = ::rename(from.c_str(), to.c_str());
  }
  if (got == 0) return OK;
  if (errno == EEXIST) return ERR_FILE_EXISTS;
  if (errno == EXDEV) return ERR_NOT_SAME_DEVICE;
  return copy_errno_to_dos(errno);
}

// A directory stays, and so does a file the user made read-only, as DOS
// would not open it; anything that is neither a file nor a link is not the
// user's to replace.
bool replaceable(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return false;
  if (S_ISREG(st.st_mode)) return !(attributes_of("x", st) & ATTR_READONLY);
  return S_ISLNK(st.st_mode);
}

}  // namespace

MadeDirectory& made_directory() { return copying().made; }

MadeDirectory::~MadeDirectory() {
  if (fd_ >= 0) ::close(fd_);
}

void MadeDirectory::keep(const char* dos_path, int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  path_ = fd >= 0 ? dos_path : "";
}

int MadeDirectory::take(const std::string& dos_path) {
  if (fd_ < 0 || path_ != dos_path) return -1;
  int fd = fd_;
  fd_ = -1;
  path_.clear();
  return fd;
}

int creation_umask(int dir_fd) {
  // A default ACL, not the umask, decides what a new file there gets.
  if (fgetxattr(dir_fd, "system.posix_acl_default", nullptr, 0) >= 0) return -1;
  if (errno != ENODATA && errno != EOPNOTSUPP) return -1;
  mode_t mask = umask(077);
  umask(mask);
  return static_cast<int>(mask);
}

uint16_t copy_new_at(int from_dir, const std::string& name, int to_dir, const std::string& to,
                     int to_umask, bool replace) {
  return copy_new_at(from_dir, name, to_dir, to, to_umask, replace, nullptr);
}

uint16_t copy_new_at(int from_dir, const std::string& name, int to_dir, const std::string& to,
                     int to_umask, bool replace, FileInfo* read) {
  // Non-blocking, so that a pipe put there since the search is not waited on.
  int in = openat(from_dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (in < 0) {
    if (errno == ELOOP) return copy_new_link(from_dir, name, to_dir, to, replace, read);
    return source_errno_to_dos(errno);
  }
  struct stat st {};
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return ERR_ACCESS_DENIED;
  }
  if (read != nullptr) fill_info(st, read);
  uint16_t result = OK;
  if (copy_unnamed(in, st, to_dir, to, to_umask, replace, &result) == 0) {
    ::close(in);
    return result;
  }
  std::string temp;
  int out = -1;
  bool as_source = false;
  mode_t mode = creation_mode(st, to_umask, &as_source);
  for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
    temp = temporary_name();
    out = openat(to_dir, temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);
    if (out < 0 && errno != EEXIST) break;
  }
  if (out < 0) {
    int e = errno;
    ::close(in);
    return copy_errno_to_dos(e);
  }
  result = fill_copy(in, st, out, as_source);
  ::close(in);
  if (::close(out) != 0 && result == OK) result = copy_errno_to_dos(errno);
  if (result == OK) return rename_new(to_dir, temp, to, replace);
  unlinkat(to_dir, temp.c_str(), 0);
  return result;
}

uint16_t copy_errno_to_dos(int e) {
  if (e == ENOSPC || e == EFBIG || e == EDQUOT) return ERR_DISK_FULL;
  return errno_to_dos(e);
}

uint16_t copy_host_entry(const std::string& from_host, const std::string& to_dir,
                         const std::string& to_host) {
  struct stat src {};
  if (lstat(from_host.c_str(), &src) != 0) return errno_to_dos(errno);
  if (S_ISLNK(src.st_mode)) return copy_link(from_host, src, to_dir, to_host);
  if (!S_ISREG(src.st_mode)) return ERR_ACCESS_DENIED;
  return copy_regular(from_host, src, to_dir, to_host);
}

uint16_t copy_fd_data(int in, int out, uint64_t count, uint64_t* done) {
  *done = 0;
  return copy_keeping_holes(in, out, count, done, count);
}

}  // namespace detail

using detail::copy_errno_to_dos;
using detail::Resolved;

CopyProgressHook set_copy_progress_hook(CopyProgressHook hook) {
  CopyProgressHook& progress = detail::copying().progress;
  CopyProgressHook before = progress;
  progress = hook;
  return before;
}

uint16_t file_info(const char* path, bool follow_links, FileInfo* info) {
  Resolved r;
  if (uint16_t e = detail::resolve_existing(path, &r)) return e;
  struct stat st {};
  int got = follow_links ? stat(r.host.c_str(), &st) : lstat(r.host.c_str(), &st);
  if (got != 0) return detail::errno_to_dos(errno);
  detail::fill_info(st, info);
  return OK;
}

uint16_t copy_replacing(const char* from, const char* to) {
  Resolved rf, rt;
  if (uint16_t e = detail::resolve_existing(from, &rf)) return e;
  if (uint16_t e = detail::resolve_text(to, &rt)) return e;
  if (rt.is_root) return ERR_ACCESS_DENIED;
  struct stat src {
  }, dst{};
  if (lstat(rf.host.c_str(), &src) != 0) return detail::errno_to_dos(errno);
  if (lstat(rt.host.c_str(), &dst) == 0 && !detail::replaceable(dst)) return ERR_ACCESS_DENIED;
  std::string host = detail::new_host_path(from, rf, to, rt);
  if (host.empty()) return ERR_FILE_EXISTS;
  return detail::copy_host_entry(rf.host, rt.host_parent, host);
}

uint16_t remove_link(const char* path) {
  Resolved r;
  if (uint16_t e = detail::resolve_existing(path, &r)) return e;
  struct stat st {};
  if (lstat(r.host.c_str(), &st) != 0) return detail::errno_to_dos(errno);
  if (!S_ISLNK(st.st_mode)) return ERR_ACCESS_DENIED;
  if (unlink(r.host.c_str()) != 0) return detail::errno_to_dos(errno);
  return OK;
}

uint16_t move_entry(const char* from, const char* to) {
  Resolved rf, rt;
  if (uint16_t e = detail::resolve_existing(from, &rf)) return e;
  if (uint16_t e = detail::resolve_text(to, &rt)) return e;
  if (rf.is_root || rt.is_root) return ERR_ACCESS_DENIED;
  struct stat st {};
  if (rt.exists || lstat(rt.host.c_str(), &st) == 0) return ERR_FILE_EXISTS;
  std::string host = detail::new_host_path(from, rf, to, rt);
  if (host.empty()) return ERR_FILE_EXISTS;
  return detail::rename_unless_taken(rf.host, host);
}

uint16_t make_dir_like(const char* path, const char* model) {
  Resolved rm, rp;
  if (detail::resolve_existing(model, &rm) != OK || detail::resolve_text(path, &rp) != OK)
    return make_dir(path);
  if (rp.exists) return ERR_ACCESS_DENIED;
  std::string host = detail::new_host_path(model, rm, path, rp);
  if (host.empty()) return ERR_FILE_EXISTS;
  if (host == rp.host) {
    if (uint16_t e = make_dir(path)) return e;
  } else if (mkdir(host.c_str(), 0777) != 0) {
    return detail::errno_to_dos(errno);
  }
  detail::made_directory().keep(
      path, ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
  return OK;
}

uint16_t same_host_name(const char* from, const char* to_dir, std::string* path, FileInfo* info) {
  detail::IntoDirectory into;
  if (uint16_t e = detail::resolve_into(from, to_dir, &into)) return e;
  struct stat st {};
  if (lstat(into.host().c_str(), &st) != 0) return detail::lstat_error();
  if (info != nullptr) detail::fill_info(st, info);
  if (path != nullptr) {
    std::string name = dos_name_of(into.host_dir, into.from.last_host);
    if (name.empty()) return ERR_FILE_NOT_FOUND;
    *path = into.dos_path(name);
  }
  return OK;
}

uint16_t copy_into(const char* from, const char* to_dir, bool replace) {
  detail::IntoDirectory into;
  if (uint16_t e = detail::resolve_into(from, to_dir, &into)) return e;
  if (replace) {
    struct stat there {};
    if (lstat(into.host().c_str(), &there) == 0 && !detail::replaceable(there))
      return ERR_ACCESS_DENIED;
  }
  int from_dir = ::open(into.from.host_parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (from_dir < 0) return ERR_PATH_NOT_FOUND;
  int to = ::open(into.dir_host().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (to < 0) {
    ::close(from_dir);
    return ERR_PATH_NOT_FOUND;
  }
  const std::string& name = into.from.last_host;
  uint16_t e = detail::copy_new_at(from_dir, name, to, name, detail::creation_umask(to), replace);
  ::close(from_dir);
  ::close(to);
  return e;
}

uint16_t move_into(const char* from, const char* to_dir) {
  detail::IntoDirectory into;
  if (uint16_t e = detail::resolve_into(from, to_dir, &into)) return e;
  return detail::rename_unless_taken(into.from.host, into.host());
}

uint16_t make_dir_into(const char* model, const char* to_dir, std::string* path) {
  detail::IntoDirectory into;
  if (uint16_t e = detail::resolve_into(model, to_dir, &into)) return e;
  const std::string host = into.host();
  if (mkdir(host.c_str(), 0777) != 0)
    return errno == EEXIST ? ERR_FILE_EXISTS : detail::copy_errno_to_dos(errno);
  std::string name = dos_name_of(into.host_dir, into.from.last_host);
  if (name.empty()) return ERR_PATH_NOT_FOUND;
  *path = into.dos_path(name);
  detail::made_directory().keep(
      path->c_str(), ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
  return OK;
}

uint16_t writable_directory(const char* path) {
  Resolved r;
  if (uint16_t e = detail::resolve_existing(path, &r)) return e;
  if (faccessat(AT_FDCWD, r.host.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return OK;
  return errno == EACCES || errno == EROFS || errno == EPERM ? ERR_ACCESS_DENIED
                                                             : detail::errno_to_dos(errno);
}

uint16_t inside_tree(const char* top, const char* path, bool* inside) {
  *inside = false;
  Resolved rt;
  if (uint16_t e = detail::resolve_existing(top, &rt)) return e;
  detail::DosPath p;
  if (uint16_t e = detail::parse_path(path, &p)) return e;
  // The nearest part of the path that is there decides where the rest goes.
  std::string host;
  while (true) {
    Resolved r;
    if (detail::resolve(p, &r) == OK && r.exists) {
      host = r.host;
      break;
    }
    if (p.parts.empty()) return ERR_PATH_NOT_FOUND;
    p.parts.pop_back();
  }
  char* a = realpath(rt.host.c_str(), nullptr);
  char* b = realpath(host.c_str(), nullptr);
  bool both = a != nullptr && b != nullptr;
  if (both) {
    std::string outer(a), inner(b);
    if (outer.size() > 1 && outer.back() == '/') outer.pop_back();
    *inside = inner == outer || outer == "/" ||
              (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
               inner[outer.size()] == '/');
  }
  std::free(a);
  std::free(b);
  return both ? OK : ERR_PATH_NOT_FOUND;
}

}  // namespace dos
