// The file operations' copies and moves: whole files through a temporary
// name that replaces the destination only once complete, links as links,
// and renames across drives that share a host file system.
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "dos_internal.h"

namespace dos {
namespace detail {
namespace {

constexpr size_t COPY_CHUNK = size_t{1} << 30;
// Small enough that a watched copy reports a few times a second.
constexpr size_t WATCHED_CHUNK = size_t{1} << 24;
constexpr size_t FALLBACK_BUFFER = size_t{1} << 20;

CopyProgressHook g_progress = nullptr;

void tell_progress(uint64_t done, uint64_t total) {
  if (g_progress != nullptr && total != 0) g_progress(done, total);
}

bool fast_path_refused(int e) {
  return e == EXDEV || e == ENOSYS || e == EINVAL || e == EOPNOTSUPP || e == EBADF || e == EPERM;
}

size_t chunk_of(uint64_t left) {
  size_t chunk = g_progress != nullptr ? WATCHED_CHUNK : COPY_CHUNK;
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

// Kernel copies first; a host that refuses them gets plain reads and writes.
// total (0: unknown) is what the progress hook hears the done bytes against.
uint16_t copy_loop(int in, int out, uint64_t count, uint64_t* done, uint64_t total = 0) {
  bool range = true, send = true;
  while (*done < count) {
    tell_long_work();
    uint64_t left = count - *done;
    ssize_t n = -1;
    if (range) {
      n = copy_file_range(in, nullptr, out, nullptr, chunk_of(left), 0);
      if (n < 0 && fast_path_refused(errno) && *done == 0) {
        range = false;
        continue;
      }
    } else if (send) {
      n = sendfile(out, in, nullptr, chunk_of(left));
      if (n < 0 && fast_path_refused(errno) && *done == 0) {
        send = false;
        continue;
      }
    } else {
      static thread_local std::unique_ptr<char[]> buffer(new char[FALLBACK_BUFFER]);
      size_t want = left < FALLBACK_BUFFER ? static_cast<size_t>(left) : FALLBACK_BUFFER;
      ssize_t got = ::read(in, buffer.get(), want);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return ERR_READ_FAULT;
      if (got == 0) return OK;
      size_t put = 0;
      uint16_t e = write_all(out, buffer.get(), static_cast<size_t>(got), &put);
      *done += put;
      if (e != OK) {
        // What was read and not written went nowhere; the source gives it again.
        lseek(in, static_cast<off_t>(put) - got, SEEK_CUR);
        return e;
      }
      tell_progress(*done, total);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return copy_errno_to_dos(errno);
    if (n == 0) return OK;
    *done += static_cast<uint64_t>(n);
    tell_progress(*done, total);
  }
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
std::string new_host_path(const char* from, const Resolved& rf, const char* to,
                          const Resolved& rt) {
  if (rt.exists) return rt.host;
  DosPath a, b;
  if (parse_path(from, &a) != OK || parse_path(to, &b) != OK || a.parts.empty() ||
      b.parts.empty() || fold_name(a.parts.back()) != fold_name(b.parts.back()))
    return rt.host;
  std::string same = join_host(rt.host_parent == "/" ? "" : rt.host_parent, rf.last_host);
  struct stat st {};
  return lstat(same.c_str(), &st) == 0 ? rt.host : same;
}

// A name of our own beside the destination: hidden, and never one that is there.
std::string temporary_beside(const std::string& host_dir) {
  static std::atomic<unsigned> serial{0};
  char name[64];
  std::snprintf(name, sizeof name, "/.tova~%d.%u.%x", static_cast<int>(getpid()), serial++,
                static_cast<unsigned>(std::rand()));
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
  if (in < 0) return errno_to_dos(errno);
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
  uint16_t result = copy_loop(in, out, UINT64_MAX, &done, static_cast<uint64_t>(st.st_size));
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
// is taken; the temporary goes either way.
uint16_t rename_new(int to_dir, const std::string& temp, const std::string& to) {
  int got = renameat2(to_dir, temp.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE);
  if (got != 0 && errno == EINVAL) {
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

uint16_t copy_new_link(int from_dir, const std::string& name, int to_dir, const std::string& to) {
  struct stat st {};
  if (fstatat(from_dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno_to_dos(errno);
  if (!S_ISLNK(st.st_mode)) return ERR_ACCESS_DENIED;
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
    return rename_new(to_dir, temp, to);
  }
  return ERR_CANNOT_MAKE;
}

// Without O_TMPFILE, or without /proc to name its file by, the temporary
// name it is.
bool g_no_unnamed = false;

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
  }
  return copy_loop(in, out, UINT64_MAX, &done, size);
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

// Whether linkat may name a descriptor itself (kernels before 6.10 ask for
// the capability to open any file by its inode); else its /proc name.
bool g_no_empty_path = false;

int link_unnamed(int fd, int to_dir, const std::string& to) {
  if (!g_no_empty_path) {
    if (linkat(fd, "", to_dir, to.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return -1;
    g_no_empty_path = true;
  }
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, self, to_dir, to.c_str(), AT_SYMLINK_FOLLOW);
}

// An unnamed file is complete before it gets its name, and a kill leaves
// nothing: 1 when the host cannot, and nothing was made.
int copy_unnamed(int in, const struct stat& st, int to_dir, const std::string& to, int to_umask,
                 uint16_t* result) {
  if (g_no_unnamed) return 1;
  bool as_source = false;
  mode_t mode = creation_mode(st, to_umask, &as_source);
  int out = openat(to_dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (out < 0) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      *result = copy_errno_to_dos(errno);
      return 0;
    }
    g_no_unnamed = true;
    return 1;
  }
  *result = fill_copy(in, st, out, as_source);
  if (*result == OK) {
    if (link_unnamed(out, to_dir, to) != 0) {
      int e = errno;
      if (e == ENOENT && access("/proc/self/fd", X_OK) != 0) {
        g_no_unnamed = true;
        ::close(out);
        lseek(in, 0, SEEK_SET);
        return 1;
      }
      *result = e == EEXIST ? ERR_FILE_EXISTS : copy_errno_to_dos(e);
    } else if (::close(out) != 0) {
      // A file system that reports a full disk only at the close loses the copy.
      *result = copy_errno_to_dos(errno);
      unlinkat(to_dir, to.c_str(), 0);
      return 0;
    } else {
      return 0;
    }
  }
  ::close(out);
  return 0;
}

}  // namespace

MadeDirectory g_made;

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
                     int to_umask) {
  // Non-blocking, so that a pipe put there since the search is not waited on.
  int in = openat(from_dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (in < 0) {
    if (errno == ELOOP) return copy_new_link(from_dir, name, to_dir, to);
    return errno_to_dos(errno);
  }
  struct stat st {};
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return ERR_ACCESS_DENIED;
  }
  uint16_t result = OK;
  if (copy_unnamed(in, st, to_dir, to, to_umask, &result) == 0) {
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
  if (result == OK) return rename_new(to_dir, temp, to);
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
  return copy_loop(in, out, count, done, count);
}

}  // namespace detail

using detail::copy_errno_to_dos;
using detail::Resolved;

CopyProgressHook set_copy_progress_hook(CopyProgressHook hook) {
  CopyProgressHook before = detail::g_progress;
  detail::g_progress = hook;
  return before;
}

uint16_t file_info(const char* path, bool follow_links, FileInfo* info) {
  Resolved r;
  if (uint16_t e = detail::resolve_existing(path, &r)) return e;
  struct stat st {};
  int got = follow_links ? stat(r.host.c_str(), &st) : lstat(r.host.c_str(), &st);
  if (got != 0) return detail::errno_to_dos(errno);
  info->device = st.st_dev;
  info->inode = st.st_ino;
  info->size = static_cast<uint64_t>(st.st_size);
  info->mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  info->link = S_ISLNK(st.st_mode);
  info->directory = S_ISDIR(st.st_mode);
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
  if (lstat(rt.host.c_str(), &dst) == 0) {
    if (S_ISDIR(dst.st_mode)) return ERR_ACCESS_DENIED;
    // A file the user made read-only is not replaced, as DOS would not open it.
    if (S_ISREG(dst.st_mode) && (detail::attributes_of("x", dst) & ATTR_READONLY))
      return ERR_ACCESS_DENIED;
    if (!S_ISREG(dst.st_mode) && !S_ISLNK(dst.st_mode)) return ERR_ACCESS_DENIED;
  }
  return detail::copy_host_entry(rf.host, rt.host_parent, detail::new_host_path(from, rf, to, rt));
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
  if (renameat2(AT_FDCWD, rf.host.c_str(), AT_FDCWD, host.c_str(), RENAME_NOREPLACE) == 0)
    return OK;
  if (errno == EEXIST) return ERR_FILE_EXISTS;
  if (errno == EXDEV) return ERR_NOT_SAME_DEVICE;
  return copy_errno_to_dos(errno);
}

uint16_t make_dir_like(const char* path, const char* model) {
  Resolved rm, rp;
  if (detail::resolve_existing(model, &rm) != OK || detail::resolve_text(path, &rp) != OK)
    return make_dir(path);
  if (rp.exists) return ERR_ACCESS_DENIED;
  std::string host = detail::new_host_path(model, rm, path, rp);
  if (host == rp.host) {
    if (uint16_t e = make_dir(path)) return e;
  } else if (mkdir(host.c_str(), 0777) != 0) {
    return detail::errno_to_dos(errno);
  }
  detail::g_made.keep(path, ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
  return OK;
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
