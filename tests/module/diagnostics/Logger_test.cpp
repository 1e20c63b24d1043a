/*
 * Checks the file logger from end to end by comparing the log file's text with records spelt out
 * here. Messages from Logger's static calls and from the engine's Debug log go into a queue on any
 * thread, and a frame writes what has gathered as one append; hence the tests log, run a frame and
 * then read the file. The fixture freezes the time before the engine starts, which fixes the file
 * name, the header and the stamps. WatchedFile can stand in for the real file to count appends and
 * closes, to fail a write or to log in the middle of one.
 */
#include "module/diagnostics/Logger.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/runtime/Debug.h"
#include "platform/scene/GameObject.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// The frozen time as a tick count of system_clock. It is atomic because threads that log may read
// it through TestNow while another thread holds or changes it.
std::atomic<Clock::rep> g_now{0};

Clock::time_point TestNow() { return Clock::time_point(Clock::duration(g_now.load())); }
void SetNow(Clock::time_point moment) { g_now.store(moment.time_since_epoch().count()); }

// Builds the moment from local calendar fields, with mktime choosing daylight saving itself
// (tm_isdst of -1), so the expected stamps hold in any time zone.
Clock::time_point LocalMoment(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  return Clock::from_time_t(std::mktime(&local));
}

// The UTF-8 byte order mark, expected once at the very start of a file and not before a header
// appended later.
const std::string kMark = "\xEF\xBB\xBF";

// The header of a file made at 9:05:02 on 7 March 2024, spelt out.
std::string ExpectedHeader(bool with_mark) {
  const std::string rule = "+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+\n";
  return (with_mark ? kMark : "") + "03/07/2024 09:05:02\n" + rule + "+" + std::string(77, ' ') + "+\n" + "+" +
         std::string(25, ' ') + "Logger singleton created." + std::string(27, ' ') + "+\n" + "+" +
         std::string(53, ' ') + "\t" + std::string(22, ' ') + "+\n" + rule;
}

// Puts in the id of the calling thread, so it can only predict records that were logged on the
// test's own thread.
std::string Record(const std::string& level, const std::string& stamp, const std::string& text) {
  return "tid:" + std::to_string(Logger::CurrentThreadId()) + " " + level + ":" + stamp + " " + text + "\r\n";
}

// Splits the part after the header into records at CR LF.
std::vector<std::string> RecordsAfterHeader(const std::string& file, bool with_mark) {
  std::string header = ExpectedHeader(with_mark);
  std::vector<std::string> records;
  // A wrong header gives an empty list, so that the callers' checks on counts fail instead of
  // reading shifted records.
  if (file.compare(0, header.size(), header) != 0) return records;
  std::size_t at = header.size();
  while (at < file.size()) {
    std::size_t end = file.find("\r\n", at);
    if (end == std::string::npos) {
      records.push_back(file.substr(at));  // an unterminated tail: shows up as a mismatch
      break;
    }
    records.push_back(file.substr(at, end - at));
    at = end + 2;
  }
  return records;
}

// Watches, and on request fails or disturbs, what the logger does with its file.
struct FileWatch {
  int appends = 0;
  int closes = 0;
  int fail_from_append = -1;            // this and later Appends throw (ENOSPC); -1 never
  std::function<void()> during_append;  // runs inside every Append after the first
};

class WatchedFile : public LogFile {
 public:
  explicit WatchedFile(FileWatch& watch) : m_watch(watch) {}
  void Append(std::string_view bytes) override {
    // The attempt is counted before it can fail, so a write that throws still shows in appends.
    // Index 0 is the header, written while the logger starts.
    int index = m_watch.appends++;
    if (m_watch.fail_from_append >= 0 && index >= m_watch.fail_from_append)
      throw std::system_error(ENOSPC, std::generic_category(), "cannot write " + path());
    if (index > 0 && m_watch.during_append) m_watch.during_append();
    LogFile::Append(bytes);
  }
  void Close() override {
    ++m_watch.closes;
    LogFile::Close();
  }

 private:
  // Held by reference, so the watch must outlive the file; it is a member of the fixture for that
  // reason.
  FileWatch& m_watch;
};

class LoggerTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    // Must come before the engine and the logger start, because the file name and the header are
    // taken from this time.
    SetNow(LocalMoment(2024, 3, 7, 9, 5, 2));
    Logger::SetTimeSource(&TestNow);
    EngineTest::SetUp();
  }
  void TearDown() override {
    // The engine goes down first, while the time source and the file factory that a running logger
    // may use are still set. The static settings are then put back, so a test that stopped halfway
    // with the log switched off does not affect the next one.
    EngineTest::TearDown();
    Debug::SetEnabled(true);
    Logger::SetTimeSource(nullptr);
    Logger::SetFileFactory(nullptr);
  }

  fs::path Cache() const { return m_root / "cache"; }
  // Follows from the frozen start time. A test that moves the clock later still finds its records
  // here, since the name is fixed when the logger starts.
  fs::path LogPath() const { return Cache() / "Logger2024-3-7-9-5-2.log"; }
  std::string LogText() const { return testing::ReadFile(LogPath()); }
  // The logger writes through m_watch's file from now on (the fixture outlives the logger).
  FileWatch& WatchFile() {
    // Call this before the logger is created: the file is made and its header written during
    // start-up, and a factory set later would miss both.
    Logger::SetFileFactory([this] { return std::make_unique<WatchedFile>(m_watch); });
    return m_watch;
  }

  FileWatch m_watch;
};

// The same moment as in the file name, but in the form used by records, with a comma and colons in
// place of some dashes.
const std::string kStamp = "2024-3-7,9:5:2";

TEST_F(LoggerTest, FileHoldsMarkHeaderAndRecordsByteForByte) {
  Logger* logger = Logger::Instance();
  ASSERT_NE(logger, nullptr);
  EXPECT_EQ(logger->logfile(), (Cache() / "Logger2024-3-7-9-5-2.log").string());
  EXPECT_EQ(Logger::GetNowTime(), "2024-3-7-9-5-2");
  EXPECT_EQ(Logger::FullPath(), logger->logfile());

  struct Case {
    Clock::time_point moment;
    std::function<void()> log;
    std::string expected;
  };
  const auto march = LocalMoment(2024, 3, 7, 9, 5, 2);
  const auto new_year = LocalMoment(2023, 12, 31, 23, 59, 59);
  // Without arguments the text is kept as it is, doubled braces included. With arguments, 10 under
  // x2 gives 0a, 42 in width 5 gets three spaces before it, "ab" in width -4 gets two after it, 7
  // under D3 gives 007 and 3.14159 under F2 gives 3.14.
  const std::vector<Case> cases = {
      {march, [] { Logger::LogDebug("plain {0} and {{braces}}"); }, Record("Log", kStamp, "plain {0} and {{braces}}")},
      {march, [] { Logger::LogDebug("x={0} y={1}", 1, "two"); }, Record("Log", kStamp, "x=1 y=two")},
      {march, [] { Logger::MemoryLog("used {0} MB", 2.5); }, Record("Log", kStamp, "used 2.5 MB")},
      {march, [] { Logger::LogDebug("{0:x2}|{1,5}|{2,-4}|{3:D3}|{4:F2}", 10, 42, "ab", 7, 3.14159); },
       Record("Log", kStamp, "0a|   42|ab  |007|3.14")},
      {new_year, [] { Logger::LogWarning("late {1} {0}", "b", std::string("a")); },
       Record("Warning", "2023-12-31,23:59:59", "late a b")},
      {march, [] { Logger::LogError("broken"); }, Record("Error", kStamp, "broken")},
      {march, [] { Logger::LogException(std::runtime_error("boom"), "Loader"); },
       Record("Exception", kStamp, "Message:boom StackTrace: Source:Loader")},
      {march, [] { Logger::LogException(std::exception_ptr(), "Nowhere"); },
       Record("Exception", kStamp, "Message:unknown exception StackTrace: Source:Nowhere")},
      {march, [] { Debug::Log("engine line"); }, Record("Log", kStamp, "condition:engine line, stackTrace:")},
      {march, [] { Debug::Write(LogType::Assert, "check failed", "at A\nat B"); },
       Record("Assert", kStamp, "condition:check failed, stackTrace:at A\nat B")},
      {march, [] { Debug::LogError("ünïcode ✓"); }, Record("Error", kStamp, "condition:ünïcode ✓, stackTrace:")},
  };
  std::string expected = ExpectedHeader(true);
  for (const Case& c : cases) {
    // The clock moves between messages although the file is written only after the loop, so each
    // stamp must be taken when the message is logged, not when it is written.
    SetNow(c.moment);
    c.log();
    expected += c.expected;
  }
  RunFrame();

  EXPECT_EQ(LogText(), expected);
}

TEST_F(LoggerTest, HeaderLinesHaveTheirWidthsAndLfEndsWhileRecordsEndWithCrLf) {
  Logger::Instance();
  Logger::LogDebug("one");
  RunFrame();
  std::string text = LogText();
  ASSERT_EQ(text.compare(0, 3, kMark), 0);
  std::vector<std::size_t> widths;
  // Starts behind the three bytes of the mark, which would otherwise add to the width of the first
  // line.
  std::size_t at = 3;
  for (int line = 0; line < 6; ++line) {
    std::size_t end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_NE(text[end - 1], '\r') << "header line " << line;
    widths.push_back(end - at);
    at = end + 1;
  }
  EXPECT_EQ(widths, (std::vector<std::size_t>{19, 79, 79, 79, 78, 79}));
  EXPECT_EQ(text.substr(at), Record("Log", kStamp, "one"));
}

TEST_F(LoggerTest, BadFormatIsRecordedUnformattedFollowedByAWarning) {
  Logger::Instance();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"missing {1}", "argument index 1 is out of range (1 argument given)"},
      {"open {0", "the placeholder has no closing '}'"},
      {"hex of a fraction {0:x2}", "the specifier 'x' needs an integer argument"},
  };
  std::string expected = ExpectedHeader(true);
  for (const auto& [format, reason] : cases) {
    // One argument, the fraction 1.5, is passed to each format: index 1 is therefore out of range,
    // and x2 meets a value that is not an integer.
    EXPECT_NO_THROW(Logger::LogError(format, 1.5));
    expected += Record("Error", kStamp, format);
    // The warning goes through the engine's log, hence its "condition:" form, and lands behind the
    // unformatted text. The position is that of the opening brace counted from 0: 8, 5 and 18 for
    // the three formats.
    expected += Record("Warning", kStamp,
                       "condition:bad format text, written unformatted: " + reason + " (at character " +
                           std::to_string(format.find('{')) + "): \"" + format + "\", stackTrace:");
  }
  Logger::LogDebug("after");
  RunFrame();
  EXPECT_EQ(LogText(), expected + Record("Log", kStamp, "after"));
}

TEST_F(LoggerTest, LinesFromSeveralThreadsAllReachTheFileOnceInPerThreadOrder) {
  Logger::Instance();
  constexpr int kThreads = 4;
  constexpr int kLines = 3000;
  std::vector<std::int32_t> ids(kThreads);
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread writes its own element and the test reads them after the joins, so no lock is
      // needed.
      ids[t] = Logger::CurrentThreadId();
      for (int i = 0; i < kLines; ++i) {
        // Half directly, half through the engine's log from this thread.
        if (i % 2 == 0)
          Logger::LogDebug("t{0} n{1}", t, i);
        else
          Debug::LogWarning(fmt::format("t{} n{}", t, i));
      }
      ++finished;
    });
  }
  // The writer steps while the producers are still queueing.
  while (finished.load() < kThreads) RunFrame();
  for (auto& thread : threads) thread.join();
  // One more frame for lines that were queued after the last frame of the loop had written.
  RunFrame();

  std::vector<int> next(kThreads, 0);
  int count = 0;
  for (const std::string& record : RecordsAfterHeader(LogText(), true)) {
    int tid = 0, t = -1, n = -1;
    char level[16] = {};
    // At most 15 letters are read, which with the closing zero fills the 16 bytes of level.
    if (std::sscanf(record.c_str(), "tid:%d %15[A-Za-z]:", &tid, level) != 2) {
      ADD_FAILURE() << "unreadable record: " << record;
      continue;
    }
    // The text begins after the second space: the first one follows the thread id, the second the
    // stamp, which has no space itself.
    std::string text = record.substr(record.find(' ', record.find(' ') + 1) + 1);
    bool via_engine = text.rfind("condition:", 0) == 0;
    if (std::sscanf(text.c_str(), via_engine ? "condition:t%d n%d, stackTrace:" : "t%d n%d", &t, &n) != 2 || t < 0 ||
        t >= kThreads) {
      ADD_FAILURE() << "unexpected record: " << record;
      continue;
    }
    EXPECT_EQ(tid, ids[t]) << record;
    EXPECT_EQ(std::string(level), n % 2 == 0 ? "Log" : "Warning") << record;
    EXPECT_EQ(via_engine, n % 2 == 1) << record;
    EXPECT_EQ(n, next[t]) << "thread " << t << " out of order or repeated";
    // Going on from the number just read means that one gap is reported once and not again for
    // each later line.
    next[t] = n + 1;
    ++count;
  }
  EXPECT_EQ(count, kThreads * kLines);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(next[t], kLines) << "thread " << t;
    for (int u = t + 1; u < kThreads; ++u) EXPECT_NE(ids[t], ids[u]);
  }
}

TEST_F(LoggerTest, ReleaseWhileThreadsLogKeepsAnInOrderPrefixOfEachThread) {
  Logger* logger = Logger::Instance();
  constexpr int kThreads = 4;
  std::atomic<bool> stop{false};
  // Each count is stored after LogDebug has returned, so it may lag one message behind what is
  // already queued.
  std::vector<std::atomic<int>> done(kThreads);  // messages whose LogDebug returned
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; !stop.load(); ++i) {
        Logger::LogDebug("t{0} n{1}", t, i);
        done[t].store(i + 1);
      }
    });
  }
  // Waits until each thread has logged at least 50 more messages than the given counts.
  auto wait_for_progress = [&](const std::vector<int>& from) {
    for (int t = 0; t < kThreads; ++t)
      while (done[t].load() < from[t] + 50) std::this_thread::yield();
  };
  wait_for_progress(std::vector<int>(kThreads, 0));
  RunFrames(3);
  logger->Release();
  std::vector<int> at_release(kThreads);
  // Read after Release has returned, so these counts can include messages that came too late for
  // the file; they serve as an upper bound.
  for (int t = 0; t < kThreads; ++t) at_release[t] = done[t].load();
  // Makes the threads go on logging against the released logger, which must neither block them nor
  // record their lines.
  wait_for_progress(at_release);
  RunFrames(2);
  stop = true;
  for (auto& thread : threads) thread.join();
  RunFrame();

  std::vector<int> next(kThreads, 0);
  for (const std::string& record : RecordsAfterHeader(LogText(), true)) {
    int tid = 0, t = -1, n = -1;
    // The stamp is skipped by %*s, which does not count as a result, so three values are expected.
    ASSERT_EQ(std::sscanf(record.c_str(), "tid:%d Log:%*s t%d n%d", &tid, &t, &n), 3) << record;
    ASSERT_TRUE(t >= 0 && t < kThreads) << record;
    EXPECT_EQ(n, next[t]) << "thread " << t;
    next[t] = n + 1;
  }
  for (int t = 0; t < kThreads; ++t) {
    // Everything that returned before the first frame is in; nothing begun after Release is.
    EXPECT_GE(next[t], 50) << "thread " << t;
    // If 120 calls had returned, numbers 0 to 119 are done and number 120 may have been queued
    // without its count being stored yet, so next can reach 121 at most.
    EXPECT_LE(next[t], at_release[t] + 1) << "thread " << t << " logged after release";
  }
}

TEST_F(LoggerTest, EachFrameWithMessagesIsOneWriteAndAFrameWithoutNone) {
  FileWatch& watch = WatchFile();
  Logger* logger = Logger::Instance();
  ASSERT_EQ(watch.appends, 1);  // the header
  std::string expected = ExpectedHeader(true);
  ASSERT_EQ(LogText(), expected);

  Logger::LogDebug("a");
  Logger::LogWarning("b");
  Debug::Log("c");
  // Queued, not written: producers never touch the file.
  EXPECT_EQ(LogText(), expected);
  RunFrame();
  EXPECT_EQ(watch.appends, 2);
  expected +=
      Record("Log", kStamp, "a") + Record("Warning", kStamp, "b") + Record("Log", kStamp, "condition:c, stackTrace:");
  EXPECT_EQ(LogText(), expected);
  // The frame that has just written still counts as busy; IsEnd turns true after frames that found
  // nothing to write.
  EXPECT_FALSE(logger->IsEnd());

  RunFrames(3);
  EXPECT_EQ(watch.appends, 2);
  EXPECT_EQ(LogText(), expected);
  EXPECT_TRUE(logger->IsEnd());

  for (int frame = 0; frame < 3; ++frame) {
    for (int i = 0; i < 50; ++i) Logger::LogDebug("f{0} {1}", frame, i);
    RunFrame();
    // The header and the first batch make two appends, so the frames of this loop bring the total
    // to 3, 4 and 5, with 53, 103 and 153 records in the file.
    EXPECT_EQ(watch.appends, 3 + frame);
    EXPECT_EQ(RecordsAfterHeader(LogText(), true).size(), 3u + 50u * (frame + 1));
  }
}

TEST_F(LoggerTest, EngineLogSwitchedOffQueuesNothing) {
  Logger::Instance();
  Debug::SetEnabled(false);
  Logger::LogDebug("direct {0}", 1);
  Logger::LogError("direct error");
  Logger::LogException(std::runtime_error("direct exception"));
  Debug::Log("engine line");
  std::thread([] { Logger::LogWarning("from a thread"); }).join();
  RunFrame();
  // Switched on again after the frame, which shows that the messages were dropped when logged and
  // not merely held back.
  Debug::SetEnabled(true);
  EXPECT_EQ(LogText(), ExpectedHeader(true));

  Logger::LogDebug("back on");
  RunFrame();
  EXPECT_EQ(LogText(), ExpectedHeader(true) + Record("Log", kStamp, "back on"));
}

TEST_F(LoggerTest, ReleaseWritesWhatIsQueuedClosesTheFileAndStopsListening) {
  FileWatch& watch = WatchFile();
  Logger* logger = Logger::Instance();
  Logger::LogDebug("queued before release");
  logger->Release();
  EXPECT_EQ(watch.closes, 1);
  EXPECT_FALSE(logger->IsRun());
  // Release writes and closes at once, but the end of the writer is only reported after a further
  // frame has run.
  EXPECT_FALSE(logger->IsThreadEnd());
  const std::string expected = ExpectedHeader(true) + Record("Log", kStamp, "queued before release");
  EXPECT_EQ(LogText(), expected);

  Logger::LogDebug("after release");
  Debug::Log("engine after release");
  RunFrame();
  EXPECT_TRUE(logger->IsThreadEnd());
  RunFrames(2);
  EXPECT_EQ(LogText(), expected);
  // The header and the batch written by Release; the messages that came later caused no write.
  EXPECT_EQ(watch.appends, 2);

  logger->Release();
  EXPECT_EQ(watch.closes, 1);
}

TEST_F(LoggerTest, EngineStopWritesWhatIsQueued) {
  Logger::Instance();
  Logger::LogDebug("last words");
  Engine::Stop();
  EXPECT_EQ(LogText(), ExpectedHeader(true) + Record("Log", kStamp, "last words"));
}

TEST_F(LoggerTest, RemoveLogFileDeletesOnlyLogFilesInTheCacheDirectory) {
  Logger::Instance();
  testing::WriteFile(Cache() / "old.log", "x");
  // For std::filesystem a name like ".log" has no extension, so a test on the extension alone
  // would leave this file behind.
  testing::WriteFile(Cache() / ".log", "x");
  testing::WriteFile(Cache() / "notes.txt", "x");
  testing::WriteFile(Cache() / "old.log.bak", "x");
  // A directory whose name ends in .log has to stay, together with the log file inside it.
  testing::WriteFile(Cache() / "folder.log" / "inner.log", "x");
  ASSERT_TRUE(fs::exists(LogPath()));

  Logger::RemoveLogFile();

  EXPECT_FALSE(fs::exists(Cache() / "old.log"));
  EXPECT_FALSE(fs::exists(Cache() / ".log"));
  EXPECT_FALSE(fs::exists(LogPath()));
  EXPECT_TRUE(fs::exists(Cache() / "notes.txt"));
  EXPECT_TRUE(fs::exists(Cache() / "old.log.bak"));
  EXPECT_TRUE(fs::exists(Cache() / "folder.log" / "inner.log"));

  // From here on the calls meet a missing directory, and then a stopped engine; neither may throw.
  fs::remove_all(Cache());
  EXPECT_NO_THROW(Logger::RemoveLogFile());
  Engine::Stop();
  EXPECT_NO_THROW(Logger::RemoveLogFile());
}

TEST_F(LoggerTest, MessagesBeforeTheLoggerExistsAreDroppedWithoutCreatingIt) {
  Logger::LogDebug("early {0}", 1);
  Logger::LogException(std::runtime_error("early exception"));
  Debug::Log("early engine line");
  std::thread([] { Logger::LogWarning("early from a thread"); }).join();
  RunFrame();
  EXPECT_EQ(GameObject::Find("Logger"), nullptr);
  // Not even an empty log file may appear for messages that nobody records.
  EXPECT_TRUE(fs::is_empty(Cache()));

  Logger::Instance();
  Logger::LogDebug("late");
  RunFrame();
  EXPECT_EQ(LogText(), ExpectedHeader(true) + Record("Log", kStamp, "late"));
}

TEST_F(LoggerTest, SecondStartInTheSameSecondReplacesOrAppendsToTheFile) {
  struct Case {
    const char* name;
    bool append;
    bool earlier_file;
    std::function<std::string(const std::string& first)> expected;
  };
  const std::vector<Case> cases = {
      {"replace", false, true,
       [](const std::string&) { return ExpectedHeader(true) + Record("Log", kStamp, "second"); }},
      {"append", true, true,
       [](const std::string& first) { return first + ExpectedHeader(false) + Record("Log", kStamp, "second"); }},
      {"append to a missing file", true, false,
       [](const std::string&) { return ExpectedHeader(true) + Record("Log", kStamp, "second"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without the file, since all of them share one frozen time and thus one
    // path.
    fs::remove(LogPath());
    std::string first;
    if (c.earlier_file) {
      auto* object = GameObject::Create("First");
      object->AddComponent<Logger>();
      Logger::LogDebug("first");
      RunFrame();
      // The first logger must be gone before the second starts, because a logger that finds
      // another one running records nothing.
      Object::DestroyImmediate(object);
      first = LogText();
      ASSERT_EQ(first, ExpectedHeader(true) + Record("Log", kStamp, "first"));
    }
    // Set on the scene object before it starts.
    auto* object = GameObject::Create("Second");
    // While the object is inactive the added logger does not start, which leaves time to set
    // IsAppend before the file is opened.
    object->SetActive(false);
    object->AddComponent<Logger>()->IsAppend = c.append;
    object->SetActive(true);
    Logger::LogDebug("second");
    RunFrame();
    EXPECT_EQ(LogText(), c.expected(first));
    Object::DestroyImmediate(object);
  }
}

TEST_F(LoggerTest, SecondLoggerWhileOneRunsRecordsNothingAndLinesAreWrittenOnce) {
  Logger::Instance();
  auto* other = GameObject::Create("Other")->AddComponent<Logger>();
  EXPECT_TRUE(Logged(LogType::Warning, "another logger is already writing " + LogPath().string()));
  EXPECT_FALSE(other->IsRun());
  Debug::Log("once");
  RunFrame();
  // The warning itself was raised before the first logger heard of anything else.
  EXPECT_EQ(LogText(), ExpectedHeader(true) +
                           Record("Warning", kStamp,
                                  "condition:Logger: another logger is already writing " + LogPath().string() +
                                      "; this one records nothing, stackTrace:") +
                           Record("Log", kStamp, "condition:once, stackTrace:"));
  // Removing the idle second logger must not unhook the first one from the engine's log.
  Object::DestroyImmediate(other->gameObject());
  Debug::Log("still running");
  RunFrame();
  EXPECT_NE(LogText().find("condition:still running"), std::string::npos);
}

TEST_F(LoggerTest, FileThatCannotBeOpenedLeavesALoggerThatRecordsNothing) {
  fs::create_directories(LogPath());  // a directory where the file would go
  Logger* logger = Logger::Instance();
  ASSERT_NE(logger, nullptr);
  EXPECT_TRUE(Logged(LogType::Error, "Logger: cannot start the log file"));
  EXPECT_TRUE(Logged(LogType::Error, LogPath().string()));
  EXPECT_TRUE(logger->IsEnd());
  EXPECT_FALSE(logger->IsRun());
  EXPECT_TRUE(logger->IsThreadEnd());
  Logger::LogDebug("nowhere");
  Debug::Log("nowhere either");
  RunFrames(2);
  // The directory in the way must be neither replaced nor filled.
  EXPECT_TRUE(fs::is_directory(LogPath()));
  EXPECT_TRUE(fs::is_empty(LogPath()));
}

class LoggerWithoutCacheTest : public LoggerTest {
 protected:
  // Leaves the logger without a directory for its file, while the rest of LoggerTest's set-up
  // stays the same.
  void Configure(EngineSettings& settings) override { settings.temporary_cache_path.clear(); }
};

TEST_F(LoggerWithoutCacheTest, NoCacheDirectoryIsAnErrorRatherThanAFileAtTheRoot) {
  Logger* logger = Logger::Instance();
  EXPECT_TRUE(Logged(LogType::Error, "no temporary cache directory"));
  EXPECT_FALSE(logger->IsRun());
  EXPECT_FALSE(fs::exists("/Logger2024-3-7-9-5-2.log"));
}

TEST_F(LoggerTest, FailedWriteStopsTheLoggerAndReportsIt) {
  FileWatch& watch = WatchFile();
  watch.fail_from_append = 1;  // the header goes through, the first batch fails
  Logger* logger = Logger::Instance();
  Logger::LogDebug("lost");
  RunFrame();
  EXPECT_TRUE(Logged(LogType::Error, "writing the log file failed"));
  // The system's text for ENOSPC, the code that WatchedFile throws, so the cause has to reach the
  // report.
  EXPECT_TRUE(Logged(LogType::Error, "No space left on device"));
  EXPECT_FALSE(logger->IsRun());
  EXPECT_TRUE(logger->IsThreadEnd());
  EXPECT_EQ(watch.closes, 1);

  Logger::LogDebug("later");
  Debug::Log("later engine line");
  RunFrames(3);
  // The header and the one failed attempt, which is counted too; later messages are not tried
  // again.
  EXPECT_EQ(watch.appends, 2);
  EXPECT_EQ(LogText(), ExpectedHeader(true));
}

TEST_F(LoggerTest, LinesRaisedWhileWritingAreQueuedForTheNextFrame) {
  FileWatch& watch = WatchFile();
  int raised = 0;
  watch.during_append = [&raised] {
    // Only the first batch raises new lines. Without this check each batch would queue further
    // ones, and the logger would write in every frame without end.
    if (raised++ > 0) return;
    Debug::LogWarning("raised while writing");
    // Another thread logging while the batch is written must not wait for the writer.
    std::thread([] { Logger::LogDebug("from a thread while writing"); }).join();
  };
  Logger::Instance();
  Logger::LogDebug("first");
  RunFrame();
  EXPECT_EQ(LogText(), ExpectedHeader(true) + Record("Log", kStamp, "first"));

  RunFrame();
  std::vector<std::string> records = RecordsAfterHeader(LogText(), true);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1] + "\r\n", Record("Warning", kStamp, "condition:raised while writing, stackTrace:"));
  // Searched for rather than compared whole, because Record would put in this thread's id and the
  // line came from another thread.
  EXPECT_NE(records[2].find(" Log:" + kStamp + " from a thread while writing"), std::string::npos);
  // The header, the batch with "first", and one batch for both lines raised during that write.
  EXPECT_EQ(watch.appends, 3);
}

}  // namespace
}  // namespace sandtray
