/*
 * Plays program output onto a grid of UTF-8 cells, so that a test can read the screen as text.
 * feed acts on control sequences itself and cuts everything else into characters of the codeset,
 * which put converts, stores and steps over. Cursor moves are not range-checked; put checks the
 * position and records a miss in out_of_bounds_. Cursor and cells last between feeds, but a
 * partial sequence does not, so each call needs whole ones.
 */
#include "support/terminal_emulator.h"

#include <iconv.h>
#include <wchar.h>

#include <algorithm>
#include <cwchar>
#include <utility>

TerminalEmulator::TerminalEmulator(int rows, int cols, std::string codeset)
    : rows_(rows),
      cols_(cols),
      codeset_(std::move(codeset)),
      cells_(static_cast<size_t>(rows), std::vector<std::string>(static_cast<size_t>(cols), " ")) {}

void TerminalEmulator::feed(const std::string& bytes, bool repeats, bool repeats_non_ascii) {
  for (size_t i = 0; i < bytes.size();) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      // CSI: parameters (with a private marker), intermediates, a final.
      size_t j = i + 2;
      bool marked = j < bytes.size() &&
                    (bytes[j] == '?' || bytes[j] == '>' || bytes[j] == '<' || bytes[j] == '=');
      if (marked) ++j;
      std::vector<int> p(1, 0);
      while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) {
        if (bytes[j] == ';')
          p.push_back(0);
        else
          p.back() = p.back() * 10 + (bytes[j] - '0');
        ++j;
      }
      while (j < bytes.size() && bytes[j] >= 0x20 && bytes[j] <= 0x2F) ++j;
      if (j >= bytes.size()) break;
      // A missing or zero parameter counts as 1: ESC[H goes to row_ 0, col_ 0, and ESC[5;10H to 4,
      // 9.
      auto arg = [&](size_t n) { return n < p.size() && p[n] != 0 ? p[n] : 1; };
      // Sequences with a private marker, such as ESC[?25l, are consumed without effect.
      if (!marked) {
        switch (bytes[j]) {
          case 'H':
            row_ = arg(0) - 1;
            col_ = arg(1) - 1;
            break;
          case 'J':
            // Parameter 0 clears from the cursor to the end; any other clears the whole grid. The
            // cursor stays.
            for (int r = p[0] == 0 ? row_ : 0; r < rows_; ++r)
              for (int c = (p[0] == 0 && r == row_) ? col_ : 0; c < cols_; ++c)
                if (r >= 0) cells_[r][c] = " ";
            break;
          case 'G':
            col_ = arg(0) - 1;
            break;
          case 'C':
            col_ += arg(0);
            break;
          case 'b':
            // The repeat is still drawn when not allowed; only the flag tells the test.
            if (!repeats || (!repeats_non_ascii && last_.size() != 1)) bad_repeat_ = true;
            for (int n = arg(0); n > 0; --n) put(last_);
            break;
          default:
            break;
        }
      }
      i = j + 1;
    } else if (b == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == 'P') {
      size_t end = bytes.find("\x1b\\", i);
      i = end == std::string::npos ? bytes.size() : end + 2;
    } else if (b == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '(') {
      i += 3;
    } else if (b == 0x1b) {
      i += 2;
    } else if (b == '\r') {
      col_ = 0;
      ++i;
    } else if (b == '\n') {
      ++row_;
      ++i;
    } else if (b == '\b') {
      --col_;
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      ++i;
    } else {
      size_t n = std::min(length_of(b), bytes.size() - i);
      last_ = bytes.substr(i, n);
      put(last_);
      i += n;
    }
  }
}

std::string TerminalEmulator::row(int r) const {
  std::string out;
  for (const std::string& c : cells_[r]) out += c;
  return out;
}

size_t TerminalEmulator::length_of(unsigned char b) const {
  if (b < 0x80) return 1;
  if (codeset_ == "EUC-JP") return b == 0x8F ? 3 : 2;
  if (codeset_ == "CP932") return b >= 0xA1 && b <= 0xDF ? 1 : 2;
  return b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
}

void TerminalEmulator::put(const std::string& bytes) {
  std::string ch = bytes;
  int width = 1;
  if (codeset_ == "UTF-8") {
    wchar_t w = 0;
    std::mbstate_t state{};
    // mbrtowc reports errors as huge size_t values, so one comparison catches both invalid and
    // incomplete characters. It decodes by the process's locale, which must be UTF-8 too.
    if (std::mbrtowc(&w, ch.data(), ch.size(), &state) > ch.size()) ch = "\xff";
    width = std::max(1, wcwidth(w));
  } else {
    width = bytes.size() == 1 || static_cast<unsigned char>(bytes[0]) == 0x8E ? 1 : 2;
    iconv_t cd = iconv_open("UTF-8", codeset_.c_str());
    char out[16];
    char* src = const_cast<char*>(bytes.data());
    size_t left = bytes.size();
    char* dst = out;
    size_t room = sizeof out;
    ch = iconv(cd, &src, &left, &dst, &room) == static_cast<size_t>(-1)
             ? "\xff"
             : std::string(out, static_cast<size_t>(dst - out));
    iconv_close(cd);
  }
  // A wide character must fit whole: at col_ 79 of 80, 79 + 2 exceeds 80 and nothing is stored.
  if (row_ < 0 || row_ >= rows_ || col_ < 0 || col_ + width > cols_) {
    out_of_bounds_ = true;
    return;
  }
  cells_[row_][col_] = ch;
  // The right half is empty, not a space, so row() yields the character once.
  if (width == 2) cells_[row_][col_ + 1] = "";
  col_ += width;
  // There is no wrap: the cursor stays on the last column and the next character overwrites it.
  if (col_ >= cols_) col_ = cols_ - 1;
}
