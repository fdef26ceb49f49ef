// Host paths of DOS paths and DOS paths of host paths.
#include <algorithm>

#include "dos_internal.h"
#include "platform/dos.h"

namespace dos {

using detail::DosPath;
using detail::drive_map;
using detail::host_or_root;
using detail::join_host;
using detail::Resolved;

uint16_t to_host_path(const char* path, std::string* host) {
  DosPath p;
  if (uint16_t e = detail::parse_path(path, &p, detail::Wildcards::InLastPart)) return e;
  Resolved r;
  if (uint16_t e = detail::resolve(p, &r)) return e;
  *host = r.host;
  return OK;
}

bool from_host_path(std::string_view host, std::string* dos_path) {
  if (host.empty() || host[0] != '/') return false;
  // Normalise "." and ".." and repeated slashes without touching the disk.
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < host.size()) {
    size_t j = host.find('/', i);
    if (j == std::string_view::npos) j = host.size();
    std::string part(host.substr(i, j - i));
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string norm;
  for (const auto& part : parts) norm += "/" + part;
  int best = -1;
  size_t best_len = 0;
  const detail::DriveMap& map = drive_map();
  for (int d = 0; d < DRIVE_COUNT; ++d) {
    if (!map.drives[d].mapped) continue;
    const std::string& root = map.drives[d].root;
    bool prefix = root.empty() || (norm.compare(0, root.size(), root) == 0 &&
                                   (norm.size() == root.size() || norm[root.size()] == '/'));
    if (prefix && (best < 0 || root.size() > best_len)) {
      best = d;
      best_len = root.size();
    }
  }
  if (best < 0) return false;
  std::string dir = map.drives[best].root;
  std::string out = std::string(1, static_cast<char>('A' + best)) + ":";
  std::string rest = norm.substr(best_len);
  size_t k = 0;
  bool any = false;
  while (k < rest.size()) {
    size_t j = rest.find('/', k + 1);
    if (j == std::string::npos) j = rest.size();
    std::string name = rest.substr(k + 1, j - k - 1);
    std::string dos_name = dos_name_of(host_or_root(dir), name);
    if (dos_name.empty()) return false;
    out += "\\" + dos_name;
    dir = join_host(dir, name);
    any = true;
    k = j;
  }
  if (!any) out += "\\";
  *dos_path = out;
  return true;
}

std::string dos_name_of(std::string_view host_dir, std::string_view host_name) {
  std::string dir(host_dir);
  if (dir == "/") dir.clear();
  // An ASCII name that is 8.3 in capitals has them as its DOS name unless
  // another letter case of it comes first in byte order, which the lookup
  // of that DOS name tells without the directory's aliases.
  if (std::all_of(host_name.begin(), host_name.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string upper = detail::upper_ascii(host_name);
    std::string owner;
    if (detail::is_valid_83(upper) && detail::lookup(dir, upper, &owner) && owner == host_name)
      return upper;
  }
  auto l = detail::listing_of(dir);
  if (!l) return "";
  for (const auto& e : l->entries)
    if (e.host == host_name) return e.dos;
  return "";
}

}  // namespace dos
