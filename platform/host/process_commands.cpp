// DOS command texts turned into host programs and arguments.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/dos.h"
#include "platform/encoding.h"
#include "platform/environment.h"
#include "platform/process.h"

namespace host_process {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool has_wildcard(std::string_view w) { return w.find_first_of("*?") != std::string_view::npos; }

// Position of the first byte c outside two-byte characters, or npos.
size_t find_byte(std::string_view w, char c, size_t from = 0) {
  for (size_t i = from; i < w.size();) {
    if (sjis::is_lead(static_cast<uint8_t>(w[i])) && i + 1 < w.size()) {
      i += 2;
      continue;
    }
    if (w[i] == c) return i;
    ++i;
  }
  return std::string_view::npos;
}

size_t find_last_separator(std::string_view w) {
  size_t last = std::string_view::npos;
  for (size_t i = 0; i < w.size();) {
    if (sjis::is_lead(static_cast<uint8_t>(w[i])) && i + 1 < w.size()) {
      i += 2;
      continue;
    }
    if (w[i] == '\\' || (w[i] == ':' && i == 1)) last = i;
    ++i;
  }
  return last;
}

bool has_drive(std::string_view w) { return w.size() >= 2 && is_ascii_letter(w[0]) && w[1] == ':'; }

bool is_dos_path(std::string_view w) {
  return has_drive(w) || find_byte(w, '\\') != std::string_view::npos;
}

std::string base_name(const std::string& host) {
  size_t slash = host.rfind('/');
  return slash == std::string::npos ? host : host.substr(slash + 1);
}

bool exists(const std::string& dos_path) {
  uint8_t attributes = 0;
  return dos::get_attributes(dos_path.c_str(), &attributes) == dos::OK;
}

// The files a DOS path with wildcards matches, as host paths.
bool expand_wildcards(const std::string& dos_path, std::vector<std::string>* out) {
  size_t sep = find_last_separator(dos_path);
  std::string dir = sep == std::string::npos ? "" : dos_path.substr(0, sep + 1);
  dos::FindRecord rec;
  const uint8_t mask = dos::ATTR_READONLY | dos::ATTR_DIRECTORY | dos::ATTR_ARCHIVE;
  bool any = false;
  for (uint16_t e = dos::find_first(dos_path.c_str(), mask, &rec); e == dos::OK;
       e = dos::find_next(&rec)) {
    std::string name(rec.name, strnlen(rec.name, sizeof rec.name));
    if (name == "." || name == "..") continue;
    std::string host;
    if (dos::to_host_path((dir + name).c_str(), &host) != dos::OK) continue;
    out->push_back(host);
    any = true;
  }
  return any;
}

// The host forms of one DOS word; false when it stays as it is.
bool translate(std::string_view word, std::vector<std::string>* out) {
  std::string w(word);
  if (w.empty()) return false;
  if (is_dos_path(w)) {
    if (has_drive(w) && !dos::drive_is_mapped((w[0] & ~0x20) - 'A')) return false;
    if (has_wildcard(w)) return expand_wildcards(w, out);
    std::string host;
    if (dos::to_host_path(w.c_str(), &host) != dos::OK) return false;
    std::string program;
    if (!exists(w) && dos::program_host_path(w.c_str(), &program)) host = program;
    out->push_back(host);
    return true;
  }
  if (w.find_first_of("*?/:") != std::string::npos || w[0] == '-' || !exists(w)) return false;
  std::string host;
  if (dos::to_host_path(w.c_str(), &host) != dos::OK) return false;
  std::string name = base_name(host);
  if (name == sjis::to_utf8(w)) return false;
  out->push_back(name[0] == '-' ? "./" + name : name);
  return true;
}

std::vector<std::string> host_forms(std::string_view word) {
  std::vector<std::string> forms;
  if (!translate(word, &forms)) forms.assign(1, sjis::to_utf8(word));
  return forms;
}

bool shell_safe(char c) {
  return is_ascii_letter(c) || (c >= '0' && c <= '9') || static_cast<uint8_t>(c) >= 0x80 ||
         std::strchr("_-./+,:=@%^", c) != nullptr;
}

std::string shell_quote(const std::string& s) {
  bool safe = !s.empty();
  for (char c : s) safe = safe && shell_safe(c);
  if (safe) return s;
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

bool is_operator(char c) { return std::strchr("<>|&;()", c) != nullptr; }
bool ends_command(char c) { return std::strchr("|&;(", c) != nullptr; }

// The host file of a batch file named as a command: a path, an entry of the
// current directory, or a file along PATH.
// Whether the shell runs the word itself: a builtin or a program on the
// host PATH. Cheap, unlike a DOS search of every PATH directory.
bool shell_finds(const std::string& word) {
  static const char* const BUILTINS[] = {
      ".",        ":",     "[",       "alias", "bg",     "break",  "cd",    "command",
      "continue", "echo",  "eval",    "exec",  "exit",   "export", "false", "fg",
      "getopts",  "hash",  "jobs",    "kill",  "printf", "pwd",    "read",  "readonly",
      "return",   "set",   "shift",   "test",  "times",  "trap",   "true",  "type",
      "ulimit",   "umask", "unalias", "unset", "wait"};
  for (const char* b : BUILTINS)
    if (word == b) return true;
  const char* path = std::getenv("PATH");
  std::string list = path ? path : "";
  size_t i = 0;
  while (i <= list.size()) {
    size_t j = list.find(':', i);
    if (j == std::string::npos) j = list.size();
    std::string dir = list.substr(i, j - i);
    if (!dir.empty() && access((dir + "/" + word).c_str(), X_OK) == 0) return true;
    i = j + 1;
  }
  return false;
}

bool find_batch(const std::string& word, std::string* host) {
  std::string name = word;
  size_t dot = find_byte(name, '.');
  if (dot == std::string::npos) {
    // As the interpreter searches: a bare command word may be a batch file,
    // unless the shell has a command of that name.
    if (find_byte(name, '\\') != std::string::npos || has_drive(name)) return false;
    if (shell_finds(sjis::to_utf8(name))) return false;
    name += ".BAT";
  } else {
    std::string ext = name.substr(dot);
    for (char& c : ext) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (ext != ".BAT") return false;
  }
  std::vector<std::string> candidates{name};
  if (!is_dos_path(name)) {
    std::string path = dos::getenv("PATH").value_or("");
    size_t i = 0;
    while (i <= path.size()) {
      size_t j = path.find(';', i);
      if (j == std::string::npos) j = path.size();
      std::string dir = path.substr(i, j - i);
      if (!dir.empty()) {
        if (dir.back() != '\\' && dir.back() != ':') dir += '\\';
        candidates.push_back(dir + name);
      }
      i = j + 1;
    }
  }
  for (const std::string& c : candidates) {
    if (exists(c) && dos::to_host_path(c.c_str(), host) == dos::OK) return true;
  }
  return false;
}

std::string dos_current_host_dir() {
  std::string cwd, host;
  if (dos::get_current_dir(0, &cwd) != dos::OK) return "";
  std::string dos_dir = std::string(1, static_cast<char>('A' + dos::get_drive())) + ":\\" + cwd;
  if (dos::to_host_path(dos_dir.c_str(), &host) != dos::OK) return "";
  return host;
}

}  // namespace

std::vector<std::string> host_arguments(std::string_view tail) {
  std::vector<std::string> args;
  size_t i = 0;
  while (i < tail.size()) {
    if (is_blank(tail[i])) {
      ++i;
      continue;
    }
    std::string word;
    while (i < tail.size() && !is_blank(tail[i])) {
      if (tail[i] == '"') {
        size_t close = find_byte(tail, '"', i + 1);
        if (close == std::string_view::npos) close = tail.size();
        word.append(tail.substr(i + 1, close - i - 1));
        i = close < tail.size() ? close + 1 : close;
        continue;
      }
      size_t n = sjis::is_lead(static_cast<uint8_t>(tail[i])) && i + 1 < tail.size() ? 2 : 1;
      word.append(tail.substr(i, n));
      i += n;
    }
    for (std::string& form : host_forms(word)) args.push_back(std::move(form));
  }
  return args;
}

std::string host_shell_text(std::string_view text) {
  std::string out;
  bool command_word = true;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (is_blank(c)) {
      out += c;
      ++i;
      continue;
    }
    if (c == '\'' || c == '"') {
      // A quoted word is the user's own shell text.
      size_t close = find_byte(text, c, i + 1);
      size_t end = close == std::string_view::npos ? text.size() : close + 1;
      out += sjis::to_utf8(text.substr(i, end - i));
      i = end;
      command_word = false;
      continue;
    }
    size_t start = i;
    while (i < text.size() && !is_blank(text[i]))
      i += sjis::is_lead(static_cast<uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
    std::string_view word = text.substr(start, i - start);
    // Redirections and separators stuck to a word stay outside it.
    size_t p = 0;
    while (p < word.size() && word[p] >= '0' && word[p] <= '9') ++p;
    if (p < word.size() && is_operator(word[p])) {
      while (p < word.size() && is_operator(word[p])) ++p;
    } else {
      p = 0;
    }
    size_t q = word.size();
    while (q > p && std::strchr(";|&)", word[q - 1]) != nullptr) --q;
    std::string prefix(word.substr(0, p)), suffix(word.substr(q));
    std::string core(word.substr(p, q - p));
    if (!prefix.empty() && ends_command(prefix.back())) command_word = true;
    out += prefix;
    std::string batch;
    if (!core.empty()) {
      if (command_word && find_batch(core, &batch)) {
        out += shell_quote(interpreter_host_path()) + " " + shell_quote(batch);
      } else {
        std::vector<std::string> forms;
        if (translate(core, &forms)) {
          for (size_t k = 0; k < forms.size(); ++k) out += (k ? " " : "") + shell_quote(forms[k]);
        } else {
          out += sjis::to_utf8(core);
        }
      }
      command_word = false;
    }
    out += suffix;
    if (!suffix.empty() && ends_command(suffix.back())) command_word = true;
  }
  return out;
}

std::string interpreter_host_path() {
  const char* spec = std::getenv("COMSPEC");
  if (spec == nullptr || *spec == '\0') return "/bin/sh";
  if (spec[0] == '/') return spec;
  std::string host;
  if (dos::program_host_path(spec, &host)) return host;
  return "/bin/sh";
}

Result run_dos_program(const char* dos_path, std::string_view dos_arguments, Options options) {
  std::string host;
  if (dos_path == nullptr || !dos::program_host_path(dos_path, &host)) {
    Result r;
    r.error = ENOENT;
    return r;
  }
  return run_host_program(host, dos_arguments, std::move(options));
}

Result run_host_program(const std::string& host, std::string_view dos_arguments, Options options) {
  std::vector<std::string> argv{host};
  for (std::string& a : host_arguments(dos_arguments)) argv.push_back(std::move(a));
  if (options.working_dir.empty()) options.working_dir = dos_current_host_dir();
  return run(argv, options);
}

Result run_interpreter(std::string_view tail, Options options) {
  size_t i = 0;
  while (i < tail.size() && is_blank(tail[i])) ++i;
  std::vector<std::string> argv{interpreter_host_path()};
  if (i + 2 <= tail.size() && tail[i] == '/' && (tail[i + 1] == 'C' || tail[i + 1] == 'c') &&
      (i + 2 == tail.size() || is_blank(tail[i + 2]))) {
    std::string_view text = tail.substr(std::min(i + 3, tail.size()));
    argv.push_back("-c");
    argv.push_back(host_shell_text(text));
  } else {
    for (std::string& a : host_arguments(tail.substr(i))) argv.push_back(std::move(a));
  }
  if (options.working_dir.empty()) options.working_dir = dos_current_host_dir();
  return run(argv, options);
}

}  // namespace host_process
