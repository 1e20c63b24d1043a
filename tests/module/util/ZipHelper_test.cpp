/*
 * Checks ZipHelper's packing and unpacking from the outside: by the bytes of the central
 * directory, the trees on disk, the recorded callbacks, the log lines and the Info-ZIP tools run
 * as child processes. A typical test builds a small tree under m_root, packs it, unpacks it
 * elsewhere and compares the two trees. The recorders and the success action append to one shared
 * list, m_events, so a test that packs first has to clear it before judging a later call. Archives
 * the helper does not write itself come from the zip library or from patched bytes, while special
 * streams and a file size limit supply the I/O failures. A second fixture builds on the first to
 * test the caps on expansion.
 */
#include "module/util/ZipHelper.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

// ---- independent views of an archive ------------------------------------------------------------

// One record of an archive's central directory, read straight from the bytes.
struct Record {
  std::string name;
  // Bit 0 (0x0001) marks an encrypted entry and bit 11 (0x0800) a UTF-8 name; the tests below look
  // at these two.
  std::uint16_t flags = 0;
  // 0 means stored, 8 means deflated.
  std::uint16_t method = 0;
  std::uint32_t compressed = 0;
  std::uint32_t uncompressed = 0;
  std::size_t attributes_offset = 0;  // where the external attributes lie in the file
};

// Reads a little-endian number of up to four bytes by starting at the highest byte and shifting:
// the bytes 50 4B 01 02 give 0x02014b50. The checked at() throws std::out_of_range past the end,
// so a truncated archive ends in an exception and not in a wild read.
std::uint32_t Le(const std::string& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b.at(at + i));
  return v;
}

// Finds the end record, takes from it the entry count (offset 10) and the directory's position
// (offset 16), then walks the records. It shares no code with the helper or the zip library, so a
// mistake in either cannot hide itself here. Throws when a signature is not where it should be.
std::vector<Record> CentralDirectory(const fs::path& zip) {
  const std::string b = ReadFile(zip);
  // Searched from the back, because the end record closes the archive and the same four bytes may
  // turn up earlier inside compressed data.
  const std::size_t end = b.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos) throw std::runtime_error("no end of central directory in " + zip.string());
  std::vector<Record> records;
  std::size_t at = Le(b, end + 16, 4);
  for (std::uint32_t i = 0, n = Le(b, end + 10, 2); i < n; ++i) {
    if (Le(b, at, 4) != 0x02014b50) throw std::runtime_error("bad central directory record");
    Record r;
    r.flags = static_cast<std::uint16_t>(Le(b, at + 8, 2));
    r.method = static_cast<std::uint16_t>(Le(b, at + 10, 2));
    r.compressed = Le(b, at + 20, 4);
    r.uncompressed = Le(b, at + 24, 4);
    // The four bytes of external attributes begin at offset 38 of the record. The absolute file
    // position is kept so that SetStoredMode can patch them in place.
    r.attributes_offset = at + 38;
    const std::size_t name_length = Le(b, at + 28, 2);
    r.name = b.substr(at + 46, name_length);
    records.push_back(r);
    // A record is 46 fixed bytes followed by the name, the extra field and the comment, with their
    // lengths at offsets 28, 30 and 32. For the name "a/x" with neither extra field nor comment
    // the next record starts 49 bytes on.
    at += 46 + name_length + Le(b, at + 30, 2) + Le(b, at + 32, 2);
  }
  return records;
}

// Keeps the stored order and any duplicates, so comparing with a list also checks the order of
// entries.
std::vector<std::string> Names(const fs::path& zip) {
  std::vector<std::string> names;
  for (const Record& r : CentralDirectory(zip)) names.push_back(r.name);
  return names;
}

// Every file and directory under `dir`: relative path -> content ("<dir>" for directories).
std::map<std::string, std::string> Tree(const fs::path& dir) {
  std::map<std::string, std::string> tree;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string rel = e.path().lexically_relative(dir).string();
    // The link test has to come first: is_directory() follows links and would report a link to a
    // directory as "<dir>". The iterator does not descend into linked directories, so what lies
    // behind a link never appears in the map.
    tree[rel] = e.is_symlink() ? "<link>" : e.is_directory() ? "<dir>" : ReadFile(e.path());
  }
  return tree;
}

// ---- peers --------------------------------------------------------------------------------------

bool HaveTool(const std::string& name) {
  // An unset PATH gives a null pointer, which must not reach the stringstream; the usual system
  // directories stand in for it.
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (::access((fs::path(dir) / name).c_str(), X_OK) == 0) return true;
  return false;
}

// Runs a program in `cwd` under a UTF-8 locale, output discarded; its exit status (-1 when it
// could not run).
int RunTool(const std::vector<std::string>& args, const fs::path& cwd) {
  // The child must end in execvp or _exit. Returning from here would leave a second copy of the
  // test program running, and a plain exit would flush output buffers inherited from the parent.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Trouble in the child reaches the caller as an ordinary exit status: 126 when the directory
    // cannot be entered, 127 when execvp returns.
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);  // a prompt gets end of input instead of waiting
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    // The pointers borrow from args, which outlives the exec, and execvp needs the closing null
    // pointer to find the end of the list.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  // A program ended by a signal has no exit status and is reported as -1, which no normal exit can
  // produce.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// GTEST_SKIP returns from the enclosing function, so this belongs directly in a test body; inside
// a helper it would leave just the helper. The name must be a string literal, because it is joined
// with the neighbouring literals.
#define REQUIRE_TOOL(name) \
  if (!HaveTool(name)) GTEST_SKIP() << name " is not installed (Debian package " name ")"

// An archive written with the zip library directly, for entries the helper never writes.
struct RawEntry {
  std::string name;
  mode_t type = AE_IFREG;
  std::string data;    // file content
  std::string target;  // symbolic link target
};

RawEntry RawFile(std::string name, std::string data) { return {std::move(name), AE_IFREG, std::move(data), {}}; }
RawEntry RawDirectory(std::string name) { return {std::move(name), AE_IFDIR, {}, {}}; }
RawEntry RawLink(std::string name, std::string target) { return {std::move(name), AE_IFLNK, {}, std::move(target)}; }

// Writes the entries in order and then reads the names back. It returns void because the ASSERT
// macros need that; a failed one leaves this function but not the calling test.
void WriteRawArchive(const fs::path& zip, const std::vector<RawEntry>& entries) {
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  ASSERT_EQ(archive_write_open_filename(a, zip.c_str()), ARCHIVE_OK);
  for (const RawEntry& r : entries) {
    archive_entry* e = archive_entry_new();
    archive_entry_copy_pathname(e, r.name.c_str());
    archive_entry_set_filetype(e, r.type);
    archive_entry_set_perm(e, 0644);
    if (r.type == AE_IFLNK) archive_entry_copy_symlink(e, r.target.c_str());
    // The size has to be set before the header is written. Directories and links carry no data, so
    // theirs is zero.
    archive_entry_set_size(e, static_cast<la_int64_t>(r.type == AE_IFREG ? r.data.size() : 0));
    ASSERT_EQ(archive_write_header(a, e), ARCHIVE_OK) << r.name;
    if (r.type == AE_IFREG) archive_write_data(a, r.data.data(), r.data.size());
    archive_entry_free(e);
  }
  ASSERT_EQ(archive_write_close(a), ARCHIVE_OK);
  archive_write_free(a);
  // The later checks depend on the exact hostile spelling of a name, such as
  // "..\\outside\\evil.txt". If the library had tidied it while writing, a test would pass without
  // testing anything.
  std::vector<std::string> expected;
  for (const RawEntry& r : entries) expected.push_back(r.name);
  ASSERT_EQ(Names(zip), expected) << "the zip library changed a name of the fixture";
}

// Rewrites the Unix mode stored in the central directory record `index`.
void SetStoredMode(const fs::path& zip, std::size_t index, std::uint32_t mode) {
  const Record r = CentralDirectory(zip).at(index);
  // Opening for both input and output keeps the existing contents; output alone would truncate the
  // archive.
  std::fstream f(zip, std::ios::in | std::ios::out | std::ios::binary);
  // The Unix mode fills the upper half of the four attribute bytes, hence the offset of 2, low
  // byte first. S_IFCHR | 0644 is 0x21A4 and is written as A4 21.
  f.seekp(static_cast<std::streamoff>(r.attributes_offset + 2));
  const char bytes[2] = {static_cast<char>(mode & 0xFF), static_cast<char>((mode >> 8) & 0xFF)};
  f.write(bytes, 2);
}

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// A stream that cannot seek, as a network or pipe stream.
class ForwardOnly : public std::streambuf {
 public:
  // Nothing is overridden: the base class already answers a seek with failure, and its underflow
  // reports end of file once the get area is used up. The get area points into m_data, so the
  // object must not be copied or moved.
  explicit ForwardOnly(std::string data) : m_data(std::move(data)) {
    setg(m_data.data(), m_data.data(), m_data.data() + m_data.size());
  }

 private:
  std::string m_data;
};

// Owns its buffer, so the stream can be handed over in a unique_ptr without anything else having
// to stay alive.
class ForwardOnlyStream : public std::istream {
 public:
  // The base class is built before m_buffer exists, so it starts with a null buffer, which sets
  // badbit. Attaching the real buffer with rdbuf() also clears that state.
  explicit ForwardOnlyStream(std::string data) : std::istream(nullptr), m_buffer(std::move(data)) { rdbuf(&m_buffer); }

 private:
  ForwardOnly m_buffer;
};

// A stream whose source fails after `good` bytes (a dropped connection, a bad disk).
class FailingAfter : public std::streambuf {
 public:
  FailingAfter(std::string data, std::size_t good) : m_data(std::move(data)) {
    // The get area ends after the good bytes, and min() keeps it inside the data when `good` is
    // larger than that.
    setg(m_data.data(), m_data.data(), m_data.data() + std::min(good, m_data.size()));
  }

 private:
  // Called once the good bytes are used up. The reading istream catches the exception and sets
  // badbit, and passes it on to its caller just when badbit is in the exception mask, so one
  // buffer serves both ways of failing.
  int_type underflow() override { throw std::runtime_error("connection lost"); }
  std::string m_data;
};

class FailingStream : public std::istream {
 public:
  FailingStream(std::string data, std::size_t good, bool throwing)
      : std::istream(nullptr), m_buffer(std::move(data), good) {
    // Has to come before exceptions(): the null buffer given to the base class has left badbit
    // set, and turning on exceptions for badbit in that state would throw from the constructor.
    rdbuf(&m_buffer);
    if (throwing) exceptions(std::ios::badbit);
  }

 private:
  FailingAfter m_buffer;
};

// Makes writes past `bytes` in any file fail (EFBIG) while it lives, as a full disk would.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &m_previous);
    // The default action of SIGXFSZ ends the process. With the signal ignored, the write returns
    // an error that the code under test can handle.
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_previous;
    // Lowers the soft limit and leaves the hard one alone, so the destructor may raise it again
    // without privileges.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit applies to the whole process, including files the test itself writes, so the object
  // should live just as long as the call under test.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_previous);
    std::signal(SIGXFSZ, m_handler);
  }

 private:
  rlimit m_previous{};
  void (*m_handler)(int) = nullptr;
};

// Text that deflate levels tell apart.
std::string SampleText() {
  // Makes 557690 bytes: 20000 lines of 25 fixed characters plus one to three digits. The text
  // repeats after 977 lines, or 27246 bytes, which is within deflate's 32 KiB window, so it
  // compresses strongly.
  std::string s;
  for (int i = 0; i < 20000; ++i) s += "line " + std::to_string(i % 977) + " of the sample text\n";
  return s;
}

// A linear congruential generator: the same seed gives the same bytes in each run, and the
// unsigned overflow wraps by definition. Bits 16 to 23 of the state are used because the low bits
// repeat in short cycles. Deflate gains next to nothing on such data.
std::string RandomBytes(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
  return s;
}

// ---- fixture ------------------------------------------------------------------------------------

class ZipHelperTest : public testing::EngineTest {
 protected:
  // Records every callback, in order, as "pre:NAME", "post:NAME", "finished:0|1", "action".
  ZipHelper::ZipCallback ZipRecorder(std::function<bool(const std::string&)> accept = nullptr) {
    ZipHelper::ZipCallback cb;
    // The filter is captured by copy, since the callback outlives this function's parameter. The
    // event is recorded before the filter is asked, so a rejected entry still shows its "pre:"
    // event.
    cb.OnPreZip = [this, accept](const ZipHelper::Entry& e) {
      m_events.push_back("pre:" + e.name);
      return accept ? accept(e.name) : true;
    };
    cb.OnPostZip = [this](const ZipHelper::Entry& e) { m_events.push_back("post:" + e.name); };
    cb.OnFinished = [this](bool ok) { m_events.push_back(ok ? "finished:1" : "finished:0"); };
    return cb;
  }
  // Writes the same event texts into the same list as ZipRecorder, so the events of packing and
  // unpacking can be told apart just by clearing m_events between the two calls.
  ZipHelper::UnzipCallback UnzipRecorder(std::function<bool(const std::string&)> accept = nullptr) {
    ZipHelper::UnzipCallback cb;
    cb.OnPreUnzip = [this, accept](const ZipHelper::Entry& e) {
      m_events.push_back("pre:" + e.name);
      return accept ? accept(e.name) : true;
    };
    cb.OnPostUnzip = [this](const ZipHelper::Entry& e) { m_events.push_back("post:" + e.name); };
    cb.OnFinished = [this](bool ok) { m_events.push_back(ok ? "finished:1" : "finished:0"); };
    return cb;
  }
  std::function<void()> Action() {
    return [this] { m_events.push_back("action"); };
  }
  int Count(const std::string& event) const {
    return static_cast<int>(std::count(m_events.begin(), m_events.end(), event));
  }

  // a/x, a/z, a/b/y under `base`.
  fs::path SmallTree(const fs::path& base) {
    // Three kinds of content on purpose: a few bytes, data that does not compress, and a long text
    // that does. The returned path is base/"a", so an unpacked copy has to be compared with the
    // tree under `base`.
    WriteFile(base / "a" / "x", "x content");
    WriteFile(base / "a" / "z", RandomBytes(3000, 7));
    WriteFile(base / "a" / "b" / "y", SampleText());
    return base / "a";
  }

  // Packs with the recorder and the success action attached, so a successful call leaves "action"
  // and "finished:1" in m_events besides the entry events.
  bool Pack(const std::vector<std::string>& paths, const fs::path& zip, std::string_view password = {}, int level = 6) {
    ZipHelper::ZipCallback cb = ZipRecorder();
    return ZipHelper::Zip(&paths, zip.string(), Action(), password, &cb, level);
  }

  // In the order of the calls. Nothing but the tests empties it, and they do so before each call
  // whose events they compare.
  std::vector<std::string> m_events;
};

// ---- packing ------------------------------------------------------------------------------------

TEST_F(ZipHelperTest, PackingATreeStoresDirectoryThenFilesThenSubdirectories) {
  const fs::path a = SmallTree(m_root / "src");
  const fs::path zip = m_root / "out.zip";
  ZipHelper::ZipCallback cb = ZipRecorder();
  const std::vector<std::string> paths = {a.string()};
  ASSERT_TRUE(ZipHelper::Zip(&paths, zip.string(), Action(), {}, &cb));

  EXPECT_EQ(Names(zip), (std::vector<std::string>{"a/", "a/x", "a/z", "a/b/", "a/b/y"}));
  // A directory's "post:" comes after everything below it, which is why "post:a/" is the last
  // entry event. On packing, the action runs before OnFinished; on unpacking it is the other way
  // round.
  EXPECT_EQ(m_events,
            (std::vector<std::string>{"pre:a/", "pre:a/x", "post:a/x", "pre:a/z", "post:a/z", "pre:a/b/", "pre:a/b/y",
                                      "post:a/b/y", "post:a/b/", "post:a/", "action", "finished:1"}));
  EXPECT_TRUE(logs.empty());
}

TEST_F(ZipHelperTest, ListedFilesUseTheirBareNamesAndListOrderIsKept) {
  const fs::path a = SmallTree(m_root / "src");
  WriteFile(m_root / "deep" / "er" / "top.txt", "top");
  const fs::path zip = m_root / "out.zip";
  // A trailing "/" or a "." path still stores the directory under its own name.
  ASSERT_TRUE(Pack({(m_root / "deep/er/top.txt").string(), a.string() + "/", (a / "b" / ".").string()}, zip));
  // The file loses its leading directories, deep/er. Listing a/b separately adds it again as "b/",
  // with names relative to itself, so its content is in the archive twice under different names.
  EXPECT_EQ(Names(zip), (std::vector<std::string>{"top.txt", "a/", "a/x", "a/z", "a/b/", "a/b/y", "b/", "b/y"}));
}

TEST_F(ZipHelperTest, PreFilterLeavesOutAFileOrAWholeSubtree) {
  const fs::path a = SmallTree(m_root / "src");
  struct Case {
    std::string rejected;
    std::vector<std::string> names;
  };
  // Three levels of rejection: a subdirectory, a single file, and the listed directory itself. The
  // last leaves no entries, yet counts as a success with an empty archive.
  for (const Case& c :
       {Case{"a/b/", {"a/", "a/x", "a/z"}}, Case{"a/x", {"a/", "a/z", "a/b/", "a/b/y"}}, Case{"a/", {}}}) {
    SCOPED_TRACE(c.rejected);
    m_events.clear();
    const fs::path zip = m_root / "filtered.zip";
    ZipHelper::ZipCallback cb = ZipRecorder([&](const std::string& name) { return name != c.rejected; });
    const std::vector<std::string> paths = {a.string()};
    ASSERT_TRUE(ZipHelper::Zip(&paths, zip.string(), nullptr, {}, &cb));
    EXPECT_EQ(Names(zip), c.names);
    // A rejected entry has its "pre:" event but must get no "post:" event.
    EXPECT_EQ(Count("post:" + c.rejected), 0);
    if (c.rejected.ends_with("/")) {
      EXPECT_EQ(Count("pre:a/b/y"), 0);  // the subtree is not even offered
    }
    EXPECT_EQ(m_events.back(), "finished:1");
  }
}

TEST_F(ZipHelperTest, EmptyListMakesAnEmptyArchiveThatUnpacks) {
  const fs::path zip = m_root / "empty.zip";
  ASSERT_TRUE(Pack({}, zip));
  EXPECT_TRUE(Names(zip).empty());
  ZipHelper::UnzipCallback cb = UnzipRecorder();
  // Pack has recorded its own "action" and "finished:1", which would spoil the exact comparison
  // below.
  m_events.clear();
  EXPECT_TRUE(ZipHelper::UnzipFile(zip.string(), (m_root / "out").string(), Action(), {}, &cb));
  EXPECT_EQ(m_events, (std::vector<std::string>{"finished:1", "action"}));
}

TEST_F(ZipHelperTest, FailedPackingReportsAndLeavesNoArchiveBehind) {
  const fs::path a = SmallTree(m_root / "src");
  fs::create_directories(m_root / "dest");
  // A pipe is neither a regular file nor a directory, and listed by name it fails the call.
  // Opening it for reading would block until a writer came, so the helper has to look at the type
  // first.
  ASSERT_EQ(::mkfifo((m_root / "pipe").c_str(), 0644), 0);
  const std::vector<std::string> good = {a.string()};
  // The bad path comes second, so packing has already begun when the failure occurs and there is
  // partial output to get rid of.
  const std::vector<std::string> missing = {a.string(), (m_root / "missing").string()};
  const std::vector<std::string> pipe = {(m_root / "pipe").string()};
  struct Case {
    std::string label;
    const std::vector<std::string>* paths;
    std::string target;
    int level;
    std::string log;
  };
  const std::string target = (m_root / "dest" / "out.zip").string();
  const std::vector<Case> cases = {
      {"no list", nullptr, target, 6, "[Zip]: no list"},
      {"no archive path", &good, "", 6, "[Zip]: no archive path"},
      {"level below 0", &good, target, -1, "[Zip]: compression level -1"},
      {"level above 9", &good, target, 10, "[Zip]: compression level 10"},
      {"missing path after a good one", &missing, target, 6, "is neither a file nor a directory"},
      {"a pipe", &pipe, target, 6, "[ZipUtility.ZipFile]: "},
      {"archive directory missing", &good, (m_root / "nowhere" / "out.zip").string(), 6, "[Zip]: cannot create"},
      {"archive path is a directory", &good, (m_root / "dest").string(), 6, "is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Written anew in each round, also where the case aims at another path, so that a single file
    // with known content in "dest" is the expected result throughout.
    WriteFile(target, "an earlier archive");
    m_events.clear();
    logs.clear();
    ZipHelper::ZipCallback cb = ZipRecorder();
    EXPECT_FALSE(ZipHelper::Zip(c.paths, c.target, Action(), {}, &cb, c.level));
    EXPECT_EQ(m_events.back(), "finished:0");
    EXPECT_EQ(Count("finished:0"), 1);
    EXPECT_EQ(Count("action"), 0);
    EXPECT_TRUE(Logged(LogType::Error, c.log));
    // The earlier archive is untouched and no temporary file is left beside it.
    EXPECT_EQ(ReadFile(target), "an earlier archive");
    EXPECT_EQ(Tree(m_root / "dest").size(), 1u);
  }
}

TEST_F(ZipHelperTest, WriteFailurePartWayLeavesNothingHalfWritten) {
  WriteFile(m_root / "src" / "d" / "small", "small");
  WriteFile(m_root / "src" / "d" / "tail", RandomBytes(1 << 20, 5));  // deflates to about its size
  const fs::path zip = m_root / "out" / "big.zip";
  WriteFile(zip, "an earlier archive");
  // Reaches the file that fails in two ways, through its directory and listed directly; both must
  // log the same message.
  for (const fs::path& packed : {m_root / "src" / "d", m_root / "src" / "d" / "tail"}) {
    SCOPED_TRACE(packed.string());
    m_events.clear();
    logs.clear();
    bool ok = true;
    {
      // 256 KiB lies between the size of "small" and the 1 MiB of poorly compressible "tail", so
      // the write fails in the middle of the second file. The inner scope lifts the limit before
      // the checks.
      FileSizeLimit limit(256 * 1024);
      ok = Pack({packed.string()}, zip);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(m_events.back(), "finished:0");
    EXPECT_TRUE(
        Logged(LogType::Error, "[ZipUtility.ZipFile]: cannot add '" + (m_root / "src" / "d" / "tail").string()));
    EXPECT_EQ(ReadFile(zip), "an earlier archive");
    EXPECT_EQ(Tree(m_root / "out").size(), 1u);
  }

  // Unpacking: the entry that cannot be written completely is removed again.
  const fs::path good = m_root / "good.zip";
  // Packed without the limit, to have a sound archive whose unpacking can then fail.
  ASSERT_TRUE(Pack({(m_root / "src" / "d").string()}, good));
  m_events.clear();
  bool ok = true;
  {
    FileSizeLimit limit(256 * 1024);
    ok = ZipHelper::UnzipFile(good.string(), (m_root / "unpacked").string(), nullptr);
  }
  EXPECT_FALSE(ok);
  EXPECT_TRUE(Logged(LogType::Error, "[UnzipFile]: cannot write entry 'd/tail'"));
  // The finished entry d/small stays; of d/tail not even a truncated file may remain.
  EXPECT_EQ(Tree(m_root / "unpacked"), (std::map<std::string, std::string>{{"d", "<dir>"}, {"d/small", "small"}}));
}

TEST_F(ZipHelperTest, FilesThatCannotBeReadInsideADirectoryAreLeftOut) {
  const fs::path a = SmallTree(m_root / "src");
  fs::create_symlink(m_root / "gone", a / "dangling");
  ASSERT_EQ(::mkfifo((a / "pipe").c_str(), 0644), 0);
  const fs::path zip = m_root / "out.zip";
  // Inside a directory such files are logged and skipped while the call succeeds. The same kind of
  // file listed by name fails the whole call, as the earlier failure test shows.
  ASSERT_TRUE(Pack({a.string()}, zip));
  EXPECT_EQ(Names(zip), (std::vector<std::string>{"a/", "a/x", "a/z", "a/b/", "a/b/y"}));
  EXPECT_TRUE(Logged(LogType::Error, "[ZipUtility.ZipFile]: cannot read '" + (a / "dangling").string()));
  EXPECT_TRUE(Logged(LogType::Error, "[ZipUtility.ZipFile]: '" + (a / "pipe").string() + "' is not a regular file"));
}

TEST_F(ZipHelperTest, SymbolicLinkLoopFailsInsteadOfRecursing) {
  const fs::path a = SmallTree(m_root / "src");
  // The target ".." is resolved from a/b, so a/b/up leads back to "a" and a walk that follows
  // links would go a, a/b, a/b/up, a/b/up/b and so on without end.
  fs::create_directory_symlink("..", a / "b" / "up");
  const fs::path zip = m_root / "out.zip";
  EXPECT_FALSE(Pack({a.string()}, zip));
  EXPECT_TRUE(Logged(LogType::Error, "[ZipDirectory]: "));
  EXPECT_TRUE(Logged(LogType::Error, "symbolic link loop"));
  EXPECT_FALSE(fs::exists(zip));
}

TEST_F(ZipHelperTest, ArchiveInsideThePackedTreeIsNotPackedIntoItself) {
  const fs::path a = SmallTree(m_root / "src");
  // The destination lies in a directory that is itself being packed, so neither the archive nor a
  // temporary file beside it may be picked up by the walk.
  const fs::path zip = a / "b" / "self.zip";
  const std::vector<std::string> expected = {"a/", "a/x", "a/z", "a/b/", "a/b/y"};
  ASSERT_TRUE(Pack({a.string()}, zip));
  EXPECT_EQ(Names(zip), expected);
  ASSERT_TRUE(Pack({a.string()}, zip));  // now replacing the first one
  EXPECT_EQ(Names(zip), expected);
  EXPECT_EQ(Tree(a / "b").size(), 2u);  // y and self.zip: no temporary files
}

TEST_F(ZipHelperTest, CompressionLevelSetsMethodAndSize) {
  WriteFile(m_root / "t.txt", SampleText());
  const std::vector<std::string> paths = {(m_root / "t.txt").string()};
  std::map<int, Record> by_level;
  for (int level : {0, 1, 6, 9}) {
    const fs::path zip = m_root / ("l" + std::to_string(level) + ".zip");
    // Null is accepted for both the success action and the callbacks.
    ASSERT_TRUE(ZipHelper::Zip(&paths, zip.string(), nullptr, {}, nullptr, level));
    by_level[level] = CentralDirectory(zip).at(0);
  }
  const fs::path zip = m_root / "default.zip";
  // Leaves out password, callbacks and level; the result is compared with level 6 below to pin
  // down the default.
  ASSERT_TRUE(ZipHelper::Zip(&paths, zip.string(), nullptr));
  const Record omitted = CentralDirectory(zip).at(0);

  const std::uint32_t size = static_cast<std::uint32_t>(SampleText().size());
  EXPECT_EQ(by_level[0].method, 0);  // stored
  EXPECT_EQ(by_level[0].compressed, size);
  for (int level : {1, 6, 9}) EXPECT_EQ(by_level[level].method, 8) << level;  // deflated
  // For the 557690 bytes of sample text this means fewer than 55769 bytes even at the fastest
  // level.
  EXPECT_LT(by_level[1].compressed, size / 10);
  EXPECT_LT(by_level[6].compressed, by_level[1].compressed);
  EXPECT_LT(by_level[9].compressed, by_level[6].compressed);
  EXPECT_EQ(omitted.method, 8);
  EXPECT_EQ(omitted.compressed, by_level[6].compressed);
  for (auto& [level, r] : by_level) EXPECT_EQ(r.uncompressed, size) << level;
}

TEST_F(ZipHelperTest, NonAsciiNamesAreStoredAsFlaggedUtf8) {
  WriteFile(m_root / "src" / "grüße" / "ñandú 雪.txt", "unicode");
  const fs::path zip = m_root / "u.zip";
  ASSERT_TRUE(Pack({(m_root / "src" / "grüße").string()}, zip));
  const auto records = CentralDirectory(zip);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].name, "grüße/");
  EXPECT_EQ(records[1].name, "grüße/ñandú 雪.txt");
  // Without this bit a reader may take the name for code page 437 and show or create a garbled
  // one.
  for (const Record& r : records) EXPECT_TRUE(r.flags & 0x0800) << r.name;  // language encoding flag

  ASSERT_TRUE(ZipHelper::UnzipFile(zip.string(), (m_root / "out").string(), nullptr));
  EXPECT_EQ(ReadFile(m_root / "out" / "grüße" / "ñandú 雪.txt"), "unicode");
}

TEST_F(ZipHelperTest, CallbackExceptionsEndTheCallAsAFailure) {
  const fs::path a = SmallTree(m_root / "src");
  const fs::path zip = m_root / "out.zip";
  ZipHelper::ZipCallback zcb = ZipRecorder();
  // Replaces the recorder's handler, so no "post:" events appear here. It throws at a/z, after a/x
  // has been packed, so there is an unfinished archive to discard.
  zcb.OnPostZip = [](const ZipHelper::Entry& e) {
    if (e.name == "a/z") throw std::runtime_error("caller gave up");
  };
  const std::vector<std::string> paths = {a.string()};
  EXPECT_FALSE(ZipHelper::Zip(&paths, zip.string(), Action(), {}, &zcb));
  EXPECT_TRUE(Logged(LogType::Error, "caller gave up"));
  EXPECT_FALSE(fs::exists(zip));
  EXPECT_EQ(m_events.back(), "finished:0");

  ASSERT_TRUE(Pack({a.string()}, zip));
  m_events.clear();
  ZipHelper::UnzipCallback ucb = UnzipRecorder();
  // Directories get no "post:" call on unpacking, so this first throws after the file a/x has been
  // written.
  ucb.OnPostUnzip = [](const ZipHelper::Entry&) { throw std::runtime_error("no room"); };
  EXPECT_FALSE(ZipHelper::UnzipFile(zip.string(), (m_root / "out").string(), Action(), {}, &ucb));
  EXPECT_TRUE(Logged(LogType::Error, "[UnzipFile]: a callback failed"));
  EXPECT_EQ(m_events.back(), "finished:0");
  EXPECT_EQ(Count("action"), 0);
}

// ---- unpacking ----------------------------------------------------------------------------------

TEST_F(ZipHelperTest, EveryInputFormUnpacksWithCallbacksInOrder) {
  const fs::path a = SmallTree(m_root / "src");
  const fs::path zip = m_root / "in.zip";
  ASSERT_TRUE(Pack({a.string()}, zip));
  const std::string bytes = ReadFile(zip);
  // Unlike packing, unpacking reports directories with "pre:" alone: there is no "post:a/" or
  // "post:a/b/".
  const std::vector<std::string> expected_events = {"pre:a/",   "pre:a/x",   "post:a/x",   "pre:a/z",   "post:a/z",
                                                    "pre:a/b/", "pre:a/b/y", "post:a/b/y", "finished:1"};
  for (const std::string form : {"path", "bytes", "stream", "forward-only stream"}) {
    SCOPED_TRACE(form);
    m_events.clear();
    const fs::path out = m_root / ("out-" + form);
    ZipHelper::UnzipCallback cb = UnzipRecorder();
    bool ok = false;
    if (form == "path") {
      ok = ZipHelper::UnzipFile(zip.string(), out.string(), Action(), {}, &cb);
    } else if (form == "bytes") {
      const auto data = Bytes(bytes);
      ok = ZipHelper::UnzipFile(&data, out.string(), {}, &cb);
    } else if (form == "stream") {
      ok = ZipHelper::UnzipFile(std::make_unique<std::istringstream>(bytes), out.string(), Action(), {}, &cb);
    } else {
      // The stream gets its own copy of the bytes and is owned by the call. As it cannot seek, the
      // archive has to be unpacked from front to back without a look at the central directory
      // first.
      ok = ZipHelper::UnzipFile(std::make_unique<ForwardOnlyStream>(bytes), out.string(), Action(), {}, &cb);
    }
    ASSERT_TRUE(ok);
    std::vector<std::string> expected = expected_events;
    if (form != "bytes") expected.push_back("action");  // the byte form has no success action
    EXPECT_EQ(m_events, expected);
    EXPECT_EQ(Tree(out), Tree(m_root / "src"));
  }
}

TEST_F(ZipHelperTest, PreFilterSkipsEntriesAndExistingFilesAreReplaced) {
  const fs::path a = SmallTree(m_root / "src");
  const fs::path zip = m_root / "in.zip";
  ASSERT_TRUE(Pack({a.string()}, zip));
  m_events.clear();
  const fs::path out = m_root / "out";
  // An ordinary file in the way of a/z; its old content must be gone after unpacking.
  WriteFile(out / "a" / "z", "old z");
  WriteFile(m_root / "outside.txt", "outside");
  fs::create_symlink(m_root / "outside.txt", out / "a" / "x");  // replaced as a link, never followed
  ZipHelper::UnzipCallback cb = UnzipRecorder([](const std::string& name) { return name != "a/b/y"; });
  ASSERT_TRUE(ZipHelper::UnzipFile(zip.string(), out.string(), nullptr, {}, &cb));
  EXPECT_EQ(ReadFile(out / "a" / "z"), ReadFile(a / "z"));
  EXPECT_FALSE(fs::is_symlink(out / "a" / "x"));
  EXPECT_EQ(ReadFile(out / "a" / "x"), "x content");
  EXPECT_EQ(ReadFile(m_root / "outside.txt"), "outside");
  // The directory has an entry of its own, so it is created even though its one file was filtered
  // out.
  EXPECT_TRUE(fs::is_directory(out / "a" / "b"));
  EXPECT_FALSE(fs::exists(out / "a" / "b" / "y"));
  EXPECT_EQ(Count("post:a/b/y"), 0);
}

TEST_F(ZipHelperTest, FileEntryNeedsItsDirectoryToExist) {
  REQUIRE_TOOL("zip");
  WriteFile(m_root / "src" / "first.txt", "first");
  WriteFile(m_root / "src" / "d" / "f", "f");
  const fs::path zip = m_root / "nodirs.zip";
  // The option -D leaves out directory entries, so the archive names d/f without ever announcing
  // "d/".
  ASSERT_EQ(RunTool({"zip", "-q", "-D", zip.string(), "first.txt", "d/f"}, m_root / "src"), 0);
  ASSERT_EQ(Names(zip), (std::vector<std::string>{"first.txt", "d/f"}));

  ZipHelper::UnzipCallback cb = UnzipRecorder();
  EXPECT_FALSE(ZipHelper::UnzipFile(zip.string(), (m_root / "fresh").string(), Action(), {}, &cb));
  EXPECT_TRUE(Logged(LogType::Error, "[UnzipFile]: cannot write entry 'd/f': directory 'd' does not exist"));
  // The entry before the failure is finished and kept; the failing one has its "pre:" event but no
  // "post:".
  EXPECT_EQ(m_events, (std::vector<std::string>{"pre:first.txt", "post:first.txt", "pre:d/f", "finished:0"}));
  EXPECT_EQ(Tree(m_root / "fresh"), (std::map<std::string, std::string>{{"first.txt", "first"}}));

  // The same archive unpacks once "d" is there, which shows that the missing directory was the
  // sole obstacle.
  fs::create_directories(m_root / "prepared" / "d");
  EXPECT_TRUE(ZipHelper::UnzipFile(zip.string(), (m_root / "prepared").string(), nullptr));
  EXPECT_EQ(ReadFile(m_root / "prepared" / "d" / "f"), "f");
}

TEST_F(ZipHelperTest, EntriesThatWouldLeaveTheOutputDirectoryAreRefused) {
  const fs::path outside = m_root / "outside";
  fs::create_directories(outside);
  struct Case {
    std::string label;
    RawEntry entry;
    std::string log;
    std::string read_as = {};  // the name as the zip library reports it, when it differs
  };
  // Tries several ways out of the directory: through the name, through the entry's type, and
  // through a link already on disk. In a/../../outside/evil.txt the first ".." cancels "a" and the
  // second leaves the output directory, so looking at the start of the name is not enough. The
  // names point at the real directory "outside" where possible, so an escape would show there.
  const std::vector<Case> cases = {
      {"parent part", RawFile("../outside/evil.txt", "evil"), "has a \"..\" part"},
      {"parent part inside", RawFile("a/../../outside/evil.txt", "evil"), "has a \"..\" part"},
      {"parent directory", RawDirectory("../outside/sub/"), "has a \"..\" part"},
      {"backslash parent part", RawFile("..\\outside\\evil.txt", "evil"), "has a \"..\" part", "../outside/evil.txt"},
      {"absolute", RawFile((outside / "evil.txt").string(), "evil"), "is an absolute path"},
      {"drive letter", RawFile("C:/evil.txt", "evil"), "is an absolute path"},
      {"symbolic link", RawLink("link", outside.string()), "is a symbolic link"},
      {"device", RawFile("dev", "x"), "is a device or special file"},
      {"through a link on disk", RawFile("planted/evil.txt", "evil"), "'planted' is a symbolic link"},
      {"directory through a link on disk", RawDirectory("planted/sub/"), "'planted' is a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path zip = m_root / "evil.zip";
    const fs::path out = m_root / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    // Stands for a link placed in the output directory beforehand. Writing below "planted" would
    // land in `outside`, although the entry's name looks harmless.
    fs::create_directory_symlink(outside, out / "planted");
    WriteRawArchive(zip, {RawFile("ok.txt", "fine"), c.entry});
    // RawFile writes a regular file, so the entry becomes a character device by changing its
    // stored mode. Index 1 is the entry after ok.txt.
    if (c.label == "device") SetStoredMode(zip, 1, S_IFCHR | 0644);
    m_events.clear();
    logs.clear();
    ZipHelper::UnzipCallback cb = UnzipRecorder();
    EXPECT_FALSE(ZipHelper::UnzipFile(zip.string(), out.string(), Action(), {}, &cb));
    EXPECT_TRUE(Logged(LogType::Error, "[UnzipFile]: "));
    EXPECT_TRUE(Logged(LogType::Error, c.log));
    // The good entry is unpacked first and kept. The refused one is still offered to the pre
    // callback, under the name the library reports, before the refusal ends the call.
    EXPECT_EQ(m_events,
              (std::vector<std::string>{"pre:ok.txt", "post:ok.txt",
                                        "pre:" + (c.read_as.empty() ? c.entry.name : c.read_as), "finished:0"}));
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_EQ(Tree(out), (std::map<std::string, std::string>{{"ok.txt", "fine"}, {"planted", "<link>"}}));
  }
}

TEST_F(ZipHelperTest, MalformedArchivesAreReportedFailures) {
  const fs::path a = SmallTree(m_root / "src");
  const fs::path zip = m_root / "in.zip";
  ASSERT_TRUE(Pack({a.string()}, zip));
  const std::string good = ReadFile(zip);
  // A byte inside a/b/y's deflated data (the largest entry) flipped: after its local header's
  // 30 fixed bytes, the name and the extra field.
  const std::size_t y_name = good.find("a/b/y");
  // The first match of the name is in the local header, ahead of the central directory. The header
  // starts 30 bytes before the name and holds the extra field's length at offset 28. With no extra
  // field this gives y_name + 5 + 0 + 100, well inside the compressed text.
  const std::size_t y_data = y_name + 5 + Le(good, y_name - 30 + 28, 2) + 100;
  std::string corrupted = good;
  // An exclusive or with a nonzero value is certain to change the byte, whatever it was.
  corrupted[y_data] = static_cast<char>(corrupted[y_data] ^ 0x5A);
  struct Case {
    std::string label;
    std::string bytes;
  };
  std::vector<Case> cases = {{"empty", ""},
                             {"not an archive", "just some text, no zip here"},
                             {"random", RandomBytes(5000, 3)},
                             {"damaged data", corrupted}};
  // The cuts range from the bare signature to a loss of one byte. The end record has 22 fixed
  // bytes, so without a comment a cut of 30 also takes the last 8 bytes of the directory before
  // it, while a cut of 1 damages the end record alone.
  for (std::size_t cut : {std::size_t{4}, std::size_t{60}, good.size() / 2, good.size() - 30, good.size() - 1})
    cases.push_back({"cut at " + std::to_string(cut), good.substr(0, cut)});
  for (const Case& c : cases) {
    for (const bool forward_only : {false, true}) {
      SCOPED_TRACE(c.label + (forward_only ? " (forward-only stream)" : " (bytes)"));
      const fs::path out = m_root / "out";
      fs::remove_all(out);
      m_events.clear();
      logs.clear();
      ZipHelper::UnzipCallback cb = UnzipRecorder();
      const auto data = Bytes(c.bytes);
      // Both forms get the same bytes, since a reader that can seek and one that cannot may notice
      // the damage at different points.
      const bool ok = forward_only ? ZipHelper::UnzipFile(std::make_unique<ForwardOnlyStream>(c.bytes), out.string(),
                                                          Action(), {}, &cb)
                                   : ZipHelper::UnzipFile(&data, out.string(), {}, &cb);
      if (ok) {
        // A cut that only loses (part of) the central directory leaves every entry intact and
        // checked, and the archive is read front to back; all of it must then be there.
        EXPECT_TRUE(c.label.starts_with("cut at")) << "a damaged archive was reported as unpacked";
        EXPECT_EQ(Tree(out), Tree(m_root / "src"));
        continue;
      }
      EXPECT_EQ(m_events.back(), "finished:0");
      EXPECT_EQ(Count("finished:0"), 1);
      EXPECT_EQ(Count("action"), 0);
      EXPECT_TRUE(Logged(LogType::Error, "[UnzipFile]: "));
      // What was written is complete: no partial file, no temporary file.
      if (!fs::exists(out)) continue;
      for (auto& [name, content] : Tree(out)) {
        EXPECT_EQ(name.find(".part"), std::string::npos) << name;
        // Compares with the source file of the same path, so a truncated or altered file would
        // show up even under its final name.
        if (content != "<dir>") {
          EXPECT_EQ(content, ReadFile(m_root / "src" / name)) << name;
        }
      }
    }
  }
}

TEST_F(ZipHelperTest, FailingInputStreamIsAReportedFailure) {
  const fs::path zip = m_root / "in.zip";
  ASSERT_TRUE(Pack({SmallTree(m_root / "src").string()}, zip));
  const std::string bytes = ReadFile(zip);
  for (const bool throwing : {false, true}) {
    SCOPED_TRACE(throwing ? "stream throws" : "stream sets badbit");
    m_events.clear();
    logs.clear();
    ZipHelper::UnzipCallback cb = UnzipRecorder();
    // Half of the archive arrives before the source fails. In one round the read throws, in the
    // other the stream just turns bad, which must not be mistaken for a normal end of the data.
    EXPECT_FALSE(ZipHelper::UnzipFile(std::make_unique<FailingStream>(bytes, bytes.size() / 2, throwing),
                                      (m_root / "out").string(), Action(), {}, &cb));
    EXPECT_EQ(m_events.back(), "finished:0");
    EXPECT_TRUE(Logged(LogType::Error, "[UnzipFile]: "));
  }
}

TEST_F(ZipHelperTest, BadArgumentsAreReportedNotThrown) {
  const fs::path zip = m_root / "in.zip";
  ASSERT_TRUE(Pack({SmallTree(m_root / "src").string()}, zip));
  WriteFile(m_root / "a-file", "x");
  struct Case {
    std::string label;
    // Takes the callbacks as a parameter, so each case can be run once with a recorder and once
    // with none.
    std::function<bool(const ZipHelper::UnzipCallback*)> call;
    std::string log;
  };
  const std::string out = (m_root / "out").string();
  const std::vector<Case> cases = {
      {"no archive path", [&](auto* cb) { return ZipHelper::UnzipFile(std::string(), out, Action(), {}, cb); },
       "no archive path"},
      {"no output path", [&](auto* cb) { return ZipHelper::UnzipFile(zip.string(), "", Action(), {}, cb); },
       "no output directory"},
      {"no bytes",
       [&](auto* cb) {
         // The cast gives the null pointer its type and so names the byte form.
         return ZipHelper::UnzipFile(static_cast<const std::vector<std::uint8_t>*>(nullptr), out, {}, cb);
       },
       "no archive bytes"},
      {"no stream",
       [&](auto* cb) { return ZipHelper::UnzipFile(std::unique_ptr<std::istream>(), out, Action(), {}, cb); },
       "no input stream"},
      {"output path is a file",
       [&](auto* cb) { return ZipHelper::UnzipFile(zip.string(), (m_root / "a-file").string(), Action(), {}, cb); },
       "cannot create the output directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    m_events.clear();
    ZipHelper::UnzipCallback cb = UnzipRecorder();
    EXPECT_FALSE(c.call(&cb));
    // The arguments are judged before any entry is read, so the single event is the final report.
    EXPECT_EQ(m_events, std::vector<std::string>{"finished:0"});
    EXPECT_TRUE(Logged(LogType::Error, "[UnzipFile]: " + c.log));
    // The same failure must come back as plain false when there is nobody to report it to.
    EXPECT_FALSE(c.call(nullptr));  // no callbacks at all
  }
}

TEST_F(ZipHelperTest, MissingArchiveFileThrowsBeforeAnyCallback) {
  ZipHelper::UnzipCallback cb = UnzipRecorder();
  // A missing file and a directory given as the archive. These two throw filesystem_error, whereas
  // the bad arguments in the test above come back as false.
  for (const fs::path& path : {m_root / "missing.zip", m_root}) {
    SCOPED_TRACE(path.string());
    try {
      ZipHelper::UnzipFile(path.string(), (m_root / "out").string(), Action(), {}, &cb);
      ADD_FAILURE() << "no exception";
    } catch (const fs::filesystem_error& e) {
      EXPECT_EQ(e.path1(), path);
    }
  }
  // Not even "finished:0" is recorded: the exception takes the place of the report, and no output
  // directory has been made.
  EXPECT_TRUE(m_events.empty());
  EXPECT_FALSE(fs::exists(m_root / "out"));
}

TEST_F(ZipHelperTest, PasswordProtectsFileEntries) {
  const fs::path a = SmallTree(m_root / "src");
  const fs::path zip = m_root / "secret.zip";
  ASSERT_TRUE(Pack({a.string()}, zip, "s3cret pass"));
  for (const Record& r : CentralDirectory(zip))
    if (!r.name.ends_with("/")) {
      // Bit 0 is checked in the central directory itself. Directory entries are passed over, as
      // they have no content to protect.
      EXPECT_TRUE(r.flags & 0x0001) << r.name << " is not encrypted";
    }

  struct Case {
    std::string password;
    bool ok;
  };
  // Besides the right password, a wrong one and none at all; both of the latter must fail at a/x,
  // the first file in the archive.
  for (const Case& c : {Case{"s3cret pass", true}, Case{"wrong", false}, Case{"", false}}) {
    SCOPED_TRACE("password '" + c.password + "'");
    const fs::path out = m_root / ("out-" + c.password);
    WriteFile(out / "a" / "x", "old x");  // replaced only by complete data
    m_events.clear();
    logs.clear();
    ZipHelper::UnzipCallback cb = UnzipRecorder();
    // The password may only fail the call, not throw, and the existing a/x tells whether data were
    // moved into place too early.
    EXPECT_EQ(ZipHelper::UnzipFile(zip.string(), out.string(), Action(), c.password, &cb), c.ok);
    if (c.ok) {
      EXPECT_EQ(Tree(out), Tree(m_root / "src"));
    } else {
      EXPECT_TRUE(Logged(LogType::Error, "[UnzipFile]: cannot write entry 'a/x'"));
      EXPECT_EQ(m_events.back(), "finished:0");
      // The failing entry leaves the earlier a/x as it was, and no temporary file.
      EXPECT_EQ(Tree(out), (std::map<std::string, std::string>{{"a", "<dir>"}, {"a/x", "old x"}}));
    }
  }
}

// ---- the Info-ZIP tools as peers ----------------------------------------------------------------

TEST_F(ZipHelperTest, InfoZipExtractsWhatThisWrites) {
  REQUIRE_TOOL("unzip");
  const fs::path a = SmallTree(m_root / "src");
  WriteFile(a / "grüße" / "ñ.txt", "unicode");
  WriteFile(a / "empty", "");
  struct Case {
    std::string password;
    int level;
  };
  for (const Case& c : {Case{"", 6}, Case{"", 0}, Case{"pa ss", 6}, Case{"pa ss", 0}, Case{"pa ss", 9}}) {
    SCOPED_TRACE("password '" + c.password + "' level " + std::to_string(c.level));
    const fs::path zip = m_root / "mine.zip";
    ASSERT_TRUE(Pack({a.string()}, zip, c.password, c.level));
    const fs::path out = m_root / "unzipped";
    // Starts from an empty directory, since unzip would ask before overwriting a file from the
    // round before.
    fs::remove_all(out);
    fs::create_directories(out);
    std::vector<std::string> args = {"unzip", "-q"};
    if (!c.password.empty()) args.insert(args.end(), {"-P", c.password});
    args.push_back(zip.string());
    ASSERT_EQ(RunTool(args, out), 0);
    EXPECT_EQ(Tree(out), Tree(m_root / "src"));
    if (!c.password.empty()) {
      fs::remove_all(out);
      fs::create_directories(out);
      // A wrong password must be turned down by the other tool too, which shows that the data are
      // really encrypted and not just flagged.
      EXPECT_NE(RunTool({"unzip", "-q", "-P", "wrong", zip.string()}, out), 0);
    }
  }
}

TEST_F(ZipHelperTest, ThisExtractsWhatInfoZipWrites) {
  REQUIRE_TOOL("zip");
  const fs::path a = SmallTree(m_root / "src");
  WriteFile(a / "grüße" / "ñ.txt", "unicode");
  WriteFile(a / "empty", "");
  for (const std::string password : {"", "pa ss"}) {
    for (const std::string level : {"-6", "-0"}) {
      SCOPED_TRACE("password '" + password + "' " + level);
      const fs::path zip = m_root / "theirs.zip";
      // The zip tool adds to an archive that already exists, so the one from the round before
      // would mix its entries into this one.
      fs::remove(zip);
      std::vector<std::string> args = {"zip", "-q", "-r", level};
      if (!password.empty()) args.insert(args.end(), {"-P", password});
      args.insert(args.end(), {zip.string(), "a"});
      // Run inside "src" with the relative path "a", so that the stored names begin with "a/" and
      // the trees can be compared directly.
      ASSERT_EQ(RunTool(args, m_root / "src"), 0);
      for (const bool forward_only : {false, true}) {
        const fs::path out = m_root / "out";
        fs::remove_all(out);
        m_events.clear();
        ZipHelper::UnzipCallback cb = UnzipRecorder();
        const bool ok = forward_only ? ZipHelper::UnzipFile(std::make_unique<ForwardOnlyStream>(ReadFile(zip)),
                                                            out.string(), Action(), password, &cb)
                                     : ZipHelper::UnzipFile(zip.string(), out.string(), Action(), password, &cb);
        ASSERT_TRUE(ok) << (forward_only ? "forward-only stream" : "file");
        EXPECT_EQ(Tree(out), Tree(m_root / "src"));
        std::vector<std::string> pre;
        // The order in which zip walks the tree is its own affair, so the expected order is read
        // from the archive instead of being written down here.
        for (const std::string& name : Names(zip)) pre.push_back("pre:" + name);
        std::vector<std::string> seen;
        for (const std::string& e : m_events)
          if (e.starts_with("pre:")) seen.push_back(e);
        EXPECT_EQ(seen, pre);  // archive order
        EXPECT_EQ(m_events.back(), "action");
      }
    }
  }
}

}  // namespace
}  // namespace sandtray

namespace sandtray {
namespace {

// A 4 MiB run of one byte deflates to a few kilobytes: the shape of an archive that fills a disk.
class ZipLimitsTest : public ZipHelperTest {
 protected:
  // The base SetUp runs first, as m_root is used on the next line. The big entry sits between two
  // small ones, so the tests can see what happens before and after it.
  void SetUp() override {
    ZipHelperTest::SetUp();
    m_zip = m_root / "bomb.zip";
    WriteRawArchive(m_zip, {RawFile("small.txt", "small"), RawFile("big.bin", std::string(kBig, 'z')),
                            RawFile("after.txt", "after")});
    // 4194304 / 200 is 20971 bytes, so big.bin expands more than 200 times, well over the ratio of
    // 50 used below. When this assertion fails in SetUp, the test body does not run.
    ASSERT_LT(fs::file_size(m_zip), kBig / 200) << "the fixture must compress well";
  }

  static constexpr std::size_t kBig = 4 << 20;
  fs::path m_zip;
};

TEST_F(ZipLimitsTest, AnEntryBeyondACapFailsAndLeavesNothingOfIt) {
  struct Case {
    const char* what;
    ZipHelper::UnzipLimits limits;
    const char* log;
  };
  // In each case big.bin is the entry that breaks the cap. The total cap of 4194303 is one byte
  // short of big.bin alone, and the 5 bytes of small.txt count as well. The ratio is judged from
  // 65536 bytes on, which big.bin passes long before its end.
  const Case cases[] = {
      {"per entry", {.max_entry_bytes = 1 << 20}, "the limit of 1048576 bytes per entry"},
      {"in all", {.max_total_bytes = (4 << 20) - 1}, "the archive expands beyond the limit of 4194303 bytes in all"},
      {"ratio", {.max_ratio = 50, .ratio_from_bytes = 64 << 10}, "'big.bin' expands more than 50 times its compressed size"},
  };
  for (const Case& c : cases) {
    for (const bool from_memory : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (from_memory ? ", from memory" : ", from the file"));
      const fs::path out = m_root / "out";
      fs::remove_all(out);
      logs.clear();
      m_events.clear();
      ZipHelper::UnzipCallback cb = UnzipRecorder();
      const std::vector<std::uint8_t> bytes = Bytes(ReadFile(m_zip));
      const bool ok = from_memory ? ZipHelper::UnzipFile(&bytes, out.string(), {}, &cb, c.limits)
                                  : ZipHelper::UnzipFile(m_zip.string(), out.string(), nullptr, {}, &cb, c.limits);
      EXPECT_FALSE(ok);
      EXPECT_TRUE(Logged(LogType::Error, c.log));
      EXPECT_EQ(m_events.back(), "finished:0");
      // The entry before stays; nothing of the failing one, and nothing after it.
      EXPECT_EQ(Tree(out), (std::map<std::string, std::string>{{"small.txt", "small"}}));
    }
  }
}

TEST_F(ZipLimitsTest, TheDefaultsAndRoomyCapsLetAnOrdinaryArchiveThrough) {
  // Caps that fit exactly: the largest entry has kBig bytes, and all three together have 5 +
  // 4194304 + 5, which is kBig + 10. Reaching a cap is therefore allowed; only going beyond it
  // fails.
  const ZipHelper::UnzipLimits roomy{.max_entry_bytes = kBig, .max_total_bytes = kBig + 10, .max_ratio = 1000000};
  for (const ZipHelper::UnzipLimits& limits : {ZipHelper::UnzipLimits{}, roomy}) {
    const fs::path out = m_root / "out";
    fs::remove_all(out);
    ASSERT_TRUE(ZipHelper::UnzipFile(m_zip.string(), out.string(), nullptr, {}, nullptr, limits));
    EXPECT_EQ(fs::file_size(out / "big.bin"), kBig);
    EXPECT_EQ(ReadFile(out / "after.txt"), "after");
  }
  // A small entry is not judged by its ratio, however well it compresses.
  WriteRawArchive(m_zip, {RawFile("zeros", std::string(32 << 10, '\0'))});
  // The entry has 32768 bytes, below the 65536 from which the ratio counts, so it passes although
  // it expands far more than twice.
  EXPECT_TRUE(ZipHelper::UnzipFile(m_zip.string(), (m_root / "small").string(), nullptr, {}, nullptr,
                                   {.max_ratio = 2, .ratio_from_bytes = 64 << 10}));
}

}  // namespace
}  // namespace sandtray
