// Reads a DOS file line by line into a buffer of fixed size, the way the
// configuration and list files are read: at most size - 1 bytes per read,
// up to and including a LF, so a longer line comes back as several lines.
// Bytes are returned as they are (CR, NUL and Ctrl-Z included).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr size_t CONFIG_LINE_BYTES = 128;

// A text file the user writes by hand is taken as UTF-8, and converted to
// Shift-JIS, when it starts with a UTF-8 byte order mark (which is dropped)
// or is valid UTF-8 throughout with at least one character beyond ASCII.
// Anything else is Shift-JIS and left alone (false). A character
// Shift-JIS cannot hold, or a broken sequence after a byte order mark,
// becomes the full-width question mark: one character of its own that no
// scanner and no shell reads as syntax or a wildcard.
bool text_file_to_sjis(std::string_view bytes, std::string* sjis);

class LineReader {
 public:
  LineReader() = default;
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Opens a DOS path for reading as bytes (archive files). 0 or -1.
  int open(const char* path);
  // Opens TOVA.CFG or a list file: its lines are those of the file's
  // Shift-JIS text (text_file_to_sjis), and positions count in that text,
  // so every reader of the file that opens it this way finds the same
  // place at the same position. 0 or -1.
  int open_text(const char* path);
  void close();
  bool is_open() const { return handle_ >= 0 || in_memory_; }

  // Moves to an offset that a previous position() gave. 0 or -1.
  int seek(uint32_t offset);

  // Reads the next line into buffer (size bytes, at least 2) and ends it with
  // a NUL. Returns the number of bytes read, 0 at the end of the file.
  size_t read_line(char* buffer, size_t size);

  // Offset of the next byte read_line would return.
  uint32_t position() const { return position_; }

 private:
  bool fill();

  int handle_ = -1;
  uint32_t position_ = 0;
  uint8_t chunk_[512] = {};
  size_t chunk_used_ = 0;
  size_t chunk_size_ = 0;
  // open_text keeps the whole (converted) text here.
  bool in_memory_ = false;
  std::string text_;
};
