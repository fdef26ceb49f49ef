/*
 * Checks day counts from 1980 against fixed values and for gaps between months, then elapsed
 * milliseconds by swapping the faked date and time between two readings, so no test has to wait.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

struct DaysCase {
  dos::Date date;
  int64_t days;
};

TEST(Calendar, DaysSince1980) {
  // 1980-01-01 is day 0. 2000 counts a 29 February and 2100 does not: 120 * 365 + 30 leap days +
  // 59 = 43889.
  const DaysCase cases[] = {
      {{1980, 1, 1}, 0},     {{1980, 2, 29}, 59},      {{1980, 3, 1}, 60},
      {{1981, 1, 1}, 366},   {{1981, 3, 1}, 366 + 59}, {{2000, 3, 1}, 7365},
      {{2024, 1, 1}, 16071}, {{2024, 12, 31}, 16436},  {{2100, 3, 1}, 43889},
  };
  for (const DaysCase& c : cases)
    EXPECT_EQ(dos::days_since_1980(c.date), c.days)
        << c.date.year << "-" << c.date.month << "-" << c.date.day;
}

TEST(Calendar, EveryMonthEndsWhereTheNextBegins) {
  // 2107 is the last year a DOS date's seven year bits can hold; its December is compared with
  // 2108-01-01.
  for (int year = 1980; year <= 2107; ++year) {
    for (int month = 1; month <= 12; ++month) {
      dos::Date last{year, month, dos::days_in_month(year, month)};
      dos::Date next = month == 12 ? dos::Date{year + 1, 1, 1} : dos::Date{year, month + 1, 1};
      ASSERT_EQ(dos::days_since_1980(last) + 1, dos::days_since_1980(next)) << year << "-" << month;
    }
  }
}

dos::FakeNow at(dos::Date date, dos::Time time) { return dos::FakeNow{date, time}; }

TEST(ElapsedClock, CountsOverMidnightAndTheYearsEnd) {
  // The last field is hundredths of a second: 10 to midnight and 15 after it make 250 ms.
  dos::FakeNow before = at({2023, 12, 31}, {23, 59, 59, 90});
  dos::FakeNow after = at({2024, 1, 1}, {0, 0, 0, 15});
  dos::set_fake_now(&before);
  int32_t start = dos::elapsed_ms();
  dos::set_fake_now(&after);
  int32_t end = dos::elapsed_ms();
  EXPECT_EQ(end - start, 250);
}

int32_t frozen() { return 1234; }

TEST(ElapsedClock, AGivenClockStandsInUntilNull) {
  dos::FakeNow noon = at({2024, 5, 1}, {12, 0, 0, 0});
  dos::FakeNow later = at({2024, 5, 1}, {12, 0, 1, 0});
  dos::set_fake_now(&noon);
  int32_t start = dos::elapsed_ms();
  // The given clock wins over the fake time still set; null brings the fake time back, so the
  // difference from the earlier start is again meaningful.
  dos::set_elapsed_clock(frozen);
  EXPECT_EQ(dos::elapsed_ms(), 1234);
  dos::set_elapsed_clock(nullptr);
  dos::set_fake_now(&later);
  EXPECT_EQ(dos::elapsed_ms() - start, 1000);
}

}  // namespace
