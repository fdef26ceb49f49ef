// The terminal back end: one session that shows the text VRAM in the user's
// terminal through the frame writer (terminal_frame.h), on the terminal's
// terminfo description alone, and gives the terminal back in its own state
// on every way out (close, a child program, exit, SIGTERM, SIGHUP, suspend,
// and a crash: SIGSEGV, SIGBUS, SIGABRT).
//
// ncurses' screen is never made: every terminal that can place the cursor
// is drawn by the writer, with ECMA-48 attributes where the description
// says so and with the description's own escapes elsewhere.
//
// The terminal's modes while the screen is up: no canonical input, no echo,
// no CR/NL translation in either direction, IXON/IXOFF off and the
// VINTR/VQUIT characters disabled (Ctrl-C, Ctrl-\, Ctrl-S and Ctrl-Q reach
// the keyboard as bytes; Ctrl-Z still suspends). Nothing here reads input.
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/screen_backend.h"
#include "platform/screen_glyphs.h"
#include "platform/terminal_frame.h"
#include "platform/terminal_hooks.h"
#include "terminal_caps.h"
#include "terminal_keys.h"

// From <term.h>, whose capability macros (lines, columns and the rest)
// would rename ordinary words of this file.
extern "C" {
struct term;
int setupterm(const char* type, int fd, int* error);
int tigetnum(const char* name);
char* tiparm(const char* cap, ...);
}

namespace vram {
namespace {

constexpr int HANDLED[] = {SIGTSTP, SIGCONT, SIGTERM, SIGHUP, SIGWINCH};
constexpr size_t HANDLED_COUNT = sizeof HANDLED / sizeof HANDLED[0];
// A crash: never blocked, and whoever handled it before (a sanitizer, the
// default's core dump) still gets it after the terminal is restored.
constexpr int FATAL[] = {SIGSEGV, SIGBUS, SIGABRT};
constexpr size_t FATAL_COUNT = sizeof FATAL / sizeof FATAL[0];

// How long drawing may wait while the program works without looking at the
// keyboard: short enough to pass for at once, long enough for a burst.
constexpr long CATCH_UP_NS = 20 * 1000000L;
constexpr int PROBE_ROW = 2;                   // 1-based; a report of line 1 could be a modified F3
constexpr char PROBE_CHAR[] = "\xe2\x97\x8b";  // ○, as the list marks are

// A capability with up to two numeric parameters ("" when it gives none).
std::string with_params(const std::string& cap, int a, int b = 0) {
  if (cap.empty()) return "";
  const char* done = tiparm(cap.c_str(), a, b);
  return done ? done : "";
}

// Async-signal-safe.
void write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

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

// Holds the handlers back while the session changes its state.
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

// The terminal's modes: the user's, saved when the session takes the
// terminal, and the program's on top of them. leave() puts the saved ones
// back exactly; it is async-signal-safe.
class TerminalModes {
 public:
  void save(int fd) {
    fd_ = fd;
    saved_ok_ = tcgetattr(fd, &saved_) == 0;
    program_ = saved_;
    if (!saved_ok_) return;
    termios& t = program_;
    // The break, quit and flow-control characters become ordinary keys;
    // Ctrl-Z keeps suspending.
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ISTRIP | ICRNL | INLCR | IGNCR);
    t.c_cc[VINTR] = _POSIX_VDISABLE;
    t.c_cc[VQUIT] = _POSIX_VDISABLE;
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
    // A line feed goes straight down, as the writer's moves take it.
    t.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
  }
  bool saved() const { return saved_ok_; }
  void enter() const {
    if (saved_ok_) tcsetattr(fd_, TCSADRAIN, &program_);
  }
  void leave() const {
    if (saved_ok_) tcsetattr(fd_, TCSADRAIN, &saved_);
  }

 private:
  int fd_ = -1;
  bool saved_ok_ = false;
  termios saved_{};
  termios program_{};
};

// A fixed block of bytes that a signal handler can write.
struct HandlerBytes {
  char bytes[256] = {};
  size_t length = 0;
  void set(const std::string& s) {
    length = std::min(s.size(), sizeof bytes);
    std::memcpy(bytes, s.data(), length);
  }
};

class TerminalSession;
// The one session of the process, made on first use and never ended: the
// signal handlers and the restore at exit reach it whenever they run, and
// the terminal it took is the process's, whichever run the program is in.
std::atomic<TerminalSession*> g_session{nullptr};

enum class Probe : uint8_t { None, Due, Sent };

class TerminalSession : public ScreenBackend {
 public:
  TerminalSession() = default;
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // --- ScreenBackend ------------------------------------------------------

  bool present() override {
    if (target_.out_fd >= 0) return true;
    return isatty(STDOUT_FILENO) && isatty(STDIN_FILENO);
  }

  Geometry probe() override {
    int fd = target_.out_fd >= 0 ? target_.out_fd : STDOUT_FILENO;
    winsize ws{};
    if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
      return {ws.ws_col, ws.ws_row};
    Geometry g;
    if (const char* l = std::getenv("LINES")) g.lines = std::max(1, std::atoi(l));
    if (const char* c = std::getenv("COLUMNS")) g.columns = std::max(1, std::atoi(c));
    return g;
  }

  bool open(int lines) override {
    if (open_) return true;
    lines_ = lines;
    install_handlers();
    SignalBlock block;
    if (fd_ < 0 && !read_description()) {
      restore_handlers();
      return false;
    }
    modes_.save(fd_);
    check_size();
    choose_ambiguous_width();
    modes_.enter();
    build_handler_bytes();
    // The alternate screen, the whole of it to scroll, plain attributes and
    // the cursor hidden; the first frame clears it.
    std::string start = smcup_;
    start += with_params(csr_, 0, rows_ - 1) + caps_.sgr0 + civis_;
    write_all(fd_, start.data(), start.size());
    full_redraw_next();
    shown_shape_ = 0;
    wire_ = WireState{};
    // The first frame is whatever the program draws before it first looks
    // at the keyboard: a blank screen sent now would only be sent again.
    mark_waiting();
    open_ = true;
    lent_ = false;
    need_redraw_ = 0;
    resized_ = 0;
    taken_ = 1;
    // The keyboard's modes follow the first frame rather than delay it: no
    // key is read before the frame is sent.
    takeover_due_ = true;
    return true;
  }

  void close() override {
    if (!open_) return;
    SignalBlock block;
    if (taken_ && !lent_) give_back();
    open_ = false;
    lent_ = false;
    takeover_due_ = false;
    left_by_signal_ = 0;
    taken_ = 0;
    restore_handlers();
  }

  void flush(const uint16_t*, const uint16_t*, const CursorState& cursor) override {
    if (!open_) return;
    cursor_ = cursor;
    if (lent_) {
      send();
      return;
    }
    mark_waiting();
  }

  void service() override {
    // What merely waits goes with the keyboard's next look, after the poll
    // has updated the clock: one frame, not two.
    if (open_ && (lent_ || need_redraw_ || resized_)) send();
  }

  void show_waiting() override {
    if (open_ && waiting_ && !lent_) send();
  }

  void catch_up() override {
    if (!open_ || !waiting_ || lent_) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long waited =
        (now.tv_sec - waiting_since_.tv_sec) * 1000000000L + (now.tv_nsec - waiting_since_.tv_nsec);
    if (waited >= CATCH_UP_NS) send();
  }

  void invalidate() override { shadow_valid_ = false; }

  void set_lines(int lines) override {
    lines_ = lines;
    if (open_) full_redraw_next();
  }

  bool size_may_have_changed() override {
    sig_atomic_t reports = size_reports_;
    if (reports == size_reports_seen_) return false;
    size_reports_seen_ = reports;
    return true;
  }

  void suspend() override {
    if (!open_ || lent_) return;
    // The child gets the terminal; the program's screen is drawn afresh
    // when it comes back.
    waiting_ = false;
    SignalBlock block;
    if (taken_) give_back();
    lent_ = true;
  }

  bool is_suspended() override { return open_ && lent_; }

  void tone(int ms, int) override {
    if (ms <= 0) return;
    if (open_ && !lent_ && taken_) {
      show_waiting();
      write_all(fd_, bel_.data(), bel_.size());
    } else {
      write_all(STDOUT_FILENO, "\a", 1);
    }
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
  }

  void console_text(const char* sjis, size_t count) override { console::write(sjis, count); }

  void console_clear() override { console::puts("\x1b[2J\x1b[H"); }

  // --- Reports from the keyboard --------------------------------------------

  void set_target(const TerminalTarget& target) {
    if (fd_ < 0) target_ = target;
  }

  void cursor_report(int row, int col) {
    if (probe_ != Probe::Sent || row != PROBE_ROW) return;
    probe_ = Probe::None;
    int width = col - 1;
    if ((width != 1 && width != 2) || width == ambiguous_width_) return;
    ambiguous_width_ = width;
    glyphs_.reset();
    need_redraw_ = 1;
  }

  void version_report(const char* version) {
    caps_.repeat = repeat_from_version(repeat_source_, version);
  }

  int ambiguous_width() const { return ambiguous_width_; }

  keyboard::detail::TerminalInput& input() { return input_; }
  terminal_hooks::Table& hooks() { return hooks_; }

  // --- Signals ----------------------------------------------------------------

  // Async-signal-safe: hooks write bytes, then our bytes, then the modes
  // (unless the shell has the terminal already and set its own).
  void leave_in_handler() {
    if (!taken_) return;
    NoTtyStop no_stop;
    terminal_hooks::run_release();
    write_all(fd_, leave_.bytes, leave_.length);
    if (in_foreground()) modes_.leave();
    taken_ = 0;
  }

  // Async-signal-safe: the program's modes and screen again, drawn afresh at
  // the next look at the keyboard.
  void take_back_in_handler() {
    modes_.enter();
    write_all(fd_, enter_.bytes, enter_.length);
    taken_ = 1;
    left_by_signal_ = 0;
    need_redraw_ = 1;
  }

  void on_tstp(int sig);
  void on_cont();
  void on_fatal(int sig, siginfo_t* info, void* context);
  void on_winch() {
    resized_ = 1;
    size_reports_ = size_reports_ + 1;
  }

  static void at_exit_restore() {
    if (TerminalSession* s = g_session.load()) s->close();
  }

 private:
  // The first open's start: the terminal's descriptor and description,
  // which must be able to place the cursor; a terminal that cannot (dumb, a
  // printer) would show nothing but a blank screen.
  bool read_description() {
    ensure_locale();
    int out = target_.out_fd >= 0 ? target_.out_fd : STDOUT_FILENO;
    int fd = fcntl(out, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return false;
    const char* type = target_.term_type;
    if (type == nullptr) {
      const char* env = std::getenv("TERM");
      type = (env && *env) ? env : nullptr;
    }
    int error = 0;
    if (type == nullptr || setupterm(type, fd, &error) != 0 || description_string("cup").empty()) {
      ::close(fd);
      return false;
    }
    fd_ = fd;
    bool colours = tigetnum("colors") >= 8 && tigetnum("pairs") > 0;
    caps_ = caps_from_description(colours);
    repeat_source_ = repeat_from_environment(type, std::getenv("TMUX"), std::getenv("STY"));
    caps_.repeat = repeat_source_.repeat;
    smcup_ = description_string("smcup");
    rmcup_ = description_string("rmcup");
    civis_ = description_string("civis");
    cnorm_ = description_string("cnorm");
    csr_ = description_string("csr");
    cursor_style_ = description_string("Ss");
    cursor_reset_ = description_string("Se");
    u7_ = description_string("u7");
    bel_ = description_string("bel");
    if (bel_.empty()) bel_ = "\a";
    if (!at_exit_registered_) {
      std::atexit(at_exit_restore);
      at_exit_registered_ = true;
    }
    return true;
  }

  static void ensure_locale() {
    const char* now = setlocale(LC_CTYPE, nullptr);
    if (now == nullptr || std::strcmp(now, "C") == 0 || std::strcmp(now, "POSIX") == 0)
      setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    // A locale that names no encoding: the terminal is taken to speak UTF-8.
    if (codeset == nullptr || std::strcmp(codeset, "ANSI_X3.4-1968") == 0)
      setlocale(LC_CTYPE, "C.UTF-8");
  }

  void build_handler_bytes() {
    leave_.set(caps_.sgr0 + cursor_reset_ + cnorm_ + with_params(caps_.cup, rows_ - 1, 0) + rmcup_);
    enter_.set(smcup_ + with_params(csr_, 0, rows_ - 1) + civis_);
  }

  // Whether the program's process group owns the terminal. A parent that
  // stopped before us (a launcher, a subshell) lets the shell take the
  // terminal back while our handler still runs.
  bool in_foreground() const { return tcgetpgrp(fd_) == getpgrp(); }

  void check_size() {
    winsize ws{};
    if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      rows_ = ws.ws_row;
      cols_ = ws.ws_col;
      return;
    }
    Geometry g = probe();
    rows_ = g.lines;
    cols_ = g.columns;
  }

  void full_redraw_next() {
    shadow_valid_ = false;
    shown_shape_ = -1;
  }

  // How wide the terminal draws East Asian ambiguous characters. The
  // environment can say (TOVA_AMBIGUOUS_WIDTH=1 or 2); otherwise, in a UTF-8
  // locale, the terminal is asked once: an ambiguous character is written
  // on line 2 just before the first frame clears the screen, and the cursor
  // position it reports tells its width. The program does not wait for the
  // answer; it draws with width 1 until the answer says otherwise, then
  // draws everything again. A terminal that never answers keeps width 1.
  void choose_ambiguous_width() {
    if (width_chosen_) return;
    width_chosen_ = true;
    const char* v = std::getenv("TOVA_AMBIGUOUS_WIDTH");
    int set =
        (v != nullptr && (std::strcmp(v, "1") == 0 || std::strcmp(v, "2") == 0)) ? v[0] - '0' : 0;
    const char* codeset = nl_langinfo(CODESET);
    bool utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
    ambiguous_width_ = set != 0 ? set : 1;
    // Only UTF-8 leaves the width to the terminal: a legacy encoding fixes
    // it by the bytes. The answer comes as input, so only a terminal that is
    // also the keyboard is asked.
    bool ask = set == 0 && utf8 && target_.out_fd < 0 && isatty(STDIN_FILENO) && !u7_.empty();
    probe_ = ask ? Probe::Due : Probe::None;
  }

  // The probe's bytes, for the front of the frame.
  std::string probe_bytes() {
    probe_ = Probe::Sent;
    return with_params(caps_.cup, PROBE_ROW - 1, 0) + PROBE_CHAR + u7_;
  }

  GlyphTable& glyphs() {
    if (!glyphs_) glyphs_ = std::make_unique<GlyphTable>(nl_langinfo(CODESET), ambiguous_width_);
    return *glyphs_;
  }

  void mark_waiting() {
    if (waiting_) return;
    waiting_ = true;
    clock_gettime(CLOCK_MONOTONIC, &waiting_since_);
  }

  void send() {
    SignalBlock block;
    waiting_ = false;
    draw(vram::chars(), vram::attrs(), cursor_);
  }

  void give_back() {
    terminal_hooks::run_release();
    std::string bytes;
    if (!wire_.sgr_known || !(wire_.style == CellStyle{})) bytes += caps_.sgr0;
    bytes += cursor_reset_ + cnorm_ + with_params(caps_.cup, rows_ - 1, 0) + rmcup_;
    write_all(fd_, bytes.data(), bytes.size());
    modes_.leave();
    wire_ = WireState{};
    taken_ = 0;
  }

  void take_back() {
    modes_.enter();
    check_size();
    build_handler_bytes();
    write_all(fd_, enter_.bytes, enter_.length);
    full_redraw_next();
    // A child or a shell had the terminal: its attributes are theirs.
    wire_.sgr_known = false;
    lent_ = false;
    taken_ = 1;
  }

  // The cursor's escapes: hidden, or shown in its shape.
  std::string cursor_bytes(int shape) const {
    if (shape == 0) return civis_;
    std::string out;
    if (shown_shape_ <= 0) out += cnorm_;
    return out + with_params(cursor_style_, shape == 2 ? 4 : 2);
  }

  void draw(const uint16_t* chars, const uint16_t* attrs, const CursorState& cursor) {
    bool hooks_due = false;
    if (lent_) {
      // The next refresh restores the program's modes and the screen.
      take_back();
      hooks_due = true;
    }
    if (takeover_due_) {
      takeover_due_ = false;
      hooks_due = true;
    }
    if (need_redraw_) {
      need_redraw_ = 0;
      full_redraw_next();
      wire_.sgr_known = false;
      hooks_due = true;
    }
    if (resized_) {
      resized_ = 0;
      check_size();
      build_handler_bytes();
      full_redraw_next();
    }
    bool whole = !shadow_valid_;
    std::string out;
    int shape = cursor.shape;
    if (!(shape != 0 && cursor.row >= 0 && cursor.row < rows_ && cursor.col >= 0 &&
          cursor.col < cols_))
      shape = 0;
    // A cursor that goes is hidden before the drawing, one that comes is
    // shown after it, in its place.
    if (shape == 0 && shown_shape_ != 0) out += cursor_bytes(0);
    // Sent before a frame that clears the screen, which wipes the character.
    if (probe_ == Probe::Due && whole) out += probe_bytes();
    FrameView next{chars, attrs};
    FrameView shown{shadow_chars_, shadow_attrs_};
    out += write_frame(whole ? nullptr : &shown, next, WireSize{lines_, rows_, cols_}, caps_,
                       glyphs(), wire_);
    int rows = std::min(lines_, rows_);
    std::memcpy(shadow_chars_, chars, sizeof(uint16_t) * COLUMNS * rows);
    std::memcpy(shadow_attrs_, attrs, sizeof(uint16_t) * COLUMNS * rows);
    shadow_valid_ = true;
    if (shape != 0) {
      out += write_move(wire_, cursor.row, cursor.col, caps_, rows_);
      wire_.row = cursor.row;
      wire_.col = cursor.col;
      if (shape != shown_shape_) out += cursor_bytes(shape);
    }
    shown_shape_ = shape;
    write_all(fd_, out.data(), out.size());
    if (hooks_due) terminal_hooks::run_takeover();
  }

  void install_handlers();
  void restore_handlers();

  // The keyboard's part, and what other services do at a takeover and a
  // release.
  keyboard::detail::TerminalInput input_;
  terminal_hooks::Table hooks_;
  TerminalTarget target_;
  int fd_ = -1;  // the terminal (a copy of the descriptor)
  TerminalModes modes_;
  TerminalCaps caps_;
  RepeatSource repeat_source_;
  std::string smcup_, rmcup_, civis_, cnorm_, csr_, cursor_style_, cursor_reset_, u7_, bel_;
  HandlerBytes leave_;
  HandlerBytes enter_;
  int rows_ = 25;  // the terminal's size
  int cols_ = 80;
  int lines_ = 25;  // VRAM lines shown
  bool open_ = false;
  bool lent_ = false;          // suspend() lent the terminal to a child
  bool takeover_due_ = false;  // the keyboard is to be told once the frame is out
  bool at_exit_registered_ = false;
  bool shadow_valid_ = false;
  uint16_t shadow_chars_[MAX_LINES * COLUMNS] = {};
  uint16_t shadow_attrs_[MAX_LINES * COLUMNS] = {};
  WireState wire_;
  std::unique_ptr<GlyphTable> glyphs_;
  CursorState cursor_;
  int shown_shape_ = -1;  // the shape the terminal shows, -1 unknown
  // A flush waiting to be sent, and since when.
  bool waiting_ = false;
  timespec waiting_since_{};
  int ambiguous_width_ = 1;
  bool width_chosen_ = false;
  Probe probe_ = Probe::None;
  sig_atomic_t size_reports_seen_ = -1;
  struct sigaction old_actions_[HANDLED_COUNT] = {};
  struct sigaction fatal_before_[FATAL_COUNT] = {};
  volatile sig_atomic_t fatal_installed_[FATAL_COUNT] = {};

 public:
  // Shared with the signal handlers.
  volatile sig_atomic_t taken_ = 0;           // the terminal is in the program's modes
  volatile sig_atomic_t left_by_signal_ = 0;  // a suspend gave it back
  volatile sig_atomic_t need_redraw_ = 0;     // the terminal's contents are unknown
  volatile sig_atomic_t resized_ = 0;
  volatile sig_atomic_t continues_ = 0;     // SIGCONTs received
  volatile sig_atomic_t size_reports_ = 0;  // SIGWINCHs received
};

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

void on_tstp(int sig) {
  if (TerminalSession* s = g_session.load()) s->on_tstp(sig);
}
void on_cont(int) {
  if (TerminalSession* s = g_session.load()) s->on_cont();
}
void on_end(int sig) {
  if (TerminalSession* s = g_session.load()) s->leave_in_handler();
  reraise(sig);
}
void on_winch(int) {
  if (TerminalSession* s = g_session.load()) s->on_winch();
}
void on_fatal(int sig, siginfo_t* info, void* context) {
  if (TerminalSession* s = g_session.load()) s->on_fatal(sig, info, context);
}

void TerminalSession::on_tstp(int sig) {
  int saved_errno = errno;
  bool was_taken = taken_;
  leave_in_handler();
  if (was_taken) left_by_signal_ = 1;
  sig_atomic_t continues = continues_;
  reraise(sig);
  // Continued: SIGCONT took the terminal back. Without a SIGCONT the stop
  // never happened: the kernel discards it in an orphaned process group (no
  // job control), where nobody could continue the program, so it stays on
  // its screen.
  if (continues_ == continues && left_by_signal_) {
    NoTtyStop no_stop;
    take_back_in_handler();
  }
  set_handler(SIGTSTP, vram::on_tstp);
  errno = saved_errno;
}

void TerminalSession::on_cont() {
  int saved_errno = errno;
  continues_ = continues_ + 1;
  NoTtyStop no_stop;
  if (!in_foreground()) {
    // Continued in the background: the terminal is the shell's until the
    // next continue brings the program to the foreground.
    errno = saved_errno;
    return;
  }
  if (left_by_signal_) {
    take_back_in_handler();
  } else if (taken_) {
    // Stopped without our knowing (SIGSTOP): the shell may have reset the modes.
    modes_.enter();
  }
  need_redraw_ = 1;
  errno = saved_errno;
}

void TerminalSession::on_fatal(int sig, siginfo_t* info, void* context) {
  leave_in_handler();
  size_t i = 0;
  while (i < FATAL_COUNT && FATAL[i] != sig) ++i;
  if (i == FATAL_COUNT) return;
  // As if we had never been there: a fault that comes again (the faulting
  // instruction runs again on return) goes straight to the one before.
  const struct sigaction& before = fatal_before_[i];
  sigaction(sig, &before, nullptr);
  fatal_installed_[i] = false;
  if ((before.sa_flags & SA_SIGINFO) && before.sa_sigaction != nullptr) {
    before.sa_sigaction(sig, info, context);
  } else if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler != SIG_DFL &&
             before.sa_handler != SIG_IGN) {
    before.sa_handler(sig);
  } else {
    reraise(sig);
  }
}

void TerminalSession::install_handlers() {
  for (size_t i = 0; i < HANDLED_COUNT; ++i) sigaction(HANDLED[i], nullptr, &old_actions_[i]);
  set_handler(SIGTSTP, vram::on_tstp);
  set_handler(SIGCONT, vram::on_cont);
  set_handler(SIGTERM, on_end);
  set_handler(SIGHUP, on_end);
  set_handler(SIGWINCH, vram::on_winch);
  for (size_t i = 0; i < FATAL_COUNT; ++i) {
    if (sigaction(FATAL[i], nullptr, &fatal_before_[i]) != 0) continue;
    // A signal ignored on purpose stays ignored.
    if (!(fatal_before_[i].sa_flags & SA_SIGINFO) && fatal_before_[i].sa_handler == SIG_IGN)
      continue;
    struct sigaction sa {};
    sa.sa_sigaction = vram::on_fatal;
    sigemptyset(&sa.sa_mask);
    // SA_ONSTACK: a stack overflow leaves no stack but an alternate one.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    fatal_installed_[i] = sigaction(FATAL[i], &sa, nullptr) == 0;
  }
}

void TerminalSession::restore_handlers() {
  for (size_t i = 0; i < HANDLED_COUNT; ++i) sigaction(HANDLED[i], &old_actions_[i], nullptr);
  for (size_t i = 0; i < FATAL_COUNT; ++i) {
    if (fatal_installed_[i]) sigaction(FATAL[i], &fatal_before_[i], nullptr);
    fatal_installed_[i] = false;
  }
}

TerminalSession& session() {
  TerminalSession* s = g_session.load();
  if (s != nullptr) return *s;
  auto* made = new TerminalSession;
  if (g_session.compare_exchange_strong(s, made)) return *made;
  delete made;  // another thread made it first
  return *s;
}

}  // namespace

ScreenBackend& terminal_backend() { return session(); }

void set_terminal_target(const TerminalTarget& target) { session().set_target(target); }

void cursor_report(int row, int col) { session().cursor_report(row, col); }

void terminal_version(const char* version) { session().version_report(version); }

int ambiguous_width() { return session().ambiguous_width(); }

}  // namespace vram

namespace keyboard::detail {
TerminalInput& input() { return vram::session().input(); }
}  // namespace keyboard::detail

namespace terminal_hooks {
Table& table() { return vram::session().hooks(); }
}  // namespace terminal_hooks
