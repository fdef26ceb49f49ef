/*
 * Turns what a user or a setting gives as a path into a full DOS path of bounded length, and finds
 * a name in the current directory or along a list. Text is stepped through by Shift-JIS character,
 * since the second byte of a two-byte character can equal a backslash. make_path normalises
 * against the current directory of the drive, and split_path builds on it to separate the last
 * component and test for a directory. The searches share one first step, the current directory,
 * and pass over a candidate too long for the buffer instead of cutting it.
 */
#include "common/handoff/paths.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/sjis.h"
#include "platform/dos.h"
#include "platform/environment.h"

namespace {

// A colon counts too, so "C:" joined with "X" gives "C:X", relative to that drive's current
// directory, not "C:\X".
bool ends_with_separator(std::string_view s) {
  if (s.empty()) return false;
  char last = s.back();
  // A trail byte that happens to be 5Ch is not a backslash.
  if (s.size() >= 2 && sjis::is_trail_at(s.data(), s.size() - 1)) return false;
  return last == '\\' || last == ':';
}

// Leading, doubled or trailing separators give empty parts, which the caller must drop: "\A\\B"
// yields "", "A", "", "B".
std::vector<std::string> split_components(const std::string& s) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < s.size();) {
    size_t n = sjis::char_length(s.data(), i, s.size());
    if (n == 1 && (s[i] == '\\' || s[i] == '/')) {
      parts.emplace_back();
    } else {
      parts.back().append(s, i, n);
    }
    i += n;
  }
  return parts;
}

// The current directory of the current drive, as "C:\DIR".
std::string current_directory() {
  std::string dir;
  dos::get_current_dir(0, &dir);
  return std::string(1, static_cast<char>('A' + dos::get_drive())) + ":\\" + dir;
}

// A name holding a separator would be looked up outside the directory it
// is joined to.
bool is_one_name(const char* name) {
  std::string_view s(name);
  for (size_t i = 0; i < s.size(); i += sjis::char_length(s.data(), i, s.size()))
    if (s[i] == '\\' || s[i] == '/') return false;
  return true;
}

}  // namespace

// Both inputs may be null. A result over 79 characters leaves output untouched, so callers preset
// the buffer to "" and test it afterwards to notice the failure.
void make_path(char* output, const char* directory, const char* name) {
  std::string text = directory ? directory : "";
  if (name) {
    if (!text.empty() && !ends_with_separator(text)) text += '\\';
    text += name;
  }
  std::vector<char> upper(text.begin(), text.end());
  upper.push_back('\0');
  sjis::upper_in_place(upper.data());
  text = upper.data();

  int drive = dos::get_drive();
  if (text.size() >= 2 && text[1] == ':' && text[0] >= 'A' && text[0] <= 'Z') {
    drive = text[0] - 'A';
    text.erase(0, 2);
  }
  // Without a leading separator the path is relative to its own drive's directory: with GAMES
  // current on A, "A:..\X" becomes "\GAMES\..\X" and ends as "A:\X".
  if (text.empty() || (text[0] != '\\' && text[0] != '/')) {
    std::string cwd;
    dos::get_current_dir(drive + 1, &cwd);
    text = "\\" + cwd + (cwd.empty() || text.empty() ? "" : "\\") + text;
  }
  std::vector<std::string> parts;
  for (const std::string& part : split_components(text)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // At the root, ".." has nothing to remove and is ignored.
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string result(1, static_cast<char>('A' + drive));
  result += ':';
  if (parts.empty()) result += '\\';
  for (const std::string& part : parts) result += "\\" + part;
  if (result.size() + 1 > 80) return;
  std::memcpy(output, result.c_str(), result.size() + 1);
}

// Replaces path by its parent directory and puts the last component in name_output: "C:\A\B" gives
// "C:\A" and "B". Returns 1 when the whole path is a directory. A relative path grows to a full
// one, so both buffers need PATH_BUFFER_BYTES.
int split_path(char* path, char* name_output) {
  const int start_drive = dos::get_drive();
  std::string start_dir = current_directory();
  char full[PATH_BUFFER_BYTES];
  std::strcpy(full, "");
  make_path(full, path, nullptr);
  if (full[0] == '\0') {
    // Too long to normalise: nothing of it is a directory we can name.
    name_output[0] = '\0';
    return 0;
  }
  std::string text = full;
  // The cut starts after the drive's colon and ends up behind the last backslash; for a root such
  // as "C:\" the name is therefore empty.
  size_t cut = 2;
  for (size_t i = 2; i < text.size(); i += sjis::char_length(text.data(), i, text.size()))
    if (text[i] == '\\') cut = i + 1;
  std::string directory = text.substr(0, cut);
  std::string last = text.substr(cut);

  char parent[PATH_BUFFER_BYTES];
  std::strcpy(parent, directory.c_str());
  make_path(parent, directory.c_str(), nullptr);
  char rebuilt[PATH_BUFFER_BYTES];
  std::strcpy(rebuilt, full);
  make_path(rebuilt, parent, last.empty() ? nullptr : last.c_str());

  // The test changes directory; put back both the path's drive and ours.
  int drive = rebuilt[0] - 'A';
  std::string drive_dir;
  bool other_drive = drive != start_drive && dos::get_current_dir(drive + 1, &drive_dir) == dos::OK;
  bool is_directory = dos::change_dir(rebuilt) == dos::OK;
  if (other_drive) dos::change_dir((std::string(1, rebuilt[0]) + ":\\" + drive_dir).c_str());
  dos::change_dir(start_dir.c_str());

  std::strcpy(path, parent);
  sjis::copy(name_output, last.c_str(), PATH_BUFFER_BYTES - 1);
  return is_directory ? 1 : 0;
}

// Joins without normalising or changing case. When the result and its terminator exceed room, out
// becomes empty, which also loses the directory if it was passed as out. The name must not lie in
// out, because the directory and separator are written first.
bool join_path(char* out, size_t room, const char* directory, const char* name) {
  size_t a = std::strlen(directory);
  size_t b = std::strlen(name);
  bool separator = a != 0 && !ends_with_separator(std::string_view(directory, a));
  size_t total = a + (separator ? 1 : 0) + b;
  if (total + 1 > room) {
    if (room) out[0] = '\0';
    return false;
  }
  // The output may be the directory itself.
  std::memmove(out, directory, a);
  if (separator) out[a++] = '\\';
  std::memmove(out + a, name, b);
  out[a + b] = '\0';
  return true;
}

namespace {

// Unlike make_path, an empty directory gives "\NAME", the root of the current drive.
std::string joined(const std::string& dir, const char* name) {
  std::string path = dir;
  if (!ends_with_separator(path) || path.empty()) path += '\\';
  return path + name;
}

// The first step of every search: the name in the current directory.
bool in_current_directory(const char* name, char* output) {
  std::string candidate = joined(current_directory(), name);
  if (candidate.size() >= PATH_BUFFER_BYTES || !dos::entry_or_program_exists(candidate.c_str()))
    return false;
  std::strcpy(output, candidate.c_str());
  return true;
}

}  // namespace

// Returns 0 with the full path in output, or 1 with output empty.
int find_in_list(const char* name, const std::optional<std::string>& list, char* output) {
  if (!is_one_name(name)) {
    output[0] = '\0';
    return 1;
  }
  if (in_current_directory(name, output)) return 0;
  if (list) {
    size_t i = 0;
    while (i <= list->size()) {
      // A plain byte search is enough here: a semicolon is 3Bh, below the range of Shift-JIS trail
      // bytes.
      size_t j = list->find(';', i);
      if (j == std::string::npos) j = list->size();
      std::string candidate = joined(list->substr(i, j - i), name);
      if (candidate.size() < PATH_BUFFER_BYTES && dos::entry_or_program_exists(candidate.c_str())) {
        std::strcpy(output, candidate.c_str());
        return 0;
      }
      if (j == list->size()) break;
      i = j + 1;
    }
  }
  output[0] = '\0';
  return 1;
}

// For PATH, output is cleared before name is read, so the two must not share a buffer.
int find_on_path(const char* name, const char* variable_name, char* output) {
  if (std::strcmp(variable_name, "PATH") != 0)
    return find_in_list(name, dos::getenv(variable_name), output);
  // PATH is the host's: its directories are searched as they are, and only
  // the one that holds the name is given its DOS form.
  output[0] = '\0';
  if (!is_one_name(name)) return 1;
  if (in_current_directory(name, output)) return 0;
  // The condition turns down a directory whose joined path would not fit, so the copy below stays
  // within PATH_BUFFER_BYTES.
  auto dir = dos::path_directory_holding(name, [name](const std::string& dos_dir) {
    return joined(dos_dir, name).size() < PATH_BUFFER_BYTES;
  });
  if (!dir) return 1;
  std::strcpy(output, joined(*dir, name).c_str());
  return 0;
}
