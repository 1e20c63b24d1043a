/*
 * Parses the text form into records and keeps two lookups over them: full name to record, and
 * short-name key to full name. Read walks the lines, stores each record in m_records and infoMap,
 * adds its path keys, and links dependencies once every record is in. m_records keeps replaced
 * records alive because map keys and index values still point into them. An exception while
 * parsing or linking empties the reader. Records put in through Add stay unlinked until Analyze or
 * a completed Read.
 */
#include "module/resources/AssetBundleDataReader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iterator>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "module/resources/BundleNaming.h"

namespace sandtray {
namespace {

// Lines of a text held in memory: LF ends a line, a CR before it is dropped; a last line without
// LF counts, an LF at the very end starts no further line.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : m_text(text) {}

  // The line is a view into the text, so nothing is copied: "a\r\nb" yields "a", then "b", then
  // false. m_line counts the lines handed out, so after a failed call line() + 1 is the number of
  // the missing line.
  bool Next(std::string_view& line) {
    if (m_pos >= m_text.size()) return false;
    const char* start = m_text.data() + m_pos;
    const std::size_t left = m_text.size() - m_pos;
    const void* lf = std::memchr(start, '\n', left);
    std::size_t length = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) : left;
    m_pos += lf ? length + 1 : length;
    if (length > 0 && start[length - 1] == '\r') --length;
    line = std::string_view(start, length);
    ++m_line;
    return true;
  }

  std::size_t remaining() const { return m_text.size() - m_pos; }
  int line() const { return m_line; }

 private:
  std::string_view m_text;
  std::size_t m_pos = 0;
  int m_line = 0;
};

[[noreturn]] void Damaged(int line, const std::string& what) {
  throw AssetBundleDataError(AssetBundleDataError::Kind::Damaged,
                             "dependency file (text) line " + std::to_string(line) + ": " + what);
}

// A decimal 32-bit integer with optional sign and surrounding blanks, as the files write them.
std::int32_t ParseInt(std::string_view text, int line, const char* what) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  // from_chars takes a minus sign but no plus, so the plus goes here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check rejects trailing characters such as "12x", and ec also reports values beyond 32
  // bits.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    throw AssetBundleDataError(AssetBundleDataError::Kind::Format,
                               "dependency file (text) line " + std::to_string(line) + ": " + what +
                                   " is not a decimal 32-bit integer: \"" + std::string(text.substr(0, 40)) + "\"");
  return value;
}

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::size_t kKeyChunk = 256 * 1024;
constexpr std::size_t kMinRecordBlock = 16;
constexpr std::size_t kMaxRecordBlock = 4096;

}  // namespace

AssetBundleDataReader::AssetBundleDataReader() = default;
AssetBundleDataReader::~AssetBundleDataReader() = default;

void AssetBundleDataReader::Read(std::string_view bytes) {
  if (bytes.starts_with(kBom)) bytes.remove_prefix(kBom.size());
  LineCursor lines(bytes);
  std::string_view line;
  // A wrong magic returns before the try block, so records from an earlier Read stay.
  if (!lines.Next(line) || !line.starts_with("ABDT")) return;
  try {
    // Each record takes at least 7 lines of at least one byte: a bound for the reservation.
    const std::size_t expected = bytes.size() / 64 + 1;
    ReserveRecords(expected);
    shortName2FullName.reserve(shortName2FullName.size() + expected * 3);
    const std::size_t first = m_records.size();
    // An empty line where a debugName should stand ends the list, as does the end of the text.
    while (lines.Next(line) && !line.empty()) {
      std::shared_ptr<AssetBundleData> record = NewRecord(lines.remaining() / 128);
      record->debugName = line;
      std::string_view fields[5];
      const char* names[5] = {"full name", "short name", "hash", "kind", "dependency count"};
      for (int i = 0; i < 5; ++i)
        if (!lines.Next(fields[i]))
          Damaged(lines.line() + 1, std::string("record \"") + record->debugName + "\" ends before its " + names[i]);
      record->fullName = fields[0];
      record->shortName = fields[1];
      record->hash = fields[2];
      // All five lines are read by now and the kind is the fourth, hence the line number one back.
      record->compositeType = static_cast<AssetBundleExportType>(ParseInt(fields[3], lines.line() - 1, "kind"));
      const std::int32_t count = ParseInt(fields[4], lines.line(), "dependency count");
      if (count < 0) Damaged(lines.line(), "negative dependency count " + std::to_string(count));
      // Every dependency line but the last needs its LF: a count above what remains is damage.
      if (static_cast<std::size_t>(count) > lines.remaining() + 1)
        Damaged(lines.line(), "dependency count " + std::to_string(count) + " is larger than what remains of the file");
      record->dependencies.reserve(static_cast<std::size_t>(count));
      for (std::int32_t i = 0; i < count; ++i) {
        if (!lines.Next(line))
          Damaged(lines.line() + 1, "record \"" + record->fullName + "\" ends after " + std::to_string(i) + " of " +
                                        std::to_string(count) + " dependencies");
        record->dependencies.emplace_back(line);
      }
      // The result is ignored, so the last record may end without a separator.
      lines.Next(line);  // the separator, whatever it holds
      AssetBundleData& stored = *record;
      Store(std::move(record));
      AddPathKeys(stored.debugName, &stored.fullName);
    }
    // Linking waits until here because a dependency may name a record further down.
    LinkRecords(first);
  } catch (...) {
    // This also drops what earlier reads and Add put in.
    Clear();
    throw;
  }
  // Records from Add may depend on names that this text just supplied.
  AnalyzeAdded();
}

void AssetBundleDataReader::Read(std::istream& fs) {
  std::string bytes{std::istreambuf_iterator<char>(fs), std::istreambuf_iterator<char>()};
  if (fs.bad()) throw AssetBundleDataError(AssetBundleDataError::Kind::File, "dependency file: the stream failed");
  Read(std::string_view(bytes));
}

// The temporary string lives until the call ends, and the virtual Read picks the derived reader's
// form.
void AssetBundleDataReader::ReadFile(const std::string& path) { Read(std::string_view(ReadFileBytes(path))); }

std::string AssetBundleDataReader::ReadFileBytes(const std::string& path) {
  auto fail = [&](const char* what) {
    throw AssetBundleDataError(AssetBundleDataError::Kind::File,
                               "dependency file " + path + ": cannot " + what + ": " + std::strerror(errno));
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("open");
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (errno == 0 || S_ISDIR(info.st_mode)) errno = EISDIR;
    ::close(fd);
    fail("read a regular file");
  }
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t got = 0;
  // A full buffer must grow before the next read, because a zero-length read returns 0 and would
  // pass for end of file. For a 100-byte file the first read gets 100, the buffer grows to 4196,
  // the second read gets 0, and the final resize cuts it back to 100.
  while (true) {
    if (got == bytes.size()) bytes.resize(bytes.size() + 4096);  // the file grew meanwhile
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      fail("read");
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(got);
  return bytes;
}

// A flat pass is enough, since each new record is visited itself. The find below has no end check
// because Store puts every record's name into infoMap.
void AssetBundleDataReader::LinkRecords(std::size_t first) {
  for (std::size_t i = first; i < m_records.size(); ++i) {
    AssetBundleData& record = *m_records[i];
    if (record.isAnalyzed) continue;
    // A record a later one replaced is no longer in the set and stays unlinked.
    auto it = infoMap.find(record.fullName);
    if (it->second.get() != &record) continue;
    // dependList runs parallel to dependencies, with null for a name the set lacks.
    record.dependList.resize(record.dependencies.size());
    for (std::size_t d = 0; d < record.dependencies.size(); ++d)
      record.dependList[d] = GetAssetBundleInfo(record.dependencies[d]);
    record.isAnalyzed = true;
  }
}

void AssetBundleDataReader::Analyze() {
  m_addedUnlinked = false;
  std::vector<AssetBundleData*> pending;
  for (auto& [name, record] : infoMap)
    if (!record->isAnalyzed) AnalyzeRecord(record.get(), pending);
}

// Depth first over the dependencies, with an explicit stack so that a long chain in a file
// cannot exhaust the call stack; isAnalyzed ends shared and cyclic paths.
void AssetBundleDataReader::AnalyzeRecord(AssetBundleData* start, std::vector<AssetBundleData*>& pending) {
  pending.assign(1, start);
  while (!pending.empty()) {
    AssetBundleData* record = pending.back();
    pending.pop_back();
    if (!record || record->isAnalyzed) continue;
    // Marking before the dependencies are pushed is what ends a cycle: if a needs b and b needs a,
    // the second a is popped and skipped.
    record->isAnalyzed = true;
    record->dependList.assign(record->dependencies.size(), nullptr);
    for (std::size_t i = 0; i < record->dependencies.size(); ++i)
      record->dependList[i] = GetAssetBundleInfo(record->dependencies[i]);
    for (std::size_t i = record->dependList.size(); i-- > 0;) pending.push_back(record->dependList[i]);
  }
}

const std::string* AssetBundleDataReader::GetFullName(std::string_view shortName) const {
  return shortName2FullName.find(shortName);
}

AssetBundleData* AssetBundleDataReader::GetAssetBundleInfoByShortName(std::string_view shortName) const {
  // The index gives a name, not a record, so if a later record replaced the one that claimed the
  // key, the lookup still reaches the current one.
  const std::string* fullName = GetFullName(ToLowerAscii(shortName));
  return fullName ? GetAssetBundleInfo(*fullName) : nullptr;
}

AssetBundleData* AssetBundleDataReader::GetAssetBundleInfo(std::string_view fullName) const {
  auto it = infoMap.find(fullName);
  return it == infoMap.end() ? nullptr : it->second.get();
}

// The pointer comparison drops replaced records: for x, y and a second x it returns y and the
// second x.
std::vector<const AssetBundleData*> AssetBundleDataReader::CurrentRecords() const {
  std::vector<const AssetBundleData*> out;
  out.reserve(infoMap.size());
  for (auto& record : m_records)
    if (GetAssetBundleInfo(record->fullName) == record.get()) out.push_back(record.get());
  return out;
}

std::vector<std::pair<std::string, std::string>> AssetBundleDataReader::ShortNameIndex() const {
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(shortName2FullName.size());
  shortName2FullName.ForEach(
      [&](std::string_view key, const std::string* fullName) { out.emplace_back(std::string(key), *fullName); });
  std::sort(out.begin(), out.end());
  return out;
}

AssetBundleData& AssetBundleDataReader::Add(AssetBundleData record, bool shortNameKeys) {
  std::shared_ptr<AssetBundleData> made = NewRecord();
  *made = std::move(record);
  AssetBundleData& stored = *made;
  Store(std::move(made));
  m_addedUnlinked = true;
  if (shortNameKeys)
    AddPathKeys(stored.debugName, &stored.fullName);
  else
    AddShortName(stored);
  return stored;
}

void AssetBundleDataReader::AddPathKeys(std::string_view debugName, const std::string* fullName) {
  // Only one lower-cased copy is kept and the shorter keys are views into it: "UI/Main/Top" gives
  // "ui/main/top", "main/top" and "top".
  const std::string_view lowered = KeepKey(debugName, true);
  shortName2FullName.try_emplace(lowered, fullName);
  for (std::size_t slash = lowered.find('/'); slash != std::string_view::npos; slash = lowered.find('/', slash + 1))
    shortName2FullName.try_emplace(lowered.substr(slash + 1), fullName);
}

void AssetBundleDataReader::AddShortName(const AssetBundleData& record) {
  shortName2FullName.try_emplace(std::string_view(record.shortName), &record.fullName);
}

std::shared_ptr<AssetBundleData> AssetBundleDataReader::NewRecord(std::size_t hint) {
  // Both are 0 at the start and after Clear, so the first call makes a block. With no hint, the
  // blocks hold 16, 16, 32, 64 records and so on up to 4096.
  if (m_blockUsed == m_blockSize) {
    // Blocks grow with what was read so far, so that a small file makes few unused records.
    m_blockSize = std::clamp(std::max(hint + 1, m_records.size()), kMinRecordBlock, kMaxRecordBlock);
    m_block = std::make_shared<AssetBundleData[]>(m_blockSize);
    m_blockUsed = 0;
  }
  // The aliasing constructor points at one element while sharing the block's count, so a block
  // lives until its last record pointer is gone. Records do not move when m_records grows, which
  // keeps the views and pointers into them valid.
  return std::shared_ptr<AssetBundleData>(m_block, &m_block[m_blockUsed++]);
}

std::size_t AssetBundleDataReader::Store(std::shared_ptr<AssetBundleData> record) {
  // Hashed in its own statement, since the name must be read before record is moved away.
  const std::uint64_t hash = AssetBundleNameHash::Hash(record->fullName);
  return Store(std::move(record), hash);
}

std::size_t AssetBundleDataReader::Store(std::shared_ptr<AssetBundleData> record, std::uint64_t hash) {
  AssetBundleData& stored = *record;
  m_records.push_back(record);
  // A later record of the same name replaces the earlier one. The map's key keeps viewing the
  // earlier record's name, which stays alive in m_records.
  auto [index, inserted] = infoMap.Emplace(hash, stored.fullName, std::move(record));
  // record was handed over in the call above, so the copy in m_records supplies the pointer.
  if (!inserted) infoMap.entry(index).second = m_records.back();
  return index;
}

void AssetBundleDataReader::Clear() {
  infoMap.clear();
  shortName2FullName.clear();
  m_records.clear();
  m_keyChunks.clear();
  m_keyChunkUsed = m_keyChunkSize = 0;
  m_addedUnlinked = false;
  m_block.reset();
  // Equal counters make NewRecord allocate a block instead of indexing the released one.
  m_blockUsed = m_blockSize = 0;
}

std::string_view AssetBundleDataReader::KeepKey(std::string_view key, bool lowerCase) {
  if (key.empty()) return {};
  // What is left of the old chunk stays unused. Chunks are never resized, so earlier views stay
  // valid; a key of 300000 bytes gets a chunk of just that size, and the next key opens another.
  if (m_keyChunks.empty() || key.size() > m_keyChunkSize - m_keyChunkUsed) {
    m_keyChunkSize = std::max(kKeyChunk, key.size());
    m_keyChunks.push_back(std::make_unique<char[]>(m_keyChunkSize));
    m_keyChunkUsed = 0;
  }
  char* out = m_keyChunks.back().get() + m_keyChunkUsed;
  m_keyChunkUsed += key.size();
  if (lowerCase) {
    for (std::size_t i = 0; i < key.size(); ++i) {
      const char c = key[i];
      out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
  } else if (!key.empty()) {
    std::memcpy(out, key.data(), key.size());
  }
  return std::string_view(out, key.size());
}

}  // namespace sandtray
