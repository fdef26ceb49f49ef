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

// The pointers that exec takes, ending in a null one. posix_spawn does not
// write through them.
std::vector<char*> c_strings(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (const auto& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// What the child starts with besides its program: its directory, the
// descriptor it keeps, default dispositions and the mask.
class SpawnSetup {
 public:
  explicit SpawnSetup(const Options& options) {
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
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

// With Interrupts::ChildOnly, for as long as it lives: SIGINT is noted (and
// handed to the caller's own handler), SIGQUIT ignored.
class ChildOnlySignals {
 public:
  explicit ChildOnlySignals(bool on) : on_(on) {
    if (!on_) return;
    struct sigaction ignore {};
    struct sigaction note {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    note.sa_handler = interrupt_while_waiting;
    sigemptyset(&note.sa_mask);
    note.sa_flags = SA_RESTART;
    sigaction(SIGINT, nullptr, &old_int_);
    bool own = !(old_int_.sa_flags & SA_SIGINFO) && old_int_.sa_handler != SIG_DFL &&
               old_int_.sa_handler != SIG_IGN;
    g_signals.caller_interrupt = own ? old_int_.sa_handler : nullptr;
    sigaction(SIGINT, &note, nullptr);
    sigaction(SIGQUIT, &ignore, &old_quit_);
  }
  ~ChildOnlySignals() {
    if (!on_) return;
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGQUIT, &old_quit_, nullptr);
    g_signals.caller_interrupt = nullptr;
  }
  ChildOnlySignals(const ChildOnlySignals&) = delete;
  ChildOnlySignals& operator=(const ChildOnlySignals&) = delete;

 private:
  bool on_;
  struct sigaction old_int_ {};
  struct sigaction old_quit_ {};
};

// Starts the program, the child then known to the handlers; the host error
// number, 0 when it started. A termination passed on between the start and
// the child's being known would end only us and leave the child: it waits
// until the child is known.
int spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const Options& options, pid_t* pid) {
  std::vector<char*> args = c_strings(argv);
  std::vector<char*> envp = c_strings(env);
  // posix_spawn, not fork: the child shares our memory until it has run
  // the program, so nothing of ours is copied for a child that lives a
  // moment.
  SpawnSetup setup(options);
  sigset_t termination, before;
  sigemptyset(&termination);
  sigaddset(&termination, SIGTERM);
  sigaddset(&termination, SIGHUP);
  sigprocmask(SIG_BLOCK, &termination, &before);
  int err = posix_spawnp(pid, args[0], &setup.actions, &setup.attributes, args.data(), envp.data());
  if (err == 0) g_signals.child = *pid;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return err;
}

void wait_for_child(pid_t pid, Result* result) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  g_signals.child = 0;
  result->started = true;
  if (WIFSIGNALED(status))
    result->signal = WTERMSIG(status);
  else
    result->exit_code = WEXITSTATUS(status);
}

}  // namespace

Result run(const std::vector<std::string>& argv, const Options& options) {
  Result result;
  if (argv.empty()) {
    result.error = EINVAL;
    return result;
  }
  std::vector<std::string> env = child_environment(options);
  g_signals.interrupted = 0;
  {
    ChildOnlySignals signals(options.interrupts == Interrupts::ChildOnly);
    pid_t pid = 0;
    result.error = spawn(argv, env, options, &pid);
    if (result.error == 0) wait_for_child(pid, &result);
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
