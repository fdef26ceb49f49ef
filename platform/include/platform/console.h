// The console before the screen is up: Shift-JIS text converted to the
// terminal's encoding.
#pragma once

#include <cstddef>

namespace console {

void write(const char* sjis, size_t length);
void puts(const char* sjis);  // no line end added
void printf(const char* sjis_format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace console
