#include "common/text/line_reader.h"

#include <cstring>

#include "platform/dos.h"
#include "platform/encoding.h"

namespace {

// Larger than any configuration or list file a hand could write; a bigger
// file is read as it is, a chunk at a time.
constexpr size_t TEXT_FILE_MAX_BYTES = 4u << 20;

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
constexpr std::string_view SJIS_STAND_IN = "\x81\x48";  // full-width question mark

// Bytes of the well-formed UTF-8 sequence at p (1 for ASCII), or 0 when the
// bytes there are no such sequence (overlong forms and surrogates included).
size_t utf8_sequence(const uint8_t* p, size_t left) {
  uint8_t b = p[0];
  if (b < 0x80) return 1;
  size_t n = 0;
  uint8_t low = 0x80, high = 0xBF;  // the bounds of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (left < n || p[1] < low || p[1] > high) return 0;
  for (size_t i = 2; i < n; ++i)
    if ((p[i] & 0xC0) != 0x80) return 0;
  return n;
}

// Whether the text is UTF-8 throughout with at least one sequence beyond ASCII.
bool is_utf8_beyond_ascii(std::string_view text) {
  auto p = reinterpret_cast<const uint8_t*>(text.data());
  size_t left = text.size();
  bool beyond = false;
  while (left > 0) {
    size_t n = utf8_sequence(p, left);
    if (n == 0) return false;
    beyond |= n > 1;
    p += n;
    left -= n;
  }
  return beyond;
}

// One character at a time, for a line that does not convert whole.
void append_by_character(std::string_view text, std::string* out) {
  std::string piece;
  auto p = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t i = 0; i < text.size();) {
    size_t n = utf8_sequence(p + i, text.size() - i);
    if (n == 0) {
      // The bytes up to the next start of a character are one broken one.
      n = 1;
      while (i + n < text.size() && (p[i + n] & 0xC0) == 0x80) ++n;
      out->append(SJIS_STAND_IN);
    } else if (sjis::from_utf8(text.substr(i, n), &piece, true)) {
      out->append(piece);
    } else {
      out->append(SJIS_STAND_IN);
    }
    i += n;
  }
}

}  // namespace

bool text_file_to_sjis(std::string_view bytes, std::string* sjis) {
  bool bom = bytes.substr(0, UTF8_BOM.size()) == UTF8_BOM;
  if (bom) {
    bytes.remove_prefix(UTF8_BOM.size());
  } else if (!is_utf8_beyond_ascii(bytes)) {
    return false;
  }
  if (sjis::from_utf8(bytes, sjis, true)) return true;
  // Some character does not convert: the lines that hold one go a
  // character at a time, the others whole.
  sjis->clear();
  std::string line;
  while (!bytes.empty()) {
    size_t end = bytes.find('\n');
    end = end == std::string_view::npos ? bytes.size() : end + 1;
    std::string_view part = bytes.substr(0, end);
    if (sjis::from_utf8(part, &line, true)) {
      sjis->append(line);
    } else {
      append_by_character(part, sjis);
    }
    bytes.remove_prefix(end);
  }
  return true;
}

LineReader::~LineReader() { close(); }

int LineReader::open(const char* path) {
  close();
  int handle = -1;
  if (dos::open(path, dos::OPEN_READ, &handle) != dos::OK) return -1;
  handle_ = handle;
  position_ = 0;
  return 0;
}

int LineReader::open_text(const char* path) {
  if (open(path) != 0) return -1;
  constexpr size_t STEP = 64 * 1024;
  std::string bytes;
  for (;;) {
    size_t at = bytes.size();
    if (at > TEXT_FILE_MAX_BYTES) return seek(0) == 0 ? 0 : (close(), -1);
    bytes.resize(at + STEP);
    size_t done = 0;
    if (dos::read(handle_, bytes.data() + at, STEP, &done) != dos::OK) {
      close();
      return -1;
    }
    bytes.resize(at + done);
    if (done == 0) break;
  }
  dos::close(handle_);
  handle_ = -1;
  if (!text_file_to_sjis(bytes, &text_)) text_ = std::move(bytes);
  in_memory_ = true;
  position_ = 0;
  return 0;
}

void LineReader::close() {
  if (handle_ >= 0) dos::close(handle_);
  handle_ = -1;
  chunk_used_ = chunk_size_ = 0;
  in_memory_ = false;
  text_.clear();
}

int LineReader::seek(uint32_t offset) {
  if (in_memory_) {
    position_ = offset;
    return 0;
  }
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
  if (in_memory_) {
    size_t at = position_ < text_.size() ? position_ : text_.size();
    const char* p = text_.data() + at;
    size_t left = text_.size() - at;
    size_t room = size > 0 ? size - 1 : 0;
    size_t take = left < room ? left : room;
    const void* lf = std::memchr(p, '\n', take);
    n = lf ? static_cast<size_t>(static_cast<const char*>(lf) - p) + 1 : take;
    std::memcpy(buffer, p, n);
    position_ = static_cast<uint32_t>(at + n);
  } else {
    while (n + 1 < size && fill()) {
      char c = static_cast<char>(chunk_[chunk_used_++]);
      buffer[n++] = c;
      ++position_;
      if (c == '\n') break;
    }
  }
  if (size > 0) buffer[n] = '\0';
  return n;
}
