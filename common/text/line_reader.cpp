#include "common/text/line_reader.h"

#include "platform/dos.h"

LineReader::~LineReader() { close(); }

int LineReader::open(const char* path) {
  close();
  int handle = -1;
  if (dos::open(path, dos::OPEN_READ, &handle) != dos::OK) return -1;
  handle_ = handle;
  position_ = 0;
  return 0;
}

void LineReader::close() {
  if (handle_ >= 0) dos::close(handle_);
  handle_ = -1;
  chunk_used_ = chunk_size_ = 0;
}

int LineReader::seek(uint32_t offset) {
  if (handle_ < 0) return -1;
  uint64_t at = 0;
  if (dos::seek(handle_, offset, dos::SeekFrom::Start, &at) != dos::OK) return -1;
  position_ = static_cast<uint32_t>(at);
  chunk_used_ = chunk_size_ = 0;
  return 0;
}

bool LineReader::fill() {
  if (chunk_used_ < chunk_size_) return true;
  if (handle_ < 0) return false;
  size_t done = 0;
  if (dos::read(handle_, chunk_, sizeof chunk_, &done) != dos::OK || done == 0) return false;
  chunk_used_ = 0;
  chunk_size_ = done;
  return true;
}

size_t LineReader::read_line(char* buffer, size_t size) {
  size_t n = 0;
  while (n + 1 < size && fill()) {
    char c = static_cast<char>(chunk_[chunk_used_++]);
    buffer[n++] = c;
    ++position_;
    if (c == '\n') break;
  }
  if (size > 0) buffer[n] = '\0';
  return n;
}
