#include "platform/console.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/encoding.h"
#include "platform/screen.h"

namespace console {

void write(const char* sjis, size_t length) {
  // While the screen is up the console's output belongs to the emulated
  // console, which must not write over the terminal's picture.
  if (vram::is_open() && !vram::is_suspended()) {
    vram::console_write(sjis, length);
    return;
  }
  std::string text = sjis::to_terminal(std::string_view(sjis, length));
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(STDOUT_FILENO, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

void puts(const char* sjis) { write(sjis, std::strlen(sjis)); }

void printf(const char* sjis_format, ...) {
  va_list args;
  va_start(args, sjis_format);
  char* text = nullptr;
  int n = vasprintf(&text, sjis_format, args);
  va_end(args);
  if (n < 0) return;
  write(text, static_cast<size_t>(n));
  free(text);
}

}  // namespace console
