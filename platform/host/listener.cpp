#include "platform/listener.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/run_state.h"

namespace listener {
namespace {

// The connection to the listener and the echo on its way there. The
// connection ends with the run.
struct Link {
  int fd = -1;
  bool in_echo = false;
  std::string pending;

  Link() = default;
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;
  ~Link() {
    if (fd >= 0) ::close(fd);
  }
};

Link& link() { return run::state<Link>(); }

int connect_listener(const char* path) {
  struct stat st {};
  if (stat(path, &st) != 0) return -1;
  // A non-blocking open for writing fails when nobody reads the FIFO, so QUERY then reports no
  // listener.
  if (S_ISFIFO(st.st_mode)) {
    // Non-blocking: a listener that reads slowly must not stall the screen.
    return ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  }
  if (S_ISSOCK(st.st_mode)) {
    sockaddr_un addr{};
    // The terminating zero must fit too, since strcpy below checks no length.
    if (std::strlen(path) >= sizeof addr.sun_path) return -1;
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
  return -1;
}

// Writes without dying of SIGPIPE when the listener has gone: the signal is
// held back for the write and a pending one taken away again.
void send_pending() {
  Link& l = link();
  if (l.fd < 0 || l.pending.empty()) {
    l.pending.clear();
    return;
  }
  sigset_t pipe_set;
  sigset_t old;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  sigprocmask(SIG_BLOCK, &pipe_set, &old);
  size_t done = 0;
  bool broken = false;
  while (done < l.pending.size()) {
    ssize_t n = ::write(l.fd, l.pending.data() + done, l.pending.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      broken = n < 0 && errno == EPIPE;
      break;  // a full pipe drops the rest of the echo
    }
  }
  if (broken) {
    timespec zero{};
    sigtimedwait(&pipe_set, nullptr, &zero);
    ::close(l.fd);
    l.fd = -1;
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  l.pending.clear();
}

}  // namespace

uint16_t call(uint16_t bx) {
  Link& l = link();
  switch (bx) {
    case QUERY: {
      if (l.fd >= 0) return 0;
      const char* path = std::getenv("TOVA_LISTENER");
      if (path == nullptr || *path == '\0') return 0x515A;
      l.fd = connect_listener(path);
      return l.fd >= 0 ? 0 : 0x515A;
    }
    case ECHO_BEGIN:
      l.in_echo = true;
      return 0;
    case ECHO_END:
      l.in_echo = false;
      send_pending();
      return 0;
    case DETACH:
      send_pending();
      if (l.fd >= 0) ::close(l.fd);
      l.fd = -1;
      return 0;
    default:
      return 0;
  }
}

void put_byte(uint8_t b) {
  Link& l = link();
  if (l.in_echo && l.fd >= 0) l.pending.push_back(static_cast<char>(b));
}

}  // namespace listener
