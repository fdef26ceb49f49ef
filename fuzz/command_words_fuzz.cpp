// Any command text: its words in host form never carry a code mark, and a
// code's text standing alone (in an empty directory, where it names no
// file) comes out as exactly itself: one argument for a program, one
// single-quoted word for the shell.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "platform/process.h"

namespace {

bool has_mark(const std::string& s) {
  return s.find(host_process::CODE_TEXT_BEGIN) != std::string::npos ||
         s.find(host_process::CODE_TEXT_END) != std::string::npos;
}

// What the shell makes of a run of single-quoted parts and \' between them;
// false when the text is anything else.
bool unquote(const std::string& s, std::string* out) {
  size_t i = 0;
  if (s.empty()) return false;
  while (i < s.size()) {
    if (s.compare(i, 2, "\\'") == 0) {
      *out += '\'';
      i += 2;
    } else if (s[i] == '\'') {
      size_t close = s.find('\'', i + 1);
      if (close == std::string::npos) return false;
      out->append(s, i + 1, close - i - 1);
      i = close + 1;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/tova-words-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  if (text.find('\0') != std::string::npos) return 0;
  for (const std::string& a : host_process::host_arguments(text))
    if (has_mark(a)) __builtin_trap();
  if (has_mark(host_process::host_shell_text(text))) __builtin_trap();

  // The whole input as one code's text, unless it is a DOS path.
  std::string code;
  for (char c : text)
    if (c != host_process::CODE_TEXT_BEGIN && c != host_process::CODE_TEXT_END) code += c;
  if (code.empty() || code.find('\\') != std::string::npos ||
      (code.size() >= 2 && code[1] == ':'))
    return 0;
  std::string marked = host_process::CODE_TEXT_BEGIN + code + host_process::CODE_TEXT_END;
  std::string expected = sjis::to_utf8(code);
  std::vector<std::string> args = host_process::host_arguments(marked);
  if (args.size() != 1 || args[0] != expected) __builtin_trap();
  std::string word;
  if (!unquote(host_process::host_shell_text(marked), &word) || word != expected) __builtin_trap();
  return 0;
}
