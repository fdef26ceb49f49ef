#include "platform/ctrl_break.h"

#include <signal.h>

#include "platform/run_state.h"

namespace ctrl_break {
namespace {
// Written by the handler: the process's breaks, of every run.
volatile sig_atomic_t g_count = 0;

// A handler rather than SIG_IGN: an ignored signal would stay ignored in the
// programs the user starts from here.
void on_break(int) { g_count = g_count + 1; }

// The run counts the breaks from where the process's count stood when the
// run first asked.
struct Breaks {
  int before_run = g_count;
  bool checking = false;
};

Breaks& breaks() { return run::state<Breaks>(); }
}  // namespace

void install() {
  // Made before a held break can arrive, which is then this run's.
  breaks();
  struct sigaction sa {};
  sa.sa_handler = on_break;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  // The launcher starts its own programs again with SIGINT held, so that a
  // break while one starts cannot end it: the held break arrives now.
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigprocmask(SIG_UNBLOCK, &held, nullptr);
}

bool installed() {
  struct sigaction sa {};
  return sigaction(SIGINT, nullptr, &sa) == 0 && !(sa.sa_flags & SA_SIGINFO) &&
         sa.sa_handler == on_break;
}
int count() { return g_count - breaks().before_run; }
void note() {
  breaks();  // a run that notes a break first counts it
  g_count = g_count + 1;
}
bool checking() { return breaks().checking; }
void set_checking(bool on) { breaks().checking = on; }

}  // namespace ctrl_break
