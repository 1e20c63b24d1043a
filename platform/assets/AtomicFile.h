#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace sandtray {

// A file that replaces `path` as a whole or not at all.
//
// Open creates a new temporary file beside `path` (same directory, so the rename stays on one
// file system); Write and WriteAt fill it (Write asks the system to start writing each few
// megabytes back to the disk as it goes, so the final flush has little left to wait for);
// Commit flushes it to the disk, renames it over `path` and flushes the directory, so that after a crash `path` holds either its old contents or the
// complete new ones. Destroying an uncommitted AtomicFile (or a failed Commit) removes the
// temporary file and leaves `path` untouched. Errors are returned as false with error() set to a
// message naming `path` and the system's reason. One thread at a time.
class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  bool Open(const std::string& path);
  bool Write(std::span<const std::uint8_t> bytes);
  bool WriteAt(std::span<const std::uint8_t> bytes, std::uint64_t offset);
  bool Commit();
  // Removes the temporary file now (what the destructor does).
  void Discard();

  const std::string& error() const { return m_error; }
  const std::string& temporaryPath() const { return m_temporary; }
  int descriptor() const { return m_fd; }

 private:
  bool Fail(const std::string& what);
  void StartWriteback();

  std::string m_path;
  std::string m_temporary;
  std::string m_error;
  int m_fd = -1;
  std::uint64_t m_written = 0;      // bytes appended by Write
  std::uint64_t m_written_back = 0;  // of those, bytes whose write-back was started
};

}  // namespace sandtray
