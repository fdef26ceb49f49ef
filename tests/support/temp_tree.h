// A temporary host directory tree for one test, removed with everything in
// it when the test ends.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

class TempTree {
 public:
  explicit TempTree(const std::string& prefix = "tova-test");
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  // Host path of a path relative to the root ("" is the root).
  std::string path(const std::string& relative) const;

  void dir(const std::string& relative) const;  // with its parents
  // Writes the bytes as they are, creating the parent directories.
  void file(const std::string& relative, const std::string& content = "") const;
  std::string read(const std::string& relative) const;
  bool exists(const std::string& relative) const;

  // A TOVA_DRIVES value that maps each drive letter onto a subdirectory of
  // the tree (created when missing), e.g. drive_spec({{'C', "c"}, {'D', "d"}}).
  using Drives = std::initializer_list<std::pair<char, std::string>>;
  std::string drive_spec(Drives drives) const;

  // Sets up this process's drive map with those drives only; the lowest
  // letter becomes current at its root. False when the drive map refuses it.
  bool map(Drives drives) const;

 private:
  std::string root_;
};
