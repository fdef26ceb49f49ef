// The terminal back end: shows the text VRAM in the user's terminal through
// ncursesw, sending only the cells that changed, and gives the terminal back
// in its own state on every way out (close, exit, SIGTERM, SIGHUP, suspend,
// and a crash: SIGSEGV, SIGBUS, SIGABRT).
//
// Terminal setup while the screen is up: cbreak, noecho, nonl, no keypad
// mode, no typeahead checks, IXON/IXOFF off and the VINTR/VQUIT characters
// disabled (Ctrl-C, Ctrl-\, Ctrl-S and Ctrl-Q reach the keyboard as bytes;
// Ctrl-Z still suspends). Nothing here reads input.
#define NCURSES_WIDECHAR 1
#include <fcntl.h>
#include <langinfo.h>
#include <ncursesw/curses.h>
// From <ncursesw/term.h>, whose capability macros (lines, columns and the
// rest) would rename ordinary words of this file.
extern "C" {
struct term;
int setupterm(const char* type, int fd, int* error);
int del_curterm(struct term* terminal);
extern struct term* cur_term;
}
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/screen_backend.h"
#include "platform/screen_glyphs.h"
#include "platform/terminal_hooks.h"
#include "terminal_caps.h"

namespace vram {
namespace {

TerminalTarget g_target;

// Shared with the signal handlers.
volatile sig_atomic_t g_taken = 0;           // the terminal is in the program's modes
volatile sig_atomic_t g_left_by_signal = 0;  // a suspend gave it back
volatile sig_atomic_t g_need_redraw = 0;     // the terminal's contents are unknown
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_continues = 0;  // SIGCONTs received
int g_fd = STDOUT_FILENO;               // the terminal
bool g_have_modes = false;
termios g_shell_modes{};
termios g_prog_modes{};
char g_leave_bytes[256];
size_t g_leave_length = 0;
char g_enter_bytes[128];
size_t g_enter_length = 0;

// ncurses state.
SCREEN* g_screen = nullptr;
const char* g_term_type = nullptr;
// Until the first frame is out, only the terminal's description is read:
// ncurses' screen costs a good part of a millisecond, most of it making its
// windows, and is made just after that frame (finish_first_open).
bool g_first_frame_due = false;
struct term* g_description = nullptr;
int g_rows = 25;  // the terminal's size
int g_cols = 80;
FILE* g_out_file = nullptr;
FILE* g_in_file = nullptr;
bool g_open = false;
bool g_lent = false;          // suspend() lent the terminal to a child
bool g_takeover_due = false;  // the keyboard is to be told once the frame is out
bool g_hide_owed = false;     // ncurses believes the cursor hidden, the terminal was not told
bool g_colours = false;
short g_white_pair = 0;
int g_lines = 25;
bool g_shadow_valid = false;
uint16_t g_shadow_chars[MAX_LINES * COLUMNS];
uint16_t g_shadow_attrs[MAX_LINES * COLUMNS];
CursorState g_cursor;
// A flush waiting to be sent, and since when.
bool g_waiting = false;
timespec g_waiting_since{};
// How long drawing may wait while the program works without looking at the
// keyboard: short enough to pass for at once, long enough for a burst.
constexpr long CATCH_UP_NS = 20 * 1000000L;
int g_shown_shape = -1;                    // the shape the terminal shows, -1 unknown
const char* g_cursor_style = nullptr;      // Ss
const char* g_cursor_reset = nullptr;      // Se
bool g_margins_due = true;                 // the terminal beyond the VRAM is to be cleared
volatile sig_atomic_t g_size_reports = 0;  // SIGWINCHs received
sig_atomic_t g_size_reports_seen = -1;

// How wide the terminal draws East Asian ambiguous characters. The
// environment can say (TOVA_AMBIGUOUS_WIDTH=1 or 2); otherwise, in a UTF-8
// locale, the terminal is asked once: an ambiguous character is written on
// line 2 just before the first frame clears the screen, and the cursor
// position it reports tells its width. The program does not wait for the
// answer; it draws with width 1 until the answer says otherwise, then
// draws everything again. A terminal that never answers keeps width 1.
int g_ambiguous_width = 1;
enum class Probe : uint8_t { None, Due, Sent };
Probe g_probe = Probe::None;
constexpr int PROBE_ROW = 2;                   // 1-based; a report of line 1 could be a modified F3
constexpr char PROBE_CHAR[] = "\xe2\x97\x8b";  // ○, as the list marks are

// Everything after the description goes out through a writer of our own
// where the terminal speaks ECMA-48 (terminal_frame.h); elsewhere ncurses
// draws.
bool g_wire_on = false;
TerminalCaps g_caps;
WireState g_wire_state;
RepeatSource g_repeat_source;
std::unique_ptr<GlyphTable> g_glyphs;

// What is sent for a cell code, looked up once per code and ambiguous width:
// one-byte codes by their value, the others in a small table of their own,
// where a code that meets another in its slot takes the slot over. Plain
// zeros until looked up (count 0): a first frame touches a few pages only.
struct CachedText {
  char32_t chars[2];
  int count;
};
struct CachedTwoByte {
  uint16_t code;
  CachedText text;
};
CachedText g_one_byte_text[0x100];
constexpr int TWO_BYTE_SLOTS = 2048;
CachedTwoByte g_two_byte_text[TWO_BYTE_SLOTS];

void forget_terminal_texts() {
  std::memset(g_one_byte_text, 0, sizeof g_one_byte_text);
  std::memset(g_two_byte_text, 0, sizeof g_two_byte_text);
}

constexpr int HANDLED[] = {SIGTSTP, SIGCONT, SIGTERM, SIGHUP, SIGWINCH};
struct sigaction g_old_actions[sizeof HANDLED / sizeof HANDLED[0]];
// A crash: never blocked, and whoever handled it before (a sanitizer, the
// default's core dump) still gets it after the terminal is restored.
constexpr int FATAL[] = {SIGSEGV, SIGBUS, SIGABRT};
constexpr size_t FATAL_COUNT = sizeof FATAL / sizeof FATAL[0];
struct sigaction g_fatal_before[FATAL_COUNT];
volatile sig_atomic_t g_fatal_installed[FATAL_COUNT] = {};
bool g_at_exit_registered = false;

void write_all(const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(g_fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// Whether the program's process group owns the terminal. A parent that
// stopped before us (a launcher, a subshell) lets the shell take the
// terminal back while our handler still runs.
bool in_foreground() { return tcgetpgrp(g_fd) == getpgrp(); }

// Blocks SIGTTOU, so that touching the terminal from the background never
// stops the program in the middle of a handler.
class NoTtyStop {
 public:
  NoTtyStop() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTTOU);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~NoTtyStop() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  NoTtyStop(const NoTtyStop&) = delete;
  NoTtyStop& operator=(const NoTtyStop&) = delete;

 private:
  sigset_t old_{};
};

// Async-signal-safe: hooks write bytes, then our bytes, then the modes
// (unless the shell has the terminal already and set its own).
void leave_in_handler() {
  if (!g_taken) return;
  NoTtyStop no_stop;
  terminal_hooks::run_release();
  write_all(g_leave_bytes, g_leave_length);
  if (g_have_modes && in_foreground()) tcsetattr(g_fd, TCSADRAIN, &g_shell_modes);
  g_taken = 0;
}

void set_handler(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
}

void reraise(int sig) {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

// Async-signal-safe: the program's modes and screen again, drawn afresh at
// the next look at the keyboard.
void take_back_in_handler() {
  if (g_have_modes) tcsetattr(g_fd, TCSADRAIN, &g_prog_modes);
  write_all(g_enter_bytes, g_enter_length);
  g_taken = 1;
  g_left_by_signal = 0;
  g_need_redraw = 1;
}

void on_tstp(int sig) {
  int saved_errno = errno;
  bool was_taken = g_taken;
  leave_in_handler();
  if (was_taken) g_left_by_signal = 1;
  sig_atomic_t continues = g_continues;
  reraise(sig);
  // Continued: SIGCONT took the terminal back. Without a SIGCONT the stop
  // never happened: the kernel discards it in an orphaned process group (no
  // job control), where nobody could continue the program, so it stays on
  // its screen.
  if (g_continues == continues && g_left_by_signal) {
    NoTtyStop no_stop;
    take_back_in_handler();
  }
  set_handler(SIGTSTP, on_tstp);
  errno = saved_errno;
}

void on_cont(int) {
  int saved_errno = errno;
  g_continues = g_continues + 1;
  NoTtyStop no_stop;
  if (!in_foreground()) {
    // Continued in the background: the terminal is the shell's until the
    // next continue brings the program to the foreground.
    errno = saved_errno;
    return;
  }
  if (g_left_by_signal) {
    take_back_in_handler();
  } else if (g_taken && g_have_modes) {
    // Stopped without our knowing (SIGSTOP): the shell may have reset the modes.
    tcsetattr(g_fd, TCSADRAIN, &g_prog_modes);
  }
  g_need_redraw = 1;
  errno = saved_errno;
}

void on_end(int sig) {
  leave_in_handler();
  reraise(sig);
}

void on_winch(int) {
  g_resized = 1;
  g_size_reports = g_size_reports + 1;
}

void on_fatal(int sig, siginfo_t* info, void* context) {
  leave_in_handler();
  size_t i = 0;
  while (i < FATAL_COUNT && FATAL[i] != sig) ++i;
  if (i == FATAL_COUNT) return;
  // As if we had never been there: a fault that comes again (the faulting
  // instruction runs again on return) goes straight to the one before.
  const struct sigaction& before = g_fatal_before[i];
  sigaction(sig, &before, nullptr);
  g_fatal_installed[i] = false;
  if ((before.sa_flags & SA_SIGINFO) && before.sa_sigaction != nullptr) {
    before.sa_sigaction(sig, info, context);
  } else if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler != SIG_DFL &&
             before.sa_handler != SIG_IGN) {
    before.sa_handler(sig);
  } else {
    reraise(sig);
  }
}

void install_handlers() {
  for (size_t i = 0; i < sizeof HANDLED / sizeof HANDLED[0]; ++i)
    sigaction(HANDLED[i], nullptr, &g_old_actions[i]);
  set_handler(SIGTSTP, on_tstp);
  set_handler(SIGCONT, on_cont);
  set_handler(SIGTERM, on_end);
  set_handler(SIGHUP, on_end);
  set_handler(SIGWINCH, on_winch);
  for (size_t i = 0; i < FATAL_COUNT; ++i) {
    if (sigaction(FATAL[i], nullptr, &g_fatal_before[i]) != 0) continue;
    // A signal ignored on purpose stays ignored.
    if (!(g_fatal_before[i].sa_flags & SA_SIGINFO) && g_fatal_before[i].sa_handler == SIG_IGN)
      continue;
    struct sigaction sa {};
    sa.sa_sigaction = on_fatal;
    sigemptyset(&sa.sa_mask);
    // SA_ONSTACK: a stack overflow leaves no stack but an alternate one.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    g_fatal_installed[i] = sigaction(FATAL[i], &sa, nullptr) == 0;
  }
}

void restore_handlers() {
  for (size_t i = 0; i < sizeof HANDLED / sizeof HANDLED[0]; ++i)
    sigaction(HANDLED[i], &g_old_actions[i], nullptr);
  for (size_t i = 0; i < FATAL_COUNT; ++i) {
    if (g_fatal_installed[i]) sigaction(FATAL[i], &g_fatal_before[i], nullptr);
    g_fatal_installed[i] = false;
  }
}

// Holds the handlers back while ncurses is in the middle of its output.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : HANDLED) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalBlock() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t old_{};
};

void ensure_utf8_capable_locale() {
  const char* now = setlocale(LC_CTYPE, nullptr);
  if (now == nullptr || std::strcmp(now, "C") == 0 || std::strcmp(now, "POSIX") == 0)
    setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  // A locale that names no encoding: the terminal is taken to speak UTF-8.
  if (codeset == nullptr || std::strcmp(codeset, "ANSI_X3.4-1968") == 0)
    setlocale(LC_CTYPE, "C.UTF-8");
}

void append_cap(std::string* out, const char* cap) {
  if (cap != nullptr && cap != reinterpret_cast<const char*>(-1)) out->append(cap);
}

const char* string_cap(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return nullptr;
  return s;
}

void build_signal_bytes() {
  std::string leave;
  append_cap(&leave, string_cap("sgr0"));
  if (g_cursor_reset) leave.append(g_cursor_reset);
  append_cap(&leave, string_cap("cnorm"));
  if (const char* cup = string_cap("cup")) append_cap(&leave, tiparm(cup, g_rows - 1, 0));
  append_cap(&leave, string_cap("rmcup"));
  g_leave_length = std::min(leave.size(), sizeof g_leave_bytes);
  std::memcpy(g_leave_bytes, leave.data(), g_leave_length);
  std::string enter;
  append_cap(&enter, string_cap("smcup"));
  append_cap(&enter, string_cap("civis"));
  g_enter_length = std::min(enter.size(), sizeof g_enter_bytes);
  std::memcpy(g_enter_bytes, enter.data(), g_enter_length);
}

// The break, quit and flow-control characters become ordinary keys;
// Ctrl-Z keeps suspending.
void keys_as_bytes(termios* t) {
  t->c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ISTRIP);
  t->c_cc[VINTR] = _POSIX_VDISABLE;
  t->c_cc[VQUIT] = _POSIX_VDISABLE;
}

// The program's tty modes on top of what ncurses set.
void adjust_modes() {
  termios t{};
  if (tcgetattr(g_fd, &t) != 0) return;
  keys_as_bytes(&t);
  // Only input handling changes: no need to wait for the output to drain.
  tcsetattr(g_fd, TCSANOW, &t);
  def_prog_mode();
  g_prog_modes = t;
}

void check_size() {
  winsize ws{};
  if (ioctl(g_fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) {
    if (g_screen != nullptr) {
      g_rows = LINES;
      g_cols = COLS;
    }
    return;
  }
  if (g_screen != nullptr && (ws.ws_row != LINES || ws.ws_col != COLS))
    resizeterm(ws.ws_row, ws.ws_col);
  g_rows = ws.ws_row;
  g_cols = ws.ws_col;
}

void full_redraw_next() {
  if (g_screen != nullptr) {
    werase(stdscr);
    clearok(curscr, TRUE);
  }
  g_shadow_valid = false;
  g_margins_due = true;
  g_shown_shape = -1;
}

// The width the environment sets, or 0.
int ambiguous_width_from_environment() {
  const char* v = std::getenv("TOVA_AMBIGUOUS_WIDTH");
  if (v != nullptr && (std::strcmp(v, "1") == 0 || std::strcmp(v, "2") == 0)) return v[0] - '0';
  return 0;
}

void choose_ambiguous_width() {
  int set = ambiguous_width_from_environment();
  const char* codeset = nl_langinfo(CODESET);
  bool utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  g_ambiguous_width = set != 0 ? set : 1;
  // Only UTF-8 leaves the width to the terminal: a legacy encoding fixes it,
  // and the locale's own widths already say it. The answer comes as input,
  // so only a terminal that is also the keyboard is asked.
  bool ask = set == 0 && utf8 && g_target.out_fd < 0 && isatty(STDIN_FILENO) &&
             string_cap("u7") != nullptr;
  g_probe = ask ? Probe::Due : Probe::None;
}

// The probe's bytes, for the front of the frame.
std::string probe_bytes() {
  g_probe = Probe::Sent;
  std::string bytes;
  if (const char* cup = string_cap("cup")) append_cap(&bytes, tiparm(cup, PROBE_ROW - 1, 0));
  bytes += PROBE_CHAR;
  append_cap(&bytes, string_cap("u7"));
  return bytes;
}

void at_exit_restore();

// The first open's start: the terminal's descriptors, modes and
// description, which must be able to place the cursor; a terminal that
// cannot (dumb, a printer) would show nothing but a blank screen.
bool first_open_check() {
  ensure_utf8_capable_locale();
  int out = g_target.out_fd >= 0 ? g_target.out_fd : STDOUT_FILENO;
  int out_copy = fcntl(out, F_DUPFD_CLOEXEC, 3);
  int in_copy = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  if (in_copy < 0) in_copy = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (out_copy < 0 || in_copy < 0) return false;
  g_out_file = fdopen(out_copy, "w");
  g_in_file = fdopen(in_copy, "r");
  if (g_out_file == nullptr || g_in_file == nullptr) return false;
  g_fd = out_copy;
  g_have_modes = tcgetattr(g_fd, &g_shell_modes) == 0;
  g_prog_modes = g_shell_modes;
  g_term_type = g_target.term_type;
  if (g_term_type == nullptr) {
    const char* env = std::getenv("TERM");
    g_term_type = (env && *env) ? env : nullptr;
  }
  g_repeat_source = repeat_from_environment(g_term_type, std::getenv("TMUX"), std::getenv("STY"));
  g_caps.repeat = g_repeat_source.repeat;
  int error = 0;
  if (g_term_type != nullptr && setupterm(g_term_type, g_fd, &error) == OK) {
    g_description = cur_term;
    if (string_cap("cup") != nullptr) {
      if (!g_at_exit_registered) {
        std::atexit(at_exit_restore);
        g_at_exit_registered = true;
      }
      return true;
    }
    del_curterm(g_description);
    g_description = nullptr;
  }
  std::fclose(g_out_file);
  std::fclose(g_in_file);
  g_out_file = g_in_file = nullptr;
  return false;
}

// What ncurses' has_colors() and use_default_colors() will find in the
// description, for a frame drawn before its screen is made.
void colours_from_description() {
  bool pairs =
      tigetnum(const_cast<char*>("colors")) >= 8 && tigetnum(const_cast<char*>("pairs")) > 0;
  bool set = (string_cap("setaf") && string_cap("setab")) ||
             (string_cap("setf") && string_cap("setb")) || string_cap("scp");
  g_colours = pairs && set;
  g_white_pair = g_colours && (string_cap("op") || string_cap("oc")) ? 8 : 0;
  g_cursor_style = string_cap("Ss");
  g_cursor_reset = string_cap("Se");
}

// ncurses' screen over the terminal (or over what stands in for it in
// g_fd while it is made).
bool make_screen() {
  // ncurses catches SIGINT for itself when nobody has; the program's own
  // break handling must decide about SIGINT, so its state is put back.
  struct sigaction int_before {};
  sigaction(SIGINT, nullptr, &int_before);
  g_screen = newterm(g_term_type, g_out_file, g_in_file);
  sigaction(SIGINT, &int_before, nullptr);
  if (g_screen == nullptr) return false;
  set_term(g_screen);
  bool colours = false;
  short white_pair = 0;
  if (has_colors()) {
    start_color();
    static const short ANSI[8] = {COLOR_BLACK, COLOR_RED,     COLOR_GREEN, COLOR_YELLOW,
                                  COLOR_BLUE,  COLOR_MAGENTA, COLOR_CYAN,  COLOR_WHITE};
    for (short i = 0; i < 8; ++i) init_pair(static_cast<short>(i + 1), ANSI[i], COLOR_BLACK);
    colours = true;
    white_pair = use_default_colors() == OK ? 8 : 0;
  }
  // A frame drawn from the description alone used what it said.
  if (colours != g_colours || white_pair != g_white_pair) g_need_redraw = 1;
  g_colours = colours;
  g_white_pair = white_pair;
  g_cursor_style = string_cap("Ss");
  g_cursor_reset = string_cap("Se");
  if (g_description != nullptr && g_description != cur_term) del_curterm(g_description);
  g_description = nullptr;
  return true;
}

// Until ncurses sets the program's modes after the first frame: keys are
// neither echoed nor held for a line, the break, quit and flow-control
// characters are keys, and a line feed adds no carriage return.
void early_modes() {
  if (!g_have_modes) return;
  termios t = g_shell_modes;
  keys_as_bytes(&t);
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
  t.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
  t.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(g_fd, TCSANOW, &t) == 0) g_prog_modes = t;
}

void set_modes() {
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  typeahead(-1);  // nobody reads keys through ncurses; never hold output back
  scrollok(stdscr, FALSE);
  idlok(stdscr, FALSE);
  leaveok(stdscr, TRUE);
  adjust_modes();
}

void write_cursor_style(int shape) {
  if (g_cursor_style == nullptr) return;
  std::fflush(g_out_file);
  const char* s = tiparm(g_cursor_style, shape == 2 ? 4 : 2);
  if (s) write_all(s, std::strlen(s));
}

void show_cursor(const CursorState& cursor) {
  int shape = cursor.shape;
  bool placed = shape != 0 && cursor.row >= 0 && cursor.row < g_rows && cursor.col >= 0 &&
                cursor.col < g_cols;
  if (!placed) shape = 0;
  if (shape != g_shown_shape) {
    if (g_shown_shape == -1) curs_set(shape == 0 ? 1 : 0);  // make curs_set send its bytes
    curs_set(shape == 0 ? 0 : 1);
  }
  if (placed) {
    leaveok(stdscr, FALSE);
    wmove(stdscr, cursor.row, cursor.col);
  } else {
    leaveok(stdscr, TRUE);
  }
}

// Every cell of the screen is on black. Where the terminal has colours of
// its own (pair 0), no cell uses them: a cleared screen is then cleared
// quickly and every cell drawn once over it; without such colours ncurses
// clears in white on black by writing spaces over the whole screen before
// drawing. Otherwise pair 0 is white on black, which needs no colour change.
int colour_pair(uint8_t attr) {
  int ansi =
      ((attr & ATTR_RED) ? 1 : 0) | ((attr & ATTR_GREEN) ? 2 : 0) | ((attr & ATTR_BLUE) ? 4 : 0);
  return ansi == COLOR_WHITE ? g_white_pair : ansi + 1;
}

const CachedText& text_of(uint16_t code, const Glyph& g) {
  CachedText* slot = &g_one_byte_text[code & 0xFF];
  if (code >= 0x100) {
    // The JIS row and cell, counted densely.
    unsigned dense = (code & 0x7Fu) * 94u + ((code >> 8) & 0xFFu);
    CachedTwoByte& two = g_two_byte_text[dense % TWO_BYTE_SLOTS];
    if (two.code != code) two = CachedTwoByte{code, {}};
    slot = &two.text;
  }
  if (slot->count == 0) {
    TerminalText t = terminal_text(g.glyph, g.cells, g_ambiguous_width);
    *slot = CachedText{{t.chars[0], t.chars[1]}, t.count};
  }
  return *slot;
}

// Everything after the description goes out through a writer of our own
// where the terminal speaks ECMA-48 (terminal_frame.h); elsewhere ncurses
// draws.

GlyphTable& glyphs() {
  if (!g_glyphs || g_glyphs->ambiguous_width() != g_ambiguous_width)
    g_glyphs = std::make_unique<GlyphTable>(nl_langinfo(CODESET), g_ambiguous_width);
  return *g_glyphs;
}

bool cap_is(const char* name, const char* expected) {
  const char* s = string_cap(name);
  return s != nullptr && std::strcmp(s, expected) == 0;
}

bool param_cap_is(const char* name, int value, const char* expected) {
  const char* s = string_cap(name);
  if (s == nullptr) return false;
  const char* done = tiparm(s, value);
  return done != nullptr && std::strcmp(done, expected) == 0;
}

void choose_wire() {
  g_wire_state = WireState{};
  const char* sgr0 = string_cap("sgr0");
  bool ecma = cap_is("rev", "\x1b[7m") && sgr0 != nullptr &&
              (std::strstr(sgr0, "\x1b[m") || std::strstr(sgr0, "\x1b[0m"));
  if (g_colours)
    ecma = ecma && param_cap_is("setaf", 1, "\x1b[31m") && param_cap_is("setab", 0, "\x1b[40m");
  // Attributes that the terminal drops next to colours are ncurses' to
  // stand in for; and where writing the last cell of the screen scrolls,
  // ncurses knows the way round.
  bool plain_video = tigetnum(const_cast<char*>("ncv")) <= 0;
  bool corner_safe =
      tigetflag(const_cast<char*>("am")) <= 0 || tigetflag(const_cast<char*>("xenl")) > 0;
  g_wire_on = ecma && plain_video && corner_safe && string_cap("cup") != nullptr;
  if (!g_wire_on) return;
  // Output that is no terminal (a file standing in for one) adds nothing.
  termios t{};
  bool adds_cr =
      tcgetattr(g_fd, &t) == 0 ? (t.c_oflag & OPOST) && (t.c_oflag & ONLCR) : errno != ENOTTY;
  Repeat repeat = g_caps.repeat;
  g_caps = caps_from_description(g_colours, adds_cr);
  g_caps.repeat = repeat;
}

// ncurses' own output takes the terminal in its normal attributes, as its
// last update left them.
void wire_hand_to_ncurses() {
  WireState& s = g_wire_state;
  if (!g_wire_on) return;
  if (!s.sgr_known || !(s.style == CellStyle{})) {
    std::fflush(g_out_file);
    write_all(g_caps.sgr0.data(), g_caps.sgr0.size());
  }
  s = WireState{};
}

attr_t curses_attrs(uint8_t attr) {
  attr_t a = A_NORMAL;
  if (attr & ATTR_BLINK) a |= A_BLINK;
  if (attr & ATTR_REVERSE) a |= A_REVERSE;
  if (attr & ATTR_UNDERLINE) a |= A_UNDERLINE;
  return a;
}

const CachedText& shown_text(const uint16_t* chars, const Glyph& g) {
  static const CachedText BLANKS[2] = {{{U' ', 0}, 1}, {{U' ', U' '}, 2}};
  return (g.attr & ATTR_VISIBLE) && g.glyph != 0 ? text_of(chars[g.col], g) : BLANKS[g.cells - 1];
}

// A row goes to ncurses in one call: a character per element, a wide one
// taking its two columns by itself.
void render_row(int row, const uint16_t* chars, const uint16_t* attrs) {
  int columns = std::min(COLUMNS, g_cols);
  cchar_t cells[COLUMNS];
  int count = 0;
  auto put = [&](char32_t glyph, attr_t a, short pair) {
    wchar_t text[2] = {static_cast<wchar_t>(glyph), L'\0'};
    setcchar(&cells[count++], text, a, pair, nullptr);
  };
  split_row(chars, attrs, COLUMNS, [&](const Glyph& g) {
    if (g.col >= columns) return;
    attr_t a = curses_attrs(g.attr);
    short pair = g_colours ? static_cast<short>(colour_pair(g.attr)) : 0;
    const CachedText& t = shown_text(chars, g);
    bool room_for_two = g.col + 1 < columns;
    // A wide character cut by the terminal's right edge would wrap.
    put(t.count == 1 && g.cells == 2 && !room_for_two ? U' ' : t.chars[0], a, pair);
    if (t.count == 2 && room_for_two) put(t.chars[1], a, pair);
  });
  mvwadd_wchnstr(stdscr, row, 0, cells, count);
}

// Everything of the terminal beyond the VRAM (right of column 80, below the
// last line) is blank in the screen's black rather than the terminal's own
// colour.
void clear_margins() {
  cchar_t blank;
  wchar_t space[2] = {L' ', L'\0'};
  setcchar(&blank, space, A_NORMAL, g_colours ? static_cast<short>(colour_pair(0)) : 0, nullptr);
  int rows = std::min(g_lines, g_rows);
  for (int r = 0; r < g_rows; ++r) {
    int from = r < rows ? COLUMNS : 0;
    for (int c = from; c < g_cols; ++c) mvwadd_wch(stdscr, r, c, &blank);
  }
}

// While it lives, g_fd names a pseudo-terminal of our own, in the
// terminal's modes and size, instead of the terminal: what ncurses sends
// meanwhile goes nowhere. in_place() is false where none could be had.
class TerminalAside {
 public:
  TerminalAside() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[64];
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0 &&
        ptsname_r(master_, name, sizeof name) == 0)
      slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) return;
    if (g_have_modes) tcsetattr(slave_, TCSANOW, &g_shell_modes);
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(g_rows);
    ws.ws_col = static_cast<unsigned short>(g_cols);
    ioctl(slave_, TIOCSWINSZ, &ws);
    real_ = fcntl(g_fd, F_DUPFD_CLOEXEC, 3);
    in_place_ = real_ >= 0 && dup3(slave_, g_fd, O_CLOEXEC) >= 0;
  }
  ~TerminalAside() {
    if (in_place_) dup3(real_, g_fd, O_CLOEXEC);
    for (int fd : {real_, slave_, master_})
      if (fd >= 0) ::close(fd);
  }
  TerminalAside(const TerminalAside&) = delete;
  TerminalAside& operator=(const TerminalAside&) = delete;
  bool in_place() const { return in_place_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  int real_ = -1;
  bool in_place_ = false;
};

// Until its screen has once been left and taken back, ncurses sends its
// output at every cursor movement: a frame would reach the terminal in
// dozens of pieces. That first leave and return is made, before anything is
// drawn, against a pseudo-terminal of our own, so the user's terminal is
// spared the alternate screen left and entered again and a cleared screen
// that the first frame clears anyway. ncurses then believes the screen
// blank, the cursor at the top left and hidden, and the first frame starts
// by clearing, which homes the cursor; the hidden cursor is owed to the
// terminal (true is returned). Blank means the terminal's own colours here,
// so without them the leave is real.
bool leave_once() {
  if (g_white_pair == 0 || string_cap("clear") == nullptr || string_cap("civis") == nullptr) {
    endwin();
    return false;
  }
  TerminalAside aside;
  endwin();
  if (!aside.in_place()) return false;
  doupdate();
  curs_set(0);
  return true;
}

// What ncurses sends when it makes its screen, from the description: the
// character sets, the alternate screen, the whole screen to scroll, plain
// attributes, no insert mode, the terminal's own colours, the cursor keys
// in their normal mode, and the cursor hidden.
void send_screen_start() {
  std::string bytes;
  append_cap(&bytes, string_cap("enacs"));
  append_cap(&bytes, string_cap("smcup"));
  if (const char* csr = string_cap("csr")) append_cap(&bytes, tiparm(csr, 0, g_rows - 1));
  append_cap(&bytes, string_cap("sgr0"));
  append_cap(&bytes, string_cap("rmir"));
  if (g_colours) append_cap(&bytes, string_cap("op"));
  append_cap(&bytes, string_cap("rmkx"));
  append_cap(&bytes, string_cap("civis"));
  write_all(bytes.data(), bytes.size());
}

// After the first frame: ncurses' screen, made against a pseudo-terminal of
// our own in the terminal's modes and size, so that what it sends on the
// way (sent already by send_screen_start) stays off the user's terminal;
// then the program's modes.
void finish_first_open() {
  g_first_frame_due = false;
  bool made;
  bool aside_in_place;
  {
    TerminalAside aside;
    aside_in_place = aside.in_place();
    made = make_screen();
    if (made) {
      curs_set(0);
      std::fflush(g_out_file);
    }
  }
  if (!made) {
    // The description was read, so only a lack of memory gets here.
    static const char MESSAGE[] = "the terminal could not be set up\n";
    if (::write(STDERR_FILENO, MESSAGE, sizeof MESSAGE - 1) < 0) {
    }
    std::exit(EXIT_FAILURE);
  }
  // Made on the terminal itself, ncurses' start wiped the frame.
  if (!aside_in_place) g_need_redraw = 1;
  set_modes();
  // The modes may let a line feed go down without a carriage return.
  WireState sent = g_wire_state;
  choose_wire();
  g_wire_state = sent;
  check_size();
  build_signal_bytes();
}

void take_back() {
  set_modes();
  check_size();
  full_redraw_next();
  // A child or a shell had the terminal: its attributes are theirs.
  g_wire_state.sgr_known = false;
  g_lent = false;
  g_taken = 1;
}

void draw(const uint16_t* chars, const uint16_t* attrs, const CursorState& cursor) {
  bool hooks_due = false;
  if (g_lent) {
    // The next refresh restores the program's modes and the screen.
    take_back();
    hooks_due = true;
  }
  if (g_takeover_due) {
    g_takeover_due = false;
    hooks_due = true;
  }
  if (g_need_redraw) {
    g_need_redraw = 0;
    full_redraw_next();
    g_wire_state.sgr_known = false;
    hooks_due = true;
  }
  if (g_resized) {
    g_resized = 0;
    check_size();
    full_redraw_next();
  }
  // Where the terminal speaks ECMA-48 everything goes by our writer, a whole
  // frame as a clear and every cell over it; elsewhere ncurses draws.
  bool whole = !g_shadow_valid;
  bool by_wire = g_wire_on && (!whole || !g_caps.clear.empty());
  std::string wire_out;
  if (!by_wire) wire_hand_to_ncurses();
  if (g_wire_on && whole && g_screen != nullptr) clearok(curscr, TRUE);
  // Sent before a frame that clears the screen, which wipes the character;
  // in one write with it where the writer sends the frame.
  if (g_probe == Probe::Due && whole) {
    if (by_wire) {
      wire_out = probe_bytes();
    } else {
      std::string bytes = probe_bytes();
      std::fflush(g_out_file);
      write_all(bytes.data(), bytes.size());
    }
  }
  int rows = std::min(g_lines, g_rows);
  if (by_wire) {
    FrameView next{chars, attrs};
    FrameView shown{g_shadow_chars, g_shadow_attrs};
    wire_out += write_frame(whole ? nullptr : &shown, next, WireSize{g_lines, g_rows, g_cols},
                            g_caps, glyphs(), g_wire_state);
    if (whole) g_margins_due = false;
    std::memcpy(g_shadow_chars, chars, sizeof(uint16_t) * COLUMNS * rows);
    std::memcpy(g_shadow_attrs, attrs, sizeof(uint16_t) * COLUMNS * rows);
  } else {
    if (g_margins_due) {
      g_margins_due = false;
      clear_margins();
    }
    for (int r = 0; r < rows; ++r) {
      const uint16_t* c = chars + index(0, r);
      const uint16_t* a = attrs + index(0, r);
      uint16_t* sc = g_shadow_chars + index(0, r);
      uint16_t* sa = g_shadow_attrs + index(0, r);
      if (g_shadow_valid && std::memcmp(c, sc, COLUMNS * 2) == 0 &&
          std::memcmp(a, sa, COLUMNS * 2) == 0)
        continue;
      render_row(r, c, a);
      std::memcpy(sc, c, COLUMNS * 2);
      std::memcpy(sa, a, COLUMNS * 2);
    }
  }
  g_shadow_valid = true;
  int shape_before = g_shown_shape;
  int shape = cursor.shape;
  if (!(shape != 0 && cursor.row >= 0 && cursor.row < g_rows && cursor.col >= 0 &&
        cursor.col < g_cols))
    shape = 0;
  if (by_wire) {
    // A cursor that goes is hidden before the drawing, one that comes is
    // shown after it, in its place.
    bool hide_first = shape == 0 && shape_before != 0;
    if (hide_first) show_cursor(cursor);
    if (shape != 0) {
      wire_out += write_move(g_wire_state, cursor.row, cursor.col, g_caps, g_rows);
      g_wire_state.row = cursor.row;
      g_wire_state.col = cursor.col;
    }
    std::fflush(g_out_file);
    write_all(wire_out.data(), wire_out.size());
    if (g_first_frame_due) finish_first_open();
    if (!hide_first) show_cursor(cursor);
  } else {
    show_cursor(cursor);
    wnoutrefresh(stdscr);
    doupdate();
  }
  if (shape != shape_before && shape != 0) write_cursor_style(shape);
  g_shown_shape = shape;
  std::fflush(g_out_file);
  if (g_hide_owed) {
    g_hide_owed = false;
    const char* hide = string_cap("civis");
    if (shape == 0 && hide) write_all(hide, std::strlen(hide));
  }
  if (hooks_due) terminal_hooks::run_takeover();
}

void give_back() {
  g_hide_owed = false;
  wire_hand_to_ncurses();
  terminal_hooks::run_release();
  if (g_cursor_reset) {
    std::fflush(g_out_file);
    write_all(g_cursor_reset, std::strlen(g_cursor_reset));
  }
  curs_set(1);
  endwin();
  g_taken = 0;
}

class TerminalBackend : public ScreenBackend {
 public:
  bool present() override {
    if (g_target.out_fd >= 0) return true;
    return isatty(STDOUT_FILENO) && isatty(STDIN_FILENO);
  }

  Geometry probe() override {
    int fd = g_target.out_fd >= 0 ? g_target.out_fd : STDOUT_FILENO;
    winsize ws{};
    if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
      return {ws.ws_col, ws.ws_row};
    Geometry g;
    if (const char* l = std::getenv("LINES")) g.lines = std::max(1, std::atoi(l));
    if (const char* c = std::getenv("COLUMNS")) g.columns = std::max(1, std::atoi(c));
    return g;
  }

  bool open(int lines) override {
    if (g_open) return true;
    g_lines = lines;
    install_handlers();
    SignalBlock block;
    if (g_screen == nullptr) {
      if (!first_open_check()) {
        restore_handlers();
        return false;
      }
      colours_from_description();
      choose_wire();
      check_size();
      choose_ambiguous_width();
      if (g_wire_on && !g_caps.clear.empty()) {
        // Our writer sends the first frame whole: ncurses' screen waits.
        g_first_frame_due = true;
        early_modes();
        choose_wire();
        build_signal_bytes();
        send_screen_start();
      } else {
        if (!make_screen()) {
          del_curterm(g_description);
          g_description = nullptr;
          std::fclose(g_out_file);
          std::fclose(g_in_file);
          g_out_file = g_in_file = nullptr;
          restore_handlers();
          return false;
        }
        set_modes();
        // After the modes: the writer asks them whether a line feed adds a
        // carriage return; a change of modes waits until the terminal has
        // taken what was sent, and a real leave sends.
        choose_wire();
        g_hide_owed = leave_once();
        check_size();
        build_signal_bytes();
        curs_set(0);
      }
    } else {
      set_term(g_screen);
      g_have_modes = tcgetattr(g_fd, &g_shell_modes) == 0;
      set_modes();
      choose_wire();
      check_size();
      build_signal_bytes();
      curs_set(0);
    }
    full_redraw_next();
    g_shown_shape = 0;
    std::fflush(g_out_file);
    // The first frame is whatever the program draws before it first looks
    // at the keyboard: a blank screen sent now would only be sent again.
    mark_waiting();
    g_open = true;
    g_lent = false;
    g_need_redraw = 0;
    g_resized = 0;
    g_taken = 1;
    // The keyboard's modes follow the first frame rather than delay it: no
    // key is read before the frame is sent.
    g_takeover_due = true;
    return true;
  }

  void close() override {
    if (!g_open) return;
    {
      SignalBlock block;
      if (g_first_frame_due) finish_first_open();
      set_term(g_screen);
      if (g_taken && !g_lent) give_back();
      g_open = false;
      g_lent = false;
      g_takeover_due = false;
      g_left_by_signal = 0;
      g_taken = 0;
      restore_handlers();
    }
  }

  void flush(const uint16_t*, const uint16_t*, const CursorState& cursor) override {
    if (!g_open) return;
    g_cursor = cursor;
    if (g_lent) {
      send();
      return;
    }
    mark_waiting();
  }

  void service() override {
    // What merely waits goes with the keyboard's next look, after the poll
    // has updated the clock: one frame, not two.
    if (g_open && (g_lent || g_need_redraw || g_resized)) send();
  }

  void show_waiting() override {
    if (g_open && g_waiting && !g_lent) send();
  }

  void catch_up() override {
    if (!g_open || !g_waiting || g_lent) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long waited = (now.tv_sec - g_waiting_since.tv_sec) * 1000000000L +
                  (now.tv_nsec - g_waiting_since.tv_nsec);
    if (waited >= CATCH_UP_NS) send();
  }

  void invalidate() override { g_shadow_valid = false; }

  void set_lines(int lines) override {
    g_lines = lines;
    if (!g_open) return;
    SignalBlock block;
    if (g_screen != nullptr) set_term(g_screen);
    full_redraw_next();
  }

  bool size_may_have_changed() override {
    sig_atomic_t reports = g_size_reports;
    if (reports == g_size_reports_seen) return false;
    g_size_reports_seen = reports;
    return true;
  }

  void suspend() override {
    if (!g_open || g_lent) return;
    if (g_first_frame_due) {
      SignalBlock block;
      finish_first_open();
    }
    // The child gets the terminal; the program's screen is drawn afresh
    // when it comes back.
    g_waiting = false;
    SignalBlock block;
    set_term(g_screen);
    if (g_taken) give_back();
    g_lent = true;
  }

  bool is_suspended() override { return g_open && g_lent; }

  void tone(int ms, int) override {
    if (ms <= 0) return;
    if (g_open && !g_lent && g_taken) {
      show_waiting();
      SignalBlock block;
      if (g_first_frame_due) finish_first_open();
      set_term(g_screen);
      beep();
      std::fflush(g_out_file);
    } else {
      write_all("\a", 1);
    }
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
  }

  void console_text(const char* sjis, size_t count) override { console::write(sjis, count); }

  void console_clear() override { console::puts("\x1b[2J\x1b[H"); }

 private:
  static void mark_waiting() {
    if (g_waiting) return;
    g_waiting = true;
    clock_gettime(CLOCK_MONOTONIC, &g_waiting_since);
  }

  static void send() {
    SignalBlock block;
    if (g_screen != nullptr) set_term(g_screen);
    g_waiting = false;
    draw(vram::chars(), vram::attrs(), g_cursor);
  }
};

void at_exit_restore() { terminal_backend().close(); }

}  // namespace

ScreenBackend& terminal_backend() {
  static TerminalBackend backend;
  return backend;
}

void set_terminal_target(const TerminalTarget& target) {
  if (g_screen == nullptr) g_target = target;
}

void cursor_report(int row, int col) {
  if (g_probe != Probe::Sent || row != PROBE_ROW) return;
  g_probe = Probe::None;
  int width = col - 1;
  if ((width != 1 && width != 2) || width == g_ambiguous_width) return;
  g_ambiguous_width = width;
  forget_terminal_texts();
  g_need_redraw = 1;
}

void terminal_version(const char* version) {
  g_caps.repeat = repeat_from_version(g_repeat_source, version);
}

int ambiguous_width() { return g_ambiguous_width; }

}  // namespace vram

// ncurses places every character by wcwidth(). On a terminal that draws the
// ambiguous characters two columns wide the C library's answer is wrong for
// them, and ncurses would misplace the rest of the row; so the program
// answers with the terminal's width.
extern "C" int wcwidth(wchar_t c) noexcept {
  if (vram::g_ambiguous_width == 2 && c > 0 && vram::is_ambiguous_width(static_cast<char32_t>(c))) {
    int width = wcswidth(&c, 1);
    return width == 1 ? 2 : width;
  }
  return wcswidth(&c, 1);
}
