#include "module/diagnostics/Logger.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/runtime/Application.h"
#include "platform/runtime/Engine.h"

namespace sandtray {
namespace {

// A batch buffer grown past this by a busy frame is given back after the write rather than kept.
constexpr std::size_t kKeptBufferBytes = 1 << 20;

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
    {
      std::lock_guard lock(s_write_lock);
      s_accepting.store(true, std::memory_order_relaxed);
    }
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

bool Logger::Log(LogType level, std::string_view format, fmt::format_args args, bool formatted) {
  if (!Debug::IsEnabled()) return false;
  // Declared before the lock, so that a record that is not queued is destroyed after it.
  std::unique_ptr<LogData> record = GetEmpty();
  if (formatted) {
    // Formatted on the stack, then copied into the record's kept storage: cheaper than letting
    // the formatter grow the string itself.
    fmt::memory_buffer text;
    fmt::vformat_to(fmt::appender(text), format, args);
    record->text.assign(text.data(), text.size());
  } else {
    record->text.assign(format);
  }
  record->level = level;
  record->time = Now();
  record->threadid = CurrentThreadId();
  std::lock_guard lock(s_write_lock);
  if (!s_accepting.load(std::memory_order_relaxed)) return false;
  s_writeList.push_back(std::move(record));
  return true;
}

void Logger::LogCallback(const std::string& condition, const std::string& stackTrace, LogType type) {
  if (!s_accepting.load(std::memory_order_relaxed)) return;
  Log(type, "condition:{0}, stackTrace:{1}", fmt::make_format_args(condition, stackTrace), true);
}

std::unique_ptr<LogData> Logger::GetEmpty() { return s_poolList.Take(); }

std::chrono::system_clock::time_point Logger::Now() {
  TimeSource source = s_time_source.load(std::memory_order_relaxed);
  return source ? source() : std::chrono::system_clock::now();
}

void Logger::WriterStep() {
  if (!m_isRun) {
    EndWriter();
    return;
  }
  {
    std::lock_guard lock(s_write_lock);
    if (s_writeList.empty()) {
      m_isEnd = true;
      return;
    }
    m_isEnd = false;
    s_writeList.swap(m_batch);
  }
  try {
    WriteBatch(m_batch);
  } catch (...) {
    m_batch.clear();
    Shutdown(std::current_exception());
    return;
  }
  s_poolList.Return(m_batch);
}

void Logger::WriteBatch(std::vector<std::unique_ptr<LogData>>& batch) {
  m_buffer.clear();
  for (auto& record : batch) {
    // Records of one frame mostly share their second; its text is made once.
    std::int64_t second = std::chrono::floor<std::chrono::seconds>(record->time).time_since_epoch().count();
    if (m_stamp_text.empty() || second != m_stamp_second) {
      m_stamp_second = second;
      m_stamp_text = record->Time();
    }
    fmt::format_int tid(record->threadid);
    m_buffer.append("tid:").append(tid.data(), tid.size()).append(" ");
    m_buffer.append(LogTypeName(record->level)).append(":").append(m_stamp_text).append(" ");
    m_buffer.append(record->text).append("\r\n");
    record->text.clear();
  }
  m_streamWriter->Append(m_buffer);
  if (m_buffer.capacity() > kKeptBufferBytes) std::string().swap(m_buffer);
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
  std::vector<std::unique_ptr<LogData>> queued;
  if (owned) {
    {
      std::lock_guard lock(s_write_lock);
      s_accepting.store(false, std::memory_order_relaxed);
      queued.swap(s_writeList);
    }
    s_writer = nullptr;
  }
  if (m_streamWriter) {
    if (write_queued && !queued.empty() && m_streamWriter->isOpen()) {
      try {
        WriteBatch(queued);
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
  queued.clear();
  if (owned) s_poolList.Clear();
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
