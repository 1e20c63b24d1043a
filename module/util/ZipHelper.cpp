#include "module/util/ZipHelper.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/runtime/AtomicFile.h"
#include "platform/runtime/Debug.h"

namespace sandtray {
namespace {

constexpr const char* kUnzipPrefix = "[UnzipFile]: ";
constexpr const char* kZipPrefix = "[Zip]: ";
constexpr const char* kZipFilePrefix = "[ZipUtility.ZipFile]: ";
constexpr const char* kZipDirectoryPrefix = "[ZipDirectory]: ";

// Block size of the archive reader and writer, and of the buffer a packed file is read through.
constexpr std::size_t kArchiveBlock = 64 * 1024;
constexpr std::size_t kFileBuffer = 256 * 1024;

std::string ErrnoText(int error) { return std::generic_category().message(error); }

std::string ArchiveText(archive* a) {
  const char* text = archive_error_string(a);
  return text != nullptr ? text : "unknown archive error";
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Switches the calling thread's character type locale to UTF-8 for the guard's lifetime, so that
// the zip library reads and writes entry names as UTF-8 bytes whatever the process locale. The
// process locale and other threads are untouched.
class Utf8Names {
 public:
  Utf8Names() {
    static const locale_t utf8 = [] {
      for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
        if (locale_t l = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr))) return l;
      return static_cast<locale_t>(nullptr);
    }();
    if (utf8 != nullptr) m_previous = uselocale(utf8);
  }
  ~Utf8Names() {
    if (m_previous != nullptr) uselocale(m_previous);
  }
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t m_previous = nullptr;
};

// An owned file descriptor.
class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  ~Fd() { Reset(); }
  Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Reset();
      m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
  }
  explicit operator bool() const { return m_fd >= 0; }
  int get() const { return m_fd; }
  // Closes now; the errno of a failed close, 0 otherwise.
  int Close() {
    int error = 0;
    if (m_fd >= 0 && ::close(m_fd) != 0) error = errno;
    m_fd = -1;
    return error;
  }

 private:
  void Reset() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }
  int m_fd;
};

struct ReaderFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<archive, ReaderFree>;

bool IsValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > s.size()) return false;
    std::uint32_t code = length == 1 ? c : c & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(s[i + k]);
      if ((next >> 6) != 0x2) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF.
    static constexpr std::uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kMinimum[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
    i += length;
  }
  return true;
}

// ---- unpacking ----------------------------------------------------------------------------------

// Why an entry may not be unpacked, or "" when it may. Names are judged with both "/" and "\" as
// separators, so that archives made on Windows cannot climb out either.
std::string Refusal(archive_entry* entry, std::string_view name) {
  if (archive_entry_hardlink(entry) != nullptr) return "it is a hard link";
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR:
      break;
    case AE_IFLNK:
      return "it is a symbolic link";
    default:
      return "it is a device or special file";
  }
  const bool drive =
      name.size() >= 2 && name[1] == ':' && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  if (name.front() == '/' || name.front() == '\\' || drive) return "its name is an absolute path";
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return "its name has a \"..\" part";
    start = end + 1;
  }
  return {};
}

// The "/"-separated parts of a name without empty and "." parts.
std::vector<std::string> NameParts(std::string_view name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

std::string Joined(const std::vector<std::string>& parts, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += (i ? "/" : "") + parts[i];
  return text;
}

// Opens the directory `parts[0..count)` below `root` one part at a time without following symbolic
// links, so the walk cannot leave `root`. With `create`, missing parts are made (the last one with
// `last_mode`). Sets `error` and returns an invalid descriptor on failure.
Fd OpenDirectory(int root, const std::vector<std::string>& parts, std::size_t count, bool create, mode_t last_mode,
                 std::string& error) {
  Fd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  if (!current) {
    error = ErrnoText(errno);
    return Fd();
  }
  for (std::size_t i = 0; i < count; ++i) {
    const char* part = parts[i].c_str();
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    Fd next(::openat(current.get(), part, flags));
    if (!next && errno == ENOENT && create) {
      const mode_t mode = i + 1 == count ? last_mode : 0777;
      if (::mkdirat(current.get(), part, mode) != 0 && errno != EEXIST) {
        error = "cannot create directory " + Quoted(Joined(parts, i + 1)) + ": " + ErrnoText(errno);
        return Fd();
      }
      next = Fd(::openat(current.get(), part, flags));
    }
    if (!next) {
      const int cause = errno;
      struct stat st {};
      const std::string where = Quoted(Joined(parts, i + 1));
      if (cause == ENOENT)
        error = "directory " + where + " does not exist";
      else if (::fstatat(current.get(), part, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        error = where + " is a symbolic link, which would lead outside the output directory";
      else if (cause == ENOTDIR)
        error = where + " is not a directory";
      else
        error = "cannot open directory " + where + ": " + ErrnoText(cause);
      return Fd();
    }
    current = std::move(next);
  }
  return current;
}

// The directory of the last file entry, kept open because entries of one directory usually
// follow each other. It was reached by OpenDirectory, so it lies below the output directory.
struct LastDirectory {
  std::vector<std::string> parts;
  Fd fd;
};

// Writes the current entry's data as `parts` below `root`, under a temporary name that takes the
// entry's name only once the data is complete (an AtomicFile): a failing entry leaves nothing,
// and an existing file is replaced only by complete data. The error, or "".
// `total` is what the entries before this one wrote; this one's bytes are added to it.
std::string WriteFileEntry(archive* reader, archive_entry* entry, int root, const std::vector<std::string>& parts,
                           LastDirectory& last, const ZipHelper::UnzipLimits& limits, std::uint64_t& total) {
  const std::size_t depth = parts.size() - 1;
  if (!last.fd || last.parts.size() != depth || !std::equal(last.parts.begin(), last.parts.end(), parts.begin())) {
    std::string error;
    last.fd = OpenDirectory(root, parts, depth, false, 0, error);
    last.parts.assign(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(depth));
    if (!last.fd) return error;
  }
  const int directory = last.fd.get();
  const std::string& leaf = parts.back();
  const std::string where = Quoted(Joined(parts, parts.size()));
  if (archive_entry_size_is_set(entry) &&
      static_cast<std::uint64_t>(archive_entry_size(entry)) > limits.max_entry_bytes)
    return "it declares " + std::to_string(archive_entry_size(entry)) + " bytes, more than the limit of " +
           std::to_string(limits.max_entry_bytes) + " bytes per entry";
  const mode_t mode = (archive_entry_perm(entry) & 0777) | S_IRUSR | S_IWUSR;
  // The file takes its name only once its data is complete (an existing file, or a link at the
  // name, is replaced then, never written through); a failing entry leaves nothing.
  AtomicFile file;
  if (!file.OpenAt(directory, leaf, AtomicFile::Options{.durable = false, .mode = mode}))
    return "cannot create " + where + ": " + ErrnoText(errno);
  auto discard = [&](std::string text) {
    file.Discard();
    return text;
  };
  std::uint64_t extent = 0;  // the end of the data written so far
  for (;;) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    const int status = archive_read_data_block(reader, &block, &size, &offset);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) return discard("cannot read the data of " + where + ": " + ArchiveText(reader));
    if (size == 0) continue;
    extent = std::max(extent, static_cast<std::uint64_t>(offset) + size);
    if (extent > limits.max_entry_bytes)
      return discard(where + " expands beyond the limit of " + std::to_string(limits.max_entry_bytes) +
                     " bytes per entry");
    if (total + extent > limits.max_total_bytes)
      return discard("the archive expands beyond the limit of " + std::to_string(limits.max_total_bytes) +
                     " bytes in all at " + where);
    if (extent > limits.ratio_from_bytes) {
      // The bytes written by this call against the archive bytes read so far. The reader reads
      // ahead, so this errs towards a smaller ratio; it cannot be fooled by a small entry first.
      const std::uint64_t so_far = total + extent;
      const auto read = static_cast<std::uint64_t>(std::max<la_int64_t>(archive_filter_bytes(reader, -1), 1));
      if (so_far / read > limits.max_ratio)
        return discard(where + " expands more than " + std::to_string(limits.max_ratio) +
                       " times its compressed size (" + std::to_string(so_far) + " bytes written from " +
                       std::to_string(read) + " bytes of archive)");
    }
    if (!file.WriteAt({static_cast<const std::uint8_t*>(block), size}, static_cast<std::uint64_t>(offset)))
      return discard("cannot write " + where + ": " + ErrnoText(errno));
  }
  if (archive_entry_mtime_is_set(entry)) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)}};
    ::futimens(file.descriptor(), times);  // the data is complete; a time that cannot be set is no failure
  }
  if (!file.Commit()) return file.error();
  total += extent;
  return {};
}

ZipHelper::Entry DescribeEntry(archive_entry* entry, std::string name) {
  ZipHelper::Entry e;
  e.name = std::move(name);
  e.is_directory = archive_entry_filetype(entry) == AE_IFDIR;
  e.time = archive_entry_mtime_is_set(entry) ? archive_entry_mtime(entry) : 0;
  e.size = e.is_directory ? 0 : archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
  return e;
}

// Handles the entries of the open `reader` into the directory `root`; the failure text, or "".
std::string ExtractEntries(archive* reader, int root, const ZipHelper::UnzipCallback* callback,
                           const ZipHelper::UnzipLimits& limits) {
  LastDirectory last;
  std::uint64_t total = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader, &entry);
    if (status == ARCHIVE_EOF) return {};
    if (status < ARCHIVE_WARN) return "cannot read the next entry: " + ArchiveText(reader);
    const char* raw = archive_entry_pathname_utf8(entry);
    if (raw == nullptr) raw = archive_entry_pathname(entry);
    if (raw == nullptr) return "the name of an entry cannot be decoded: " + ArchiveText(reader);
    ZipHelper::Entry described = DescribeEntry(entry, raw);
    if (described.name.empty()) continue;
    if (callback && callback->OnPreUnzip && !callback->OnPreUnzip(described)) continue;
    if (std::string refusal = Refusal(entry, described.name); !refusal.empty())
      return "refused entry " + Quoted(described.name) + ": " + refusal;
    const std::vector<std::string> parts = NameParts(described.name);
    std::string error;
    if (described.is_directory) {
      if (!parts.empty()) {
        const mode_t mode = (archive_entry_perm(entry) & 0777) | S_IRWXU;
        if (!OpenDirectory(root, parts, parts.size(), true, mode, error))
          return "cannot create directory entry " + Quoted(described.name) + ": " + error;
      }
      continue;
    }
    if (parts.empty()) return "file entry " + Quoted(described.name) + " names no file";
    error = WriteFileEntry(reader, entry, root, parts, last, limits, total);
    if (!error.empty()) return "cannot write entry " + Quoted(described.name) + ": " + error;
    if (callback && callback->OnPostUnzip) callback->OnPostUnzip(described);
  }
}

void ReportFinished(const ZipHelper::UnzipCallback* callback, bool success) {
  if (callback && callback->OnFinished) callback->OnFinished(success);
}

bool UnzipFailed(const ZipHelper::UnzipCallback* callback, const std::string& text) {
  Debug::LogError(kUnzipPrefix + text);
  ReportFinished(callback, false);
  return false;
}

// The common part of every UnzipFile form: `open` attaches the input to a reader, `release`
// frees the input once the reader is closed (before OnFinished).
bool Unpack(const std::function<int(archive*)>& open, const std::function<void()>& release, const std::string& out_path,
            const std::function<void()>& action, std::string_view password, const ZipHelper::UnzipCallback* callback,
            const ZipHelper::UnzipLimits& limits) {
  Utf8Names names;
  std::string error;
  {
    std::error_code ec;
    std::filesystem::create_directories(out_path, ec);
    Fd root(ec ? -1 : ::open(out_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root) {
      release();
      return UnzipFailed(callback, "cannot create the output directory " + Quoted(out_path) + ": " +
                                       (ec ? ec.message() : ErrnoText(errno)));
    }
    Reader reader(archive_read_new());
    if (!reader) {
      release();
      return UnzipFailed(callback, "out of memory");
    }
    archive_read_support_format_zip(reader.get());
    // Names without the format's UTF-8 flag are UTF-8 as well.
    archive_read_set_options(reader.get(), "zip:hdrcharset=UTF-8");
    if (!password.empty()) archive_read_add_passphrase(reader.get(), std::string(password).c_str());
    if (open(reader.get()) != ARCHIVE_OK) {
      error = "cannot read the archive: " + ArchiveText(reader.get());
    } else {
      try {
        error = ExtractEntries(reader.get(), root.get(), callback, limits);
      } catch (...) {
        error = "a callback failed: " + DescribeException(std::current_exception());
      }
    }
    archive_read_close(reader.get());
  }
  release();
  if (!error.empty()) return UnzipFailed(callback, error);
  ReportFinished(callback, true);
  if (action) action();
  return true;
}

// Reader callbacks over a std::istream. Seeking goes through the stream; a stream that cannot
// seek makes the reader fall back to reading the archive front to back. No exception of the
// stream crosses the zip library: a throwing stream counts as failed.
struct StreamInput {
  std::istream* stream;
  std::vector<char> buffer = std::vector<char>(kArchiveBlock);

  static la_ssize_t Read(archive* a, void* data, const void** block) noexcept {
    auto* self = static_cast<StreamInput*>(data);
    try {
      self->stream->read(self->buffer.data(), static_cast<std::streamsize>(self->buffer.size()));
      if (!self->stream->bad()) {
        *block = self->buffer.data();
        return self->stream->gcount();
      }
    } catch (...) {
    }
    archive_set_error(a, EIO, "the input stream failed");
    return ARCHIVE_FATAL;
  }

  static la_int64_t Seek(archive*, void* data, la_int64_t offset, int whence) noexcept {
    std::istream& in = *static_cast<StreamInput*>(data)->stream;
    try {
      in.clear();
      const auto direction = whence == SEEK_SET ? std::ios::beg : whence == SEEK_CUR ? std::ios::cur : std::ios::end;
      in.seekg(offset, direction);
      const std::streampos position = in.fail() ? std::streampos(-1) : in.tellg();
      if (position != std::streampos(-1)) return static_cast<la_int64_t>(position);
      in.clear();
    } catch (...) {
    }
    return ARCHIVE_FATAL;
  }
};

}  // namespace

// ---- the archive being written ------------------------------------------------------------------

// A zip archive written under a temporary name in the target's directory. Commit renames it over
// the target; destruction without a successful Commit removes it. One call's property.
class ZipHelper::Output {
 public:
  Output() = default;
  ~Output() {
    // Freeing closes the writer normally; its last records go to the temporary file, which
    // m_file removes next. (The writer never sees a failed write, see WriteBlock: one that had
    // would keep its compression state when freed.)
    if (m_writer != nullptr) archive_write_free(m_writer);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // The failure text, or "".
  std::string Open(const std::string& target, int level, std::string_view password) {
    std::error_code ec;
    if (std::filesystem::is_directory(target, ec)) return Quoted(target) + " is a directory";
    if (!m_file.Open(target)) return "cannot create " + Quoted(target) + ": " + ErrnoText(errno);
    struct stat st {};
    if (::fstat(m_file.descriptor(), &st) == 0) m_excluded.emplace_back(st.st_dev, st.st_ino);
    if (::stat(target.c_str(), &st) == 0) m_excluded.emplace_back(st.st_dev, st.st_ino);

    m_writer = archive_write_new();
    if (m_writer == nullptr) return "out of memory";
    std::string options =
        level == 0 ? "zip:compression=store" : "zip:compression=deflate,zip:compression-level=" + std::to_string(level);
    options += ",zip:hdrcharset=UTF-8";
    if (!password.empty()) options += ",zip:encryption=zipcrypt";
    if (archive_write_set_format_zip(m_writer) != ARCHIVE_OK ||
        archive_write_set_options(m_writer, options.c_str()) != ARCHIVE_OK ||
        (!password.empty() && archive_write_set_passphrase(m_writer, std::string(password).c_str()) != ARCHIVE_OK) ||
        archive_write_set_bytes_per_block(m_writer, static_cast<int>(kArchiveBlock)) != ARCHIVE_OK ||
        archive_write_set_bytes_in_last_block(m_writer, 1) != ARCHIVE_OK ||
        archive_write_open(m_writer, this, nullptr, &Output::WriteBlock, nullptr) != ARCHIVE_OK)
      return "cannot start " + Quoted(target) + ": " + ArchiveText(m_writer);
    return {};
  }

  // Finishes the archive and renames it over `target`; the failure text, or "".
  std::string Commit(const std::string& target) {
    std::string error;
    if (archive_write_close(m_writer) != ARCHIVE_OK)
      error = "cannot finish " + Quoted(target) + ": " + ArchiveText(m_writer);
    if (error.empty() && m_write_error != 0) error = "cannot write " + Quoted(target) + ": " + ErrnoText(m_write_error);
    archive_write_free(m_writer);
    m_writer = nullptr;
    if (!error.empty()) return error;
    if (!m_file.Commit()) return m_file.error();
    return {};
  }

  // The failure text, or "". Any failure breaks the archive.
  std::string AddDirectory(const Entry& entry, mode_t perm) {
    if (!WriteHeader(entry, AE_IFDIR, perm | S_IRWXU)) return Break(ArchiveText(m_writer));
    return WriteFailure();
  }

  // Adds `entry.size` bytes read from `file`; the failure text, or "". Any failure breaks the
  // archive: the entry has been started.
  std::string AddFile(const Entry& entry, int file, mode_t perm, const std::string& path) {
    if (!WriteHeader(entry, AE_IFREG, perm)) return Break(ArchiveText(m_writer));
    if (m_buffer.empty()) m_buffer.resize(kFileBuffer);
    std::int64_t remaining = entry.size;
    while (remaining > 0 && m_write_error == 0) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(remaining, m_buffer.size()));
      const ssize_t n = ::read(file, m_buffer.data(), want);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Break("cannot read " + Quoted(path) + ": " + ErrnoText(errno));
      if (n == 0) return Break(Quoted(path) + " became shorter while it was being packed");
      if (archive_write_data(m_writer, m_buffer.data(), static_cast<std::size_t>(n)) != n)
        return Break(ArchiveText(m_writer));
      remaining -= n;
    }
    return WriteFailure();
  }

  // Directories being packed, outermost first.
  void EnterDirectory(const struct stat& st) { m_open.emplace_back(st.st_dev, st.st_ino); }
  void LeaveDirectory() { m_open.pop_back(); }

  // True for the archive being written and the file it is about to replace.
  bool IsExcluded(const struct stat& st) const {
    return std::find(m_excluded.begin(), m_excluded.end(), std::pair(st.st_dev, st.st_ino)) != m_excluded.end();
  }

  // True for a directory being packed (one met again is a symbolic link loop).
  bool IsOpenDirectory(const struct stat& st) const {
    return std::find(m_open.begin(), m_open.end(), std::pair(st.st_dev, st.st_ino)) != m_open.end();
  }

  // Once broken, the archive stream is unusable and packing must stop.
  bool broken() const { return m_broken; }

 private:
  bool WriteHeader(const Entry& entry, mode_t type, mode_t perm) {
    archive_entry* e = archive_entry_new();
    if (e == nullptr) return false;
    archive_entry_copy_pathname(e, entry.name.c_str());
    archive_entry_set_filetype(e, type);
    archive_entry_set_perm(e, perm);
    archive_entry_set_size(e, entry.size);
    archive_entry_set_mtime(e, entry.time, 0);
    const int status = archive_write_header(m_writer, e);
    archive_entry_free(e);
    return status == ARCHIVE_OK;
  }

  std::string Break(std::string text) {
    m_broken = true;
    return text;
  }

  std::string WriteFailure() {
    return m_write_error == 0 ? std::string() : Break("cannot write the archive: " + ErrnoText(m_write_error));
  }

  // The writer's output. The first failed write is recorded and everything after it dropped, while
  // the writer is told all went well: the failure is reported by the calls above instead.
  static la_ssize_t WriteBlock(archive*, void* data, const void* buffer, std::size_t length) {
    auto* self = static_cast<Output*>(data);
    auto* bytes = static_cast<const char*>(buffer);
    if (self->m_write_error == 0 && !self->m_file.Write({reinterpret_cast<const std::uint8_t*>(bytes), length}))
      self->m_write_error = errno != 0 ? errno : EIO;
    return static_cast<la_ssize_t>(length);
  }

  AtomicFile m_file;
  archive* m_writer = nullptr;
  bool m_broken = false;
  int m_write_error = 0;  // errno of the first failed write to the archive file
  std::vector<std::pair<dev_t, ino_t>> m_excluded;
  std::vector<std::pair<dev_t, ino_t>> m_open;
  std::vector<char> m_buffer;
};

// ---- operations ---------------------------------------------------------------------------------

bool ZipHelper::UnzipFile(const std::string& zip_file_path, const std::string& out_path,
                          const std::function<void()>& action_ok, std::string_view password,
                          const UnzipCallback* callback, const UnzipLimits& limits) {
  if (zip_file_path.empty()) return UnzipFailed(callback, "no archive path was given");
  if (out_path.empty()) return UnzipFailed(callback, "no output directory was given");
  auto input = std::make_shared<Fd>(::open(zip_file_path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  int error = !*input ? errno : ::fstat(input->get(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (error != 0)
    throw std::filesystem::filesystem_error("UnzipFile: cannot open the archive", zip_file_path,
                                            std::error_code(error, std::generic_category()));
  return Unpack([input](archive* a) { return archive_read_open_fd(a, input->get(), kArchiveBlock); },
                [input] { input->Close(); }, out_path, action_ok, password, callback, limits);
}

bool ZipHelper::UnzipFile(const std::vector<std::uint8_t>* file_bytes, const std::string& out_path,
                          std::string_view password, const UnzipCallback* callback, const UnzipLimits& limits) {
  if (file_bytes == nullptr) return UnzipFailed(callback, "no archive bytes were given");
  if (out_path.empty()) return UnzipFailed(callback, "no output directory was given");
  static const std::uint8_t kNothing = 0;
  const void* data = file_bytes->empty() ? &kNothing : file_bytes->data();
  return Unpack([&](archive* a) { return archive_read_open_memory(a, data, file_bytes->size()); }, [] {}, out_path,
                nullptr, password, callback, limits);
}

bool ZipHelper::UnzipFile(std::unique_ptr<std::istream> input_stream, const std::string& out_path,
                          const std::function<void()>& action, std::string_view password,
                          const UnzipCallback* callback, const UnzipLimits& limits) {
  if (input_stream == nullptr) return UnzipFailed(callback, "no input stream was given");
  if (out_path.empty()) return UnzipFailed(callback, "no output directory was given");
  StreamInput input{input_stream.get()};
  auto open = [&](archive* a) {
    archive_read_set_callback_data(a, &input);
    archive_read_set_read_callback(a, &StreamInput::Read);
    archive_read_set_seek_callback(a, &StreamInput::Seek);
    return archive_read_open1(a);
  };
  return Unpack(
      open, [&] { input_stream.reset(); }, out_path, action, password, callback, limits);
}

bool ZipHelper::Zip(const std::vector<std::string>* file_or_dir_array, const std::string& zip_file_path,
                    const std::function<void()>& action, std::string_view password, const ZipCallback* callback,
                    int zip_level) {
  auto finished = [&](bool success) {
    if (callback && callback->OnFinished) callback->OnFinished(success);
    return success;
  };
  auto failed = [&](const std::string& text) {
    Debug::LogError(kZipPrefix + text);
    return finished(false);
  };
  if (file_or_dir_array == nullptr) return failed("no list of files and directories was given");
  if (zip_file_path.empty()) return failed("no archive path was given");
  if (zip_level < 0 || zip_level > 9)
    return failed("compression level " + std::to_string(zip_level) + " is outside 0 (store) to 9 (best)");

  bool ok = true;
  {
    Utf8Names names;
    Output out;
    if (std::string error = out.Open(zip_file_path, zip_level, password); !error.empty()) return failed(error);
    try {
      for (const std::string& path : *file_or_dir_array) {
        std::error_code ec;
        const auto status = std::filesystem::status(path, ec);
        if (std::filesystem::is_directory(status)) {
          ok = ZipDirectory(path, "", out, callback);
        } else if (std::filesystem::exists(status)) {
          ok = ZipFile(path, "", out, callback);
        } else {
          Debug::LogError(kZipPrefix + Quoted(path) + " is neither a file nor a directory");
          ok = false;
        }
        if (!ok) break;
      }
    } catch (...) {
      Debug::LogError(kZipPrefix + std::string("a callback failed: ") + DescribeException(std::current_exception()));
      ok = false;
    }
    if (ok) {
      if (std::string error = out.Commit(zip_file_path); !error.empty()) {
        Debug::LogError(kZipPrefix + error);
        ok = false;
      }
    }
  }
  if (!ok) return finished(false);
  if (action) action();
  return finished(true);
}

bool ZipHelper::ZipFile(const std::string& file_name, const std::string& parent_path, Output& out,
                        const ZipCallback* callback) {
  auto failed = [&](const std::string& text) {
    Debug::LogError(kZipFilePrefix + text);
    return false;
  };
  struct stat st {};
  if (::stat(file_name.c_str(), &st) != 0) return failed("cannot read " + Quoted(file_name) + ": " + ErrnoText(errno));
  if (out.IsExcluded(st)) return true;
  if (!S_ISREG(st.st_mode)) return failed(Quoted(file_name) + " is not a regular file");
  Entry entry;
  entry.name = parent_path + std::filesystem::path(file_name).filename().string();
  entry.time = std::time(nullptr);
  entry.size = st.st_size;
  if (!IsValidUtf8(entry.name)) return failed("the name of " + Quoted(file_name) + " is not UTF-8");
  if (callback && callback->OnPreZip && !callback->OnPreZip(entry)) return true;
  // Non-blocking, so that a file swapped for a pipe since the check cannot stall the call.
  Fd file(::open(file_name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file || ::fstat(file.get(), &st) != 0)
    return failed("cannot read " + Quoted(file_name) + ": " + ErrnoText(errno));
  if (!S_ISREG(st.st_mode)) return failed(Quoted(file_name) + " is not a regular file");
  entry.size = st.st_size;
  if (std::string error = out.AddFile(entry, file.get(), st.st_mode & 0777, file_name); !error.empty())
    return failed("cannot add " + Quoted(file_name) + ": " + error);
  if (callback && callback->OnPostZip) callback->OnPostZip(entry);
  return true;
}

bool ZipHelper::ZipDirectory(const std::string& dir_path, const std::string& parent_path, Output& out,
                             const ZipCallback* callback) {
  auto failed = [&](const std::string& text) {
    Debug::LogError(kZipDirectoryPrefix + text);
    return false;
  };
  const std::string name = GetDirName(dir_path);
  if (name.empty()) return failed("cannot name the directory " + Quoted(dir_path));
  struct stat st {};
  if (::stat(dir_path.c_str(), &st) != 0) return failed("cannot read " + Quoted(dir_path) + ": " + ErrnoText(errno));
  if (out.IsOpenDirectory(st))
    return failed(Quoted(dir_path) + " leads back into a directory being packed (a symbolic link loop)");
  Entry entry;
  entry.name = parent_path + name;
  entry.is_directory = true;
  entry.time = std::time(nullptr);
  entry.size = 0;
  if (!IsValidUtf8(entry.name)) return failed("the name of " + Quoted(dir_path) + " is not UTF-8");
  if (callback && callback->OnPreZip && !callback->OnPreZip(entry)) return true;
  if (std::string error = out.AddDirectory(entry, st.st_mode & 0777); !error.empty())
    return failed("cannot add " + Quoted(dir_path) + ": " + error);

  std::vector<std::string> files;
  std::vector<std::string> directories;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir_path, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind_error;
    (it->is_directory(kind_error) ? directories : files).push_back(it->path().string());
  }
  if (ec) return failed("cannot list " + Quoted(dir_path) + ": " + ec.message());
  std::sort(files.begin(), files.end());
  std::sort(directories.begin(), directories.end());

  for (const std::string& file : files) {
    ZipFile(file, entry.name, out, callback);  // a file that fails is left out
    if (out.broken()) return false;            // ... unless the archive itself was damaged
  }
  out.EnterDirectory(st);
  for (const std::string& directory : directories) {
    if (!ZipDirectory(directory, entry.name, out, callback)) return false;
  }
  out.LeaveDirectory();
  if (callback && callback->OnPostZip) callback->OnPostZip(entry);
  return true;
}

std::string ZipHelper::GetDirName(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_directory(path, ec)) return {};
  std::string text = path;
  std::replace(text.begin(), text.end(), '\\', '/');
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t slash; (slash = text.find('/', start)) != std::string::npos; start = slash + 1)
    parts.push_back(text.substr(start, slash - start));
  parts.push_back(text.substr(start));
  std::string name = text.ends_with('/') && parts.size() >= 2 ? parts[parts.size() - 2] : parts.back();
  // ".", ".." and "a//" name no directory by themselves: use the real name, so that no entry
  // name starts with "./" or "../".
  if (name.empty() || name == "." || name == "..") {
    name = std::filesystem::canonical(path, ec).filename().string();
    if (ec) return {};
  }
  if (name.empty()) return {};
  return name + "/";
}

}  // namespace sandtray
