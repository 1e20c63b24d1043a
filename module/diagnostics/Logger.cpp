#include "module/diagnostics/Logger.h"

#include <array>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/runtime/Application.h"
#include "platform/runtime/Engine.h"

namespace sandtray {
namespace {

// A batch buffer grown past this by a busy frame is given back after the write rather than kept.
constexpr std::size_t kKeptBufferBytes = 16 << 20;
// Bytes of a record's line besides its text: "tid:", the id, the level, the stamp, separators.
constexpr std::size_t kLineOverhead = 48;

std::string NowText(std::chrono::system_clock::time_point now) {
  std::tm local = LogData::LocalCalendar(now);
  return fmt::format("{}-{}-{}-{}-{}-{}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                     local.tm_min, local.tm_sec);
}

std::string PathAt(std::chrono::system_clock::time_point now) {
  std::string name(Logger::Filename);
  if (auto slot = name.find("{0}"); slot != std::string::npos) name.replace(slot, 3, NowText(now));
  return Logger::RootPath() + name;
}

}  // namespace

SANDTRAY_REGISTER(Logger) { t.Field("IsAppend", &Logger::IsAppend); }

void Logger::Awake() {
  if (s_writer != nullptr) {
    m_isRun = false;
    m_isEnd = true;
    m_isThreadEnd = true;
    Debug::LogWarning("Logger: another logger is already writing " + s_writer->m_logfile +
                      "; this one records nothing");
    return;
  }
  try {
    if (Application::temporaryCachePath().empty()) throw std::runtime_error("the app has no temporary cache directory");
    auto now = Now();
    m_logfile = PathAt(now);
    m_streamWriter = s_file_factory ? s_file_factory() : std::make_unique<LogFile>();
    m_streamWriter->Open(m_logfile, IsAppend);
    m_streamWriter->Append(Header(now, m_streamWriter->startedEmpty()));
    // A weak handle: a step already scheduled for this frame must not reach a destroyed logger.
    m_writer_hook = Engine::Current().AddFrameHook(FramePhase::EndOfFrame, [self = Ref<Logger>(this)] {
      if (Logger* logger = self.get()) logger->WriterStep();
    });
    s_writer = this;
    s_accepting.store(true);
    m_log_callback = Debug::AddThreadedLogCallback(&Logger::LogCallback);
  } catch (...) {
    auto error = std::current_exception();
    m_isEnd = true;
    Stop(false);
    EndWriter();
    Debug::LogError("Logger: cannot start the log file: " + DescribeException(error));
  }
}

void Logger::OnDestroy() {
  Stop(true);
  EndWriter();
}

void Logger::LogException(const std::exception& error, std::string_view source) {
  LogInfo(LogType::Exception, "Message:{0} StackTrace:{1} Source:{2}", std::string_view(error.what()),
          std::string_view(), source);
}

void Logger::LogException(const std::exception_ptr& error, std::string_view source) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    LogException(e, source);
    return;
  } catch (...) {
  }
  LogInfo(LogType::Exception, "Message:{0} StackTrace:{1} Source:{2}", std::string_view("unknown exception"),
          std::string_view(), source);
}

void Logger::Release() { Stop(true); }

void Logger::RemoveLogFile() {
  try {
    if (Application::temporaryCachePath().empty()) return;
    std::error_code error;
    std::filesystem::directory_iterator it(RootPath(), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
      std::string name = it->path().filename().string();
      if (!name.ends_with(".log")) continue;
      std::error_code entry_error;
      if (it->is_regular_file(entry_error)) std::filesystem::remove(it->path(), entry_error);
    }
  } catch (...) {
    // No engine, or the directory listing failed: there is nothing to remove.
  }
}

void Logger::SetTimeSource(TimeSource source) { s_time_source.store(source, std::memory_order_relaxed); }

void Logger::SetFileFactory(FileFactory factory) { s_file_factory = std::move(factory); }

std::string Logger::GetNowTime() { return NowText(Now()); }

std::string Logger::RootPath() { return Application::temporaryCachePath() + "/"; }

std::string Logger::FullPath() { return PathAt(Now()); }

std::int32_t Logger::CurrentThreadId() {
  static std::atomic<std::int32_t> next{1};
  thread_local const std::int32_t id = next.fetch_add(1, std::memory_order_relaxed);
  return id;
}

Logger::ThreadQueue& Logger::LocalQueue() {
  // The queue is shared with s_queues, so that what a thread queued just before it ended is
  // still written; the writer forgets the queue once it is empty and the thread is gone.
  thread_local const std::shared_ptr<ThreadQueue> queue = [] {
    auto made = std::make_shared<ThreadQueue>();
    made->threadid = CurrentThreadId();
    std::lock_guard lock(s_queues_lock);
    s_queues.push_back(made);
    return made;
  }();
  return *queue;
}

bool Logger::Log(LogType level, std::string_view format, std::span<const FormatArg> args, bool formatted) {
  if (!Debug::IsEnabled()) return false;
  ThreadQueue& queue = LocalQueue();
  // Formatted outside the lock into the thread's scratch text, whose storage then trades places
  // with the record's (kept from its earlier use), so no text is copied or allocated.
  std::string& text = queue.scratch;
  text.clear();
  std::string error;
  bool good = true;
  if (formatted) {
    good = CompositeFormat::AppendTo(text, format, args, &error);
    if (!good) text.assign(format);
  } else {
    text.assign(format);
  }
  const auto now = Now();
  {
    std::lock_guard lock(queue.lock);
    if (!s_accepting.load(std::memory_order_relaxed)) return false;
    if (queue.count == queue.records.size()) queue.records.emplace_back();
    LogData& record = queue.records[queue.count++];
    record.text.swap(text);
    record.level = level;
    record.time = now;
    record.threadid = queue.threadid;
  }
  // After the record, so the warning follows the text it is about.
  if (!good) Debug::LogWarning(CompositeFormat::Warning(format, error));
  return true;
}

void Logger::LogCallback(const std::string& condition, const std::string& stackTrace, LogType type) {
  if (!s_accepting.load(std::memory_order_relaxed)) return;
  const std::array<FormatArg, 2> args{FormatArg(condition), FormatArg(stackTrace)};
  Log(type, "condition:{0}, stackTrace:{1}", args, true);
}

std::chrono::system_clock::time_point Logger::Now() {
  TimeSource source = s_time_source.load(std::memory_order_relaxed);
  return source ? source() : std::chrono::system_clock::now();
}

void Logger::WriterStep() {
  if (!m_isRun) {
    EndWriter();
    return;
  }
  if (TakeQueued() == 0) {
    m_isEnd = true;
    return;
  }
  m_isEnd = false;
  try {
    WriteBatch();
  } catch (...) {
    Shutdown(std::current_exception());
  }
}

std::size_t Logger::TakeQueued() {
  {
    std::lock_guard lock(s_queues_lock);
    // A queue held only here belongs to an ended thread and can take nothing more.
    std::erase_if(s_queues, [](const std::shared_ptr<ThreadQueue>& queue) {
      return queue.use_count() == 1 && queue->count == 0;
    });
    s_taken = s_queues;
  }
  std::size_t taken = 0;
  for (const auto& queue : s_taken) {
    std::lock_guard lock(queue->lock);
    // The written batch (all spare records now) becomes the queue.
    queue->records.swap(queue->batch);
    queue->taken = queue->count;
    queue->count = 0;
    taken += queue->taken;
  }
  return taken;
}

void Logger::WriteBatch() {
  m_buffer.clear();
  std::size_t bytes = 0;
  for (const auto& queue : s_taken)
    for (std::size_t i = 0; i < queue->taken; ++i) bytes += queue->batch[i].text.size() + kLineOverhead;
  m_buffer.reserve(bytes);
  // Merge the threads' batches by queueing time; each batch keeps its own thread's order, and
  // of two records of the same moment the one of the thread that first logged goes first.
  const std::size_t sources = s_taken.size();
  m_next.assign(sources, 0);
  for (;;) {
    std::size_t best = sources;
    for (std::size_t i = 0; i < sources; ++i) {
      if (m_next[i] >= s_taken[i]->taken) continue;
      if (best == sources || s_taken[i]->batch[m_next[i]].time < s_taken[best]->batch[m_next[best]].time) best = i;
    }
    if (best == sources) break;
    // The earliest head among the other batches bounds the run taken from this one.
    std::size_t bound = sources;
    for (std::size_t i = 0; i < sources; ++i) {
      if (i == best || m_next[i] >= s_taken[i]->taken) continue;
      if (bound == sources || s_taken[i]->batch[m_next[i]].time < s_taken[bound]->batch[m_next[bound]].time) bound = i;
    }
    ThreadQueue& queue = *s_taken[best];
    std::size_t at = m_next[best];
    do {
      AppendRecord(queue.batch[at]);
      ++at;
    } while (at < queue.taken &&
             (bound == sources || queue.batch[at].time < s_taken[bound]->batch[m_next[bound]].time ||
              (best < bound && !(s_taken[bound]->batch[m_next[bound]].time < queue.batch[at].time))));
    m_next[best] = at;
  }
  for (const auto& queue : s_taken) queue->taken = 0;
  m_streamWriter->Append(m_buffer);
  if (m_buffer.capacity() > kKeptBufferBytes) std::string().swap(m_buffer);
}

void Logger::AppendRecord(LogData& record) {
  // Runs of records share their thread, level and second: "tid:<id> <level>:<stamp> " is made
  // once per run.
  const std::int64_t second = std::chrono::floor<std::chrono::seconds>(record.time).time_since_epoch().count();
  if (m_prefix.empty() || second != m_stamp_second || record.threadid != m_prefix_thread ||
      record.level != m_prefix_level) {
    if (m_prefix.empty() || second != m_stamp_second) m_stamp_text = record.Time();
    m_stamp_second = second;
    m_prefix_thread = record.threadid;
    m_prefix_level = record.level;
    fmt::format_int tid(record.threadid);
    m_prefix.assign("tid:").append(tid.data(), tid.size()).append(" ");
    m_prefix.append(LogTypeName(record.level)).append(":").append(m_stamp_text).append(" ");
  }
  m_buffer.append(m_prefix).append(record.text).append("\r\n");
  record.text.clear();
}

std::string Logger::Header(std::chrono::system_clock::time_point now, bool with_mark) {
  std::tm local = LogData::LocalCalendar(now);
  const std::string rule = [] {
    std::string line;
    for (int i = 0; i < 39; ++i) line += "+-";
    return line + "+\n";
  }();
  std::string header = with_mark ? "\xEF\xBB\xBF" : "";
  header += fmt::format("{:02}/{:02}/{:04} {:02}:{:02}:{:02}\n", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900,
                        local.tm_hour, local.tm_min, local.tm_sec);
  header += rule;
  header += "+" + std::string(77, ' ') + "+\n";
  header += "+" + std::string(25, ' ') + "Logger singleton created." + std::string(27, ' ') + "+\n";
  header += "+" + std::string(53, ' ') + "\t" + std::string(22, ' ') + "+\n";
  header += rule;
  return header;
}

void Logger::Stop(bool write_queued) {
  if (m_log_callback != 0) {
    Debug::RemoveLogCallback(m_log_callback);
    m_log_callback = 0;
  }
  m_isRun = false;
  bool owned = s_writer == this;
  std::size_t queued = 0;
  if (owned) {
    // Once this is seen under a queue's lock, nothing more is queued there; what was is taken.
    s_accepting.store(false);
    queued = TakeQueued();
    s_writer = nullptr;
  }
  if (m_streamWriter) {
    if (write_queued && queued > 0 && m_streamWriter->isOpen()) {
      try {
        WriteBatch();
      } catch (...) {
        Debug::LogException(std::current_exception(), "Logger.Release");
      }
    }
    try {
      m_streamWriter->Close();
    } catch (...) {
      Debug::LogException(std::current_exception(), "Logger.Release");
    }
    m_streamWriter.reset();
  }
  if (owned) {
    // Drop what was not written and the spare records of every thread.
    for (const auto& queue : s_taken) {
      std::vector<LogData> records, batch;
      {
        std::lock_guard lock(queue->lock);
        records.swap(queue->records);
        queue->count = 0;
      }
      batch.swap(queue->batch);
      queue->taken = 0;
    }
    s_taken.clear();
  }
}

void Logger::Shutdown(const std::exception_ptr& error) {
  Stop(false);
  EndWriter();
  Debug::LogError("Logger: writing the log file failed, the logger has stopped: " + DescribeException(error));
}

void Logger::EndWriter() {
  if (m_writer_hook != 0) {
    if (Engine* engine = Engine::TryCurrent()) engine->RemoveFrameHook(m_writer_hook);
    m_writer_hook = 0;
  }
  m_isThreadEnd = true;
}

}  // namespace sandtray
