#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

#include "platform/runtime/Debug.h"

namespace sandtray {

// One queued log message. Records are pooled and reused: a record belongs to the thread that
// took it from the pool until it is queued, then to the logger's writer until it goes back.
struct LogData {
  LogType level = LogType::Log;
  // The formatted message; emptied (its storage kept for reuse) once written.
  std::string text;
  // When the message was queued. Kept as a moment and read in local time only when written, so
  // that producers never touch the time-zone tables.
  std::chrono::system_clock::time_point time;
  // The logger's numeric id of the queueing thread (see Logger::CurrentThreadId).
  std::int32_t threadid = 0;

  // `time` in local time as "year-month-day,hour:minute:second", each number in plain decimal
  // without leading zeros (9:05:02 on 7 March 2024 reads "2024-3-7,9:5:2").
  std::string Time() const;

  // The local calendar reading of `time`. Thread-safe.
  static std::tm LocalCalendar(std::chrono::system_clock::time_point time);
};

}  // namespace sandtray
