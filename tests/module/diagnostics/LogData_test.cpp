/*
 * Checks that LogData::Time writes its moment as local calendar time, without leading zeros and
 * with fractions of a second cut off.
 */
#include "module/diagnostics/LogData.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

namespace sandtray {
namespace {

std::chrono::system_clock::time_point LocalMoment(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  // std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // A negative value lets mktime work out whether daylight saving applies on that date, so the
  // hour comes back unchanged in any time zone.
  local.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

TEST(LogDataTest, TimeReadsLocalCalendarWithoutLeadingZeros) {
  struct Case {
    std::chrono::system_clock::time_point moment;
    const char* expected;
  };
  const Case cases[] = {
      {LocalMoment(2024, 3, 7, 9, 5, 2), "2024-3-7,9:5:2"},
      {LocalMoment(2024, 1, 1, 0, 0, 0), "2024-1-1,0:0:0"},
      {LocalMoment(2023, 12, 31, 23, 59, 59), "2023-12-31,23:59:59"},
      {LocalMoment(2024, 2, 29, 12, 30, 10), "2024-2-29,12:30:10"},
      // A fraction of a second never rounds up into the next second.
      {LocalMoment(2024, 10, 10, 10, 10, 10) + std::chrono::milliseconds(999), "2024-10-10,10:10:10"},
  };
  for (const Case& c : cases) {
    LogData record;
    record.time = c.moment;
    EXPECT_EQ(record.Time(), c.expected);
  }
}

}  // namespace
}  // namespace sandtray
