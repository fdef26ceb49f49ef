#include "common/command/browse.h"

#include <cstring>

#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/text/line_reader.h"
#include "common/text/sjis.h"

namespace {

// Pattern characters are compared in capitals, all but the three that have
// a rule of their own.
char pattern_char(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  return c;
}

// Whether the character at `name` equals the pattern character at `pattern`
// (one or two bytes).
bool same_char(const char* pattern, const char* name) {
  if (sjis::char_length(pattern, 0, strnlen(pattern, 2)) == 2)
    return name[0] == pattern[0] && name[1] == pattern[1];
  return sjis::char_length(name, 0, strnlen(name, 2)) == 1 && name[0] == pattern_char(pattern[0]);
}

// The first character of the name from `name` on that equals the pattern
// character at `pattern`, or null. Two-byte characters of the name are
// stepped over whole, so a trail byte is never taken for the character.
const char* find_char(const char* name, const char* pattern) {
  for (; *name != '\0'; name += sjis::char_length(name, 0, strnlen(name, 2)))
    if (same_char(pattern, name)) return name;
  return nullptr;
}

void cut_line(char* line) {
  for (char* p = line; *p != '\0'; p += sjis::char_length(p, 0, strnlen(p, 2))) {
    if (*p == '\t' || *p == ';' || *p == '\r' || *p == '\n') {
      *p = '\0';
      return;
    }
  }
}

}  // namespace

int match_pattern(const char* pattern, const char* name) {
  const char* p = pattern;
  const char* n = name;
  while (*p != '\0') {
    if (*p == '*') {
      if (*n == '\0') return -1;
      if (p[1] == '\0') return 0;
      const char* found = find_char(n, p + 1);
      if (found == nullptr) return (p[1] == '.' && p[2] == '\0') ? 0 : -1;
      // No backtracking: the first occurrence is where the name goes on.
      n = found;
      ++p;
    } else if (*p == '.') {
      if (p[1] == '\0') return (n[0] == '\0' || (n[0] == '.' && n[1] == '\0')) ? 0 : -1;
      if (*n != '.') return -1;
      ++n;
      ++p;
    } else if (*p == '?') {
      if (*n != '\0') n += sjis::char_length(n, 0, strnlen(n, 2));
      ++p;
    } else {
      if (!same_char(p, n)) return -1;
      n += sjis::char_length(n, 0, strnlen(n, 2));
      p += sjis::char_length(p, 0, strnlen(p, 2));
    }
  }
  return 0;
}

int find_item_command(int mode, const char* name, char* out) {
  out[0] = '\0';
  if (mode < 0 || mode >= BROWSE_SECTIONS) return -1;
  uint32_t position = settings().browse_pos[mode];
  if (position == 0) return -1;
  LineReader reader;
  if (reader.open_text(shared_state().cfg_path) != 0 || reader.seek(position) != 0) return -1;
  char line[CONFIG_LINE_BYTES];
  char command[BROWSE_COMMAND_BYTES] = "";
  for (;;) {
    size_t n = reader.read_line(line, sizeof line);
    if (n == 0) break;
    // The rest of a line longer than 127 characters is not a line of its
    // own: it would run a fragment of a command.
    if (n == sizeof line - 1 && line[n - 1] != '\n') {
      char rest[CONFIG_LINE_BYTES];
      size_t m = 0;
      do {
        m = reader.read_line(rest, sizeof rest);
      } while (m == sizeof rest - 1 && rest[m - 1] != '\n');
    }
    if (line[0] == '[') break;
    if (line[0] == ';') continue;
    cut_line(line);
    if (line[0] == '=') {
      if (match_pattern(line + 1, name) != 0) continue;
      // A pattern before the first command (or after an empty line) has no
      // command to select.
      if (command[0] == '\0') return -1;
      std::strcpy(out, command);
      return 0;
    }
    std::strcpy(command, line);
  }
  return -1;
}
