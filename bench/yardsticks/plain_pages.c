/* The yardstick of the guide rows of bench/run.sh: a plain ncurses program that shows
 * screens captured from a tmux pane with their colours (capture-pane -e -p),
 * the first at its start and the next one at each 'j', so that ncurses sends
 * what it finds changed between two screens; 'q' ends it. Built by
 * bench/yardsticks/CMakeLists.txt.
 *
 *   plain_pages SCREEN_FILE...
 */
#define _XOPEN_SOURCE_EXTENDED 1
#include <locale.h>
#include <ncursesw/curses.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

/* Replays captured screens through ncurses: show reads a file row by row, select_graphic turns
   each colour sequence into changes to a pen, and colour maps the pen's two colours to an ncurses
   pair for the next character. The pair table outlives a screen, so a combination is set up at
   most once. Colours must be started before the first show, because colour relies on COLOR_PAIRS
   and init_pair. */
static short pairs[9][9];
static short next_pair = 1;

/* Colours as capture-pane writes them: 0-7 or -1 for the default. */
static attr_t colour(int fg, int bg) {
  /* The shift by one makes room for -1: red on the default background (1, -1) is pairs[2][0]. */
  short* p = &pairs[fg + 1][bg + 1];
  /* Zero marks a combination without a pair yet, which is why numbering starts at 1. Once the
     pairs run out the entry stays 0 and the text gets pair 0. */
  if (*p == 0 && next_pair < COLOR_PAIRS) {
    init_pair(next_pair, (short)fg, (short)bg);
    *p = next_pair++;
  }
  return COLOR_PAIR(*p);
}

struct pen {
  int fg, bg;
  attr_t attrs;
};

static void select_graphic(struct pen* pen, const char* params) {
  int values[16];
  int n = 0;
  for (const char* s = params; n < 16;) {
    /* An empty parameter string yields a single 0, so a bare "ESC[m" resets the pen. */
    values[n++] = atoi(s);
    s = strchr(s, ';');
    if (!s) break;
    ++s;
  }
  for (int i = 0; i < n; ++i) {
    int v = values[i];
    if (v == 0) {
      pen->fg = pen->bg = -1;
      pen->attrs = 0;
    } else if (v == 1) {
      pen->attrs |= A_BOLD;
    } else if (v == 4) {
      pen->attrs |= A_UNDERLINE;
    } else if (v == 5) {
      pen->attrs |= A_BLINK;
    } else if (v == 7) {
      pen->attrs |= A_REVERSE;
    } else if (v == 22) {
      pen->attrs &= ~A_BOLD;
    } else if (v == 24) {
      pen->attrs &= ~A_UNDERLINE;
    } else if (v == 25) {
      pen->attrs &= ~A_BLINK;
    } else if (v == 27) {
      pen->attrs &= ~A_REVERSE;
    } else if (v >= 30 && v <= 37) {
      pen->fg = v - 30;
    } else if (v == 39) {
      pen->fg = -1;
    } else if (v >= 40 && v <= 47) {
      pen->bg = v - 40;
    } else if (v == 49) {
      pen->bg = -1;
    } else if (v >= 90 && v <= 97) {
      pen->fg = v - 90;
    } else if (v >= 100 && v <= 107) {
      pen->bg = v - 100;
    } else if ((v == 38 || v == 48) && i + 2 < n && values[i + 1] == 5) {
      /* Palette colours fold onto the basic eight: 38;5;12 gives foreground 4. */
      int c = values[i + 2] % 8;
      if (v == 38)
        pen->fg = c;
      else
        pen->bg = c;
      /* Skips the 5 and the index, which would otherwise be read as codes of their own. */
      i += 2;
    }
  }
}

static int show(const char* path) {
  FILE* in = fopen(path, "r");
  if (!in) return 1;
  /* Unlike clear, erase does not force a full repaint, so refresh still sends only the
     differences. */
  erase();
  char line[8192];
  /* Set up outside the row loop, so colours left on at a line's end carry into the next row. */
  struct pen pen = {-1, -1, 0};
  for (int row = 0; row < LINES && fgets(line, sizeof line, in); ++row) {
    line[strcspn(line, "\n")] = '\0';
    move(row, 0);
    mbstate_t state;
    memset(&state, 0, sizeof state);
    for (const char* s = line; *s;) {
      if (s[0] == '\033' && s[1] == '[') {
        const char* end = s + 2;
        while (*end && !(*end >= 0x40 && *end <= 0x7e)) ++end;
        if (*end == 'm') {
          char params[64];
          size_t len = (size_t)(end - (s + 2));
          if (len >= sizeof params) len = sizeof params - 1;
          memcpy(params, s + 2, len);
          params[len] = '\0';
          select_graphic(&pen, params);
        }
        s = *end ? end + 1 : end;
        continue;
      }
      wchar_t wc[2] = {0, 0};
      size_t used = mbrtowc(&wc[0], s, strlen(s), &state);
      if (used == (size_t)-1 || used == (size_t)-2 || used == 0) break;
      attrset(colour(pen.fg, pen.bg) | pen.attrs);
      addwstr(wc);
      s += used;
    }
  }
  fclose(in);
  refresh();
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s SCREEN_FILE...\n", argv[0]);
    return 2;
  }
  setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  curs_set(0);
  start_color();
  /* Makes -1 a valid colour for init_pair. */
  use_default_colors();
  int at = 1;
  show(argv[at]);
  for (int ch; (ch = getch()) != 'q' && ch != ERR;) {
    if (ch != 'j' || at + 1 >= argc) continue;
    show(argv[++at]);
  }
  endwin();
  return 0;
}
