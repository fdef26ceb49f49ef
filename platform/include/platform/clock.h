// Today's date and the time of day, as DOS reports them.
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

}  // namespace dos
