// Bytes the terminal back end writes to the terminal, against what ncurses
// itself needs for the same change in a plain ncurses program:
//   (a) a full first frame, (b) one win_paint of a 26-cell row, (c) closing a
//   40 x 10 window over a full screen.
// The plain program draws the same cells (the VRAM before and after each
// change) onto stdscr and refreshes once, so ncurses sends only what differs.
// The figures are printed first and kept as counters; the timed loops measure
// what one such change costs the program.
#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <benchmark/benchmark.h>
#include <ncursesw/curses.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "common/ui/screen.h"
#include "common/ui/window.h"
#include "platform/encoding.h"
#include "platform/screen.h"
#include "platform/screen_glyphs.h"

namespace {

constexpr const char* TERM_TYPE = "xterm-256color";
constexpr int LINES_ON_SCREEN = 25;

using Planes = std::vector<uint16_t>;

Planes snapshot() {
  Planes p(2 * vram::COLUMNS * LINES_ON_SCREEN);
  std::memcpy(p.data(), vram::chars(), vram::COLUMNS * LINES_ON_SCREEN * 2);
  std::memcpy(p.data() + vram::COLUMNS * LINES_ON_SCREEN, vram::attrs(),
              vram::COLUMNS * LINES_ON_SCREEN * 2);
  return p;
}

long written(int fd) {
  struct stat st {};
  fstat(fd, &st);
  return static_cast<long>(st.st_size);
}

void put(int id, const char* utf8) { win_puts(id, sjis::from_utf8(utf8).c_str()); }

// A full screen as the list shell draws one: a reversed title line, a list
// of Japanese and ASCII lines in a few colours, the function-key line.
void draw_full_screen() {
  win_set_colour(ROOT_WINDOW, 0x0206);
  put(ROOT_WINDOW, " TOVA  ログ一覧                                                              ");
  win_set_colour(ROOT_WINDOW, 0x0007);
  const uint16_t colours[] = {0x0007, 0x0006, 0x0005, 0x0003, 0x0002};
  for (int row = 2; row <= 23; ++row) {
    char line[160];
    std::snprintf(line, sizeof line,
                  " %02d ○ 会議室%02d  ＮＥＴ掲示板の発言ログ  1997/04/%02d  12:%02d  %5d  新着",
                  row, row, row % 28 + 1, row, row * 317);
    win_goto(ROOT_WINDOW, 1, row);
    win_set_colour(ROOT_WINDOW, colours[row % 5]);
    put(ROOT_WINDOW, line);
  }
}

struct Figures {
  long ours = 0;
  long plain = 0;
};
Figures g_first_frame;
Figures g_paint_row;
Figures g_close_window;
Figures g_first_frame_batched;
bool g_measured = false;
int g_fd = -1;  // what the terminal back end writes to

// The same cells drawn onto a plain ncurses stdscr.
void plain_draw(const Planes& p) {
  const uint16_t* chars = p.data();
  const uint16_t* attrs = p.data() + vram::COLUMNS * LINES_ON_SCREEN;
  for (int r = 0; r < LINES_ON_SCREEN; ++r) {
    vram::split_row(
        chars + r * vram::COLUMNS, attrs + r * vram::COLUMNS, vram::COLUMNS,
        [&](const vram::Glyph& g) {
          attr_t a = A_NORMAL;
          if (g.attr & vram::ATTR_BLINK) a |= A_BLINK;
          if (g.attr & vram::ATTR_REVERSE) a |= A_REVERSE;
          if (g.attr & vram::ATTR_UNDERLINE) a |= A_UNDERLINE;
          int ansi = ((g.attr & vram::ATTR_RED) ? 1 : 0) | ((g.attr & vram::ATTR_GREEN) ? 2 : 0) |
                     ((g.attr & vram::ATTR_BLUE) ? 4 : 0);
          auto put_one = [&](int col, char32_t c) {
            wchar_t text[2] = {static_cast<wchar_t>(c), 0};
            cchar_t cell;
            setcchar(&cell, text, a, static_cast<short>(ansi == 7 ? 0 : ansi + 1), nullptr);
            mvwadd_wch(stdscr, r, col, &cell);
          };
          char32_t c = g.glyph ? g.glyph : U' ';
          int width = wcwidth(static_cast<wchar_t>(c));
          if (g.cells == 2 && width == 2) {
            put_one(g.col, c);
          } else {
            put_one(g.col, width == 1 ? c : U' ');
            if (g.cells == 2) put_one(g.col + 1, U' ');
          }
        });
  }
}

// Bytes a plain ncurses program sends: its start and first frame, then each
// change from one set of planes to the next.
std::vector<long> plain_bytes(const std::vector<Planes>& frames) {
  int fd = memfd_create("plain-ncurses", 0);
  FILE* out = fdopen(fd, "w");
  FILE* in = std::fopen("/dev/null", "r");
  SCREEN* screen = newterm(TERM_TYPE, out, in);
  set_term(screen);
  start_color();
  const short ansi[8] = {COLOR_BLACK, COLOR_RED,     COLOR_GREEN, COLOR_YELLOW,
                         COLOR_BLUE,  COLOR_MAGENTA, COLOR_CYAN,  COLOR_WHITE};
  for (short i = 0; i < 8; ++i) init_pair(static_cast<short>(i + 1), ansi[i], COLOR_BLACK);
  cbreak();
  noecho();
  nonl();
  typeahead(-1);
  leaveok(stdscr, TRUE);
  curs_set(0);
  std::vector<long> result;
  long before = 0;
  for (const Planes& p : frames) {
    plain_draw(p);
    wnoutrefresh(stdscr);
    doupdate();
    std::fflush(out);
    long now = written(fd);
    result.push_back(now - before);
    before = now;
  }
  endwin();
  delscreen(screen);
  std::fclose(out);
  std::fclose(in);
  return result;
}

void measure() {
  if (g_measured) return;
  g_measured = true;
  std::setlocale(LC_CTYPE, "C.UTF-8");
  setenv("LINES", "25", 1);
  setenv("COLUMNS", "80", 1);
  g_fd = memfd_create("tova-screen", 0);
  vram::set_terminal_target({g_fd, TERM_TYPE});
  vram::use_backend(vram::Backend::Terminal);
  clock_line() = 0;
  fkey_line_offset() = 1;

  long start = written(g_fd);
  screen_start(1);
  draw_full_screen();
  vram::show_waiting();
  g_first_frame.ours = written(g_fd) - start;
  Planes full = snapshot();

  screen_stop();
  // The same frame drawn inside one ScreenBatch.
  start = written(g_fd);
  {
    ScreenBatch batch;
    screen_start(1);
    draw_full_screen();
  }
  vram::show_waiting();
  g_first_frame_batched.ours = written(g_fd) - start;

  long before = written(g_fd);
  win_paint(ROOT_WINDOW, 1, 6, 26, 6, 0x0205);
  vram::show_waiting();
  g_paint_row.ours = written(g_fd) - before;
  Planes painted = snapshot();
  win_paint(ROOT_WINDOW, 1, 6, 26, 6, 0x0006);
  Planes unpainted = snapshot();

  int id = win_open(21, 8, 40, 10, 0x000F);
  win_decorate(id, 2, 0x0003, 0x000E, sjis::from_utf8(">確認").c_str(), 1);
  put(id, "選択したファイルを削除しますか？\n\n  はい(Y)    いいえ(N)");
  Planes with_window = snapshot();
  before = written(g_fd);
  win_close(id);
  vram::show_waiting();
  g_close_window.ours = written(g_fd) - before;
  Planes closed = snapshot();
  screen_stop();

  std::vector<long> plain = plain_bytes({full, painted, unpainted, with_window, closed});
  g_first_frame.plain = plain[0];
  g_first_frame_batched.plain = plain[0];
  g_paint_row.plain = plain[1];
  g_close_window.plain = plain[4];

  auto line = [](const char* what, const Figures& f) {
    std::printf("%-38s %7ld bytes, plain ncurses %7ld bytes, ratio %.3f\n", what, f.ours, f.plain,
                f.plain ? static_cast<double>(f.ours) / static_cast<double>(f.plain) : 0.0);
  };
  line("(a) full first frame", g_first_frame);
  line("(a) full first frame, one ScreenBatch", g_first_frame_batched);
  line("(b) win_paint of one 26-cell row", g_paint_row);
  line("(c) closing a 40x10 window", g_close_window);
  std::fflush(stdout);
}

void report(benchmark::State& state, const Figures& f) {
  state.counters["bytes"] = static_cast<double>(f.ours);
  state.counters["ncurses_bytes"] = static_cast<double>(f.plain);
  state.counters["ratio"] =
      f.plain ? static_cast<double>(f.ours) / static_cast<double>(f.plain) : 0.0;
}

// The file grows with every frame; start it again now and then.
void rewind_output() {
  if (written(g_fd) > (1 << 24)) {
    if (ftruncate(g_fd, 0) != 0) return;
    lseek(g_fd, 0, SEEK_SET);
  }
}

void BM_FirstFrame(benchmark::State& state) {
  measure();
  for (auto _ : state) {
    screen_start(1);
    draw_full_screen();
    screen_stop();
    rewind_output();
  }
  report(state, g_first_frame);
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMicrosecond);

void BM_PaintOneRow(benchmark::State& state) {
  measure();
  screen_start(1);
  draw_full_screen();
  bool on = false;
  for (auto _ : state) {
    win_paint(ROOT_WINDOW, 1, 6, 26, 6, on ? 0x0006 : 0x0205);
    on = !on;
    rewind_output();
  }
  screen_stop();
  report(state, g_paint_row);
}
BENCHMARK(BM_PaintOneRow)->Unit(benchmark::kMicrosecond);

void BM_CloseWindow(benchmark::State& state) {
  measure();
  screen_start(1);
  draw_full_screen();
  for (auto _ : state) {
    state.PauseTiming();
    int id = win_open(21, 8, 40, 10, 0x000F);
    win_decorate(id, 2, 0x0003, 0x000E, sjis::from_utf8(">確認").c_str(), 1);
    put(id, "選択したファイルを削除しますか？");
    state.ResumeTiming();
    win_close(id);
    rewind_output();
  }
  screen_stop();
  report(state, g_close_window);
}
BENCHMARK(BM_CloseWindow)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  measure();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
