/*
 * Supplies the date, the time of day and a count of elapsed milliseconds, each replaceable by a
 * test. The date and time come from the fake when one is set, otherwise from the host's local
 * time. Elapsed time is worked out from those same two calls, so a fake moves it as well, unless a
 * separate elapsed clock has been set, which then answers alone.
 */
#include "platform/clock.h"

#include <sys/time.h>

#include <ctime>
#include <mutex>

#include "platform/run_state.h"

namespace dos {
namespace {

// What a test put in the real clock's place, and where the run's elapsed
// time counts from.
struct ClockState {
  bool faked = false;
  FakeNow fake;
  ElapsedClock elapsed_clock = nullptr;
  std::once_flag started;  // the workers of a tree walk read the clock too
  int64_t start_ms = 0;
};

ClockState& clock_state() { return run::state<ClockState>(); }

constexpr int DAYS_IN_MONTH[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int DAYS_BEFORE_MONTH[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// Local milliseconds since the start of 1980: 1980-01-02 00:00:01.50 gives 1 * 86400000 + 1500 =
// 86401500.
int64_t now_ms() {
  Date d = get_date();
  Time t = get_time();
  int64_t ms = ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.hundredths * 10;
  return days_since_1980(d) * 86400000 + ms;
}
}  // namespace

void set_fake_now(const FakeNow* now) {
  ClockState& c = clock_state();
  c.faked = now != nullptr;
  if (now) c.fake = *now;
}

Date get_date() {
  if (const ClockState& c = clock_state(); c.faked) return c.fake.date;
  time_t t = time(nullptr);
  struct tm tm {};
  localtime_r(&t, &tm);
  return Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday};
}

Time get_time() {
  if (const ClockState& c = clock_state(); c.faked) return c.fake.time;
  struct timeval tv {};
  gettimeofday(&tv, nullptr);
  struct tm tm {};
  localtime_r(&tv.tv_sec, &tm);
  return Time{tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(tv.tv_usec / 10000)};
}

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  // A month outside 1 to 12 gets 31 days, which also keeps the table index in range.
  if (month < 1 || month > 12) return 31;
  if (month == 2 && is_leap_year(year)) return 29;
  return DAYS_IN_MONTH[month - 1];
}

int64_t days_since_1980(const Date& date) {
  int64_t days = 0;
  for (int y = 1980; y < date.year; ++y) days += is_leap_year(y) ? 366 : 365;
  if (date.month >= 1 && date.month <= 12) days += DAYS_BEFORE_MONTH[date.month - 1];
  // The table counts February as 28 days, so the leap day is added from March on: 1980-03-01 gives
  // 59 + 1 + 1 - 1 = 60.
  if (date.month > 2 && is_leap_year(date.year)) ++days;
  return days + date.day - 1;
}

int32_t elapsed_ms() {
  ClockState& c = clock_state();
  if (c.elapsed_clock != nullptr) return c.elapsed_clock();
  // The first caller sets the zero point, and call_once makes threads that arrive together share
  // it.
  std::call_once(c.started, [&c] { c.start_ms = now_ms(); });
  return static_cast<int32_t>(static_cast<uint32_t>(now_ms() - c.start_ms));
}

void set_elapsed_clock(ElapsedClock clock) { clock_state().elapsed_clock = clock; }

}  // namespace dos
