/*
 * Stores typed key/value settings in a SQLite database through one process-wide connection guarded
 * by a mutex. Every public call takes the lock; reads and changes then obtain the connection, run
 * a prepared statement and reset it on the way out. Open chooses the file, checks it before
 * writing, and moves a damaged one aside to start again empty. When no file is open, the first
 * read or change creates an in-memory store instead, so callers work either way but nothing
 * persists. Messages are collected under the lock and logged after it is released.
 */
#include "platform/runtime/PlayerPrefs.h"

#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <limits>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/runtime/AtomicFile.h"
#include "platform/runtime/Debug.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;

// The type tag stored beside each value.
enum class ValueType : int { String = 0, Int = 1, Float = 2 };

// How long SQLite retries when another connection holds a conflicting lock. The wait happens
// inside a step with the State mutex held, so other threads calling PlayerPrefs can be blocked for
// this long too.
constexpr int kBusyTimeoutMs = 2000;
// SQLite finds these files by appending the suffix to the database's own name, so they have to be
// renamed together with it.
constexpr std::string_view kSideSuffixes[] = {"-wal", "-shm", "-journal"};

// Log lines gathered while the lock is held and written once it is released, so that a log
// listener (main-thread or threaded) may call PlayerPrefs without deadlocking.
class DeferredLog {
 public:
  DeferredLog() = default;
  DeferredLog(const DeferredLog&) = delete;
  DeferredLog& operator=(const DeferredLog&) = delete;
  // Works only if the object is declared before the lock guard: locals are destroyed in reverse
  // order, so the mutex is released first and the lines are written afterwards.
  ~DeferredLog() {
    for (auto& [type, message] : m_lines) {
      try {
        Debug::Write(type, message);
      } catch (...) {
        // Logging must never take the caller down.
      }
    }
  }
  void Error(std::string message) { m_lines.emplace_back(LogType::Error, std::move(message)); }
  void Warning(std::string message) { m_lines.emplace_back(LogType::Warning, std::move(message)); }

 private:
  std::vector<std::pair<LogType, std::string>> m_lines;
};

// Keys may be logged; keep the line readable when a key is huge.
std::string QuoteKey(const std::string& key) {
  // Counted in bytes, not characters: a 121-byte key is logged as its first 120 bytes followed by
  // "...".
  constexpr std::size_t kMax = 120;
  if (key.size() <= kMax) return "'" + key + "'";
  return "'" + key.substr(0, kMax) + "...'";
}

// The low byte of an extended result code is its primary code. SQLITE_CORRUPT_INDEX is 779, or 3 *
// 256 + 11, and 779 & 0xff gives 11, SQLITE_CORRUPT. Without the mask, the extended forms would
// count as ordinary failures and the file would not be moved aside.
bool IsDamageCode(int code) {
  int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Flushes the directory entries, so that a rename survives a power loss. This is best effort: a
// directory that cannot be opened is skipped and nothing is reported.
void SyncDirectory(const fs::path& directory) {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// One open connection with its prepared statements.
struct Connection {
  sqlite3* db = nullptr;
  sqlite3_stmt* set = nullptr;
  sqlite3_stmt* get = nullptr;
  sqlite3_stmt* has = nullptr;
  sqlite3_stmt* remove = nullptr;
  sqlite3_stmt* remove_all = nullptr;
  // Also decides what counts as persistent: Save does nothing while this is empty.
  std::string path;  // empty: in memory

  bool is_open() const { return db != nullptr; }
  std::string Name() const { return path.empty() ? std::string("in-memory store") : "'" + path + "'"; }

  // May be called repeatedly and on a half-opened connection: finalizing a null statement does
  // nothing, and each pointer is cleared afterwards. Statements go before the handle, because
  // sqlite3_close_v2 keeps a connection alive until its last statement is finalized, which would
  // leave the file in use.
  void Close() {
    for (sqlite3_stmt** statement : {&set, &get, &has, &remove, &remove_all}) {
      sqlite3_finalize(*statement);
      *statement = nullptr;
    }
    if (db) sqlite3_close_v2(db);
    db = nullptr;
    path.clear();
  }
};

// Resets a prepared statement (ending its read transaction) when the operation is done.
struct StatementScope {
  sqlite3_stmt* statement;
  explicit StatementScope(sqlite3_stmt* s) : statement(s) {}
  StatementScope(const StatementScope&) = delete;
  StatementScope& operator=(const StatementScope&) = delete;
  // Clearing the bindings as well keeps one call's key or value from carrying over into the next
  // use of the same statement. It must run while the mutex is still held, so the scope is declared
  // after the guard.
  ~StatementScope() {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
};

// Damaged leads Open to move the file aside and start afresh; Failed leaves the file where it is
// and falls back to memory. A locked or unwritable file must therefore be Failed, or good data
// would be set aside.
enum class OpenResult { Ok, Damaged, Failed };

struct OpenOutcome {
  OpenResult result = OpenResult::Ok;
  std::string reason;
};

// Call it straight after the failing SQLite call, since sqlite3_errmsg describes the connection's
// most recent one. The handle can be null when opening fails for lack of memory, and then the text
// comes from the code alone.
OpenOutcome Fail(sqlite3* db, int code, std::string_view what) {
  std::string reason(what);
  reason += ": ";
  reason += db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  int extended = db ? sqlite3_extended_errcode(db) : code;
  return {IsDamageCode(extended) || IsDamageCode(code) ? OpenResult::Damaged : OpenResult::Failed, reason};
}

OpenOutcome Exec(sqlite3* db, const char* sql, std::string_view what) {
  int code = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return Fail(db, code, what);
  return {};
}

// Runs a pragma that returns one text row and hands the row back.
OpenOutcome PragmaText(sqlite3* db, const char* sql, std::string& out, std::string_view what) {
  sqlite3_stmt* statement = nullptr;
  int code = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  if (code != SQLITE_OK) return Fail(db, code, what);
  code = sqlite3_step(statement);
  if (code == SQLITE_ROW) {
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    out = text ? text : "";
    code = sqlite3_step(statement);
  }
  OpenOutcome outcome;
  // The message is taken before the statement is finalized, while the error is still the latest on
  // the connection.
  if (code != SQLITE_DONE) outcome = Fail(db, code, what);
  sqlite3_finalize(statement);
  return outcome;
}

// PRAGMA quick_check: one row "ok", or one row per problem found (page and index structure only,
// never row content).
OpenOutcome QuickCheck(sqlite3* db) {
  sqlite3_stmt* statement = nullptr;
  int code = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr);
  if (code != SQLITE_OK) return Fail(db, code, "cannot be read");
  std::vector<std::string> rows;
  while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    rows.emplace_back(text ? text : "");
  }
  OpenOutcome outcome;
  // Two different failures: the check could not run to its end, where the code decides between
  // Damaged and Failed, or it ran and reported problems, which is always Damaged.
  if (code != SQLITE_DONE) {
    outcome = Fail(db, code, "cannot be checked");
  } else if (rows.size() != 1 || rows[0] != "ok") {
    outcome.result = OpenResult::Damaged;
    outcome.reason = "fails PRAGMA quick_check (" + std::to_string(rows.size()) + " problem(s)";
    // Only the first problem is quoted, cut to 200 bytes, to keep the log line short.
    if (!rows.empty()) outcome.reason += ", first: " + rows[0].substr(0, 200);
    outcome.reason += ")";
  }
  sqlite3_finalize(statement);
  return outcome;
}

// A store is an empty database or one with our prefs table (later versions may add tables). A
// database that checks fine but holds something else is not a store we can use: it is handled
// like a damaged one, before anything is written to it.
OpenOutcome CheckLayout(sqlite3* db) {
  sqlite3_stmt* statement = nullptr;
  // In LIKE, an underscore matches any one character. Escaped, it stands for itself, so only names
  // starting with "sqlite_" are left out; unescaped, a table called "sqlite1data" would be missed
  // and the file could pass as empty.
  const char* tables_sql = "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'";
  int code = sqlite3_prepare_v2(db, tables_sql, -1, &statement, nullptr);
  if (code != SQLITE_OK) return Fail(db, code, "cannot be read");
  int tables = 0;
  bool has_prefs = false;
  while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
    ++tables;
    auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    if (name && std::string_view(name) == "prefs") has_prefs = true;
  }
  sqlite3_finalize(statement);
  if (code != SQLITE_DONE) return Fail(db, code, "cannot be read");
  if (!has_prefs) {
    // No tables at all is a new or empty database, which OpenConnection goes on to give its
    // schema. One foreign table is enough to be refused.
    if (tables == 0) return {};
    return {OpenResult::Damaged, "is another kind of database (" + std::to_string(tables) + " table(s), no prefs table)"};
  }

  code = sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info('prefs')", -1, &statement, nullptr);
  if (code != SQLITE_OK) return Fail(db, code, "cannot be read");
  // Extra columns are accepted; only the three that the prepared statements use are required.
  bool key = false, type = false, value = false;
  while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    std::string_view name = text ? text : "";
    key = key || name == "key";
    type = type || name == "type";
    value = value || name == "value";
  }
  sqlite3_finalize(statement);
  if (code != SQLITE_DONE) return Fail(db, code, "cannot be read");
  if (!key || !type || !value) return {OpenResult::Damaged, "has an unexpected layout (table prefs lacks key, type or value)"};
  return {};
}

// The prefs table must exist by now, because SQLite resolves table and column names while
// preparing. A failure part way leaves the earlier statements set, and the caller's Close
// finalizes them.
OpenOutcome Prepare(Connection& c) {
  struct Item {
    sqlite3_stmt** statement;
    const char* sql;
  };
  const Item items[] = {
      {&c.set,
       "INSERT INTO prefs (key, type, value) VALUES (?1, ?2, ?3) "
       "ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value"},
      {&c.get, "SELECT type, value FROM prefs WHERE key = ?1"},
      {&c.has, "SELECT 1 FROM prefs WHERE key = ?1"},
      {&c.remove, "DELETE FROM prefs WHERE key = ?1"},
      {&c.remove_all, "DELETE FROM prefs"},
  };
  for (const Item& item : items) {
    // The persistent flag tells SQLite that the statements will be kept and reused for a long
    // time, which they are: until the connection closes.
    int code = sqlite3_prepare_v3(c.db, item.sql, -1, SQLITE_PREPARE_PERSISTENT, item.statement, nullptr);
    if (code != SQLITE_OK) return Fail(c.db, code, "cannot be prepared");
  }
  return {};
}

// The value column has no declared type, so SQLite keeps each value in the form it was bound: a
// string "12" stays text instead of becoming a number. It may also be NULL, which SetFloat uses
// for NaN.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS prefs ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " type INTEGER NOT NULL,"
    " value)";

// Opens `path` (or an in-memory database when empty) into `c`. On failure `c` is closed.
OpenOutcome OpenConnection(const std::string& path, Connection& c, DeferredLog& log) {
  c.Close();
  bool memory = path.empty();
  // NOMUTEX turns off SQLite's own locking for this connection, so it must be used by one thread
  // at a time. The State mutex ensures that.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  int code = sqlite3_open_v2(memory ? ":memory:" : path.c_str(), &c.db, flags, nullptr);
  OpenOutcome outcome;
  if (code != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails. It holds the error text, so the
    // reason is read first, and it still has to be closed.
    outcome = Fail(c.db, code, "cannot be opened");
    c.Close();
    return outcome;
  }
  c.path = path;
  sqlite3_extended_result_codes(c.db, 1);
  sqlite3_busy_timeout(c.db, kBusyTimeoutMs);
  // Until the store is known good, closing must not checkpoint: that would write the log into a
  // damaged file and delete the -wal (SQLite opens any -wal present, whatever the file holds).
  sqlite3_db_config(c.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

  auto failed = [&](OpenOutcome o) {
    c.Close();
    return o;
  };

  if (!memory) {
    // Check first: a file that is not a database fails here with SQLITE_NOTADB.
    if (outcome = QuickCheck(c.db); outcome.result != OpenResult::Ok) return failed(outcome);
    if (outcome = CheckLayout(c.db); outcome.result != OpenResult::Ok) return failed(outcome);
    std::string mode;
    if (outcome = PragmaText(c.db, "PRAGMA journal_mode=WAL", mode, "cannot be switched to WAL");
        outcome.result != OpenResult::Ok)
      return failed(outcome);
    // SQLite does not report an error when it cannot use WAL; it returns the mode that stayed in
    // force, so the answer has to be compared.
    if (mode != "wal") {
      log.Warning("PlayerPrefs: store " + c.Name() + " runs in journal mode '" + mode +
                  "' (WAL is not available here); changes stay durable, with more fsyncs");
    }
    // In WAL mode, FULL syncs the log at each commit. A change is then on disk when its call
    // returns, without waiting for Save.
    if (outcome = Exec(c.db, "PRAGMA synchronous=FULL", "cannot set synchronous=FULL");
        outcome.result != OpenResult::Ok)
      return failed(outcome);
  }
  // BEGIN IMMEDIATE takes the write lock, so a file we cannot write is found now, not at the
  // first Set.
  if (outcome = Exec(c.db, "BEGIN IMMEDIATE", "cannot be written"); outcome.result != OpenResult::Ok)
    return failed(outcome);
  outcome = Exec(c.db, kSchema, "cannot be written");
  if (outcome.result == OpenResult::Ok) outcome = Exec(c.db, "COMMIT", "cannot be written");
  if (outcome.result != OpenResult::Ok) {
    // A failed COMMIT can leave the transaction open. The reason is already in `outcome`, so the
    // result of the rollback is ignored.
    sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
    return failed(outcome);
  }
  if (sqlite3_db_readonly(c.db, "main") == 1) return failed({OpenResult::Failed, "is read-only"});
  if (outcome = Prepare(c); outcome.result != OpenResult::Ok) return failed(outcome);
  // A good store checkpoints and removes its log when closed.
  sqlite3_db_config(c.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  return {};
}

// Moves the damaged store and its side files aside, keeping every byte. The side files go too:
// a stale -wal left beside a new empty database would be replayed into it.
bool MoveAside(const fs::path& file, fs::path& aside, std::string& error) {
  aside = FreeAsideName(file.string(), ".corrupt-", kSideSuffixes);
  std::error_code ec;
  fs::rename(file, aside, ec);
  if (ec) {
    error = "could not move it aside to '" + aside.string() + "': " + ec.message();
    return false;
  }
  for (std::string_view suffix : kSideSuffixes) {
    fs::path side = file.string() + std::string(suffix);
    if (!fs::exists(side, ec)) continue;
    // The suffix is added to the new name too, so the set still fits together and SQLite can open
    // the moved database with its log.
    fs::rename(side, aside.string() + std::string(suffix), ec);
    if (ec) {
      error = "moved it aside to '" + aside.string() + "' but could not move '" + side.string() + "': " + ec.message();
      return false;
    }
  }
  SyncDirectory(file.parent_path());
  return true;
}

// The mutex guards the connection and the flag alike; hold it before calling Use or touching
// either.
struct State {
  std::mutex lock;
  Connection connection;
  // Set once the in-memory fallback has failed to open, so it is reported once.
  bool memory_failed = false;

  ~State() { connection.Close(); }

  // The connection to use, opening the in-memory store when none is open; null on failure.
  Connection* Use(DeferredLog& log) {
    if (connection.is_open()) return &connection;
    OpenOutcome outcome = OpenConnection("", connection, log);
    if (outcome.result != OpenResult::Ok) {
      if (!memory_failed) log.Error("PlayerPrefs: the in-memory store could not be created: " + outcome.reason);
      // Each later call tries again but stays silent until an attempt succeeds, which clears the
      // flag so that a new failure is reported.
      memory_failed = true;
      return nullptr;
    }
    memory_failed = false;
    return &connection;
  }
};

// Created on first use, which C++ makes thread-safe, and destroyed at normal program exit, where
// the connection is closed.
State& Prefs() {
  static State state;
  return state;
}

template <class BindValue>
void Write(const std::string& key, ValueType type, BindValue bind_value) {
  // Declared in this order on purpose: the statement scope ends first, then the lock, then the log
  // is written. Swapping the first and last would run log listeners under the mutex.
  DeferredLog log;
  State& state = Prefs();
  std::lock_guard guard(state.lock);
  Connection* c = state.Use(log);
  if (!c) return;
  StatementScope scope(c->set);
  // SQLITE_TRANSIENT makes SQLite copy the bytes. Each step below runs only if the one before
  // succeeded, and since no failure code equals SQLITE_DONE, one check at the end catches them
  // all.
  int code = sqlite3_bind_text(c->set, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  if (code == SQLITE_OK) code = sqlite3_bind_int(c->set, 2, static_cast<int>(type));
  if (code == SQLITE_OK) code = bind_value(c->set);
  if (code == SQLITE_OK) code = sqlite3_step(c->set);
  if (code != SQLITE_DONE) {
    log.Error("PlayerPrefs: could not set key " + QuoteKey(key) + " in " + c->Name() + ": " + sqlite3_errmsg(c->db));
  }
}

// Runs the get statement for `key` and, when the key holds a value of `type`, calls `read`.
template <class ReadValue>
void Read(const std::string& key, ValueType type, ReadValue read) {
  DeferredLog log;
  State& state = Prefs();
  std::lock_guard guard(state.lock);
  Connection* c = state.Use(log);
  if (!c) return;
  StatementScope scope(c->get);
  int code = sqlite3_bind_text(c->get, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  if (code == SQLITE_OK) code = sqlite3_step(c->get);
  if (code == SQLITE_ROW) {
    // A different tag is not an error: after SetInt("k", 5), GetString("k") finds the row, skips
    // `read` and returns its default. `read` runs with the mutex held, so it must not call
    // PlayerPrefs, which would lock it again.
    if (sqlite3_column_int(c->get, 0) == static_cast<int>(type)) read(c->get);
  } else if (code != SQLITE_DONE) {
    log.Error("PlayerPrefs: could not read key " + QuoteKey(key) + " from " + c->Name() + ": " + sqlite3_errmsg(c->db));
  }
}

// Steps a statement that changes rows (key bound when not null).
void Change(sqlite3_stmt* Connection::*which, const std::string* key, const char* what) {
  DeferredLog log;
  State& state = Prefs();
  std::lock_guard guard(state.lock);
  Connection* c = state.Use(log);
  if (!c) return;
  sqlite3_stmt* statement = c->*which;
  StatementScope scope(statement);
  int code = SQLITE_OK;
  if (key) code = sqlite3_bind_text(statement, 1, key->data(), static_cast<int>(key->size()), SQLITE_TRANSIENT);
  if (code == SQLITE_OK) code = sqlite3_step(statement);
  if (code != SQLITE_DONE) {
    std::string subject = key ? " key " + QuoteKey(*key) : std::string();
    log.Error(std::string("PlayerPrefs: could not ") + what + subject + " in " + c->Name() + ": " +
              sqlite3_errmsg(c->db));
  }
}

}  // namespace

void PlayerPrefs::SetString(const std::string& key, const std::string& value) {
  Write(key, ValueType::String, [&](sqlite3_stmt* s) {
    return sqlite3_bind_text(s, 3, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  });
}

std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue) {
  std::string result = defaultValue;
  Read(key, ValueType::String, [&](sqlite3_stmt* s) {
    int storage = sqlite3_column_type(s, 1);
    if (storage != SQLITE_TEXT && storage != SQLITE_BLOB) return;
    const void* bytes = storage == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(s, 1))
                                               : sqlite3_column_blob(s, 1);
    // Asked for after the text or blob pointer, so that it is the size of that same form. Using
    // the size instead of a terminator keeps zero bytes inside the string.
    int size = sqlite3_column_bytes(s, 1);
    // A blob of length zero comes back as a null pointer, which means an empty string here, not a
    // missing value.
    result = bytes ? std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size)) : std::string();
  });
  return result;
}

void PlayerPrefs::SetInt(const std::string& key, int value) {
  Write(key, ValueType::Int, [&](sqlite3_stmt* s) { return sqlite3_bind_int(s, 3, value); });
}

int PlayerPrefs::GetInt(const std::string& key, int defaultValue) {
  int result = defaultValue;
  Read(key, ValueType::Int, [&](sqlite3_stmt* s) {
    if (sqlite3_column_type(s, 1) != SQLITE_INTEGER) return;
    sqlite3_int64 value = sqlite3_column_int64(s, 1);
    // The column can hold 64 bits. A stored 3000000000 does not fit an int, so the caller's
    // default is returned instead of a wrapped number.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return;
    result = static_cast<int>(value);
  });
  return result;
}

void PlayerPrefs::SetFloat(const std::string& key, float value) {
  Write(key, ValueType::Float, [&](sqlite3_stmt* s) {
    // SQLite stores a NaN double as NULL; a NULL float reads back as NaN.
    if (std::isnan(value)) return sqlite3_bind_null(s, 3);
    // Every float is exactly representable as a double, so GetFloat's cast back restores the same
    // value.
    return sqlite3_bind_double(s, 3, static_cast<double>(value));
  });
}

float PlayerPrefs::GetFloat(const std::string& key, float defaultValue) {
  float result = defaultValue;
  Read(key, ValueType::Float, [&](sqlite3_stmt* s) {
    switch (sqlite3_column_type(s, 1)) {
      case SQLITE_FLOAT:
      // A whole number stored under the Float tag is accepted too: an integer 3 reads as 3.0f.
      // Text or a blob leaves the default.
      case SQLITE_INTEGER: result = static_cast<float>(sqlite3_column_double(s, 1)); break;
      case SQLITE_NULL: result = std::numeric_limits<float>::quiet_NaN(); break;
      default: break;
    }
  });
  return result;
}

// Looks at the key alone, whatever its type, so it can be true for a key whose GetInt still
// returns the default. False also covers a failed lookup, which is logged.
bool PlayerPrefs::HasKey(const std::string& key) {
  DeferredLog log;
  State& state = Prefs();
  std::lock_guard guard(state.lock);
  Connection* c = state.Use(log);
  if (!c) return false;
  StatementScope scope(c->has);
  int code = sqlite3_bind_text(c->has, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  if (code == SQLITE_OK) code = sqlite3_step(c->has);
  if (code == SQLITE_ROW) return true;
  if (code != SQLITE_DONE) {
    log.Error("PlayerPrefs: could not look up key " + QuoteKey(key) + " in " + c->Name() + ": " + sqlite3_errmsg(c->db));
  }
  return false;
}

void PlayerPrefs::DeleteKey(const std::string& key) { Change(&Connection::remove, &key, "delete"); }

void PlayerPrefs::DeleteAll() { Change(&Connection::remove_all, nullptr, "delete all keys"); }

// Moves committed changes from the log into the main file. It goes to the connection directly
// instead of through Use, so saving with nothing open does not create an in-memory store. PASSIVE
// does as much as it can without waiting for other connections.
void PlayerPrefs::Save() {
  DeferredLog log;
  State& state = Prefs();
  std::lock_guard guard(state.lock);
  Connection& c = state.connection;
  if (!c.is_open() || c.path.empty()) return;
  int code = sqlite3_wal_checkpoint_v2(c.db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  // Not in WAL mode (SQLITE_OK anyway) or busy readers elsewhere: every change is already durable.
  if (code != SQLITE_OK && (code & 0xff) != SQLITE_BUSY) {
    log.Error("PlayerPrefs: could not checkpoint " + c.Name() + ": " + sqlite3_errmsg(c.db));
  }
}

// True means a file-backed store is open, even if it is an empty one replacing a damaged file.
// False leaves no connection, and the next read or change opens the in-memory store. The previous
// store is closed first in either case, so values held only in memory are gone.
bool PlayerPrefs::Open(const std::string& directory) {
  DeferredLog log;
  State& state = Prefs();
  std::lock_guard guard(state.lock);
  state.connection.Close();

  if (directory.empty()) {
    log.Warning("PlayerPrefs: no data directory given; using an in-memory store (nothing persists)");
    return false;
  }

  const fs::path dir(directory);
  const fs::path file = dir / kFileName;
  auto fall_back = [&](const std::string& message) {
    log.Error("PlayerPrefs: " + message + "; using an in-memory store (nothing persists)");
    state.connection.Close();
    return false;
  };

  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fall_back("cannot create data directory '" + dir.string() + "': " + ec.message());
  if (!fs::is_directory(dir, ec)) return fall_back("data path '" + dir.string() + "' is not a directory");

  OpenOutcome outcome = OpenConnection(file.string(), state.connection, log);
  if (outcome.result == OpenResult::Failed) {
    return fall_back("store file '" + file.string() + "' " + outcome.reason);
  }
  if (outcome.result == OpenResult::Damaged) {
    fs::path aside;
    std::string move_error;
    if (!MoveAside(file, aside, move_error)) {
      return fall_back("store file '" + file.string() + "' is damaged (" + outcome.reason + ") and " + move_error);
    }
    log.Error("PlayerPrefs: store file '" + file.string() + "' is damaged (" + outcome.reason +
              "); moved it aside to '" + aside.string() + "' and started an empty store");
    // Tried once only: a second failure of either kind falls back to memory, so a bad disk cannot
    // cause an endless round of moving files aside.
    outcome = OpenConnection(file.string(), state.connection, log);
    if (outcome.result != OpenResult::Ok) {
      return fall_back("new store file '" + file.string() + "' " + outcome.reason);
    }
  }
  return true;
}

// Does not disable the class: a later read or change starts with a fresh in-memory store until
// Open is called again.
void PlayerPrefs::Close() {
  State& state = Prefs();
  std::lock_guard guard(state.lock);
  state.connection.Close();
}

// Empty both when nothing is open and when the store is in memory. The path is copied out under
// the lock.
std::string PlayerPrefs::StorePath() {
  State& state = Prefs();
  std::lock_guard guard(state.lock);
  return state.connection.path;
}

// The getters are wrapped so that the fallback may be omitted; a missing number becomes 0. Open,
// Close and StorePath are not registered, which leaves the choice of store to C++ code.
SANDTRAY_REGISTER(PlayerPrefs) {
  t.StaticMethod("SetString", &PlayerPrefs::SetString);
  t.StaticMethod("GetString", [](const std::string& key, std::optional<std::string> fallback) {
    return PlayerPrefs::GetString(key, fallback.value_or(""));
  });
  t.StaticMethod("SetInt", &PlayerPrefs::SetInt);
  t.StaticMethod("GetInt", [](const std::string& key, std::optional<int> fallback) {
    return PlayerPrefs::GetInt(key, fallback.value_or(0));
  });
  t.StaticMethod("SetFloat", &PlayerPrefs::SetFloat);
  t.StaticMethod("GetFloat", [](const std::string& key, std::optional<float> fallback) {
    return PlayerPrefs::GetFloat(key, fallback.value_or(0.0f));
  });
  t.StaticMethod("HasKey", &PlayerPrefs::HasKey);
  t.StaticMethod("DeleteKey", &PlayerPrefs::DeleteKey);
  t.StaticMethod("DeleteAll", &PlayerPrefs::DeleteAll);
  t.StaticMethod("Save", &PlayerPrefs::Save);
}

}  // namespace sandtray
