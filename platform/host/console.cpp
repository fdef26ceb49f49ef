#include "platform/console.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/encoding.h"
#include "platform/run_state.h"
#include "platform/screen.h"

namespace console {
namespace {

// The console's escape sequences without the sequences themselves: a file
// or a pipe keeps the text, not the colours or the clearing. ESC is never
// the second byte of a two-byte character, so the bytes can be looked at
// one by one.
std::string without_escapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '\x1b') {
      out += text[i++];
      continue;
    }
    ++i;
    if (i < text.size() && text[i] == '[') {
      // Parameter and intermediate bytes, then one final byte.
      ++i;
      while (i < text.size() && static_cast<uint8_t>(text[i]) >= 0x20 &&
             static_cast<uint8_t>(text[i]) <= 0x3F)
        ++i;
      if (i < text.size() && static_cast<uint8_t>(text[i]) >= 0x40 &&
          static_cast<uint8_t>(text[i]) <= 0x7E)
        ++i;
    } else if (i < text.size() && static_cast<uint8_t>(text[i]) >= 0x20 &&
               static_cast<uint8_t>(text[i]) <= 0x7E) {
      ++i;
    }
  }
  return out;
}

// Where the program's console output goes now.
struct ConsoleState {
  Stream stream = Stream::Out;
};

Stream& current_stream() { return run::state<ConsoleState>().stream; }

void write_to(int fd, const char* sjis, size_t length) {
  // While the screen is up the console's output belongs to the emulated
  // console, which must not write over the terminal's picture.
  if (vram::is_open() && !vram::is_suspended()) {
    vram::console_write(sjis, length);
    return;
  }
  std::string_view bytes(sjis, length);
  std::string plain;
  if (std::memchr(sjis, '\x1b', length) != nullptr && !isatty(fd)) {
    plain = without_escapes(bytes);
    bytes = plain;
  }
  std::string text = sjis::to_terminal(bytes);
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

int fd_of(Stream stream) { return stream == Stream::Err ? STDERR_FILENO : STDOUT_FILENO; }

void vprint_to(int fd, const char* sjis_format, va_list args) {
  char* text = nullptr;
  int n = vasprintf(&text, sjis_format, args);
  if (n < 0) return;
  write_to(fd, text, static_cast<size_t>(n));
  free(text);
}

}  // namespace

Stream set_stream(Stream stream) {
  Stream before = current_stream();
  current_stream() = stream;
  return before;
}

void write(const char* sjis, size_t length) { write_to(fd_of(current_stream()), sjis, length); }

void puts(const char* sjis) { write(sjis, std::strlen(sjis)); }

void printf(const char* sjis_format, ...) {
  va_list args;
  va_start(args, sjis_format);
  vprint_to(fd_of(current_stream()), sjis_format, args);
  va_end(args);
}

void error(const char* sjis) { write_to(STDERR_FILENO, sjis, std::strlen(sjis)); }

void error_printf(const char* sjis_format, ...) {
  va_list args;
  va_start(args, sjis_format);
  vprint_to(STDERR_FILENO, sjis_format, args);
  va_end(args);
}

}  // namespace console
