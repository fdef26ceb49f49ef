/*
 * Makes, reads, writes and removes temporary files, with host errors turned into DOS error codes.
 * A handle is a host file descriptor, which the caller owns from a successful create or open until
 * close. Removing goes by path and does not close a handle.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/ems.h"

namespace private_file {
namespace {

constexpr char NAME_PATTERN[] = "TOVXXXXXX.TMP";
// Must equal the length of what follows the X's, or mkostemps refuses the pattern.
constexpr int SUFFIX_BYTES = 4;  // ".TMP"

// A full disk, a spent quota and an I/O error all count as write faults; what is not listed
// becomes access denied.
uint16_t from_errno(int e) {
  switch (e) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
    case EIO:
      return dos::ERR_WRITE_FAULT;
    case ENOENT:
    case ENOTDIR:
      return dos::ERR_PATH_NOT_FOUND;
    default:
      return dos::ERR_ACCESS_DENIED;
  }
}

}  // namespace

// Tries each directory in turn until one takes the file. On failure the path is empty and the
// handle -1.
uint16_t create(char* path, size_t room, int* handle) {
  *handle = -1;
  if (room > 0) path[0] = '\0';
  // A relative directory would put the file where the program stands, which
  // is the user's list directory.
  const char* dirs[] = {std::getenv("TMP"), std::getenv("TMPDIR"), "/tmp"};
  for (const char* dir : dirs) {
    if (dir == nullptr || dir[0] != '/') continue;
    std::string name = dir;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    // Only the root still ends in a slash here. "/var/tmp/" becomes "/var/tmp/TOVXXXXXX.TMP", 22
    // characters, and needs a room of 23.
    if (name.back() != '/') name += '/';
    name += NAME_PATTERN;
    // A later, shorter directory may still fit.
    if (name.size() + 1 > room) continue;
    std::memcpy(path, name.c_str(), name.size() + 1);
    // mkostemps opens with O_EXCL and mode 0600: never a file that is there.
    int fd = mkostemps(path, SUFFIX_BYTES, O_CLOEXEC);
    if (fd >= 0) {
      *handle = fd;
      return dos::OK;
    }
    // mkostemps may have changed the buffer; no name may remain of a file that was not made.
    path[0] = '\0';
  }
  return dos::ERR_PATH_NOT_FOUND;
}

uint16_t open(const char* path, int* handle) {
  *handle = -1;
  // A symbolic link as the last part of the path fails with ELOOP, and so as access denied.
  int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return from_errno(errno);
  struct stat st {};
  // Asks about the opened descriptor, not the path, which could name another file by now.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return dos::ERR_ACCESS_DENIED;
  }
  *handle = fd;
  return dos::OK;
}

uint16_t write(int handle, const void* data, size_t bytes) {
  const auto* from = static_cast<const uint8_t*>(data);
  while (bytes > 0) {
    ssize_t n = ::write(handle, from, bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return from_errno(errno);
    // Without progress the loop would never end.
    if (n == 0) return dos::ERR_WRITE_FAULT;
    from += n;
    bytes -= static_cast<size_t>(n);
  }
  return dos::OK;
}

// Less than asked for means the end of the file or an error; the count does not tell which.
size_t read(int handle, void* data, size_t bytes) {
  size_t total = 0;
  while (total < bytes) {
    ssize_t n = ::read(handle, static_cast<uint8_t*>(data) + total, bytes - total);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
  return total;
}

uint16_t close(int handle) {
  if (handle < 0) return dos::ERR_INVALID_HANDLE;
  // Some file systems report a full disk only here.
  return ::close(handle) == 0 ? dos::OK : from_errno(errno);
}

uint16_t remove(const char* path) { return ::unlink(path) == 0 ? dos::OK : from_errno(errno); }

}  // namespace private_file
