/*
 * Reads environment variables as a DOS program expects them: PATH, TMP, TEMP and COMSPEC have
 * their host paths turned into DOS form, and other variables pass unchanged. No value means unset
 * or without a DOS form.
 */
#include "platform/environment.h"

#include <cstdlib>
#include <string>

#include "platform/dos.h"

namespace dos {
namespace {

std::optional<std::string> dos_form(const char* host) {
  std::string out;
  if (host == nullptr || !from_host_path(host, &out)) return std::nullopt;
  return out;
}

std::optional<std::string> dos_path_list(const char* host) {
  if (host == nullptr) return std::nullopt;
  std::string list = host, out;
  size_t i = 0;
  // With "/a:/b", 5 characters long, i goes 0, 3, 6 and the loop ends; i equal to the length is an
  // empty last entry.
  while (i <= list.size()) {
    size_t j = list.find(':', i);
    if (j == std::string::npos) j = list.size();
    // Entries outside every drive (or missing) have no DOS form and are left out.
    if (auto dos = dos_form(list.substr(i, j - i).c_str())) {
      if (!out.empty()) out += ';';
      out += *dos;
    }
    i = j + 1;
  }
  // Empty, not absent, when no entry has a DOS form.
  return out;
}

// A variable set to nothing counts as unset.
const char* first_set(const char* a, const char* b) {
  const char* va = std::getenv(a);
  if (va && *va) return va;
  const char* vb = b ? std::getenv(b) : nullptr;
  if (vb && *vb) return vb;
  return nullptr;
}

}  // namespace

std::optional<std::string> getenv(const char* name) {
  std::string n = name ? name : "";
  if (n == "PATH") return dos_path_list(std::getenv("PATH"));
  if (n == "TMP" || n == "TEMP") {
    // TEMP falls back on TMP, then TMPDIR, then /tmp; TMP never looks at TEMP.
    const char* tmp = n == "TEMP" ? first_set("TEMP", nullptr) : nullptr;
    if (!tmp) tmp = first_set("TMP", "TMPDIR");
    return dos_form(tmp ? tmp : "/tmp");
  }
  if (n == "COMSPEC") {
    const char* spec = std::getenv("COMSPEC");
    // Without a leading slash it is no absolute host path, and is passed on as it stands.
    if (spec && *spec && spec[0] != '/') return std::string(spec);
    return dos_form(spec && *spec ? spec : "/bin/sh");
  }
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

}  // namespace dos
