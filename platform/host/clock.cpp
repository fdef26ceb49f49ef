#include "platform/clock.h"

#include <sys/time.h>

#include <ctime>

namespace dos {
namespace {
const FakeNow* g_fake = nullptr;
FakeNow g_fake_copy;
}  // namespace

void set_fake_now(const FakeNow* now) {
  if (now) {
    g_fake_copy = *now;
    g_fake = &g_fake_copy;
  } else {
    g_fake = nullptr;
  }
}

Date get_date() {
  if (g_fake) return g_fake->date;
  time_t t = time(nullptr);
  struct tm tm {};
  localtime_r(&t, &tm);
  return Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday};
}

Time get_time() {
  if (g_fake) return g_fake->time;
  struct timeval tv {};
  gettimeofday(&tv, nullptr);
  struct tm tm {};
  localtime_r(&tv.tv_sec, &tm);
  return Time{tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(tv.tv_usec / 10000)};
}

}  // namespace dos
