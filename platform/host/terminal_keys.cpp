// The keyboard on the user's terminal: raw bytes from the tty, decoded into
// PC-9801 keys. While the screen is up the terminal is asked for xterm's
// modifyOtherKeys, the ESC prefix for Alt, and (where it answers the query)
// the kitty keyboard protocol, which reports SHIFT, CTRL and ALT themselves.
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "platform/idle.h"
#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/terminal_hooks.h"
#include "terminal_keys.h"

namespace keyboard {
namespace {

keys::KeyboardState g_state;
keys::KeyDecoder g_decoder;
bool g_scripted = false;
int32_t g_script_now = 0;

int g_in_fd = -1;
int32_t g_last_input_ms = 0;
int g_out_fd = -1;
bool g_fds_chosen = false;

enum : int { KITTY_UNKNOWN, KITTY_SUPPORTED, KITTY_UNSUPPORTED };
int g_kitty = KITTY_UNKNOWN;
bool g_query_sent = false;
// Written by the release hook, which may run in a signal handler.
volatile sig_atomic_t g_active = 0;
volatile sig_atomic_t g_kitty_pushed = 0;
volatile sig_atomic_t g_push_pending = 0;
volatile sig_atomic_t g_mouse_on = 0;
// The query's device answer, the last of the terminal's answers, has not
// been read yet.
volatile sig_atomic_t g_answer_due = 0;
bool g_mouse_wanted = false;
// A reader looked for the mouse since the last wait began: a mouse event
// ends the waits until it is read.
bool g_mouse_looked = false;

// Disambiguate, report event types, report all keys (so that SHIFT and
// CTRL themselves are reported) and report the text of keys (so that
// shifted characters follow the user's own layout).
constexpr char KITTY_PUSH[] = "\x1b[>27u\x1b[?1004h";
constexpr char KITTY_POP[] = "\x1b[?1004l\x1b[<u";
// With the terminal's name and version (XTVERSION), which tells whether it
// repeats characters; the device attributes come last, answered by all.
constexpr char KITTY_QUERY[] = "\x1b[>0q\x1b[?u\x1b[c";
constexpr char MODES_ON[] = "\x1b[>4;2m\x1b[?1036s\x1b[?1036h";
constexpr char MODES_OFF[] = "\x1b[>4m\x1b[?1036r";
// Button presses and releases with the wheel, reported in the SGR form;
// SHIFT with the mouse stays the terminal's own, for selecting text.
constexpr char MOUSE_ON[] = "\x1b[?1000h\x1b[?1006h";
constexpr char MOUSE_OFF[] = "\x1b[?1006l\x1b[?1000l";
// Only modified keys while the screen is down and a prompt waits.
constexpr char PROMPT_MODES_ON[] = "\x1b[>4;2m";
constexpr char PROMPT_MODES_OFF[] = "\x1b[>4m";

int32_t now_ms() {
  static timespec start{};
  static bool started = false;
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  if (!started) {
    start = t;
    started = true;
  }
  return static_cast<int32_t>((t.tv_sec - start.tv_sec) * 1000 +
                              (t.tv_nsec - start.tv_nsec) / 1000000);
}

// Safe in a signal handler.
void write_all(const char* text, size_t length) {
  if (g_out_fd < 0) return;
  while (length > 0) {
    ssize_t n = ::write(g_out_fd, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    length -= static_cast<size_t>(n);
  }
}
template <size_t N>
void write_text(const char (&text)[N]) {
  write_all(text, N - 1);
}

void choose_fds() {
  if (g_fds_chosen) return;
  g_fds_chosen = true;
  if (isatty(STDIN_FILENO)) g_in_fd = STDIN_FILENO;
  if (isatty(STDOUT_FILENO))
    g_out_fd = STDOUT_FILENO;
  else
    g_out_fd = g_in_fd;
}

// Keys arrive byte by byte and unchanged: no line editing, no echo, and a
// RETURN stays CR so that it differs from CTRL+J.
bool make_raw(termios* saved) {
  termios t{};
  if (tcgetattr(g_in_fd, &t) != 0) return false;
  if (saved) *saved = t;
  if (!(t.c_lflag & (ICANON | ECHO)) && !(t.c_iflag & (ICRNL | INLCR | IGNCR))) return false;
  t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  t.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR));
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return tcsetattr(g_in_fd, TCSANOW, &t) == 0;
}

void handle(const std::vector<keys::KeyEvent>& events) {
  for (const keys::KeyEvent& e : events) {
    switch (e.kind) {
      case keys::EventKind::KittyAnswer:
        g_kitty = KITTY_SUPPORTED;
        if (g_active && !g_kitty_pushed) g_push_pending = 1;
        break;
      case keys::EventKind::DeviceAnswer:
        // Terminals answer queries in order: no kitty answer came first.
        if (g_kitty == KITTY_UNKNOWN) g_kitty = KITTY_UNSUPPORTED;
        g_answer_due = 0;
        break;
      case keys::EventKind::CursorReport:
        vram::cursor_report(e.report_line, e.report_col);
        break;
      case keys::EventKind::VersionAnswer:
        vram::terminal_version(e.version);
        break;
      default:
        g_state.push(e);
        break;
    }
  }
}

// The terminal hung up: no key can come again. The hang-up signal goes to
// the session's leader (a launcher, a tracer) and need not reach us, so the
// program ends as that signal would have ended it, instead of polling a dead
// terminal for ever.
[[noreturn]] void end_on_hangup() {
  raise(SIGHUP);
  _exit(128 + SIGHUP);  // the signal is ignored or blocked
}

// How the tty stood when the bytes waiting in it arrived.
enum class Arrival : uint8_t { Raw, Cooked };

// Reads what the terminal has sent, waiting at most timeout_ms for the first
// byte. False on a read error; a hang-up ends the program. Bytes that arrived
// while the tty turned RETURN into a line feed get their CR back.
bool read_terminal(int timeout_ms, Arrival arrival = Arrival::Raw) {
  // Typed text is in the locale's encoding, which the screen may have set
  // since the last read.
  g_decoder.set_text_encoding(keys::text_encoding_of(nl_langinfo(CODESET)));
  std::vector<keys::KeyEvent> events;
  bool ok = true;
  for (;;) {
    pollfd p{g_in_fd, POLLIN, 0};
    int r = poll(&p, 1, timeout_ms);
    // A signal ends a wait, so that the caller looks again; a look goes on.
    if (r < 0 && errno == EINTR && timeout_ms == 0) continue;
    if (r <= 0) break;
    if (!(p.revents & POLLIN)) {
      if (p.revents & POLLHUP) end_on_hangup();
      ok = !(p.revents & (POLLERR | POLLNVAL));
      break;
    }
    char buffer[256];
    ssize_t n = ::read(g_in_fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
    if ((n == 0 && (p.revents & POLLHUP)) || (n < 0 && errno == EIO)) end_on_hangup();
    if (n <= 0) {
      ok = false;
      break;
    }
    g_last_input_ms = now_ms();
    if (arrival == Arrival::Cooked)
      for (ssize_t i = 0; i < n; ++i)
        if (buffer[i] == '\n') buffer[i] = '\r';
    g_decoder.feed(std::string_view(buffer, static_cast<size_t>(n)), now_ms(), &events);
    timeout_ms = 0;
  }
  g_decoder.tick(now_ms(), &events);
  handle(events);
  return ok;
}

// With the screen down the tty is the shell's: a partial line of keys typed
// meanwhile (a SHIFT+TAB that asks to abandon a run over tagged items) only
// becomes readable once line editing is off for a moment.
void read_while_down() {
  choose_fds();
  if (g_in_fd < 0) return;
  termios saved{};
  bool changed = make_raw(&saved);
  read_terminal(0, (saved.c_iflag & ICRNL) ? Arrival::Cooked : Arrival::Raw);
  if (changed) tcsetattr(g_in_fd, TCSANOW, &saved);
}

void push_kitty_flags() {
  g_push_pending = 0;
  write_text(KITTY_PUSH);
  g_kitty_pushed = 1;
  g_state.set_shift_source(keys::ShiftSource::HeldKeys);
}

// Brings the keyboard up to date before a service answers; returns the time.
// What the screen has waiting goes out first, unless the caller is only
// looking for the mouse before a key poll: that poll brings the clock up to
// date and sends the frame with it.
int32_t pump(bool show = true) {
  if (show) vram::show_waiting();
  if (g_scripted) {
    std::vector<keys::KeyEvent> events;
    g_decoder.tick(g_script_now, &events);
    handle(events);
    return g_script_now;
  }
  if (!g_kitty_pushed && g_state.shift_source() == keys::ShiftSource::HeldKeys)
    g_state.set_shift_source(keys::ShiftSource::HeadOfInput);
  if (g_active && g_in_fd >= 0) {
    read_terminal(0);
    if (g_push_pending) push_kitty_flags();
  } else {
    read_while_down();
  }
  return now_ms();
}

// Once no key has come for a while, the idle tasks run.
constexpr int32_t IDLE_TASKS_AFTER_MS = 100;
keys::WakeSchedule g_wake;
void (*g_wait_hook)(int32_t ms) = nullptr;

int32_t wait_now_ms() { return g_scripted ? g_script_now : now_ms(); }

int32_t wait_timeout_ms(int32_t now) {
  // With the screen down the tty edits lines: a partial line wakes no wait
  // and is only read by the polls (read_while_down).
  if (!g_scripted && !g_active) return keys::POLLING_WAIT_MS;
  if (g_mouse_looked && g_state.mouse_waiting()) return 0;
  int32_t tasks_due = g_last_input_ms + IDLE_TASKS_AFTER_MS;
  bool tasks = !g_scripted && idle::tasks_waiting();
  return g_wake.timeout_ms(now, g_decoder, g_state, tasks ? &tasks_due : nullptr);
}

// Nothing waits: give the processor away until a byte arrives, a signal
// comes (a resize, a return from a suspend) or something timed is due.
// Scripts do not sleep; their hook is told how long the wait would be.
void idle_wait() {
  if (!g_scripted && g_in_fd < 0) return;
  int32_t now = wait_now_ms();
  int32_t timeout = wait_timeout_ms(now);
  g_mouse_looked = false;
  g_wake.begin_wait(now);
  if (g_scripted) {
    if (g_wait_hook) g_wait_hook(timeout);
    g_wake.end_wait(wait_now_ms());
    return;
  }
  // A resize or a return from a suspend since the caller looked is drawn
  // now, not after the wait.
  if (g_active) vram::service();
  pollfd p{g_in_fd, POLLIN, 0};
  bool woken = poll(&p, 1, timeout) != 0;
  if (!woken && now_ms() - g_last_input_ms >= IDLE_TASKS_AFTER_MS) idle::run_tasks();
  g_wake.end_wait(now_ms());
}

void takeover() {
  if (g_scripted) return;
  choose_fds();
  if (g_in_fd < 0) return;
  make_raw(nullptr);
  g_decoder.reset();
  write_text(MODES_ON);
  if (g_kitty == KITTY_UNKNOWN && !g_query_sent) {
    write_text(KITTY_QUERY);
    g_query_sent = true;
    g_answer_due = 1;
  }
  // Pushed at the next poll, once the screen is drawn: the terminal keeps
  // the flags of its alternate screen apart from the main one's.
  if (g_kitty == KITTY_SUPPORTED) g_push_pending = 1;
  if (g_mouse_wanted) {
    write_text(MOUSE_ON);
    g_mouse_on = 1;
  }
  g_active = 1;
}

// Async-signal-safe. Answers still on their way when the program lets the
// terminal go would be read by the shell as typed text: waits a little for
// the device answer, which comes last, and drops what came up to it.
void drain_answers() {
  if (!g_answer_due || g_in_fd < 0) return;
  g_answer_due = 0;
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  // 0: elsewhere, 1: ESC, 2: ESC [, 3: ESC [ ?, then parameters.
  int state = 0;
  char buffer[256];
  while (true) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long waited = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (waited >= 200) return;
    pollfd p{g_in_fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(200 - waited)) <= 0) return;
    ssize_t n = read(g_in_fd, buffer, sizeof buffer);
    if (n <= 0) return;
    for (ssize_t i = 0; i < n; ++i) {
      char c = buffer[i];
      if (c == '\x1b') {
        state = 1;
      } else if (state == 1) {
        state = c == '[' ? 2 : 0;
      } else if (state == 2) {
        state = c == '?' ? 3 : 0;
      } else if (state == 3) {
        if (c == 'c') return;
        if (!((c >= '0' && c <= '9') || c == ';')) state = 0;
      }
    }
  }
}

// May run in a signal handler: only writes, and reads the answers it waits
// for.
void release() {
  if (g_active) drain_answers();
  if (g_kitty_pushed) {
    write_text(KITTY_POP);
    g_kitty_pushed = 0;
  }
  g_push_pending = 0;
  if (g_mouse_on) {
    write_text(MOUSE_OFF);
    g_mouse_on = 0;
  }
  if (g_active) write_text(MODES_OFF);
  g_active = 0;
}

struct HookRegistration {
  HookRegistration() {
    terminal_hooks::add_takeover(takeover);
    terminal_hooks::add_release(release);
  }
} g_hooks;

}  // namespace

namespace detail {

keys::KeyboardState& state() { return g_state; }
keys::KeyDecoder& decoder() { return g_decoder; }
void use_script(int32_t now_ms) {
  g_scripted = true;
  g_script_now = now_ms;
}
void set_script_time(int32_t now_ms) { g_script_now = now_ms; }
int32_t script_time() { return g_script_now; }
bool scripted() { return g_scripted; }
void set_wait_hook(void (*hook)(int32_t ms)) { g_wait_hook = hook; }
void forget_waits() { g_wake = keys::WakeSchedule{}; }

void feed_terminal_bytes(const char* bytes, long length, int32_t now_ms) {
  std::vector<keys::KeyEvent> events;
  g_decoder.feed(std::string_view(bytes, static_cast<size_t>(length)), now_ms, &events);
  handle(events);
}

}  // namespace detail

uint8_t shift_state() { return g_state.shift_state(pump()); }
bool bios_key_sense() {
  bool waiting = g_state.bios_key_sense(pump());
  if (!waiting) idle_wait();
  return waiting;
}
uint16_t bios_key_read() { return g_state.bios_key_read(pump()); }
int console_read_byte() {
  int b = g_state.console_read_byte(pump());
  if (b < 0) idle_wait();
  return b;
}

namespace {

// The answer to a prompt: a key's first console byte, or a tap of SHIFT or
// CTRL alone (SHIFT+Space where held keys are not reported), which sends
// none but answers all the same.
int take_answer(int32_t now, WaitedKey* key) {
  WaitedKey head;
  if (g_state.peek(now, &head) && !g_state.bios_key_sense(now)) {
    g_state.drop_peeked(now);
    if (key) *key = head;
    return ' ';
  }
  int b = g_state.console_read_byte(now);
  if (b < 0) return -1;
  if (key) *key = g_state.last_read();
  g_state.discard_pending_bytes();
  return b;
}

// While the screen is down, a prompt asks the terminal for modified keys and
// for the kitty protocol, which it answers to the query it was sent (and
// gives back before the prompt ends, so that no answer is left for the
// shell).
struct PromptModes {
  bool on = false;
  bool asked = false;
  int32_t asked_ms = 0;

  void begin() {
    if (g_active || g_out_fd < 0) return;
    on = true;
    write_text(PROMPT_MODES_ON);
    if (g_kitty == KITTY_SUPPORTED) {
      push_kitty_flags();
    } else if (g_kitty == KITTY_UNKNOWN && !g_query_sent) {
      write_text(KITTY_QUERY);
      g_query_sent = true;
      g_answer_due = 1;
      asked = true;
      asked_ms = now_ms();
    }
  }
  void poll() {
    if (on && g_kitty == KITTY_SUPPORTED && !g_kitty_pushed) push_kitty_flags();
  }
  // How long the prompt may wait for the rest of the terminal's answer.
  bool answer_due() const {
    return asked && g_kitty == KITTY_UNKNOWN && now_ms() - asked_ms < ANSWER_WAIT_MS;
  }
  void end() {
    if (!on) return;
    while (answer_due())
      if (!read_terminal(std::max<int32_t>(ANSWER_WAIT_MS - (now_ms() - asked_ms), 0))) break;
    if (g_kitty_pushed) {
      write_text(KITTY_POP);
      g_kitty_pushed = 0;
    }
    write_text(PROMPT_MODES_OFF);
    on = false;
  }
  static constexpr int32_t ANSWER_WAIT_MS = 200;
};

}  // namespace

int console_wait_key(WaitedKey* key) {
  if (g_scripted) return take_answer(pump(), key);
  choose_fds();
  if (g_in_fd < 0) return -1;
  termios saved{};
  bool changed = !g_active && make_raw(&saved);
  Arrival arrival = (changed && (saved.c_iflag & ICRNL)) ? Arrival::Cooked : Arrival::Raw;
  PromptModes modes;
  modes.begin();
  int result = -1;
  for (;;) {
    int32_t now = pump();
    modes.poll();
    int b = take_answer(now, key);
    if (b >= 0) {
      result = b;
      break;
    }
    // A shell that had the terminal during a suspend may have set its modes.
    if (changed) make_raw(nullptr);
    // While a sequence is unfinished, come back when the ESC wait is over.
    int32_t timeout = g_decoder.pending() ? std::max(g_decoder.decision_due_ms() - now, 0) : -1;
    if (!read_terminal(timeout, arrival)) break;
  }
  modes.end();
  if (changed) tcsetattr(g_in_fd, TCSANOW, &saved);
  return result;
}

bool peek_key(WaitedKey* key) {
  int32_t now = pump();
  // A lone ESC typed ahead is decided now rather than left for later.
  if (!g_scripted && g_in_fd >= 0 && g_decoder.pending()) {
    int32_t wait = std::max(g_decoder.decision_due_ms() - now, 0);
    timespec t{wait / 1000, (wait % 1000) * 1000000L};
    nanosleep(&t, nullptr);
    now = pump();
  }
  return g_state.peek(now, key);
}

void drop_key() { g_state.drop_peeked(pump()); }

void mouse_reporting(bool wanted) {
  g_mouse_wanted = wanted;
  if (g_scripted || !g_active) return;
  if (wanted && !g_mouse_on) write_text(MOUSE_ON);
  if (!wanted && g_mouse_on) write_text(MOUSE_OFF);
  g_mouse_on = wanted ? 1 : 0;
}

bool mouse_read(MouseEvent* out) {
  g_mouse_looked = true;
  pump(false);
  return g_state.mouse_read(out);
}

bool mouse_waiting() {
  pump(false);
  return g_state.mouse_waiting();
}

void wake_within_ms(int32_t ms) { g_wake.tell(wait_now_ms(), ms); }

void console_get_key_definitions(KeyDefinitions* out) { *out = g_state.definitions; }
void console_set_key_definitions(const KeyDefinitions& definitions) {
  g_state.definitions = definitions;
}
void console_key_definitions_done(uint16_t) {}

bool terminal_reports_held_keys() { return g_kitty_pushed != 0; }

}  // namespace keyboard
