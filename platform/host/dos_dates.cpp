// Packed DOS dates and times, and their host times.
#include <ctime>

#include "dos_internal.h"
#include "platform/dos.h"

namespace dos {

// The year since 1980 fills the bits from 9 up, the month bits 5 to 8 and the day the low five:
// 2024-03-15 gives 44 << 9 | 3 << 5 | 15 = 0x586F. Nothing is range-checked, so callers must pass
// values that fit.
uint16_t pack_date(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

uint16_t pack_time(int hour, int minute, int second) {
  // Seconds are kept in steps of two: 59 is stored as 29 and unpacks as 58.
  return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

DateTime unpack(uint16_t date, uint16_t time) {
  return DateTime{1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F,
                  time >> 11,         (time >> 5) & 0x3F, (time & 0x1F) * 2};
}

namespace detail {

void pack_mtime(time_t t, uint16_t* time_out, uint16_t* date_out) {
  struct tm tm {};
  localtime_r(&t, &tm);
  int year = tm.tm_year + 1900;
  // Seven bits of year reach 1980 + 127 = 2107; times outside are pinned to the nearest end rather
  // than wrapped.
  if (year < 1980) {
    *date_out = pack_date(1980, 1, 1);
    *time_out = 0;
  } else if (year > 2107) {
    *date_out = pack_date(2107, 12, 31);
    *time_out = pack_time(23, 59, 58);
  } else {
    *date_out = pack_date(year, tm.tm_mon + 1, tm.tm_mday);
    *time_out = pack_time(tm.tm_hour, tm.tm_min, tm.tm_sec);
  }
}

time_t host_time(uint16_t time, uint16_t date) {
  DateTime dt = unpack(date, time);
  struct tm tm {};
  tm.tm_year = dt.year - 1900;
  tm.tm_mon = dt.month - 1;
  tm.tm_mday = dt.day;
  tm.tm_hour = dt.hour;
  tm.tm_min = dt.minute;
  tm.tm_sec = dt.second;
  // Leaves it to mktime to work out whether summer time held then.
  tm.tm_isdst = -1;
  return mktime(&tm);
}

}  // namespace detail
}  // namespace dos
