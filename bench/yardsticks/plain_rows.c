/* The yardstick of the cursor-bytes row of bench/run.sh: a plain ncurses program that shows
 * a screen of text (a capture of tova's screen) in white and moves a reverse
 * yellow bar over columns 28-78 one row down per 'j', as tova's item cursor
 * does; 'q' ends it. Built by CMake. FIRST_COL
 * and WIDTH give another cell instead of the item pane's.
 *
 *   plain_rows SCREEN_TEXT_FILE FIRST_ROW [FIRST_COL WIDTH]
 */
#define _XOPEN_SOURCE_EXTENDED 1
#include <locale.h>
#include <ncursesw/curses.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    fprintf(stderr, "usage: %s SCREEN_TEXT_FILE FIRST_ROW [FIRST_COL WIDTH]\n", argv[0]);
    return 2;
  }
  int first_col = argc == 5 ? atoi(argv[3]) : 28;
  int width = argc == 5 ? atoi(argv[4]) : 51;
  setlocale(LC_ALL, "");
  FILE* in = fopen(argv[1], "r");
  if (!in) return 1;
  int row = atoi(argv[2]);
  initscr();
  raw();
  noecho();
  curs_set(0);
  start_color();
  init_pair(1, COLOR_WHITE, COLOR_BLACK);
  init_pair(2, COLOR_YELLOW, COLOR_BLACK);
  bkgdset(COLOR_PAIR(1));
  clear();
  char line[1024];
  for (int r = 0; r < LINES && fgets(line, sizeof line, in); ++r) {
    line[strcspn(line, "\n")] = '\0';
    mvaddstr(r, 0, line);
  }
  fclose(in);
  mvchgat(row, first_col, width, A_REVERSE, 2, NULL);
  refresh();
  for (int ch; (ch = getch()) != 'q' && ch != ERR;) {
    if (ch != 'j' || row + 1 >= LINES) continue;
    mvchgat(row, first_col, width, A_NORMAL, 1, NULL);
    ++row;
    mvchgat(row, first_col, width, A_REVERSE, 2, NULL);
    refresh();
  }
  endwin();
  return 0;
}
