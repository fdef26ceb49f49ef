// A temporary host directory tree mapped as DOS drives for one test.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos.h"

class HostTree {
 public:
  HostTree() {
    char pattern[] = "/tmp/tova-dos-XXXXXX";
    root_ = mkdtemp(pattern);
  }
  ~HostTree() {
    std::error_code ec;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(root_, ec);
  }
  HostTree(const HostTree&) = delete;
  HostTree& operator=(const HostTree&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& rel) const { return root_ + "/" + rel; }

  void dir(const std::string& rel) const { std::filesystem::create_directories(path(rel)); }
  void file(const std::string& rel, const std::string& content = "") const {
    std::filesystem::create_directories(std::filesystem::path(path(rel)).parent_path());
    std::ofstream(path(rel), std::ios::binary) << content;
  }
  std::string read(const std::string& rel) const {
    std::ifstream in(path(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool exists(const std::string& rel) const { return std::filesystem::exists(path(rel)); }

  // Maps drive C (and optionally D) onto subdirectories of the tree.
  void map(const std::string& c = "c", const std::string& d = "") const {
    dir(c);
    std::string spec = "C=" + path(c);
    if (!d.empty()) {
      dir(d);
      spec += ";D=" + path(d);
    }
    std::string error;
    if (!dos::drives_init_for_test(spec, &error)) std::abort();
  }

 private:
  std::string root_;
};
