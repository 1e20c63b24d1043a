#pragma once

#include <string>

#include "platform/scene/TypeDeclare.h"

namespace sandtray {

// The engine's persistent key-value store (game settings, small player state).
//
// Each key holds one value of one type (string, int or float); the type is stored with the
// value, and a Get of another type returns the default (a string key read with GetInt gives the
// default). Setting a key of another type replaces both the value and its type.
//
// Storage is one SQLite database, "playerprefs.sqlite", in the directory given to Open (the
// engine passes Application::persistentDataPath() at start and calls Close at shutdown). The
// database runs in WAL mode with synchronous=FULL and every Set, DeleteKey and DeleteAll is its
// own committed transaction: once the call has returned, the change survives the process being
// killed (and, FULL, a power loss on a filesystem that honours fsync).
//
// Until Open is called, and after Close, operations work on an in-memory database, so tests and
// tools never crash; nothing in it persists, and Open does not carry it over into the file.
//
// Failures never throw; they are logged with Debug::LogError (naming the file and the key, never
// the value, which may be a secret):
// - a damaged store (not a database, failing PRAGMA quick_check, or a database with another
//   layout) is moved aside, byte for byte, to "playerprefs.sqlite.corrupt-<UTC timestamp>"
//   (with its -wal/-shm side files, if any, renamed alike) and replaced by an empty store;
// - a directory that cannot be created, or a file that cannot be opened or written (permissions,
//   locked by another process), falls back to the in-memory database; the file is left alone.
//
// Thread-safe (one mutex); meant for the main thread. Log callbacks run after the lock is
// released, so a log listener may itself use PlayerPrefs.
class PlayerPrefs {
  SANDTRAY_STATIC_TYPE(PlayerPrefs)

 public:
  static void SetString(const std::string& key, const std::string& value);
  static std::string GetString(const std::string& key, const std::string& defaultValue = "");
  static void SetInt(const std::string& key, int value);
  static int GetInt(const std::string& key, int defaultValue = 0);
  // NaN is kept (read back as a quiet NaN).
  static void SetFloat(const std::string& key, float value);
  static float GetFloat(const std::string& key, float defaultValue = 0.0f);

  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();
  // Every change is already committed when its call returns; Save checkpoints the write-ahead
  // log into the database file.
  static void Save();

  // Opens (creating if needed) `directory`/playerprefs.sqlite, closing any store open before.
  // An empty `directory` selects the in-memory store (with a warning). Returns true when the
  // file store is in use, false when the call fell back to the in-memory store.
  static bool Open(const std::string& directory);
  // Closes the file store (checkpointing its log); later operations use a fresh in-memory store.
  static void Close();

  // The path of the open store file; empty while the in-memory store is in use.
  static std::string StorePath();
  static constexpr const char* kFileName = "playerprefs.sqlite";
};

}  // namespace sandtray
