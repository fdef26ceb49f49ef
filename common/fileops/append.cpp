#include <cstddef>
#include <cstdint>

#include "common/fileops/fileops.h"
#include "common/fileops/watched_copy.h"
#include "common/text/messages.h"
#include "common/ui/dialogs.h"
#include "platform/dos.h"

namespace {

constexpr char END_OF_FILE = 0x1A;
// An end-of-file mark, and one followed by CR LF, come off the end.
constexpr size_t TAIL_BYTES = 4;

struct Tail {
  char bytes[TAIL_BYTES] = {};
  size_t count = 0;  // how many of the file's last bytes bytes holds
};

// Where the target's data ends once its end-of-file mark is left out.
uint64_t trimmed_end(int handle, uint64_t size, Tail* tail) {
  tail->count = size < TAIL_BYTES ? static_cast<size_t>(size) : TAIL_BYTES;
  size_t got = 0;
  if (dos::seek(handle, static_cast<int64_t>(size - tail->count), dos::SeekFrom::Start, nullptr) !=
          dos::OK ||
      dos::read(handle, tail->bytes, tail->count, &got) != dos::OK || got != tail->count) {
    tail->count = 0;
    return size;
  }
  uint64_t end = size;
  const char* last = tail->bytes + tail->count;  // one past the file's last byte
  if (tail->count >= 1 && last[-1] == END_OF_FILE) {
    --end;
    --last;
  }
  // Only a mark with its line end: other bytes after a 1Ah are the user's.
  if (last - tail->bytes >= 3 && last[-3] == END_OF_FILE && last[-2] == '\r' && last[-1] == '\n')
    end -= 3;
  return end;
}

}  // namespace

// After the bracketed target name of the progress line.
constexpr int APPEND_PERCENT_COLUMN = 17;

// The target and the source are one file (by another name, or a link):
// its trimmed end would be written over before it is read.
bool one_file(const char* target, const char* source) {
  dos::FileInfo t, s;
  return dos::file_info(target, true, &t) == dos::OK &&
         dos::file_info(source, true, &s) == dos::OK && t.device == s.device &&
         t.inode == s.inode;
}

int append_file(const char* target, const char* source) {
  show_progress("[%-13.13s] ", target);
  if (one_file(target, source)) {
    error_box(text::MSG_SAME_FILE_APPEND, source);
    return -1;
  }
  int in = -1;
  if (dos::open(source, dos::OPEN_READ, &in) != dos::OK) {
    error_box(text::MSG_CANNOT_OPEN_SOURCE, source);
    return -1;
  }
  uint64_t count = 0;
  dos::seek(in, 0, dos::SeekFrom::End, &count);
  dos::seek(in, 0, dos::SeekFrom::Start, nullptr);
  int out = -1;
  // Only a target that is not there is created: one that is there but will
  // not open (read-only, say) is never truncated, nor removed on a failure.
  dos::FileInfo there;
  bool existed = dos::file_info(target, true, &there) == dos::OK;
  uint16_t opened = existed ? dos::open(target, dos::OPEN_READWRITE, &out)
                            : dos::create(target, 0, &out);
  if (opened != dos::OK) {
    dos::close(in);
    error_box(text::MSG_CANNOT_CREATE_TARGET, target);
    return -1;
  }
  uint64_t size = 0;
  dos::seek(out, 0, dos::SeekFrom::End, &size);
  Tail tail;
  uint64_t end = existed ? trimmed_end(out, size, &tail) : size;
  dos::seek(out, static_cast<int64_t>(end), dos::SeekFrom::Start, nullptr);
  uint64_t done = 0;
  uint16_t e = dos::OK;
  {
    WatchedCopy watched(APPEND_PERCENT_COLUMN);
    e = dos::copy_between(in, out, count, &done);
  }
  dos::close(in);
  int result = 0;
  if (e == dos::OK && done == count) {
    dos::set_size(out, end + done);
  } else {
    // Back to what it held: its old length and its own last bytes.
    dos::set_size(out, size);
    if (tail.count > 0) {
      size_t put = 0;
      dos::seek(out, static_cast<int64_t>(size - tail.count), dos::SeekFrom::Start, nullptr);
      dos::write(out, tail.bytes, tail.count, &put);
    }
    if (e == dos::ERR_DISK_FULL || e == dos::OK) error_box(text::MSG_DISK_FULL);
    result = -1;
  }
  dos::close(out);
  if (result != 0 && !existed) dos::remove(target);
  return result;
}
