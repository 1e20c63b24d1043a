#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "module/diagnostics/LogData.h"

namespace sandtray {

// Spare log records for reuse, last in, first out. It grows to the largest number of records
// out at once and does not shrink until Clear.
//
// Thread-safe: every member takes the pool's own lock, which is held only for the list
// operation itself (records are made and destroyed outside it) and never together with another.
class LogRecordPool {
 public:
  LogRecordPool() = default;
  LogRecordPool(const LogRecordPool&) = delete;
  LogRecordPool& operator=(const LogRecordPool&) = delete;

  // The record returned last, or a new one when the pool is empty. The caller owns it; its
  // fields hold whatever its previous use left (the writer empties texts before returning them).
  std::unique_ptr<LogData> Take();
  // Moves every record of `batch` into the pool, in order, so that the last one is taken first.
  // `batch` is left empty (its storage kept).
  void Return(std::vector<std::unique_ptr<LogData>>& batch);
  // Destroys every spare record.
  void Clear();

  std::size_t size() const;

 private:
  mutable std::mutex m_lock;  // guards m_records
  std::vector<std::unique_ptr<LogData>> m_records;
};

}  // namespace sandtray
