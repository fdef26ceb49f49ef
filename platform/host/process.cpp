#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/run_state.h"

namespace host_process {
namespace {

// What the handlers share with run(): the process's signals, whichever run
// the program is in.
struct Signals {
  volatile sig_atomic_t child = 0;
  volatile sig_atomic_t termination = 0;  // the signal passed on to the child
  volatile sig_atomic_t interrupted = 0;  // a SIGINT came while a child ran
  // The caller's own SIGINT handler while a ChildOnly wait has its own.
  void (*volatile caller_interrupt)(int) = nullptr;
};
Signals g_signals;

// Dispositions a program may have changed that its child must not inherit:
// an ignored signal stays ignored across exec.
constexpr int CHILD_DEFAULT_SIGNALS[] = {SIGINT,  SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU,
                                         SIGPIPE, SIGCHLD, SIGTERM, SIGHUP,  SIGWINCH};

void forward(int signal) {
  g_signals.termination = signal;
  pid_t child = g_signals.child;
  if (child > 0) {
    kill(child, signal);
    return;
  }
  // Between children the signal ends us as it would have.
  ::signal(signal, SIG_DFL);
  raise(signal);
}

// The user's break while a child has the terminal: the child decides, and
// the caller hears of it, through the result and its own handler if any.
void interrupt_while_waiting(int signal) {
  g_signals.interrupted = 1;
  if (void (*caller)(int) = g_signals.caller_interrupt) caller(signal);
}

// The user's terminal settings as the launcher found them.
struct SavedTerminal {
  bool saved = false;
  int fd = -1;
  struct termios modes {};
};

SavedTerminal& saved_terminal() { return run::state<SavedTerminal>(); }

}  // namespace

int status_code(const Result& result) {
  if (!result.started) return -1;
  return result.signal ? 128 + result.signal : result.exit_code;
}

namespace {

// The environment of a child: ours with the options' changes.
std::vector<std::string> child_environment(const Options& options) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    bool dropped = false;
    for (const auto& n : options.unset_environment) dropped = dropped || name == n;
    for (const auto& [n, value] : options.set_environment) dropped = dropped || name == n;
    if (!dropped) env.emplace_back(entry);
  }
  for (const auto& [name, value] : options.set_environment) env.push_back(name + "=" + value);
  return env;
}

}  // namespace

Result run(const std::vector<std::string>& argv, const Options& options) {
  Result result;
  if (argv.empty()) {
    result.error = EINVAL;
    return result;
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env = child_environment(options);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // posix_spawn, not fork: the child shares our memory until it has run
  // the program, so nothing of ours is copied for a child that lives a
  // moment.
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : CHILD_DEFAULT_SIGNALS) sigaddset(&defaults, sig);
  sigset_t mask;
  sigemptyset(&mask);
  if (options.hold_breaks) sigaddset(&mask, SIGINT);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &mask);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  if (!options.working_dir.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str());
  // A descriptor given to itself loses its close-on-exec flag.
  if (options.keep_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, options.keep_fd, options.keep_fd);

  struct sigaction ignore {
  }, note{}, old_int{}, old_quit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  note.sa_handler = interrupt_while_waiting;
  sigemptyset(&note.sa_mask);
  note.sa_flags = SA_RESTART;
  bool child_only = options.interrupts == Interrupts::ChildOnly;
  g_signals.interrupted = 0;
  if (child_only) {
    sigaction(SIGINT, nullptr, &old_int);
    bool own = !(old_int.sa_flags & SA_SIGINFO) && old_int.sa_handler != SIG_DFL &&
               old_int.sa_handler != SIG_IGN;
    g_signals.caller_interrupt = own ? old_int.sa_handler : nullptr;
    sigaction(SIGINT, &note, nullptr);
    sigaction(SIGQUIT, &ignore, &old_quit);
  }
  // A termination passed on between the start and the child's being known would end only
  // us and leave the child: it waits until the child is known.
  sigset_t termination, before;
  sigemptyset(&termination);
  sigaddset(&termination, SIGTERM);
  sigaddset(&termination, SIGHUP);
  sigprocmask(SIG_BLOCK, &termination, &before);
  pid_t pid = 0;
  int err = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), envp.data());
  if (err == 0) g_signals.child = pid;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (err == 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    g_signals.child = 0;
    result.started = true;
    if (WIFSIGNALED(status))
      result.signal = WTERMSIG(status);
    else
      result.exit_code = WEXITSTATUS(status);
  } else {
    result.error = err;
  }
  if (child_only) {
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    g_signals.caller_interrupt = nullptr;
  }
  result.interrupted = result.started && (g_signals.interrupted || result.signal == SIGINT);
  return result;
}

int run_and_wait(const std::vector<std::string>& argv) { return status_code(run(argv)); }

void save_terminal() {
  SavedTerminal& t = saved_terminal();
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (isatty(fd) && tcgetattr(fd, &t.modes) == 0) {
      t.fd = fd;
      t.saved = true;
      return;
    }
  }
}

void restore_terminal() {
  const SavedTerminal& t = saved_terminal();
  if (!t.saved) return;
  tcsetattr(t.fd, TCSANOW, &t.modes);
  // Main screen, cursor shown, kitty keyboard flags popped, modifyOtherKeys
  // and application keypad off, plain attributes.
  static const char RESET[] = "\033[?1049l\033[?25h\033[<u\033[>4m\033[?1l\033>\033[0m\r\n";
  (void)!::write(t.fd, RESET, sizeof RESET - 1);
}

void forward_termination_to_child() {
  struct sigaction act {};
  act.sa_handler = forward;
  sigemptyset(&act.sa_mask);
  act.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &act, nullptr);
  sigaction(SIGHUP, &act, nullptr);
}

int termination_signal() { return g_signals.termination; }

void end_by_signal(int signal) {
  ::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);  // a signal that does not end a process by default
}

std::string signal_description(int signal) {
  const char* text = strsignal(signal);
  return text ? text : "signal " + std::to_string(signal);
}

}  // namespace host_process
