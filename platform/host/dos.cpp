// Files: the handle table, and the calls on files by handle or by path.
#include "platform/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "dos_internal.h"
#include "platform/run_state.h"

namespace dos {
namespace detail {

// Folds the host's errors into the few DOS codes; several causes share one code, and an unlisted
// error counts as access denied.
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

namespace {

// Read once a run: the attributes of every entry listed ask for them.
struct Ids {
  // Taken when a run first needs them and kept, so a later change of the process's ids would not
  // show in attributes_of.
  uid_t uid = geteuid();
  gid_t gid = getegid();
};

}  // namespace

uid_t effective_uid() { return run::state<Ids>().uid; }

// The name serves only to find a leading dot, the host's sign for a hidden entry; everything else
// comes from st.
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
  const Ids& ids = run::state<Ids>();
  // Only one class counts, as on the host: owner first, then group, then others. A file of mode
  // 0464 that the user owns is read-only here, although its group may write.
  mode_t bit = S_IWOTH;
  if (st.st_uid == ids.uid) {
    bit = S_IWUSR;
  } else if (st.st_gid == ids.gid) {
    bit = S_IWGRP;
  }
  if ((st.st_mode & bit) == 0) attr |= ATTR_READONLY;
  return attr;
}

namespace {

// The name "x" is a filler without a leading dot; only the read-only bit of the answer is used.
bool readonly_by_mode(const struct stat& st) {
  return (attributes_of("x", st) & ATTR_READONLY) != 0;
}

// A negative fd marks a free slot, which is why closing a file resets the whole entry.
struct OpenFile {
  int fd = -1;
  bool text = false;
  uint8_t access = OPEN_READ;
};

// Owns the descriptors behind the DOS handles. It cannot be copied, since two tables would close
// the same descriptors.
class FileTable {
 public:
  FileTable() = default;
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;
  // A run's files end with it.
  ~FileTable() { close_all(); }

  // Turns a handle into its slot, or null when it is out of range or not open; the calls by handle
  // rely on this for their ERR_INVALID_HANDLE.
  OpenFile* of(int handle) {
    int i = handle - FIRST_HANDLE;
    if (i < 0 || i >= MAX_FILES || files_[i].fd < 0) return nullptr;
    return &files_[i];
  }

  // Takes over fd in either case: with no free slot it is closed here, so callers must not close
  // it after an error. The lowest free slot is used first, so a closed handle's number soon comes
  // back.
  uint16_t add(int fd, bool text, uint8_t access, int* handle) {
    for (int i = 0; i < MAX_FILES; ++i) {
      if (files_[i].fd < 0) {
        files_[i] = OpenFile{fd, text, access};
        *handle = i + FIRST_HANDLE;
        return OK;
      }
    }
    ::close(fd);
    return ERR_TOO_MANY_OPEN;
  }

  void close_all() {
    for (auto& f : files_) {
      if (f.fd >= 0) ::close(f.fd);
      f = OpenFile{};
    }
  }

 private:
  // Handles 0 to 4 are the standard ones DOS opens for a program, so files get 5 to 68.
  static constexpr int FIRST_HANDLE = 5;
  static constexpr int MAX_FILES = 64;
  OpenFile files_[MAX_FILES];
};

FileTable& files() { return run::state<FileTable>(); }

// Shared start of the calls by path that need an existing entry: on OK both r and st are filled
// in.
uint16_t stat_existing(const char* path, Resolved* r, struct stat* st) {
  DosPath p;
  if (uint16_t e = detail::parse_path(path, &p)) return e;
  if (uint16_t e = detail::resolve(p, r)) return e;
  if (!r->exists) return ERR_FILE_NOT_FOUND;
  if (stat(r->host.c_str(), st) != 0) return errno_to_dos(errno);
  return OK;
}

// Creates a file or empties an existing one, and returns it open for reading and writing whichever
// attributes were asked for.
uint16_t create_file(const char* path, uint8_t attributes, bool text, int* handle) {
  DosPath p;
  if (uint16_t e = detail::parse_path(path, &p)) return e;
  // A path without parts names the root directory, which cannot be a file.
  if (p.parts.empty()) return ERR_ACCESS_DENIED;
  Resolved r;
  if (uint16_t e = detail::resolve(p, &r)) return e;
  if (r.exists) {
    struct stat st {};
    if (stat(r.host.c_str(), &st) != 0) return ERR_ACCESS_DENIED;
    // Has to precede the open, whose O_TRUNC would already have emptied the file.
    if (!S_ISREG(st.st_mode) || readonly_by_mode(st)) return ERR_ACCESS_DENIED;
  }
  // The process's umask still takes bits away. With 0444 this new descriptor can write all the
  // same, as the mode of a new file applies to later opens only.
  mode_t perm = (attributes & ATTR_READONLY) ? 0444 : 0666;
  int fd = ::open(r.host.c_str(), O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC, perm);
  // With O_CREAT a missing file is no error, so ENOENT points at a missing directory on the way.
  if (fd < 0) return errno == ENOENT ? ERR_PATH_NOT_FOUND : errno_to_dos(errno);
  return files().add(fd, text, OPEN_READWRITE, handle);
}

}  // namespace

void close_all_files() { files().close_all(); }

// Text handles give -1 too, so copy_between and set_size, which work on raw bytes, turn them down
// as invalid.
int host_fd(int handle) {
  OpenFile* f = files().of(handle);
  return f && !f->text ? f->fd : -1;
}

}  // namespace detail

using detail::attributes_of;
using detail::create_file;
using detail::DosPath;
using detail::errno_to_dos;
using detail::files;
using detail::OpenFile;
using detail::readonly_by_mode;
using detail::Resolved;
using detail::stat_existing;

uint16_t open(const char* path, uint8_t mode, int* handle) {
  // The two low bits select the access; OPEN_TEXT is tested separately on the full mode below.
  uint8_t access_mode = mode & 0x03;
  if (access_mode > OPEN_READWRITE) return ERR_INVALID_ACCESS;
  DosPath p;
  if (uint16_t e = detail::parse_path(path, &p)) return e;
  if (p.parts.empty()) return ERR_ACCESS_DENIED;
  Resolved r;
  if (uint16_t e = detail::resolve(p, &r)) return e;
  if (!r.exists) return ERR_FILE_NOT_FOUND;
  struct stat st {};
  if (stat(r.host.c_str(), &st) != 0) return ERR_FILE_NOT_FOUND;
  // Devices, pipes and directories are never opened as files.
  if (!S_ISREG(st.st_mode)) return ERR_ACCESS_DENIED;
  // Checked by mode bits as well as by the host, because a privileged user could open a read-only
  // file for writing anyway.
  if (access_mode != OPEN_READ && readonly_by_mode(st)) return ERR_ACCESS_DENIED;
  int flags = O_CLOEXEC | (access_mode == OPEN_READ    ? O_RDONLY
                           : access_mode == OPEN_WRITE ? O_WRONLY
                                                       : O_RDWR);
  int fd = ::open(r.host.c_str(), flags);
  if (fd < 0) return errno_to_dos(errno);
  return files().add(fd, (mode & OPEN_TEXT) != 0, access_mode, handle);
}

uint16_t create(const char* path, uint8_t attributes, int* handle) {
  return create_file(path, attributes, false, handle);
}

uint16_t create_text(const char* path, int* handle) { return create_file(path, 0, true, handle); }

// Fills the buffer as far as the file allows. Reaching the end is no error: the call returns OK
// with *done below count, or 0 when nothing was left.
uint16_t read(int handle, void* buffer, size_t count, size_t* done) {
  detail::tell_long_work();
  *done = 0;
  OpenFile* f = files().of(handle);
  if (!f) return ERR_INVALID_HANDLE;
  if (f->access == OPEN_WRITE) return ERR_ACCESS_DENIED;
  auto* out = static_cast<char*>(buffer);
  if (!f->text) {
    while (*done < count) {
      ssize_t n = ::read(f->fd, out + *done, count - *done);
      // A signal before any data arrived is no failure; the read is simply tried again.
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
  // Dropped CRs leave room in the buffer, so the loop reads again for the rest. With count 3 and
  // "a CR LF b", the first read stores a and LF, the second asks for one byte and gets b.
  while (*done < count) {
    ssize_t n = ::read(f->fd, raw.data(), count - *done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ERR_ACCESS_DENIED;
    if (n == 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      char c = raw[static_cast<size_t>(i)];
      if (c == 0x1A) {
        // Steps back so that the next read starts at the Ctrl-Z itself: with n = 10 and i = 4 the
        // offset moves by -6, to the fifth byte of this chunk.
        lseek(f->fd, i - n, SEEK_CUR);
        return OK;
      }
      if (c == '\r') {
        // A CR is dropped only when LF follows. If it is the last byte of the chunk, one more byte
        // is read to find out and then put back, so the next pass or call still receives it.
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

// On a text handle each LF goes out as CR LF, yet *done counts the caller's bytes, not those in
// the file. A short write also returns OK, so callers must compare *done with count.
uint16_t write(int handle, const void* buffer, size_t count, size_t* done) {
  detail::tell_long_work();
  *done = 0;
  OpenFile* f = files().of(handle);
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
    // Walks the caller's bytes again, charging two for each LF. If only 2 bytes of "a LF b" went
    // out (a and CR), the LF is incomplete and *done is 1.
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

// Offsets are bytes of the host file even on text handles, where each CR LF counts as two.
// position may be null.
uint16_t seek(int handle, int64_t offset, SeekFrom from, uint64_t* position) {
  OpenFile* f = files().of(handle);
  if (!f) return ERR_INVALID_HANDLE;
  int whence = from == SeekFrom::Start ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
  off_t r = lseek(f->fd, static_cast<off_t>(offset), whence);
  if (r < 0) return ERR_INVALID_FUNCTION;
  if (position) *position = static_cast<uint64_t>(r);
  return OK;
}

uint16_t close(int handle) {
  OpenFile* f = files().of(handle);
  if (!f) return ERR_INVALID_HANDLE;
  ::close(f->fd);
  *f = OpenFile{};
  return OK;
}

// Works across directories of one drive but does not replace an existing entry, unlike the host's
// rename.
uint16_t rename(const char* from, const char* to) {
  DosPath a, b;
  if (uint16_t e = detail::parse_path(from, &a)) return e;
  if (uint16_t e = detail::parse_path(to, &b)) return e;
  if (a.parts.empty() || b.parts.empty()) return ERR_ACCESS_DENIED;
  Resolved ra, rb;
  if (uint16_t e = detail::resolve(a, &ra)) return e;
  if (!ra.exists) return ERR_FILE_NOT_FOUND;
  // Comes after the check of the source, so a missing file is reported as not found even when the
  // drives differ.
  if (a.drive != b.drive) return ERR_NOT_SAME_DEVICE;
  if (uint16_t e = detail::resolve(b, &rb)) return e;
  // Renaming to the same entry in another letter case is a no-op to DOS.
  if (rb.exists && rb.host != ra.host) return ERR_ACCESS_DENIED;
  if (rb.host == ra.host) return OK;
  struct stat st {};
  // lstat also sees a symbolic link whose target is missing; the host's rename would replace such
  // a link without a word.
  if (lstat(rb.host.c_str(), &st) == 0) return ERR_ACCESS_DENIED;
  if (::rename(ra.host.c_str(), rb.host.c_str()) != 0) return errno_to_dos(errno);
  return OK;
}

uint16_t remove(const char* path) {
  Resolved r;
  struct stat st {};
  if (uint16_t e = stat_existing(path, &r, &st)) return e;
  if (S_ISDIR(st.st_mode)) return ERR_ACCESS_DENIED;
  // The host's unlink looks at the directory's permissions, not the file's, so DOS's protection of
  // read-only files has to be enforced here.
  if (readonly_by_mode(st)) return ERR_ACCESS_DENIED;
  if (unlink(r.host.c_str()) != 0) return errno_to_dos(errno);
  return OK;
}

// The root goes in with an empty name, so a dot in its host directory's name does not make it
// hidden.
uint16_t get_attributes(const char* path, uint8_t* attributes) {
  Resolved r;
  struct stat st {};
  if (uint16_t e = stat_existing(path, &r, &st)) return e;
  *attributes = attributes_of(r.is_root ? std::string() : r.last_host, st);
  return OK;
}

// Only the read-only attribute is carried over to the host; the others are accepted without
// effect.
uint16_t set_attributes(const char* path, uint8_t attributes) {
  Resolved r;
  struct stat st {};
  if (uint16_t e = stat_existing(path, &r, &st)) return e;
  if (r.is_root) return ERR_ACCESS_DENIED;
  // Picks the same class as attributes_of, so that get_attributes shows the change: setting
  // read-only turns the owner's 0644 into 0444.
  mode_t bit = st.st_uid == geteuid() ? S_IWUSR : st.st_gid == getegid() ? S_IWGRP : S_IWOTH;
  mode_t mode = st.st_mode & 07777;
  mode = (attributes & ATTR_READONLY) ? (mode & ~bit) : (mode | bit);
  if (chmod(r.host.c_str(), mode) != 0) return errno_to_dos(errno);
  return OK;
}

// Copies through the descriptors, so both handles must be open and binary.
uint16_t copy_between(int from, int to, uint64_t count, uint64_t* done) {
  *done = 0;
  int in = detail::host_fd(from), out = detail::host_fd(to);
  if (in < 0 || out < 0) return ERR_INVALID_HANDLE;
  return detail::copy_fd_data(in, out, count, done);
}

uint16_t set_size(int handle, uint64_t size) {
  int fd = detail::host_fd(handle);
  if (fd < 0) return ERR_INVALID_HANDLE;
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) return detail::copy_errno_to_dos(errno);
  return OK;
}

uint16_t get_file_time(int handle, uint16_t* time, uint16_t* date) {
  OpenFile* f = files().of(handle);
  if (!f) return ERR_INVALID_HANDLE;
  struct stat st {};
  if (fstat(f->fd, &st) != 0) return ERR_INVALID_HANDLE;
  detail::pack_mtime(st.st_mtim.tv_sec, time, date);
  return OK;
}

uint16_t set_file_time(int handle, uint16_t time, uint16_t date) {
  OpenFile* f = files().of(handle);
  if (!f) return ERR_INVALID_HANDLE;
  time_t t = detail::host_time(time, date);
  // host_time's -1 is refused before it could be stored as a time, one second before 1970.
  if (t == static_cast<time_t>(-1)) return ERR_INVALID_FUNCTION;
  struct timespec times[2];
  times[0].tv_sec = 0;
  // UTIME_OMIT leaves the access time as it is; only the modification time is set.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = t;
  times[1].tv_nsec = 0;
  if (futimens(f->fd, times) != 0) return errno_to_dos(errno);
  return OK;
}

}  // namespace dos
