#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sandtray {

// What unpacking may write, so that a small archive cannot fill the disk. An entry that declares
// or expands beyond a cap fails the call with an error naming the entry and the cap; so does an
// entry over `ratio_from_bytes` once the call has written more than `max_ratio` times the archive
// bytes read so far (read ahead in blocks, so the measure errs towards a smaller ratio). What was
// written of the failing entry is removed; entries before it stay, as with any failing entry.
struct ZipUnzipLimits {
  std::uint64_t max_entry_bytes = std::uint64_t{1} << 30;  // 1 GiB per entry
  std::uint64_t max_total_bytes = std::uint64_t{4} << 30;  // 4 GiB for all entries of one call
  std::uint64_t max_ratio = 1000;                          // uncompressed : compressed
  std::uint64_t ratio_from_bytes = std::uint64_t{1} << 20;  // entries up to 1 MiB are not judged
};

// Packs files and directory trees into zip archives and unpacks archives into a directory.
//
// Entry names use "/" between their parts and a directory entry's name ends with "/". Names are
// written and read as UTF-8 whatever the process locale (the locale of the calling thread is
// switched to UTF-8 for the duration of a call). Packed entries carry the time of packing and are
// deflated at the level given (0 stores them); a password encrypts the file entries with the zip
// format's traditional encryption.
//
// Every operation is static and synchronous on the calling thread; calls on different threads may
// run at once. A failure is logged as an error (prefixed with the operation, "[UnzipFile]: ",
// "[Zip]: ", "[ZipUtility.ZipFile]: " or "[ZipDirectory]: ") and reported through OnFinished(false)
// and a false result; OnFinished is called exactly once per call. The only exception to the caller
// is the path form of UnzipFile when the archive file cannot be opened. An exception thrown by an
// OnPre/OnPost callback ends the call as a failure in the same way; one thrown by OnFinished or by
// the success action reaches the caller (everything is cleaned up by then).
class ZipHelper {
 public:
  // What the callbacks see of an entry.
  struct Entry {
    std::string name;  // UTF-8, "/"-separated; a directory's name ends with "/"
    bool is_directory = false;
    std::time_t time = 0;    // modification time (packing: the time the entry was made)
    std::int64_t size = -1;  // bytes of data; 0 for a directory; -1 when the archive does not say
  };

  // Any member may be empty.
  struct UnzipCallback {
    std::function<bool(const Entry&)> OnPreUnzip;   // before an entry is handled; false skips it
    std::function<void(const Entry&)> OnPostUnzip;  // after a file entry was written
    std::function<void(bool success)> OnFinished;   // once, at the end
  };

  using UnzipLimits = ZipUnzipLimits;

  // Any member may be empty.
  struct ZipCallback {
    std::function<bool(const Entry&)> OnPreZip;    // false skips the file or the whole directory
    std::function<void(const Entry&)> OnPostZip;   // after a file, or a directory with its content
    std::function<void(bool success)> OnFinished;  // once, at the end
  };

  // Unpacks the archive file at `zip_file_path` into `out_path` (see the stream form). Throws
  // std::filesystem::filesystem_error, before any callback, when the file cannot be opened.
  static bool UnzipFile(const std::string& zip_file_path, const std::string& out_path,
                        const std::function<void()>& action_ok, std::string_view password = {},
                        const UnzipCallback* callback = nullptr, const UnzipLimits& limits = {});
  // Unpacks an archive held in memory; `file_bytes` null counts as missing. No success action.
  static bool UnzipFile(const std::vector<std::uint8_t>* file_bytes, const std::string& out_path,
                        std::string_view password = {}, const UnzipCallback* callback = nullptr,
                        const UnzipLimits& limits = {});
  // Unpacks the archive read from `input_stream` (owned; released before OnFinished) into
  // `out_path`, which is created when missing. Entries are handled in archive order: a directory
  // entry creates its directory and missing parents; a file entry replaces its file, whose
  // directory must already exist (made by an earlier entry or being `out_path`), and then gets
  // OnPostUnzip. A failing entry leaves no partial file (a new file is removed again; an existing
  // one is replaced only by complete data); entries written before a failure stay. Entries that are
  // absolute, have a ".." part, pass through a symbolic link or are links or special files are
  // refused as failures: nothing is ever written outside `out_path`, nor more than `limits`
  // allow. On success, OnFinished(true)
  // comes first, then `action`. A stream that cannot seek is read front to back.
  static bool UnzipFile(std::unique_ptr<std::istream> input_stream, const std::string& out_path,
                        const std::function<void()>& action, std::string_view password = {},
                        const UnzipCallback* callback = nullptr, const UnzipLimits& limits = {});

  // Packs the listed files and directories, in list order, into the archive at `zip_file_path`;
  // a file is stored under its bare name, a directory under its own name with its files (sorted by
  // name) and then its subdirectories. `zip_level` 0 (store) to 9. An empty list gives an empty
  // archive. The archive is written under a temporary name beside the target and renamed over it
  // only on success: a failure leaves an earlier archive of that name as it was, and nothing else.
  // The archive being written (and the one it replaces) is never packed into itself. On success,
  // `action` comes first, then OnFinished(true).
  static bool Zip(const std::vector<std::string>* file_or_dir_array, const std::string& zip_file_path,
                  const std::function<void()>& action, std::string_view password = {},
                  const ZipCallback* callback = nullptr, int zip_level = 6);

 private:
  class Output;

  // Adds the file as `parent_path` + its name (`parent_path` is empty or ends with "/"). False
  // when the file was not added; when `out` is broken as well, packing must stop.
  static bool ZipFile(const std::string& file_name, const std::string& parent_path, Output& out,
                      const ZipCallback* callback);
  // Adds the directory entry, its files (a file that fails is left out) and its subdirectories.
  static bool ZipDirectory(const std::string& dir_path, const std::string& parent_path, Output& out,
                           const ZipCallback* callback);
  // The name a directory is stored under, ending with "/"; empty when it does not exist or has no
  // name (the file system root).
  static std::string GetDirName(const std::string& path);
};

}  // namespace sandtray
