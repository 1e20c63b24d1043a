#include "module/diagnostics/LogData.h"

#include <fmt/format.h>

namespace sandtray {

std::string LogData::Time() const {
  std::tm local = LocalCalendar(time);
  return fmt::format("{}-{}-{},{}:{}:{}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                     local.tm_min, local.tm_sec);
}

std::tm LogData::LocalCalendar(std::chrono::system_clock::time_point time) {
  // Whole seconds, rounded down also before 1970, so a stamp never reads a second late.
  std::time_t seconds =
      static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count());
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

}  // namespace sandtray
