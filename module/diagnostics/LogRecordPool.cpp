#include "module/diagnostics/LogRecordPool.h"

#include <iterator>

namespace sandtray {

std::unique_ptr<LogData> LogRecordPool::Take() {
  {
    std::lock_guard lock(m_lock);
    if (!m_records.empty()) {
      std::unique_ptr<LogData> record = std::move(m_records.back());
      m_records.pop_back();
      return record;
    }
  }
  return std::make_unique<LogData>();
}

void LogRecordPool::Return(std::vector<std::unique_ptr<LogData>>& batch) {
  if (batch.empty()) return;
  {
    std::lock_guard lock(m_lock);
    m_records.insert(m_records.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
  }
  batch.clear();
}

void LogRecordPool::Clear() {
  std::vector<std::unique_ptr<LogData>> spare;
  {
    std::lock_guard lock(m_lock);
    spare.swap(m_records);
  }
}

std::size_t LogRecordPool::size() const {
  std::lock_guard lock(m_lock);
  return m_records.size();
}

}  // namespace sandtray
