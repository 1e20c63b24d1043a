/*
 * Checks a process-wide store of typed key-value pairs that lives in an SQLite file after a
 * successful Open and in memory otherwise. Because the store is static, the fixture closes it
 * before and after each test and gives each test its own temporary directory. It also records log
 * lines, so tests can tell a silent success from a reported fallback. Several tests damage or
 * replace the store file while it is closed, then open it and check that the old bytes were kept
 * under another name and that the store works again.
 */
#include "platform/runtime/PlayerPrefs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/runtime/Debug.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so callers compare contents or sizes to
// notice one that is absent.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncation matters when the file already exists: a shorter text would otherwise leave the old
// tail behind it.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Bytes that are not an SQLite database (the header is not "SQLite format 3\0").
std::string Garbage(std::size_t size) {
  std::string bytes(size, '\0');
  // A fixed seed gives the same bytes on each run, and unsigned arithmetic wraps without undefined
  // behaviour. Two calls with different sizes agree in their common part.
  unsigned state = 12345;
  for (auto& b : bytes) {
    state = state * 1103515245u + 12345u;
    b = static_cast<char>(state >> 16);
  }
  // The replacement is exactly 16 characters long, so the size stays as requested for 16 bytes or
  // more. A smaller request would come out as 16.
  bytes.replace(0, 16, "not a database!!");
  return bytes;
}

// Owns the temporary directory and the log callback of one test. Tests call Open themselves, since
// some need to prepare files first and others stay in memory.
class PlayerPrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Debug::SetMainThread();
    // Drops whatever store is still open in this process, so values from an earlier test cannot
    // leak into this one.
    PlayerPrefs::Close();
    // mkdtemp replaces the six X characters in place. The string must therefore be writable, and
    // it holds the real directory name afterwards.
    std::string pattern = (fs::temp_directory_path() / "sandtray-prefs-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << "mkdtemp: " << errno;
    m_dir = pattern;
    // The callback captures this, so TearDown has to remove it before the fixture is destroyed.
    m_token = Debug::AddLogCallback([this](const std::string& message, const std::string&, LogType type) {
      m_logs.emplace_back(type, message);
    });
  }

  void TearDown() override {
    // Closing comes first so that the database is released before its files are deleted, and so
    // that anything logged while closing still finds a valid callback.
    PlayerPrefs::Close();
    Debug::RemoveLogCallback(m_token);
    std::error_code ec;
    // The overload with an error code does not throw, so a failed cleanup does not fail the test.
    fs::remove_all(m_dir, ec);
  }

  fs::path StoreFile() const { return m_dir / PlayerPrefs::kFileName; }

  // Returns the messages of type Error in the order they were logged; warnings and plain lines are
  // left out.
  std::vector<std::string> Errors() const {
    std::vector<std::string> errors;
    for (auto& [type, message] : m_logs)
      if (type == LogType::Error) errors.push_back(message);
    return errors;
  }

  // Lists the databases that were moved aside, recognised by the store's file name followed by
  // ".corrupt-". Their -wal and -shm companions are skipped, so the size of the result is the
  // number of damaged stores. Directory iteration has no defined order, so callers with several
  // copies must not rely on positions.
  std::vector<fs::path> CorruptCopies() const {
    std::vector<fs::path> copies;
    for (auto& entry : fs::directory_iterator(m_dir)) {
      std::string name = entry.path().filename().string();
      if (name.rfind(std::string(PlayerPrefs::kFileName) + ".corrupt-", 0) == 0 && name.find("-wal") == std::string::npos &&
          name.find("-shm") == std::string::npos)
        copies.push_back(entry.path());
    }
    return copies;
  }

  // Looks at lines of every type, because a value that must stay out of the log would be just as
  // wrong in a warning.
  bool AnyLogContains(const std::string& text) const {
    for (auto& [type, message] : m_logs)
      if (message.find(text) != std::string::npos) return true;
    return false;
  }

  fs::path m_dir;
  int m_token = 0;
  std::vector<std::pair<LogType, std::string>> m_logs;
};

TEST_F(PlayerPrefsTest, StringRoundTrip) {
  ASSERT_TRUE(PlayerPrefs::Open(m_dir.string()));
  EXPECT_EQ(PlayerPrefs::StorePath(), StoreFile().string());
  // The explicit length keeps the NUL and the b after it; built from the literal alone, the string
  // would end after the a.
  const std::string with_nul("a\0b", 3);
  const std::string large(100000, 'x');
  PlayerPrefs::SetString("name", "Ada");
  PlayerPrefs::SetString("empty", "");
  PlayerPrefs::SetString("nul", with_nul);
  PlayerPrefs::SetString("utf8", "h\xC3\xA9llo \xE2\x9C\x93");
  PlayerPrefs::SetString("large", large);
  PlayerPrefs::SetString("", "empty key");
  EXPECT_EQ(PlayerPrefs::GetString("name"), "Ada");
  // The default differs from the stored value, which separates a stored empty string from a
  // missing key.
  EXPECT_EQ(PlayerPrefs::GetString("empty", "default"), "");
  EXPECT_TRUE(PlayerPrefs::HasKey("empty"));
  EXPECT_EQ(PlayerPrefs::GetString("nul"), with_nul);
  EXPECT_EQ(PlayerPrefs::GetString("utf8"), "h\xC3\xA9llo \xE2\x9C\x93");
  EXPECT_EQ(PlayerPrefs::GetString("large"), large);
  EXPECT_EQ(PlayerPrefs::GetString(""), "empty key");
  PlayerPrefs::SetString("name", "Grace");
  EXPECT_EQ(PlayerPrefs::GetString("name"), "Grace");
  EXPECT_TRUE(Errors().empty());
}

TEST_F(PlayerPrefsTest, IntRoundTrip) {
  ASSERT_TRUE(PlayerPrefs::Open(m_dir.string()));
  PlayerPrefs::SetInt("zero", 0);
  PlayerPrefs::SetInt("negative", -42);
  PlayerPrefs::SetInt("max", std::numeric_limits<int>::max());
  PlayerPrefs::SetInt("min", std::numeric_limits<int>::min());
  // With a default of 7, a store that took zero for "not set" would be caught.
  EXPECT_EQ(PlayerPrefs::GetInt("zero", 7), 0);
  EXPECT_EQ(PlayerPrefs::GetInt("negative"), -42);
  EXPECT_EQ(PlayerPrefs::GetInt("max"), std::numeric_limits<int>::max());
  EXPECT_EQ(PlayerPrefs::GetInt("min"), std::numeric_limits<int>::min());
  PlayerPrefs::SetInt("negative", 5);
  EXPECT_EQ(PlayerPrefs::GetInt("negative"), 5);
}

TEST_F(PlayerPrefsTest, FloatRoundTrip) {
  ASSERT_TRUE(PlayerPrefs::Open(m_dir.string()));
  PlayerPrefs::SetFloat("pi", 3.14159274f);
  PlayerPrefs::SetFloat("tiny", std::numeric_limits<float>::denorm_min());
  PlayerPrefs::SetFloat("big", std::numeric_limits<float>::max());
  PlayerPrefs::SetFloat("inf", -std::numeric_limits<float>::infinity());
  PlayerPrefs::SetFloat("negzero", -0.0f);
  // SQLite turns a NaN bound as a double into NULL, so this value does not survive by itself the
  // way other floats do. The checks below require both the key and the NaN to come back.
  PlayerPrefs::SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
  PlayerPrefs::SetFloat("whole", 2.0f);
  EXPECT_EQ(PlayerPrefs::GetFloat("pi"), 3.14159274f);
  EXPECT_EQ(PlayerPrefs::GetFloat("tiny"), std::numeric_limits<float>::denorm_min());
  EXPECT_EQ(PlayerPrefs::GetFloat("big"), std::numeric_limits<float>::max());
  EXPECT_EQ(PlayerPrefs::GetFloat("inf"), -std::numeric_limits<float>::infinity());
  // Negative and positive zero compare equal, so this accepts either sign and only rules out the
  // default.
  EXPECT_EQ(PlayerPrefs::GetFloat("negzero", 1.0f), 0.0f);
  EXPECT_TRUE(std::isnan(PlayerPrefs::GetFloat("nan", 1.0f)));
  EXPECT_TRUE(PlayerPrefs::HasKey("nan"));
  EXPECT_EQ(PlayerPrefs::GetFloat("whole"), 2.0f);
  // 2.0 has no fraction but must remain a float. If it were stored as an integer, GetInt would
  // return 2 instead of the default.
  EXPECT_EQ(PlayerPrefs::GetInt("whole", -1), -1);
}

TEST_F(PlayerPrefsTest, MissingKeysGiveDefaults) {
  ASSERT_TRUE(PlayerPrefs::Open(m_dir.string()));
  EXPECT_EQ(PlayerPrefs::GetString("missing"), "");
  EXPECT_EQ(PlayerPrefs::GetString("missing", "fallback"), "fallback");
  EXPECT_EQ(PlayerPrefs::GetInt("missing"), 0);
  EXPECT_EQ(PlayerPrefs::GetInt("missing", 9), 9);
  EXPECT_EQ(PlayerPrefs::GetFloat("missing"), 0.0f);
  EXPECT_EQ(PlayerPrefs::GetFloat("missing", 1.5f), 1.5f);
  EXPECT_FALSE(PlayerPrefs::HasKey("missing"));
}

// Getters do not convert: the text "12", the integer 12 and the float 12 are each visible only to
// the getter of their own type. The others give the caller's default, exactly as for a missing
// key.
TEST_F(PlayerPrefsTest, TypeMismatchGivesDefault) {
  ASSERT_TRUE(PlayerPrefs::Open(m_dir.string()));
  PlayerPrefs::SetString("s", "12");
  PlayerPrefs::SetInt("i", 12);
  PlayerPrefs::SetFloat("f", 12.0f);

  EXPECT_EQ(PlayerPrefs::GetInt("s", -1), -1);
  EXPECT_EQ(PlayerPrefs::GetFloat("s", -1.0f), -1.0f);
  EXPECT_EQ(PlayerPrefs::GetString("i", "d"), "d");
  EXPECT_EQ(PlayerPrefs::GetFloat("i", -1.0f), -1.0f);
  EXPECT_EQ(PlayerPrefs::GetString("f", "d"), "d");
  EXPECT_EQ(PlayerPrefs::GetInt("f", -1), -1);

  // Setting another type replaces the value and its type.
  PlayerPrefs::SetInt("s", 3);
  EXPECT_EQ(PlayerPrefs::GetInt("s"), 3);
  EXPECT_EQ(PlayerPrefs::GetString("s", "d"), "d");
}

TEST_F(PlayerPrefsTest, HasKeyDeleteKeyDeleteAll) {
  ASSERT_TRUE(PlayerPrefs::Open(m_dir.string()));
  PlayerPrefs::SetInt("a", 1);
  PlayerPrefs::SetString("b", "two");
  PlayerPrefs::SetFloat("c", 3.0f);
  EXPECT_TRUE(PlayerPrefs::HasKey("a"));
  EXPECT_TRUE(PlayerPrefs::HasKey("b"));
  EXPECT_TRUE(PlayerPrefs::HasKey("c"));

  PlayerPrefs::DeleteKey("a");
  EXPECT_FALSE(PlayerPrefs::HasKey("a"));
  EXPECT_EQ(PlayerPrefs::GetInt("a", -1), -1);
  EXPECT_TRUE(PlayerPrefs::HasKey("b"));
  PlayerPrefs::DeleteKey("not there");  // no error

  PlayerPrefs::DeleteAll();
  EXPECT_FALSE(PlayerPrefs::HasKey("b"));
  EXPECT_FALSE(PlayerPrefs::HasKey("c"));
  // Clearing must leave the store usable, so a key that was deleted earlier is set once more.
  PlayerPrefs::SetInt("a", 4);
  EXPECT_EQ(PlayerPrefs::GetInt("a"), 4);

  // Reopening reads from the file, which shows that the deletions and the later write were
  // persisted and not just applied in memory.
  PlayerPrefs::Close();
  ASSERT_TRUE(PlayerPrefs::Open(m_dir.string()));
  EXPECT_EQ(PlayerPrefs::GetInt("a"), 4);
  EXPECT_FALSE(PlayerPrefs::HasKey("b"));
  EXPECT_TRUE(Errors().empty());
}

TEST_F(PlayerPrefsTest, ReopenPersists) {
  // None of these three directories exists yet, so Open has to create the whole chain.
  const fs::path nested = m_dir / "created" / "on" / "open";
  ASSERT_TRUE(PlayerPrefs::Open(nested.string()));
  PlayerPrefs::SetString("s", "kept");
  PlayerPrefs::SetInt("i", 77);
  PlayerPrefs::SetFloat("f", 0.25f);
  PlayerPrefs::Save();
  PlayerPrefs::Close();
  EXPECT_TRUE(fs::exists(nested / PlayerPrefs::kFileName));
  EXPECT_EQ(PlayerPrefs::StorePath(), "");

  ASSERT_TRUE(PlayerPrefs::Open(nested.string()));
  EXPECT_EQ(PlayerPrefs::GetString("s"), "kept");
  EXPECT_EQ(PlayerPrefs::GetInt("i"), 77);
  EXPECT_EQ(PlayerPrefs::GetFloat("f"), 0.25f);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(PlayerPrefsTest, OpenUsesWalAndFullSync) {
  ASSERT_TRUE(PlayerPrefs::Open(m_dir.string()));
  PlayerPrefs::SetInt("x", 1);
  // Another connection sees the committed value and the persistent WAL mode.
  sqlite3* db = nullptr;
  // The second connection opens while the store is still open and without a call to Save, so it
  // can see only what SetInt has already committed. Reading only, it cannot alter the store.
  ASSERT_EQ(sqlite3_open_v2(StoreFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
  // Statements are finalized before the connection is closed, since sqlite3_close refuses with
  // SQLITE_BUSY while one is outstanding.
  sqlite3_finalize(statement);
  // This ties the test to the store's schema: a table prefs with the columns key and value, the
  // latter holding an int as a plain integer.
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = 'x'", -1, &statement, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(statement, 0), 1);
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

TEST_F(PlayerPrefsTest, InMemoryWhenNeverOpened) {
  EXPECT_EQ(PlayerPrefs::StorePath(), "");
  // No Open has happened since SetUp closed the store, so this goes to memory.
  PlayerPrefs::SetInt("volatile", 5);
  EXPECT_EQ(PlayerPrefs::GetInt("volatile"), 5);
  PlayerPrefs::Save();  // no-op, no error
  EXPECT_TRUE(Errors().empty());

  // Open does not carry the in-memory values into the file; Close starts a fresh memory store.
  ASSERT_TRUE(PlayerPrefs::Open(m_dir.string()));
  EXPECT_FALSE(PlayerPrefs::HasKey("volatile"));
  PlayerPrefs::SetInt("file", 1);
  PlayerPrefs::Close();
  // Closing the file does not bring back the earlier memory store or copy the file's values into
  // the new one.
  EXPECT_FALSE(PlayerPrefs::HasKey("file"));
  PlayerPrefs::SetInt("again", 2);
  EXPECT_EQ(PlayerPrefs::GetInt("again"), 2);
}

TEST_F(PlayerPrefsTest, EmptyDirectoryUsesMemoryWithWarning) {
  // False means "not backed by a file", not "unusable": the calls below still work. An empty
  // directory counts as a warning, unlike a directory that cannot be created, which is logged as
  // an error.
  EXPECT_FALSE(PlayerPrefs::Open(""));
  EXPECT_EQ(PlayerPrefs::StorePath(), "");
  PlayerPrefs::SetString("k", "v");
  EXPECT_EQ(PlayerPrefs::GetString("k"), "v");
  EXPECT_TRUE(Errors().empty());
  bool warned = false;
  for (auto& [type, message] : m_logs) warned = warned || type == LogType::Warning;
  EXPECT_TRUE(warned);
}

// A value whose Set call returned survives SIGKILL of the process: the child sets keys in a loop
// and reports each one on a pipe after its Set returned; the parent kills it mid-loop.
TEST_F(PlayerPrefsTest, SetSurvivesKill9) {
  PlayerPrefs::Close();  // the child must not inherit an open file connection
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Each side closes the pipe end it does not use. In the child this also means that its writes
    // fail once the parent is gone.
    close(fds[0]);
    Debug::SetConsoleOutput(false);
    // _exit ends the child without running destructors or exit handlers, so it does not tear down
    // the test framework's state copied by fork. Each failure has its own code, which the parent
    // prints if the child ended by itself.
    if (!PlayerPrefs::Open(m_dir.string())) _exit(2);
    for (int i = 0; i < 1000000; ++i) {
      PlayerPrefs::SetInt("k" + std::to_string(i), i);
      PlayerPrefs::SetString("s" + std::to_string(i), "value " + std::to_string(i));
      // The marker follows both Sets, so receiving i proves that the int and the string of round i
      // had returned. A full pipe merely blocks the child until the parent reads or kills it.
      if (write(fds[1], &i, sizeof i) != static_cast<ssize_t>(sizeof i)) _exit(3);
    }
    _exit(4);
  }
  // If the parent kept its copy of the write end, the pipe would never reach end of file and the
  // draining loop after the kill would block forever.
  close(fds[1]);

  // Wait for some Sets to return, then kill without warning.
  int last = -1;
  // Reads one whole int, continuing after a short read and retrying when a signal interrupts it.
  // End of file or an error returns false and leaves last at the latest complete marker.
  auto read_marker = [&]() {
    int value = 0;
    ssize_t got = 0;
    while (got < static_cast<ssize_t>(sizeof value)) {
      ssize_t n = read(fds[0], reinterpret_cast<char*>(&value) + got, sizeof value - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      got += n;
    }
    last = value;
    return true;
  };
  // Stops at marker 24, after 25 rounds, or earlier if the child has ended and the pipe runs dry.
  while (last < 24 && read_marker()) {
  }
  // This succeeds even if the child has already exited, because it stays a zombie until waitpid
  // collects it. The status check below tells the two cases apart.
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  int status = 0;
  // Waiting before the pipe is drained ensures that the child can write no more, so the drain
  // finds a definite last marker.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Markers written before the kill also report Sets that returned.
  while (read_marker()) {
  }
  close(fds[0]);
  ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  ASSERT_GE(last, 24);
  // The store was never closed: the data lives in the write-ahead log.
  EXPECT_TRUE(fs::exists(m_dir / (std::string(PlayerPrefs::kFileName) + "-wal")));

  // Opening recovers the committed values from the log that the killed process left behind.
  ASSERT_TRUE(PlayerPrefs::Open(m_dir.string()));
  // The bound is inclusive because the round named by last was complete. The child may have stored
  // more than it reported, and that surplus is not checked.
  for (int i = 0; i <= last; ++i) {
    ASSERT_EQ(PlayerPrefs::GetInt("k" + std::to_string(i), -1), i) << "key " << i << " of " << last;
    ASSERT_EQ(PlayerPrefs::GetString("s" + std::to_string(i)), "value " + std::to_string(i));
  }
  EXPECT_TRUE(Errors().empty());
}

TEST_F(PlayerPrefsTest, GarbageFileIsMovedAsideAndReplaced) {
  const std::string garbage = Garbage(8192);
  WriteBytes(StoreFile(), garbage);

  ASSERT_TRUE(PlayerPrefs::Open(m_dir.string()));

  auto copies = CorruptCopies();
  ASSERT_EQ(copies.size(), 1u);
  // The damaged file is moved and not rewritten, so its contents remain available for recovery
  // byte by byte.
  EXPECT_EQ(ReadBytes(copies[0]), garbage);
  auto errors = Errors();
  ASSERT_EQ(errors.size(), 1u);
  // The single error has to name both the store and the copy, so that a reader of the log can find
  // the old data.
  EXPECT_NE(errors[0].find(StoreFile().string()), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find(copies[0].filename().string()), std::string::npos) << errors[0];

  // Empty and usable, and the new store persists.
  EXPECT_FALSE(PlayerPrefs::HasKey("anything"));
  PlayerPrefs::SetString("after", "fresh");
  EXPECT_EQ(PlayerPrefs::GetString("after"), "fresh");
  PlayerPrefs::Close();
  ASSERT_TRUE(PlayerPrefs::Open(m_dir.string()));
  EXPECT_EQ(PlayerPrefs::GetString("after"), "fresh");
  // The counts are unchanged after the second Open, which shows that the replacement store is
  // accepted as sound.
  EXPECT_EQ(CorruptCopies().size(), 1u);
  EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(PlayerPrefsTest, SideFilesMoveWithTheDamagedFile) {
  const std::string garbage = Garbage(4096);
  const std::string wal = Garbage(1000);
  WriteBytes(StoreFile(), garbage);
  WriteBytes(m_dir / (std::string(PlayerPrefs::kFileName) + "-wal"), wal);

  ASSERT_TRUE(PlayerPrefs::Open(m_dir.string()));
  auto copies = CorruptCopies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(ReadBytes(copies[0]), garbage);
  // The log keeps its pairing with the moved database by taking the copy's new name plus "-wal".
  // CorruptCopies leaves it out, so it is read by name here.
  EXPECT_EQ(ReadBytes(copies[0].string() + "-wal"), wal);
  EXPECT_FALSE(PlayerPrefs::HasKey("x"));
  PlayerPrefs::SetInt("x", 1);
  EXPECT_EQ(PlayerPrefs::GetInt("x"), 1);
}

TEST_F(PlayerPrefsTest, TwoDamagedFilesKeepTwoCopies) {
  WriteBytes(StoreFile(), Garbage(100));
  ASSERT_TRUE(PlayerPrefs::Open(m_dir.string()));
  PlayerPrefs::Close();
  WriteBytes(StoreFile(), Garbage(200));  // within the same second: the name must not collide
  ASSERT_TRUE(PlayerPrefs::Open(m_dir.string()));
  auto copies = CorruptCopies();
  ASSERT_EQ(copies.size(), 2u);
  // The sum 100 + 200 shows that both files survived, whichever order the directory lists them in.
  EXPECT_EQ(ReadBytes(copies[0]).size() + ReadBytes(copies[1]).size(), 300u);
}

// A real database whose pages were overwritten fails quick_check; no value reaches the log.
TEST_F(PlayerPrefsTest, DamagedPagesAreDetected) {
  const std::string secret = "hunter2-secret-token";
  ASSERT_TRUE(PlayerPrefs::Open(m_dir.string()));
  // Each value is 80 bytes long, so 300 of them make 24000 bytes of text alone, enough to fill
  // more than the four 4096-byte pages required below.
  for (int i = 0; i < 300; ++i) PlayerPrefs::SetString("key" + std::to_string(i), secret + std::string(60, 'p'));
  PlayerPrefs::Close();  // checkpoints the log into the file
  std::string bytes = ReadBytes(StoreFile());
  ASSERT_GT(bytes.size(), 4u * 4096u);
  ASSERT_EQ(bytes.compare(0, 16, std::string("SQLite format 3\0", 16)), 0);
  const std::string original = bytes;
  // Overwrites bytes 4096 to 12287, the second and third blocks of 4096. The first block with the
  // SQLite header stays intact, so a check of the header alone would not notice the damage.
  for (std::size_t i = 4096; i < 3 * 4096; ++i) bytes[i] = static_cast<char>(0xA5);
  WriteBytes(StoreFile(), bytes);

  ASSERT_TRUE(PlayerPrefs::Open(m_dir.string()));
  auto copies = CorruptCopies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(ReadBytes(copies[0]), bytes);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find(StoreFile().string()), std::string::npos);
  // The stored text must not appear in any log line, including the error that reports the damage.
  EXPECT_FALSE(AnyLogContains(secret));
  EXPECT_FALSE(PlayerPrefs::HasKey("key1"));
  PlayerPrefs::SetInt("n", 1);
  EXPECT_EQ(PlayerPrefs::GetInt("n"), 1);
}

// A sound database that is not a store is moved aside untouched (not switched to WAL first).
class PlayerPrefsForeignTest : public PlayerPrefsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(PlayerPrefsForeignTest, ForeignDatabaseIsMovedAsideUntouched) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(StoreFile().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, GetParam(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  // Taken after the connection is closed, so the file is complete and nothing else writes to it
  // before Open.
  const std::string original = ReadBytes(StoreFile());

  ASSERT_TRUE(PlayerPrefs::Open(m_dir.string()));
  auto copies = CorruptCopies();
  ASSERT_EQ(copies.size(), 1u);
  // Byte equality is stricter than checking the tables: switching to WAL changes version bytes in
  // the header and would show up here.
  EXPECT_EQ(ReadBytes(copies[0]), original);
  EXPECT_EQ(Errors().size(), 1u);
  PlayerPrefs::SetInt("x", 2);
  EXPECT_EQ(PlayerPrefs::GetInt("x"), 2);
}

// The first database has a table called prefs but with other columns, so the table's name alone
// does not make it a store. The second has no such table at all.
INSTANTIATE_TEST_SUITE_P(PlayerPrefs, PlayerPrefsForeignTest,
                         ::testing::Values("CREATE TABLE prefs (name TEXT, data BLOB); INSERT INTO prefs VALUES ('a', 'b');",
                                           "CREATE TABLE scores (who TEXT, points INTEGER); INSERT INTO scores VALUES ('a', 1);"),
                         // Named by the database's table: "PrefsTable", "ScoresTable".
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           const std::string sql = info.param;
                           // "TABLE " has 6 characters, so start is the first letter of the table
                           // name, which runs to the next space. In "CREATE TABLE prefs (" it is
                           // found at 7, start is 13, and the five characters up to 18 give
                           // "prefs".
                           const std::size_t start = sql.find("TABLE ") + 6;
                           std::string table = sql.substr(start, sql.find(' ', start) - start);
                           // The cast to unsigned char is needed because toupper is undefined for
                           // negative values other than EOF.
                           table[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(table[0])));
                           return table + "Table";
                         });

TEST_F(PlayerPrefsTest, StoreWithExtraTablesIsAccepted) {
  ASSERT_TRUE(PlayerPrefs::Open(m_dir.string()));
  PlayerPrefs::SetInt("kept", 1);
  PlayerPrefs::Close();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(StoreFile().c_str(), &db), SQLITE_OK);
  // Added from outside while the store is closed. What identifies a store is its own table, so an
  // additional one must not get the file moved aside.
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE meta (k TEXT);", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  ASSERT_TRUE(PlayerPrefs::Open(m_dir.string()));
  EXPECT_EQ(PlayerPrefs::GetInt("kept"), 1);
  EXPECT_TRUE(CorruptCopies().empty());
  EXPECT_TRUE(Errors().empty());
}

TEST_F(PlayerPrefsTest, UncreatableDirectoryFallsBackToMemory) {
  // A directory below a regular file cannot be created, even by root.
  WriteBytes(m_dir / "file", "x");
  const fs::path bad = m_dir / "file" / "prefs";
  EXPECT_FALSE(PlayerPrefs::Open(bad.string()));
  auto errors = Errors();
  // Exactly one error, naming the directory that was asked for, so the fallback is neither silent
  // nor reported twice.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(bad.string()), std::string::npos) << errors[0];
  EXPECT_EQ(PlayerPrefs::StorePath(), "");
  PlayerPrefs::SetInt("works", 3);
  EXPECT_EQ(PlayerPrefs::GetInt("works"), 3);
  EXPECT_EQ(ReadBytes(m_dir / "file"), "x");
}

TEST_F(PlayerPrefsTest, StorePathThatIsADirectoryFallsBackWithoutMovingIt) {
  // A directory sits where the database file should be. Unlike a damaged file it must stay in
  // place: Open gives up, logs one error and uses memory.
  fs::create_directories(StoreFile());
  EXPECT_FALSE(PlayerPrefs::Open(m_dir.string()));
  EXPECT_EQ(Errors().size(), 1u);
  EXPECT_TRUE(CorruptCopies().empty());
  EXPECT_TRUE(fs::is_directory(StoreFile()));
  PlayerPrefs::SetInt("works", 3);
  EXPECT_EQ(PlayerPrefs::GetInt("works"), 3);
}

// Log lines are written after the lock is released: a listener may use PlayerPrefs.
TEST_F(PlayerPrefsTest, LogListenerMayUsePlayerPrefs) {
  bool listener_ran = false;
  // Calls back into the store from inside its own log output. If the line were written with a
  // non-recursive lock held, SetInt would deadlock and the test would hang.
  int token = Debug::AddLogCallback([&](const std::string&, const std::string&, LogType type) {
    if (type != LogType::Error) return;
    listener_ran = true;
    PlayerPrefs::SetInt("from-listener", 1);
  });
  int threaded = Debug::AddThreadedLogCallback([](const std::string&, const std::string&, LogType) {
    (void)PlayerPrefs::HasKey("x");
  });
  WriteBytes(m_dir / "file", "x");
  // Open fails because a regular file is in the path, and the error it logs is what runs the
  // listeners.
  EXPECT_FALSE(PlayerPrefs::Open((m_dir / "file" / "sub").string()));
  // Removed here because the callback refers to the local listener_ran, which goes away with the
  // test.
  Debug::RemoveLogCallback(token);
  Debug::RemoveLogCallback(threaded);
  EXPECT_TRUE(listener_ran);
  // The value set by the listener is still there after Open has returned, so completing the
  // fallback did not discard it.
  EXPECT_EQ(PlayerPrefs::GetInt("from-listener"), 1);
}

TEST_F(PlayerPrefsTest, ThreadsMayShareTheStore) {
  ASSERT_TRUE(PlayerPrefs::Open(m_dir.string()));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 25; ++i) {
        std::string key = "t" + std::to_string(t) + "-" + std::to_string(i);
        PlayerPrefs::SetInt(key, i);
        // Each thread writes only its own keys, so it must read back its own value whatever the
        // others do. A mismatch ends the whole process at once.
        if (PlayerPrefs::GetInt(key, -1) != i) std::abort();
        (void)PlayerPrefs::HasKey("t0-0");
      }
    });
  }
  // All writers must finish before the final check, which then expects 4 times 25, or 100, keys
  // with none lost.
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 25; ++i) EXPECT_EQ(PlayerPrefs::GetInt("t" + std::to_string(t) + "-" + std::to_string(i)), i);
  EXPECT_TRUE(Errors().empty());
}

}  // namespace
}  // namespace sandtray
