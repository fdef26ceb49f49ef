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

enum : int { KITTY_UNKNOWN, KITTY_SUPPORTED, KITTY_UNSUPPORTED };

// The keyboard's part of the terminal session.
detail::TerminalInput& in() { return detail::input(); }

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
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  detail::TerminalInput& s = in();
  if (!s.clock_started) {
    s.clock_start = t;
    s.clock_started = true;
  }
  return static_cast<int32_t>((t.tv_sec - s.clock_start.tv_sec) * 1000 +
                              (t.tv_nsec - s.clock_start.tv_nsec) / 1000000);
}

// Safe in a signal handler.
void write_all(const char* text, size_t length) {
  if (in().out_fd < 0) return;
  while (length > 0) {
    ssize_t n = ::write(in().out_fd, text, length);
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
  if (in().fds_chosen) return;
  in().fds_chosen = true;
  if (isatty(STDIN_FILENO)) in().in_fd = STDIN_FILENO;
  if (isatty(STDOUT_FILENO))
    in().out_fd = STDOUT_FILENO;
  else
    in().out_fd = in().in_fd;
}

// Keys arrive byte by byte and unchanged: no line editing, no echo, and a
// RETURN stays CR so that it differs from CTRL+J.
bool make_raw(termios* saved) {
  termios t{};
  if (tcgetattr(in().in_fd, &t) != 0) return false;
  if (saved) *saved = t;
  if (!(t.c_lflag & (ICANON | ECHO)) && !(t.c_iflag & (ICRNL | INLCR | IGNCR))) return false;
  t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  t.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR));
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return tcsetattr(in().in_fd, TCSANOW, &t) == 0;
}

void handle(const std::vector<keys::KeyEvent>& events) {
  for (const keys::KeyEvent& e : events) {
    switch (e.kind) {
      case keys::EventKind::KittyAnswer:
        in().kitty = KITTY_SUPPORTED;
        if (in().active && !in().kitty_pushed) in().push_pending = 1;
        break;
      case keys::EventKind::DeviceAnswer:
        // Terminals answer queries in order: no kitty answer came first.
        if (in().kitty == KITTY_UNKNOWN) in().kitty = KITTY_UNSUPPORTED;
        in().answer_due = 0;
        break;
      case keys::EventKind::CursorReport:
        vram::cursor_report(e.report_line, e.report_col);
        break;
      case keys::EventKind::VersionAnswer:
        vram::terminal_version(e.version);
        break;
      default:
        in().state.push(e);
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
  in().decoder.set_text_encoding(keys::text_encoding_of(nl_langinfo(CODESET)));
  std::vector<keys::KeyEvent> events;
  bool ok = true;
  for (;;) {
    pollfd p{in().in_fd, POLLIN, 0};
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
    ssize_t n = ::read(in().in_fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
    if ((n == 0 && (p.revents & POLLHUP)) || (n < 0 && errno == EIO)) end_on_hangup();
    if (n <= 0) {
      ok = false;
      break;
    }
    in().last_input_ms = now_ms();
    if (arrival == Arrival::Cooked)
      for (ssize_t i = 0; i < n; ++i)
        if (buffer[i] == '\n') buffer[i] = '\r';
    in().decoder.feed(std::string_view(buffer, static_cast<size_t>(n)), now_ms(), &events);
    timeout_ms = 0;
  }
  in().decoder.tick(now_ms(), &events);
  handle(events);
  return ok;
}

// With the screen down the tty is the shell's: a partial line of keys typed
// meanwhile (a SHIFT+TAB that asks to abandon a run over tagged items) only
// becomes readable once line editing is off for a moment.
void read_while_down() {
  choose_fds();
  if (in().in_fd < 0) return;
  termios saved{};
  bool changed = make_raw(&saved);
  read_terminal(0, (saved.c_iflag & ICRNL) ? Arrival::Cooked : Arrival::Raw);
  if (changed) tcsetattr(in().in_fd, TCSANOW, &saved);
}

void push_kitty_flags() {
  in().push_pending = 0;
  write_text(KITTY_PUSH);
  in().kitty_pushed = 1;
  in().state.set_shift_source(keys::ShiftSource::HeldKeys);
}

// Brings the keyboard up to date before a service answers; returns the time.
// What the screen has waiting goes out first, unless the caller is only
// looking for the mouse before a key poll: that poll brings the clock up to
// date and sends the frame with it.
int32_t pump(bool show = true) {
  if (show) vram::show_waiting();
  if (in().scripted) {
    std::vector<keys::KeyEvent> events;
    in().decoder.tick(in().script_now, &events);
    handle(events);
    return in().script_now;
  }
  if (!in().kitty_pushed && in().state.shift_source() == keys::ShiftSource::HeldKeys)
    in().state.set_shift_source(keys::ShiftSource::HeadOfInput);
  if (in().active && in().in_fd >= 0) {
    read_terminal(0);
    if (in().push_pending) push_kitty_flags();
  } else {
    read_while_down();
  }
  return now_ms();
}

// Once no key has come for a while, the idle tasks run.
constexpr int32_t IDLE_TASKS_AFTER_MS = 100;

int32_t wait_now_ms() { return in().scripted ? in().script_now : now_ms(); }

int32_t wait_timeout_ms(int32_t now) {
  // With the screen down the tty edits lines: a partial line wakes no wait
  // and is only read by the polls (read_while_down).
  if (!in().scripted && !in().active) return keys::POLLING_WAIT_MS;
  if (in().mouse_looked && in().state.mouse_waiting()) return 0;
  int32_t tasks_due = in().last_input_ms + IDLE_TASKS_AFTER_MS;
  bool tasks = !in().scripted && idle::tasks_waiting();
  return in().wake.timeout_ms(now, in().decoder, in().state, tasks ? &tasks_due : nullptr);
}

// Nothing waits: give the processor away until a byte arrives, a signal
// comes (a resize, a return from a suspend) or something timed is due.
// Scripts do not sleep; their hook is told how long the wait would be.
void idle_wait() {
  if (!in().scripted && in().in_fd < 0) return;
  int32_t now = wait_now_ms();
  int32_t timeout = wait_timeout_ms(now);
  in().mouse_looked = false;
  in().wake.begin_wait(now);
  if (in().scripted) {
    if (in().wait_hook) in().wait_hook(timeout);
    in().wake.end_wait(wait_now_ms());
    return;
  }
  // A resize or a return from a suspend since the caller looked is drawn
  // now, not after the wait.
  if (in().active) vram::service();
  pollfd p{in().in_fd, POLLIN, 0};
  bool woken = poll(&p, 1, timeout) != 0;
  if (!woken && now_ms() - in().last_input_ms >= IDLE_TASKS_AFTER_MS) idle::run_tasks();
  in().wake.end_wait(now_ms());
}

void takeover() {
  if (in().scripted) return;
  choose_fds();
  if (in().in_fd < 0) return;
  make_raw(nullptr);
  in().decoder.reset();
  write_text(MODES_ON);
  if (in().kitty == KITTY_UNKNOWN && !in().query_sent) {
    write_text(KITTY_QUERY);
    in().query_sent = true;
    in().answer_due = 1;
  }
  // Pushed at the next poll, once the screen is drawn: the terminal keeps
  // the flags of its alternate screen apart from the main one's.
  if (in().kitty == KITTY_SUPPORTED) in().push_pending = 1;
  if (in().mouse_wanted) {
    write_text(MOUSE_ON);
    in().mouse_on = 1;
  }
  in().active = 1;
}

// Async-signal-safe. Answers still on their way when the program lets the
// terminal go would be read by the shell as typed text: waits a little for
// the device answer, which comes last, and drops what came up to it.
void drain_answers() {
  if (!in().answer_due || in().in_fd < 0) return;
  in().answer_due = 0;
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
    pollfd p{in().in_fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(200 - waited)) <= 0) return;
    ssize_t n = read(in().in_fd, buffer, sizeof buffer);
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
  if (in().active) drain_answers();
  if (in().kitty_pushed) {
    write_text(KITTY_POP);
    in().kitty_pushed = 0;
  }
  in().push_pending = 0;
  if (in().mouse_on) {
    write_text(MOUSE_OFF);
    in().mouse_on = 0;
  }
  if (in().active) write_text(MODES_OFF);
  in().active = 0;
}

// Registered by a function run at the start, which has no storage of its own.
[[gnu::constructor]] void register_hooks() {
  terminal_hooks::add_takeover(takeover);
  terminal_hooks::add_release(release);
}

}  // namespace

namespace detail {

keys::KeyboardState& state() { return in().state; }
keys::KeyDecoder& decoder() { return in().decoder; }
void use_script(int32_t now_ms) {
  in().scripted = true;
  in().script_now = now_ms;
}
void set_script_time(int32_t now_ms) { in().script_now = now_ms; }
int32_t script_time() { return in().script_now; }
bool scripted() { return in().scripted; }
void set_wait_hook(void (*hook)(int32_t ms)) { in().wait_hook = hook; }
void forget_waits() { in().wake = keys::WakeSchedule{}; }

void feed_terminal_bytes(const char* bytes, long length, int32_t now_ms) {
  std::vector<keys::KeyEvent> events;
  in().decoder.feed(std::string_view(bytes, static_cast<size_t>(length)), now_ms, &events);
  handle(events);
}

}  // namespace detail

uint8_t shift_state() { return in().state.shift_state(pump()); }
bool bios_key_sense() {
  bool waiting = in().state.bios_key_sense(pump());
  if (!waiting) idle_wait();
  return waiting;
}
uint16_t bios_key_read() { return in().state.bios_key_read(pump()); }
int console_read_byte() {
  int b = in().state.console_read_byte(pump());
  if (b < 0) idle_wait();
  return b;
}

namespace {

// The answer to a prompt: a key's first console byte, or a tap of SHIFT or
// CTRL alone (SHIFT+Space where held keys are not reported), which sends
// none but answers all the same.
int take_answer(int32_t now, WaitedKey* key) {
  WaitedKey head;
  if (in().state.peek(now, &head) && !in().state.bios_key_sense(now)) {
    in().state.drop_peeked(now);
    if (key) *key = head;
    return ' ';
  }
  int b = in().state.console_read_byte(now);
  if (b < 0) return -1;
  if (key) *key = in().state.last_read();
  in().state.discard_pending_bytes();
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
    if (in().active || in().out_fd < 0) return;
    on = true;
    write_text(PROMPT_MODES_ON);
    if (in().kitty == KITTY_SUPPORTED) {
      push_kitty_flags();
    } else if (in().kitty == KITTY_UNKNOWN && !in().query_sent) {
      write_text(KITTY_QUERY);
      in().query_sent = true;
      in().answer_due = 1;
      asked = true;
      asked_ms = now_ms();
    }
  }
  void poll() {
    if (on && in().kitty == KITTY_SUPPORTED && !in().kitty_pushed) push_kitty_flags();
  }
  // How long the prompt may wait for the rest of the terminal's answer.
  bool answer_due() const {
    return asked && in().kitty == KITTY_UNKNOWN && now_ms() - asked_ms < ANSWER_WAIT_MS;
  }
  void end() {
    if (!on) return;
    while (answer_due())
      if (!read_terminal(std::max<int32_t>(ANSWER_WAIT_MS - (now_ms() - asked_ms), 0))) break;
    if (in().kitty_pushed) {
      write_text(KITTY_POP);
      in().kitty_pushed = 0;
    }
    write_text(PROMPT_MODES_OFF);
    on = false;
  }
  static constexpr int32_t ANSWER_WAIT_MS = 200;
};

}  // namespace

int console_wait_key(WaitedKey* key) {
  if (in().scripted) return take_answer(pump(), key);
  choose_fds();
  if (in().in_fd < 0) return -1;
  termios saved{};
  bool changed = !in().active && make_raw(&saved);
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
    int32_t timeout =
        in().decoder.pending() ? std::max(in().decoder.decision_due_ms() - now, 0) : -1;
    if (!read_terminal(timeout, arrival)) break;
  }
  modes.end();
  if (changed) tcsetattr(in().in_fd, TCSANOW, &saved);
  return result;
}

bool peek_key(WaitedKey* key) {
  int32_t now = pump();
  // A lone ESC typed ahead is decided now rather than left for later.
  if (!in().scripted && in().in_fd >= 0 && in().decoder.pending()) {
    int32_t wait = std::max(in().decoder.decision_due_ms() - now, 0);
    timespec t{wait / 1000, (wait % 1000) * 1000000L};
    nanosleep(&t, nullptr);
    now = pump();
  }
  return in().state.peek(now, key);
}

void drop_key() { in().state.drop_peeked(pump()); }

void mouse_reporting(bool wanted) {
  in().mouse_wanted = wanted;
  if (in().scripted || !in().active) return;
  if (wanted && !in().mouse_on) write_text(MOUSE_ON);
  if (!wanted && in().mouse_on) write_text(MOUSE_OFF);
  in().mouse_on = wanted ? 1 : 0;
}

bool mouse_read(MouseEvent* out) {
  in().mouse_looked = true;
  pump(false);
  return in().state.mouse_read(out);
}

bool mouse_waiting() {
  pump(false);
  return in().state.mouse_waiting();
}

void wake_within_ms(int32_t ms) { in().wake.tell(wait_now_ms(), ms); }

void console_get_key_definitions(KeyDefinitions* out) { *out = in().state.definitions; }
void console_set_key_definitions(const KeyDefinitions& definitions) {
  in().state.definitions = definitions;
}
void console_key_definitions_done(uint16_t) {}

bool terminal_reports_held_keys() { return in().kitty_pushed != 0; }

}  // namespace keyboard
