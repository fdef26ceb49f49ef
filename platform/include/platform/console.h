// The console before the screen is up: Shift-JIS text converted to the
// terminal's encoding.
#pragma once

#include <cstddef>
#include <cstdint>

namespace console {

// Standard output for what the user asked to see (usage, help, a prompt),
// standard error for what went wrong.
enum class Stream : uint8_t { Out, Err };
// The stream that write, puts and printf use from now on; returns the one
// in use before.
Stream set_stream(Stream stream);

void write(const char* sjis, size_t length);
void puts(const char* sjis);  // no line end added
void printf(const char* sjis_format, ...) __attribute__((format(printf, 1, 2)));

// The same, to standard error whatever the stream in use.
void error(const char* sjis);  // no line end added
void error_printf(const char* sjis_format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace console
