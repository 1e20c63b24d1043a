#pragma once

#include <string>
#include <string_view>

namespace sandtray {

// The logger's open file. Nothing is buffered in the process: the bytes given to Append have
// reached the operating system when it returns, so each Append is a write and a flush, and a
// crash of the process loses nothing already appended.
//
// Failures throw std::system_error naming the path and the system's reason. One thread at a time
// (the logger uses it on the main thread only). Virtual so that tests can watch or fail it.
class LogFile {
 public:
  LogFile() = default;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  // Closes the file when still open; a failure to close is not reported here (use Close).
  virtual ~LogFile();

  // Opens `path` for writing at its end. With `append` an existing file is kept (and made when
  // missing); without, an existing file is deleted and a new one made. Throws std::logic_error
  // when a file is already open.
  virtual void Open(const std::string& path, bool append);
  // Writes all of `bytes` at the end of the file: one system write unless the system takes less.
  virtual void Append(std::string_view bytes);
  // Closes the file. The descriptor is released even when the system reports a failure, which
  // then throws. Does nothing when no file is open.
  virtual void Close();

  bool isOpen() const { return m_fd >= 0; }
  // True when the file was empty when it was opened (a new file, or an empty one appended to).
  bool startedEmpty() const { return m_started_empty; }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
  int m_fd = -1;
  bool m_started_empty = false;
};

}  // namespace sandtray
