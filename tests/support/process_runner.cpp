/*
 * Starts a child with fork and execve, feeds its input through one pipe and collects its output
 * and errors through two more. Arguments and environment are built before the fork, so the child
 * only rewires descriptors and executes. The parent writes the input first, then polls both
 * outputs until they close or the deadline passes, and reaps the child last.
 */
#include "support/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace {

std::vector<std::string> child_environment(const ProcessOptions& options) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  auto remove = [&env](const std::string& name) {
    std::erase_if(env, [&name](const std::string& entry) {
      // The "=" is part of the comparison: removing LANG drops "LANG=C" but keeps "LANGUAGE=en".
      return entry.compare(0, name.size() + 1, name + "=") == 0;
    });
  };
  for (const auto& name : options.unset_env) remove(name);
  // Runs after the removals, so a name in both lists ends up set, and a name set twice keeps its
  // later value.
  for (const auto& [name, value] : options.set_env) {
    remove(name);
    env.push_back(name + "=" + value);
  }
  return env;
}

// The result points into the given strings, which must outlive it unchanged; execve needs the null
// at the end.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

long long now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options) {
  ProcessResult result;
  if (argv.empty()) return result;
  std::vector<std::string> args = argv;
  std::vector<std::string> env = child_environment(options);
  std::vector<char*> arg_ptrs = pointers(args);
  std::vector<char*> env_ptrs = pointers(env);

  int out_pipe[2], err_pipe[2], in_pipe[2];
  // Close-on-exec keeps the original pipe ends out of the program; the dup2 copies on 0, 1 and 2
  // do not inherit the flag.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return result;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) return result;
  if (pipe2(in_pipe, O_CLOEXEC) != 0) return result;

  pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    dup2(in_pipe[0], STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    // The directory changes before execve, so a relative argv[0] is resolved from cwd. If either
    // call fails, the child ends with status 127.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
    execve(arg_ptrs[0], arg_ptrs.data(), env_ptrs.data());
    _exit(127);
  }
  // While the parent held its own write ends, the reads below would never see end of file.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);

  // The input is small; a program that does not read it gets EPIPE, not us.
  signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  while (written < options.stdin_data.size()) {
    ssize_t n =
        write(in_pipe[1], options.stdin_data.data() + written, options.stdin_data.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  close(in_pipe[1]);

  long long deadline = now_ms() + options.timeout_ms;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  while (open_count > 0) {
    long long left = deadline - now_ms();
    if (left <= 0) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    int ready = poll(fds, 2, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    for (int i = 0; i < 2; ++i) {
      // A hang-up sets revents too, so a closed pipe is also read, and the zero it returns retires
      // the pipe.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        // poll skips negative descriptors, and the cleanup after the loop will not close this one
        // again.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (auto& fd : fds)
    if (fd.fd >= 0) close(fd.fd);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  // A child ended by the SIGKILL at the deadline reports 128 + 9 = 137.
  if (WIFSIGNALED(status)) result.exit_code = 128 + WTERMSIG(status);
  return result;
}
