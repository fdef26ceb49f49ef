// The file operations on the headless screen with two drives, C: and D:,
// each a directory of the test's tree, and the boxes they show noted.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/fileops/fileops.h"
#include "common/ui/window.h"
#include "macro/macro_fixture.h"

class FileOpsTest : public MacroTest {
 protected:
  void SetUp() override {
    MacroTest::SetUp();
    tree_.map("c", "d");
    dos::change_dir("C:\\ARC");
    install_crit_error_handler();
    g_waits = 0;
    keyboard::headless::on_wait(give_up_waiting);
  }
  void TearDown() override {
    keyboard::headless::on_wait(nullptr);
    MacroTest::TearDown();
  }

  // A key the code waits for and the test did not give: ESC after a while,
  // so that a wrong turn fails the test instead of hanging it.
  static inline int g_waits = 0;
  static void give_up_waiting(int32_t) {
    if (++g_waits % 1000 == 0) keyboard::headless::push_scan(keys::SCAN_ESC);
  }

  // A macro called as a key would call it.
  static int run(const std::string& call) { return macro::call_macro(call.c_str(), -1); }
  // How many of the boxes shown said the text.
  static int count_boxes(const std::string& utf8) {
    int n = 0;
    for (const std::string& b : g_boxes) n += b.find(utf8) != std::string::npos ? 1 : 0;
    return n;
  }

  int copy(const char* source_dir, const char* destination_dir, const char* name) {
    dos::FindRecord entry;
    std::snprintf(entry.name, sizeof entry.name, "%s", name);
    return copy_file(source_dir, destination_dir, &entry);
  }

  std::string at(const std::string& rel) const { return tree_.path(rel); }
  bool exists(const std::string& rel) const {
    struct stat st {};
    return lstat(at(rel).c_str(), &st) == 0;
  }
  std::string read(const std::string& rel) const { return tree_.read(rel); }
  void write(const std::string& rel, const std::string& bytes) const { tree_.file(rel, bytes); }
  void set_mtime(const std::string& rel, time_t t) const {
    struct timespec times[2] = {{t, 0}, {t, 0}};
    utimensat(AT_FDCWD, at(rel).c_str(), times, 0);
  }
  struct stat stat_of(const std::string& rel) const {
    struct stat st {};
    lstat(at(rel).c_str(), &st);
    return st;
  }
  // The host names of a directory, "." and ".." left out.
  std::vector<std::string> names(const std::string& rel) const {
    std::vector<std::string> out;
    if (DIR* d = opendir(at(rel).c_str())) {
      while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
          out.push_back(e->d_name);
      closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // Runs the work in a child whose files may grow to limit bytes at most, as
  // on a disk with that much room; its exit code is the work's result + 10.
  static int with_file_size_limit(rlim_t limit, const std::function<int()>& work) {
    pid_t pid = fork();
    if (pid == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      struct rlimit rl {
        limit, limit
      };
      setrlimit(RLIMIT_FSIZE, &rl);
      keyboard::headless::push_scan(keys::SCAN_ESC);  // for the error box
      _exit(work() + 10);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) - 10 : 100;
  }
};
