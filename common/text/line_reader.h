// Reads a DOS file line by line into a buffer of fixed size, the way the
// configuration and list files are read: at most size - 1 bytes per read,
// up to and including a LF, so a longer line comes back as several lines.
// Bytes are returned as they are (CR, NUL and Ctrl-Z included).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t CONFIG_LINE_BYTES = 128;

class LineReader {
 public:
  LineReader() = default;
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Opens a DOS path for reading as bytes. 0 or -1.
  int open(const char* path);
  void close();
  bool is_open() const { return handle_ >= 0; }

  // Moves to a file offset (one a previous position() gave). 0 or -1.
  int seek(uint32_t offset);

  // Reads the next line into buffer (size bytes, at least 2) and ends it with
  // a NUL. Returns the number of bytes read, 0 at the end of the file.
  size_t read_line(char* buffer, size_t size);

  // File offset of the next byte read_line would return.
  uint32_t position() const { return position_; }

 private:
  bool fill();

  int handle_ = -1;
  uint32_t position_ = 0;
  uint8_t chunk_[512] = {};
  size_t chunk_used_ = 0;
  size_t chunk_size_ = 0;
};
