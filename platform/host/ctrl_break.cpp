#include "platform/ctrl_break.h"

#include <signal.h>

namespace ctrl_break {
namespace {
volatile sig_atomic_t g_count = 0;
bool g_installed = false;
bool g_checking = false;

// A handler rather than SIG_IGN: an ignored signal would stay ignored in the
// programs the user starts from here.
void on_break(int) { g_count = g_count + 1; }
}  // namespace

void install() {
  struct sigaction sa {};
  sa.sa_handler = on_break;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  g_installed = true;
  // The launcher starts its own programs again with SIGINT held, so that a
  // break while one starts cannot end it: the held break arrives now.
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigprocmask(SIG_UNBLOCK, &held, nullptr);
}

bool installed() { return g_installed; }
int count() { return g_count; }
void note() { g_count = g_count + 1; }
void reset_for_test() { g_count = 0; }
bool checking() { return g_checking; }
void set_checking(bool on) { g_checking = on; }

}  // namespace ctrl_break
