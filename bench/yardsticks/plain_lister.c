/* The yardstick of the first-frame rows of bench/run.sh (bench/lib/rows.py):
 * a plain ncurses program that does what any directory browser must before
 * its first screen: read the directory, lstat every entry for its kind, size
 * and date, sort directories first and then by name, and draw a title, one
 * screenful of name, size and date in colour, and a status line. 'q' ends
 * it. Built by CMake.
 *
 *   plain_lister DIRECTORY
 */
#define _XOPEN_SOURCE_EXTENDED 1
#define _DEFAULT_SOURCE 1
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <ncursesw/curses.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

struct entry {
  char* name;
  struct stat st;
};

static int by_kind_then_name(const void* a, const void* b) {
  const struct entry* x = a;
  const struct entry* y = b;
  int dx = S_ISDIR(x->st.st_mode), dy = S_ISDIR(y->st.st_mode);
  if (dx != dy) return dy - dx;
  return strcmp(x->name, y->name);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  setlocale(LC_ALL, "");
  DIR* dir = opendir(argv[1]);
  if (!dir) return 1;
  size_t count = 0, capacity = 64;
  struct entry* entries = malloc(capacity * sizeof *entries);
  for (struct dirent* d; (d = readdir(dir)) != NULL;) {
    if (strcmp(d->d_name, ".") == 0) continue;
    if (count == capacity) entries = realloc(entries, (capacity *= 2) * sizeof *entries);
    if (fstatat(dirfd(dir), d->d_name, &entries[count].st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entries[count++].name = strdup(d->d_name);
  }
  closedir(dir);
  qsort(entries, count, sizeof *entries, by_kind_then_name);

  initscr();
  raw();
  noecho();
  curs_set(0);
  start_color();
  init_pair(1, COLOR_WHITE, COLOR_BLACK);
  init_pair(2, COLOR_CYAN, COLOR_BLACK);
  init_pair(3, COLOR_BLACK, COLOR_CYAN);
  bkgdset(COLOR_PAIR(1));
  clear();
  attrset(COLOR_PAIR(3));
  mvprintw(0, 0, "%-*.*s", COLS, COLS, argv[1]);
  for (int row = 1; row < LINES - 1 && (size_t)(row - 1) < count; ++row) {
    const struct entry* e = &entries[row - 1];
    char date[20];
    strftime(date, sizeof date, "%Y-%m-%d %H:%M", localtime(&e->st.st_mtime));
    attrset(COLOR_PAIR(S_ISDIR(e->st.st_mode) ? 2 : 1));
    mvprintw(row, 0, "%-40.40s %10lld  %s", e->name, (long long)e->st.st_size, date);
  }
  attrset(COLOR_PAIR(3));
  mvprintw(LINES - 1, 0, "%-*zu", COLS - 1, count);
  refresh();
  // ERR: the terminal is gone; a hang-up must not leave it spinning.
  for (int ch; (ch = getch()) != 'q' && ch != ERR;) {
  }
  endwin();
  return 0;
}
