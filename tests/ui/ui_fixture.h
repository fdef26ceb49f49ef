// A text screen on the headless back end for one test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ui/screen.h"
#include "common/ui/window.h"
#include "platform/encoding.h"
#include "platform/headless_screen.h"
#include "platform/screen.h"
#include "support/program_state.h"

inline std::string sj(const char* utf8) { return sjis::from_utf8(utf8); }

class HeadlessScreen : public ProgramStateTest {
 protected:
  // The back end and the terminal size must be set before screen_start, which reports the line
  // count it found. The logs are reset last, so a test does not see what starting the screen wrote
  // to them. A failed ASSERT here skips the test body.
  void SetUp() override {
    vram::use_backend(vram::Backend::Headless);
    headless_screen::set_terminal_size(80, 25);
    ASSERT_EQ(screen_start(1), 25);
    headless_screen::reset_logs();
  }
  void TearDown() override { screen_stop(); }

  // Screen lines first..last as text, trailing blanks cut.
  static std::string lines(int first, int last) {
    return headless_screen::screen_text(first, last);
  }
  // row counts from 0 and must be on the screen: screen_text ends each row with a line feed, which
  // pop_back removes, so a blank row gives "".
  static std::string line(int row) {
    std::string s = headless_screen::screen_text(row, row);
    s.pop_back();
    return s;
  }
  // Cell codes and attribute bytes of a screen rectangle.
  static std::vector<uint16_t> rect(int col, int row, int width, int height) {
    // Two entries per cell, code then attribute, row by row. Coordinates count from 0, those of
    // win_open from 1: a window opened at 15, 5 is read from 14, 4.
    std::vector<uint16_t> out;
    for (int r = row; r < row + height; ++r)
      for (int c = col; c < col + width; ++c) {
        out.push_back(vram::chars()[vram::index(c, r)]);
        out.push_back(vram::attrs()[vram::index(c, r)]);
      }
    return out;
  }
  static std::string colours(int row) { return headless_screen::row_colours(row); }
  static uint16_t cell(int col, int row) { return vram::chars()[vram::index(col, row)]; }
  static uint8_t attr(int col, int row) {
    return static_cast<uint8_t>(vram::attrs()[vram::index(col, row)]);
  }

  // A frameless shown window.
  static int plain_window(int x, int y, int w, int h, uint16_t colour = 0x000F) {
    // The id is not checked here, so the negative code of a failed win_open goes back to the
    // caller.
    int id = win_open(x, y, w, h, colour);
    win_decorate(id, 0, 0, 0, nullptr, 0);
    return id;
  }
  static void puts(int id, const std::string& s) {
    win_write(id, s.data(), static_cast<int>(s.size()));
  }
};
