#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace sandtray {

// A file that replaces `path` as a whole or not at all: the one way the engine and the module
// write a file that readers must never see half-written (downloads, stored keys, zip archives,
// bundles and their recompressed forms, and every file format to come: dependency files, cache
// lists, terrain pairs).
//
// Open creates a new temporary file beside `path` (same directory, so the rename stays on one
// file system), named "<path>.tmp-<process id>-<counter>" (IsTemporaryName tells such names, for
// removing those that a killed process left behind); Write and WriteAt fill it; Commit renames it
// over `path`. With Options::durable (the default) Write asks the system to start writing each
// few megabytes back to the disk as it goes, and Commit flushes the file to the disk before the
// rename and the directory after it, so that after a crash `path` holds either its old contents
// or the complete new ones; without it the file is only renamed (a download that is checked when
// it is opened needs no more). Destroying an uncommitted AtomicFile (or a failed Commit) removes
// the temporary file and leaves `path` untouched. Errors are returned as false with error() set
// to a message naming `path` and the system's reason. One thread at a time.
class AtomicFile {
 public:
  struct Options {
    bool durable = true;
    mode_t mode = 0666;  // narrowed by the umask, as open(2) does
  };

  AtomicFile() = default;
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  bool Open(const std::string& path) { return Open(path, Options{}); }
  bool Open(const std::string& path, Options options);
  // As Open for the file `name` of the open directory `directory` (a descriptor, duplicated
  // here), for callers that walk a tree by descriptors so that no link can lead them elsewhere;
  // `name` must be a plain name within that directory.
  bool OpenAt(int directory, const std::string& name, Options options);
  bool Write(std::span<const std::uint8_t> bytes);
  bool Write(std::string_view bytes);
  bool WriteAt(std::span<const std::uint8_t> bytes, std::uint64_t offset);
  // Puts the file in place, replacing whatever `path` held.
  bool Commit();
  // Puts the file in place only when nothing is at `path` yet (a hard link, so that of two
  // writers racing, exactly one wins); when something was, `existed` is set, the temporary file is
  // removed and false returned. Other failures leave `existed` false.
  bool CommitIfAbsent(bool& existed);
  // Removes the temporary file now (what the destructor does).
  void Discard();

  const std::string& error() const { return m_error; }
  const std::string& path() const { return m_path; }
  const std::string& temporaryPath() const { return m_temporary; }
  int descriptor() const { return m_fd; }
  bool isOpen() const { return m_fd >= 0; }
  // Bytes appended by Write since Open.
  std::uint64_t writtenBytes() const { return m_written; }

  // True for a file name (without directory) that Open makes: "<name>.tmp-<digits>-<digits>".
  static bool IsTemporaryName(std::string_view file_name);

 private:
  int Directory() const;
  bool Fail(const std::string& what);
  bool Finish();
  void StartWriteback();
  void SyncDirectory() const;
  void CloseDirectory();

  int m_directory = -1;  // AT_FDCWD, or the directory of OpenAt (owned)
  std::string m_path;
  std::string m_temporary;
  std::string m_error;
  Options m_options;
  int m_fd = -1;
  std::uint64_t m_written = 0;      // bytes appended by Write
  std::uint64_t m_written_back = 0;  // of those, bytes whose write-back was started
};

// Where a damaged file is moved aside, byte for byte: "<path><label><UTC time>[-n]" (label e.g.
// ".corrupt-"), the first such name under which nothing exists, not even a dangling link, nor a
// file named with one of `side_suffixes` appended (the side files that move with it).
std::string FreeAsideName(const std::string& path, std::string_view label,
                          std::span<const std::string_view> side_suffixes = {});

}  // namespace sandtray
