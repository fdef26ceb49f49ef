// Today's date and the time of day, as DOS reports them, the calendar
// arithmetic on them, and the elapsed-time clock derived from them.
#pragma once

#include <cstdint>

namespace dos {

struct Date {
  int year = 1980;
  int month = 1;    // 1-12
  int day = 1;      // 1-31
  int weekday = 2;  // 0 = Sunday
};
struct Time {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

Date get_date();
Time get_time();

// Tests freeze the clock at a local date and time; a null pointer thaws it.
struct FakeNow {
  Date date;
  Time time;
};
void set_fake_now(const FakeNow* now);

// --- Calendar ----------------------------------------------------------------

bool is_leap_year(int year);
// 31 for a month outside 1-12.
int days_in_month(int year, int month);
// Days from 1 January 1980 to the date; a month outside 1-12 adds none.
int64_t days_since_1980(const Date& date);

// --- The elapsed-time clock --------------------------------------------------

// Milliseconds since the run's first call, from the DOS date and time:
// there is no timer of the program's own. The count wraps as a signed
// 32-bit number. Tests give their own clock; null puts this one back.
using ElapsedClock = int32_t (*)();
int32_t elapsed_ms();
void set_elapsed_clock(ElapsedClock clock);

}  // namespace dos
