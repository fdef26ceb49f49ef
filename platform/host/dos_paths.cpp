// DOS paths to host entries.
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

#include "dos_internal.h"
#include "platform/dos.h"
#include "platform/encoding.h"

namespace dos {
namespace detail {
namespace {

// Turns DOS path text into a host path in two stages. parse_path works on the text and the drive
// map alone and leaves a drive with clean components; resolve then walks these through the host
// directories with lookup. A missing last component is no error there: it comes back with exists
// false and the host name it would have.
LongWorkHook g_long_work_hook = nullptr;

bool has_wildcard(const std::string& s) {
  return s.find('*') != std::string::npos || s.find('?') != std::string::npos;
}

std::string to_host_name(const std::string& dos_name) {
  std::string u;
  if (sjis::to_utf8(dos_name, &u, true)) return u;
  return dos_name;
}

}  // namespace

void tell_long_work() {
  if (g_long_work_hook) g_long_work_hook();
}

uint16_t parse_path(const char* text, DosPath* out, Wildcards wildcards) {
  if (text == nullptr) return ERR_PATH_NOT_FOUND;
  // Looks one byte past the limit at most, so overlong text is refused without being read to its
  // end.
  size_t len = strnlen(text, MAX_PATH_BYTES + 1);
  if (len > MAX_PATH_BYTES) return ERR_PATH_NOT_FOUND;
  std::string_view s(text, len);
  const DriveMap& map = drive_map();
  out->drive = map.current;
  if (s.size() >= 2 && is_letter(s[0]) && s[1] == ':') {
    out->drive = letter_index(s[0]);
    s.remove_prefix(2);
  }
  if (!map.drives[out->drive].mapped) return ERR_PATH_NOT_FOUND;
  std::string full;
  if (s.empty() || (s[0] != '\\' && s[0] != '/')) {
    // A drive letter without a slash is relative to that drive's own directory: with cwd "\A",
    // "C:B" becomes "\A\B".
    full = map.drives[out->drive].cwd + "\\" + std::string(s);
  } else {
    full = std::string(s);
  }
  std::vector<std::string> raw = split_components(full);
  out->parts.clear();
  for (size_t i = 0; i < raw.size(); ++i) {
    const std::string& c = raw[i];
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      // At the root ".." stays there, so "\X\..\..\Y" leaves just "Y".
      if (!out->parts.empty()) out->parts.pop_back();
      continue;
    }
    if (c.find_first_not_of('.') == std::string::npos) return ERR_PATH_NOT_FOUND;
    if (has_wildcard(c) && !(wildcards == Wildcards::InLastPart && i + 1 == raw.size()))
      return ERR_PATH_NOT_FOUND;
    // Cut before the check, so a name is not refused for mere length.
    std::string t = truncate_83(c);
    if (!has_wildcard(t) && !is_valid_83(t)) return ERR_PATH_NOT_FOUND;
    out->parts.push_back(t);
  }
  return OK;
}

// count must not exceed parts.size(); 0 gives "", not "\".
std::string dos_dir_text(const std::vector<std::string>& parts, size_t count) {
  std::string s;
  for (size_t i = 0; i < count; ++i) s += "\\" + parts[i];
  return s;
}

uint16_t resolve(const DosPath& p, Resolved* r, std::vector<std::string>* proper) {
  tell_long_work();
  DriveMap& map = drive_map();
  if (!map.ready(p.drive)) return ERR_FAIL_ON_INT24;
  std::string host = map.drives[p.drive].root;
  if (proper) proper->clear();
  // The root has no last component, so last_host stays untouched and parts.back() below is never
  // reached empty.
  if (p.parts.empty()) {
    r->host = host_or_root(host);
    r->host_parent = r->host;
    r->exists = true;
    r->is_root = true;
    return OK;
  }
  for (size_t i = 0; i + 1 < p.parts.size(); ++i) {
    std::string name, dos_name;
    uint8_t type = DT_UNKNOWN;
    if (!lookup(host, p.parts[i], &name, &dos_name, &type)) return ERR_PATH_NOT_FOUND;
    host = join_host(host, name);
    struct stat st {};
    // A listed directory needs no stat; links do, and stat follows them.
    if (type != DT_DIR && (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
      return ERR_PATH_NOT_FOUND;
    if (proper) proper->push_back(dos_name);
  }
  r->host_parent = host_or_root(host);
  std::string name, dos_name;
  r->exists = lookup(host, p.parts.back(), &name, &dos_name);
  if (!r->exists) {
    name = to_host_name(p.parts.back());
    dos_name = p.parts.back();
  }
  if (proper) proper->push_back(dos_name);
  r->last_host = name;
  r->host = join_host(host, name);
  return OK;
}

}  // namespace detail

// Returns the previous hook so the caller can restore it; null turns the calls off.
LongWorkHook set_long_work_hook(LongWorkHook hook) {
  LongWorkHook before = detail::g_long_work_hook;
  detail::g_long_work_hook = hook;
  return before;
}

}  // namespace dos
