// "windows": overlapping framed windows with Japanese text, in steps the
// test drives. Step 1 draws the screen; step 2 closes the top window and
// paints a row; then the screen is taken down and the program ends.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/ui/colours.h"
#include "common/ui/screen.h"
#include "common/ui/window.h"
#include "driver.h"
#include "platform/clock.h"
#include "platform/encoding.h"
#include "platform/headless_screen.h"
#include "platform/screen.h"
#include "platform/screen_glyphs.h"

namespace {

void put(int id, const char* utf8) { win_puts(id, sjis::from_utf8(utf8).c_str()); }

// Set by draw_step1 and closed by draw_step2, so the steps must run in that order.
int g_top_window = -1;

void draw_step1() {
  win_set_colour(ROOT_WINDOW, 0x0007);
  put(ROOT_WINDOW, " TOVA UIドライバ");
  // Painting changes the colours of cells already written, so it has to follow the text.
  win_paint(ROOT_WINDOW, 1, 1, 70, 1, 0x0206);
  win_goto(ROOT_WINDOW, 1, 3);
  win_set_colour(ROOT_WINDOW, 0x000F);
  put(ROOT_WINDOW, "漢字とｶﾀｶﾅと ASCII の行\n");
  win_set_colour(ROOT_WINDOW, 0x0006);
  put(ROOT_WINDOW, "黄色の行：全角　空白\n");
  win_set_colour(ROOT_WINDOW, 0x0404);
  put(ROOT_WINDOW, "赤い下線\n");
  win_set_colour(ROOT_WINDOW, 0x0102);
  put(ROOT_WINDOW, "点滅する緑\n");
  win_set_colour(ROOT_WINDOW, 0x0007);
  for (int i = 7; i <= 22; ++i) {
    // A finished line is 75 bytes of UTF-8, three for each Japanese character, which fits.
    char line[120];
    std::snprintf(line, sizeof line,
                  "行%02d: あいうえおかきくけこ ABCDEFGHIJ 0123456789 さしすせそ", i);
    win_goto(ROOT_WINDOW, 1, i);
    put(ROOT_WINDOW, line);
  }
  win_paint(ROOT_WINDOW, 1, 4, 26, 4, 0x0205);

  const ColorEntry& message = ui_colour_table()[3];
  int a = win_open(6, 7, 40, 9, message.body_color);
  win_decorate(a, message.frame_style, message.frame_color, message.title_color,
               sjis::from_utf8(">確認").c_str(), 0);
  put(a, "ファイルを削除しますか？\n");
  win_set_colour(a, 0x0006);
  put(a, "二行目は黄色\n");
  win_set_colour(a, 0x000F);
  // The leading blank decides which character is cut. The text starts at screen column 7, so the
  // two-byte characters begin on even columns and 切 takes 36-37, where b's left edge at 37 covers
  // its right half. Without the blank, a character would end at 36 and none would be split.
  put(a, " 漢字の行が右の窓の縁で半分に切れる");

  int c = win_open(50, 2, 26, 5, 0x0003);
  win_decorate(c, 4, 0x0003, 0x000E, sjis::from_utf8(">スタイル4").c_str(), 0);
  put(c, "影付きの枠 ┃");

  int b = win_open(37, 10, 36, 8, 0x0002);
  win_decorate(b, 1, 0x0005, 0x000E, sjis::from_utf8("c重なった窓").c_str(), 1);
  put(b, "緑の本文です。\n");
  win_set_colour(b, 0x0201);
  put(b, "反転した青");
  g_top_window = b;

  win_set_cursor_shape(a, CURSOR_BLOCK);
  win_activate(a);
  win_goto(a, 3, 5);
}

void draw_step2() {
  // Uncovers the right part of a, so the character split by b's edge is whole again.
  win_close(g_top_window);
  win_paint(ROOT_WINDOW, 1, 21, 26, 21, 0x0204);
}

// What the VRAM shows, cell by cell: "col cells codepoint attr" per drawn
// glyph, one row per line.
void dump(const std::string& path) {
  std::ofstream out(path);
  for (int r = 0; r < screen_lines(); ++r) {
    const uint16_t* chars = vram::chars() + vram::index(0, r);
    const uint16_t* attrs = vram::attrs() + vram::index(0, r);
    // split_row joins the two cells of a wide character into one glyph, so a row has fewer entries
    // than columns when it holds Japanese text. The casts print code and attribute as numbers.
    vram::split_row(chars, attrs, vram::COLUMNS, [&](const vram::Glyph& g) {
      out << g.col << ' ' << g.cells << ' ' << static_cast<unsigned long>(g.glyph) << ' '
          << static_cast<int>(g.attr) << ';';
    });
    out << '\n';
  }
}

}  // namespace

DRIVER_COMMAND(windows_demo, "windows",
               "[--steps DIR] [--dump PREFIX]: DIR/drawnN when step N is shown, waits for "
               "DIR/nextN; --dump writes PREFIX.N of a headless run instead") {
  const char* steps = driver_option(argc, argv, "--steps");
  const char* dump_prefix = driver_option(argc, argv, "--dump");
  // The clock line is on in this command, so a fixed time keeps the drawn screen the same from run
  // to run.
  dos::FakeNow noon{{1997, 4, 1, 2}, {12, 34, 56, 0}};
  dos::set_fake_now(&noon);
  if (dump_prefix) {
    // The back end has to be chosen before screen_start below.
    vram::use_backend(vram::Backend::Headless);
    headless_screen::set_terminal_size(80, 25);
  }
  std::string dir = steps ? steps : "";
  // Written before the screen starts, so the process id is there by the time DIR/drawn1 appears.
  if (!dir.empty()) std::ofstream(dir + "/pid") << getpid() << "\n";
  clock_line() = 1;
  fkey_line_offset() = 1;
  if (screen_start(1) < 0) return 1;
  clock_tick();
  draw_step1();
  if (dump_prefix) dump(std::string(dump_prefix) + ".1");
  // Without --steps nothing waits here and both steps run straight through, which is what a plain
  // --dump run does. With it, each wait ends after 60 seconds and the command returns 3.
  if (!dir.empty()) {
    driver_touch(dir + "/drawn1");
    if (!driver_wait_for_file(dir + "/next1", 60000)) return 3;
  }
  draw_step2();
  if (dump_prefix) dump(std::string(dump_prefix) + ".2");
  if (!dir.empty()) {
    driver_touch(dir + "/drawn2");
    if (!driver_wait_for_file(dir + "/next2", 60000)) return 3;
  }
  screen_stop();
  return 0;
}
