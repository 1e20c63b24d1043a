#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/runtime/AtomicFile.h"
#include "platform/runtime/Encoding.h"
#include "platform/web/DownloadHandler.h"

namespace sandtray {

// Streams the body to a file instead of memory; data() stays empty.
//
// By default (useTemporaryFile) the body is written to a temporary file in the same directory
// as `path` (an AtomicFile, not flushed to the disk), and moved onto `path` only once the request has
// succeeded. A request that fails, is aborted or disposed, or whose body cannot be written,
// removes the temporary file and leaves `path` as it was before: never a partial file under the
// final name, and an earlier complete file there is kept until a complete one replaces it. The
// directories leading to `path` are created when the request is sent.
//
// With useTemporaryFile off the body is written straight to `path` (truncating it when sent).
// removeFileOnAbort then decides whether the partial file is removed when the request is aborted
// or fails; it has no effect in the default mode, where nothing partial is ever left.
//
// expectedMd5, when not empty, is the MD5 the whole body must have (32 hex digits, either case).
// The digest is taken as the body arrives: the first 256 KiB on the transfer thread, the rest of
// a larger body on a thread of the handler's own beside the transfer (the transfer thread only
// copies each block into one of a few fixed buffers, and waits only when the digest falls that
// far behind), finished before the file is put in place. A body with another digest fails the
// request (DataProcessingError, naming both digests) and is handled like any failed body: the
// default mode leaves no file and keeps the earlier one. A text that is not 32 hex digits fails the
// request when it is sent.
//
// The settings are read when the request is sent. The file is not synced to storage before it
// is moved into place; the move is atomic on the same file system.
class DownloadHandlerFile final : public DownloadHandler {
 public:
  explicit DownloadHandlerFile(std::string path);
  ~DownloadHandlerFile() override;

  bool useTemporaryFile = true;
  bool removeFileOnAbort = false;
  std::string expectedMd5;

  const std::string& path() const { return m_path; }
  // The file being written while the request runs; empty before and after.
  const std::string& writingPath() const { return m_writing; }
  // Bytes written so far (the body arrives on the web layer's transfer thread).
  std::uint64_t writtenBytes() const { return m_written.load(std::memory_order_relaxed); }

 protected:
  bool OnBegin(std::string& error) override;
  bool OnReceiveData(const std::uint8_t* data, std::size_t size, std::string& error) override;
  bool OnComplete(std::string& error) override;
  void OnAbandon(bool aborted) override;

 private:
  // Closes the open file; false with `error` when the last writes could not be flushed.
  bool Close(std::string& error);
  // Adds a block of the body to the digest.
  bool Digest(const std::uint8_t* data, std::size_t size, std::string& error);

  class Hasher;

  std::string m_path;
  std::string m_writing;
  AtomicFile m_file;  // the default mode's temporary file
  int m_fd = -1;      // the file written in place
  bool m_in_place = false;
  std::atomic<std::uint64_t> m_written{0};
  std::string m_md5;                // expectedMd5 in lower case, read when sent
  Encoding::DigestContext m_digest;  // while a digest is taken
  std::uint64_t m_digested_here = 0;  // bytes digested on the transfer thread itself
  std::unique_ptr<Hasher> m_hasher;  // the digest's thread, once the body outgrew the first block
};

}  // namespace sandtray
