#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "module/core/SingletonBehaviour.h"
#include "module/diagnostics/LogData.h"
#include "module/diagnostics/LogFile.h"
#include "platform/runtime/CompositeFormat.h"
#include "platform/runtime/Debug.h"

namespace sandtray {

// Copies every line of the engine's log into a text file in the app's temporary cache
// directory, one file per start of the logger: RootPath() + "Logger<GetNowTime()>.log".
//
// File: a new file starts with the UTF-8 byte order mark (an appended one gets none), then a
// header of six LF-ended lines (the creation time as "MM/dd/yyyy HH:mm:ss", then a banner), then
// one record per message: "tid:<thread id> <level>:<LogData::Time()> <text>\r\n". Engine log
// lines are recorded as "condition:<message>, stackTrace:<stack>".
//
// Threads: producers (the static Log* operations and the engine's log, on any thread) format the
// message outside any lock, then take a record of their own thread's queue and append it under
// that queue's lock; they never touch the file and never wait for each other. Each thread's
// queue keeps its written records for reuse (the pool), so it grows to the most messages that
// thread queued in one frame and does not shrink. The writer runs once per frame on the main
// thread, at the end of the frame: it swaps each thread's queue out under that queue's lock,
// merges them by queueing time (keeping each thread's own order), writes the whole batch with
// one file write (which is also the flush) outside any lock, and keeps the records for reuse.
// A frame without messages writes nothing. No two locks are held together, and none is held
// while calling the engine's log, so a log line raised during a write is queued for the next
// frame rather than recursing or deadlocking.
//
// The engine's log is heard through its threaded callback only, so every line is queued once,
// at once, on the thread that wrote it.
//
// Only one logger writes at a time: a second one attached while another runs logs a warning and
// records nothing. Before the writing logger exists and after it is released, the static
// operations drop their messages without creating it. Everything except the static Log*
// operations is main thread only.
class Logger final : public SingletonBehaviour<Logger> {
  SANDTRAY_TYPE(Logger, SingletonBehaviour<Logger>)

 public:
  // The source of "now" for the file name, the header and record stamps. Called on any thread.
  using TimeSource = std::chrono::system_clock::time_point (*)();
  // Makes the file object a starting logger opens (tests watch or fail writes with it).
  using FileFactory = std::function<std::unique_ptr<LogFile>()>;

  // The file name pattern; {0} receives GetNowTime().
  static constexpr std::string_view Filename = "Logger{0}.log";

  Logger() = default;

  // Opens the file (replacing one of the same name unless IsAppend), writes the header, starts
  // the writer and subscribes to the engine's log. On any failure the logger releases itself,
  // logs an error naming the file and the reason, and records nothing.
  void Awake() override;
  // Releases the logger (see Release).
  void OnDestroy() override;

  // Queue one message. With arguments, `format` is a composite format of them (see
  // CompositeFormat: "{0}", "{1,5}", "{0:x2}" and so on); a bad format queues the format text
  // unchanged and then a warning naming the fault. Without arguments, the text is `format`
  // unchanged, braces and all. Nothing is queued while the engine's log is switched off, or when
  // no logger is running. Any thread.
  template <class... Args>
  static void LogDebug(std::string_view format, const Args&... args) {
    LogInfo(LogType::Log, format, args...);
  }
  template <class... Args>
  static void MemoryLog(std::string_view format, const Args&... args) {
    LogInfo(LogType::Log, format, args...);
  }
  template <class... Args>
  static void LogWarning(std::string_view format, const Args&... args) {
    LogInfo(LogType::Warning, format, args...);
  }
  template <class... Args>
  static void LogError(std::string_view format, const Args&... args) {
    LogInfo(LogType::Error, format, args...);
  }
  // Queues "Message:<what()> StackTrace:<stack> Source:<source>" at exception level. C++
  // exceptions carry no stack trace, so that part is empty; `source` says where it was raised.
  // A null or non-standard exception reads "unknown exception". Any thread.
  static void LogException(const std::exception& error, std::string_view source = {});
  static void LogException(const std::exception_ptr& error, std::string_view source = {});

  // Stops the logger: unsubscribes from the engine's log, stops accepting messages, writes the
  // records still queued, closes the file (a failure to close is logged at exception level) and
  // empties the pool. The writer ends at its next step. Idempotent.
  void Release();
  // Deletes every "*.log" file in RootPath(), the current one included. Ignores every failure,
  // a missing directory or no running engine included; does nothing when the app has no
  // temporary cache directory.
  static void RemoveLogFile();

  // Test seams, main thread, while no logger runs: null restores the system clock / the plain
  // file.
  static void SetTimeSource(TimeSource source);
  static void SetFileFactory(FileFactory factory);

  // The current local time as "year-month-day-hour-minute-second", plain decimal numbers
  // (e.g. "2024-3-7-9-5-2").
  static std::string GetNowTime();
  // The app's temporary cache directory followed by "/". Needs a running engine.
  static std::string RootPath();
  // RootPath() + Filename with {0} replaced by GetNowTime().
  static std::string FullPath();
  // A small number for the calling thread, given out in the order threads first ask (from 1),
  // stable for the thread's life. Not the system's thread id. Any thread.
  static std::int32_t CurrentThreadId();

  // Full path of the file, set when the logger starts.
  const std::string& logfile() const { return m_logfile; }
  // The writer found the queue empty at its last step (also set when starting failed).
  bool IsEnd() const { return m_isEnd; }
  // The writer keeps stepping while set.
  bool IsRun() const { return m_isRun; }
  // The writer has ended.
  bool IsThreadEnd() const { return m_isThreadEnd; }

  // Open an existing file for appending instead of replacing it. Read when the logger starts,
  // so it takes effect when set on the scene object.
  bool IsAppend = false;

 private:
  template <class... Args>
  static void LogInfo(LogType level, std::string_view format, const Args&... args) {
    // Cheap early exit; Log checks again under the queue lock.
    if (!s_accepting.load(std::memory_order_relaxed)) return;
    if constexpr (sizeof...(Args) == 0) {
      Log(level, format, {}, false);
    } else {
      const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
      Log(level, format, list, true);
    }
  }
  // Queues one record; false when nothing was queued (log switched off, no running logger).
  static bool Log(LogType level, std::string_view format, std::span<const FormatArg> args, bool formatted);
  // Receiver of the engine's log, on the writing thread.
  static void LogCallback(const std::string& condition, const std::string& stackTrace, LogType type);
  static std::chrono::system_clock::time_point Now();

  // One step of the writer, at the end of every frame.
  void WriterStep();
  // Swaps every thread's queue out into its batch; returns the number of records taken.
  static std::size_t TakeQueued();
  // Writes the taken batches merged by time with one file write and empties every record's
  // text. Throws what the file throws.
  void WriteBatch();
  // Appends one record's line to m_buffer and empties its text.
  void AppendRecord(LogData& record);
  // The header lines for a file made at `now`, with the byte order mark when `with_mark`.
  static std::string Header(std::chrono::system_clock::time_point now, bool with_mark);
  // Release's work; `write_queued` false drops the records still queued instead.
  void Stop(bool write_queued);
  // After a failed write: stops without writing what is queued, ends the writer and reports
  // `error` on the engine's log (after unsubscribing, so the report is not queued).
  void Shutdown(const std::exception_ptr& error);
  // Removes the writer's frame hook and marks it ended.
  void EndWriter();

  // Main thread.
  std::string m_logfile;
  bool m_isEnd = false;
  bool m_isRun = true;
  bool m_isThreadEnd = false;
  std::unique_ptr<LogFile> m_streamWriter;
  int m_writer_hook = 0;                          // frame hook token of the writer; 0 when none
  int m_log_callback = 0;                         // engine log subscription; 0 when none
  std::string m_buffer;                           // the batch's bytes, kept for its storage
  std::vector<std::size_t> m_next;                // per taken queue, the next record to write
  std::int64_t m_stamp_second = 0;                // the second m_stamp_text was made for
  std::string m_stamp_text;                       // LogData::Time() text of that second
  std::string m_prefix;                           // the line start of the last record written
  std::int32_t m_prefix_thread = 0;               // ...made for this thread id
  LogType m_prefix_level = LogType::Log;          // ...and this level, in m_stamp_second
  static inline Logger* s_writer = nullptr;       // the logger that owns the queues, if any
  static inline FileFactory s_file_factory;

  // One producer thread's queue. Made on the thread's first message and kept in s_queues until
  // the writer finds it empty after the thread has ended.
  struct alignas(64) ThreadQueue {
    std::mutex lock;               // guards records and count
    std::vector<LogData> records;  // [0, count) queued in order; the rest are spare
    std::size_t count = 0;
    // The owning thread's: its Logger::CurrentThreadId and the text it formats into.
    std::int32_t threadid = 0;
    std::string scratch;
    // The writer's side, main thread: the batch swapped out, [0, taken) to write.
    std::vector<LogData> batch;
    std::size_t taken = 0;
  };
  static ThreadQueue& LocalQueue();
  static inline std::mutex s_queues_lock;  // guards s_queues
  static inline std::vector<std::shared_ptr<ThreadQueue>> s_queues;
  // Main thread: the queues the writer took from at its last step, in s_queues' order.
  static inline std::vector<std::shared_ptr<ThreadQueue>> s_taken;

  // Set while a logger runs; read under each queue's lock when queueing (and without, as a hint).
  static inline std::atomic<bool> s_accepting{false};

  // Any thread.
  static inline std::atomic<TimeSource> s_time_source{nullptr};
};

}  // namespace sandtray
