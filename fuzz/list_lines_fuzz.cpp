// Board-file, title-file and list-file lines of any content parse into
// terminated, blank-padded fields that stay inside their records.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "shell/section_build.h"

namespace {

void check_terminated(const char* field, size_t size) {
  if (std::memchr(field, '\0', size) == nullptr) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so a read past the input is a sanitizer report.
  std::vector<char> text(data, data + size);
  const char* p = text.data();
  for_each_board_line(p, size, [](const char* line, size_t length) {
    for (int list = 0; list < 2; ++list) {
      BoardLine board;
      if (parse_board_line(line, length, list, &board)) {
        check_terminated(board.date, sizeof board.date);
        check_terminated(board.title, sizeof board.title);
        if (board.board < 0 || board.board > MAX_BOARD) __builtin_trap();
      }
    }
  });
  size_t start = 0;
  while (start < size) {
    const void* lf = std::memchr(p + start, '\n', size - start);
    size_t end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - p) : size;
    TitleLine title;
    bool eof = false;
    if (parse_title_line(p + start, end - start, &title, &eof)) {
      check_terminated(title.name, sizeof title.name);
      check_terminated(title.file, sizeof title.file);
    }
    if (line_content_length(p + start, end - start) > end - start) __builtin_trap();
    if (eof) break;
    start = end + 1;
  }
  return 0;
}
