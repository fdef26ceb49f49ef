/*
 * Makes a uniquely named directory, resolves relative paths against it and deletes it in the
 * destructor. map() relies on drive_spec(), which relies on dir(), so mapping drives also creates
 * their directories.
 */
#include "support/temp_tree.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/dos.h"

namespace fs = std::filesystem;

TempTree::TempTree(const std::string& prefix) {
  std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp replaces the X characters in place, so it needs a writable buffer with its own
  // terminator.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) std::abort();
  root_ = buffer.data();
}

TempTree::~TempTree() {
  std::error_code ec;
  // Tests may have taken permissions away; give them back so that everything goes.
  for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    std::error_code ignored;
    // The permissions return before increment opens the directory, so that it can be entered.
    // Links are skipped because fs::permissions would follow them, possibly out of the tree.
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
  // With an error code these calls report failure without throwing, which a destructor must not
  // do.
  fs::remove_all(root_, ec);
}

std::string TempTree::path(const std::string& relative) const {
  return relative.empty() ? root_ : root_ + "/" + relative;
}

void TempTree::dir(const std::string& relative) const { fs::create_directories(path(relative)); }

void TempTree::file(const std::string& relative, const std::string& content) const {
  fs::create_directories(fs::path(path(relative)).parent_path());
  std::ofstream out(path(relative), std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string TempTree::read(const std::string& relative) const {
  std::ifstream in(path(relative), std::ios::binary);
  // A file that cannot be opened reads as "", so use exists() to tell it from an empty one.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool TempTree::exists(const std::string& relative) const {
  std::error_code ec;
  return fs::exists(path(relative), ec);
}

std::string TempTree::drive_spec(Drives drives) const {
  std::string spec;
  for (const auto& [letter, relative] : drives) {
    dir(relative);
    if (!spec.empty()) spec += ';';
    // With root /tmp/x, {{'C', "c"}, {'D', "d"}} becomes "C=/tmp/x/c;D=/tmp/x/d".
    spec += std::string(1, letter) + "=" + path(relative);
  }
  return spec;
}

bool TempTree::map(Drives drives) const {
  std::string error;
  return dos::drives_init_for_test(drive_spec(drives), &error);
}
