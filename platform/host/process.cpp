#include "platform/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace host_process {
namespace {

volatile sig_atomic_t g_child = 0;

// Dispositions a program may have changed that its child must not inherit:
// an ignored signal stays ignored across exec.
constexpr int CHILD_DEFAULT_SIGNALS[] = {SIGINT,  SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU,
                                         SIGPIPE, SIGCHLD, SIGTERM, SIGHUP,  SIGWINCH};

[[noreturn]] void child_fail(int report_fd) {
  int err = errno;
  (void)!::write(report_fd, &err, sizeof err);
  _exit(127);
}

void forward(int signal) {
  pid_t child = g_child;
  if (child > 0) {
    kill(child, signal);
    return;
  }
  // Between children the signal ends us as it would have.
  ::signal(signal, SIG_DFL);
  raise(signal);
}

bool g_terminal_saved = false;
int g_terminal_fd = -1;
struct termios g_terminal {};

}  // namespace

int status_code(const Result& result) {
  if (!result.started) return -1;
  return result.signal ? 128 + result.signal : result.exit_code;
}

Result run(const std::vector<std::string>& argv, const Options& options) {
  Result result;
  if (argv.empty()) {
    result.error = EINVAL;
    return result;
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) {
    result.error = errno;
    return result;
  }
  struct sigaction ignore {
  }, old_int{}, old_quit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  bool child_only = options.interrupts == Interrupts::ChildOnly;
  if (child_only) {
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);
  }
  pid_t pid = fork();
  if (pid == 0) {
    ::close(ready[0]);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int s : CHILD_DEFAULT_SIGNALS) sigaction(s, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!options.working_dir.empty() && chdir(options.working_dir.c_str()) != 0)
      child_fail(ready[1]);
    for (const auto& name : options.unset_environment) unsetenv(name.c_str());
    for (const auto& [name, value] : options.set_environment)
      setenv(name.c_str(), value.c_str(), 1);
    if (options.keep_fd >= 0 && fcntl(options.keep_fd, F_SETFD, 0) != 0) child_fail(ready[1]);
    execvp(args[0], args.data());
    child_fail(ready[1]);
  }
  int fork_error = errno;
  ::close(ready[1]);
  if (pid > 0) {
    g_child = pid;
    int err = 0;
    ssize_t got = 0;
    do {
      got = ::read(ready[0], &err, sizeof err);
    } while (got < 0 && errno == EINTR);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    g_child = 0;
    if (got == static_cast<ssize_t>(sizeof err)) {
      result.error = err;
    } else {
      result.started = true;
      if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
      else
        result.exit_code = WEXITSTATUS(status);
    }
  } else {
    result.error = fork_error;
  }
  ::close(ready[0]);
  if (child_only) {
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
  }
  return result;
}

int run_and_wait(const std::vector<std::string>& argv) { return status_code(run(argv)); }

void save_terminal() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (isatty(fd) && tcgetattr(fd, &g_terminal) == 0) {
      g_terminal_fd = fd;
      g_terminal_saved = true;
      return;
    }
  }
}

void restore_terminal() {
  if (!g_terminal_saved) return;
  tcsetattr(g_terminal_fd, TCSANOW, &g_terminal);
  // Main screen, cursor shown, kitty keyboard flags popped, modifyOtherKeys
  // and application keypad off, plain attributes.
  static const char RESET[] = "\033[?1049l\033[?25h\033[<u\033[>4m\033[?1l\033>\033[0m\r\n";
  (void)!::write(g_terminal_fd, RESET, sizeof RESET - 1);
}

void forward_termination_to_child() {
  struct sigaction act {};
  act.sa_handler = forward;
  sigemptyset(&act.sa_mask);
  act.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &act, nullptr);
  sigaction(SIGHUP, &act, nullptr);
}

std::string signal_description(int signal) {
  const char* text = strsignal(signal);
  return text ? text : "signal " + std::to_string(signal);
}

}  // namespace host_process
