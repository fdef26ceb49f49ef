#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos.h"
#include "platform/ems.h"

namespace private_file {

uint16_t prepare(const char* dos_path) {
  std::string host;
  if (uint16_t e = dos::to_host_path(dos_path, &host)) return e;
  struct stat st {};
  if (lstat(host.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1) {
      int fd = ::open(host.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) return dos::ERR_ACCESS_DENIED;
      struct stat now {};
      int rc = fstat(fd, &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev
                   ? fchmod(fd, 0600)
                   : -1;
      if (rc == 0 && now.st_size != 0) rc = ftruncate(fd, 0);
      ::close(fd);
      return rc == 0 ? dos::OK : dos::ERR_ACCESS_DENIED;
    }
    if (unlink(host.c_str()) != 0) return dos::ERR_ACCESS_DENIED;
  } else if (errno != ENOENT) {
    return dos::ERR_PATH_NOT_FOUND;
  }
  int fd = ::open(host.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno == ENOENT ? dos::ERR_PATH_NOT_FOUND : dos::ERR_ACCESS_DENIED;
  ::close(fd);
  return dos::OK;
}

}  // namespace private_file
