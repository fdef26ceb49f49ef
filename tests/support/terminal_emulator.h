// A small terminal for tests: it reads the ECMA-48 that the frame writer
// sends (cursor moves, clears, REP; attributes and modes are passed over) in
// UTF-8, EUC-JP or code page 932, and keeps the characters of each cell, so
// that a test can read what a real terminal would show.
#pragma once

#include <string>
#include <vector>

class TerminalEmulator {
 public:
  // codeset: "UTF-8" (widths from the C library), "EUC-JP" or "CP932"
  // (widths by the bytes, as terminals of those encodings give them).
  TerminalEmulator(int rows, int cols, std::string codeset = "UTF-8");

  // repeats_non_ascii: whether this terminal repeats characters other than
  // ASCII; a REP of one it does not repeat is counted as bad.
  void feed(const std::string& bytes, bool repeats = true, bool repeats_non_ascii = true);

  // The characters of a row in UTF-8, a wide one once; "\xff" for bytes
  // that are no character of the codeset.
  std::string row(int r) const;
  // A REP the terminal would not have carried out.
  bool bad_repeat() const { return bad_repeat_; }
  // A character written beyond the screen.
  bool out_of_bounds() const { return out_of_bounds_; }

 private:
  size_t length_of(unsigned char b) const;
  void put(const std::string& bytes);

  int rows_;
  int cols_;
  std::string codeset_;
  std::vector<std::vector<std::string>> cells_;
  int row_ = 0;
  int col_ = 0;
  std::string last_;
  bool bad_repeat_ = false;
  bool out_of_bounds_ = false;
};
