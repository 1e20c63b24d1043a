// The content server in-process: which request paths map to files, and what goes over the wire.

#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apps/sandtray/ContentServer.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/RawHttp.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::RawHttpRequest;
using testing::RawResponse;
using Resolution = ContentServer::Resolution;

// <dir>/root is served. Beside it: a file that must stay unreachable, and a directory whose
// name starts with the root's ("root-evil"), so a textual prefix test would wrongly let it in.
class ContentTree : public ::testing::Test {
 protected:
  // The directory name joins the test's name and the process id, so tests running at the same time
  // in separate processes do not share a tree. A leftover with the same name is removed before
  // anything is written.
  void SetUp() override {
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_dir =
        fs::temp_directory_path() / ("sandtray-content-" + std::string(info->name()) + "-" + std::to_string(getpid()));
    fs::remove_all(m_dir);
    testing::WriteFile(m_dir / "root" / "a.txt", "hello world");
    testing::WriteFile(m_dir / "root" / "sub" / "b.json", "{\"a\":1}");
    // The length 6 is given because the bytes hold a NUL: built from the bare literal, the string
    // would end after four bytes. The name has no dot, so it also serves as the case of a file
    // without an extension.
    testing::WriteFile(m_dir / "root" / "1.8.1" / "Scene" / "mainscene_android_12",
                       std::string("\x28\xb5\x2f\xfd\0\1", 6));
    testing::WriteFile(m_dir / "root" / "empty.bin", "");
    testing::WriteFile(m_dir / "outside.txt", "secret");
    testing::WriteFile(m_dir / "root-evil" / "secret.txt", "secret");
    // A relative link target counts from the directory that holds the link, so "a.txt" means
    // root/a.txt and "../outside.txt" means the file beside root.
    fs::create_symlink("a.txt", m_dir / "root" / "inside-link.txt");
    fs::create_symlink("../outside.txt", m_dir / "root" / "outside-link.txt");
    // A link may be created although its target does not exist, which gives a name that is listed
    // in the root but opens nothing.
    fs::create_symlink("../missing-outside.txt", m_dir / "root" / "dangling-outside");
    // This link leads to m_dir itself, so /up/outside.txt leaves the root without any ".." in the
    // request path.
    fs::create_symlink("..", m_dir / "root" / "up");
    fs::create_symlink("../root-evil", m_dir / "root" / "evil");
    // Taken last, because canonical() fails on a path that does not exist. It also resolves links
    // in the temporary directory's own path, so m_root can be compared with the resolved files.
    m_root = fs::canonical(m_dir / "root");
  }
  // The error_code overload keeps a failed cleanup from throwing out of the test.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }

  fs::path m_dir;
  fs::path m_root;
};

struct PathCase {
  std::string path;
  Resolution expected;
  std::string file;  // for File: the resolved file relative to the root
};

// ResolvePath is called without a running server, so the path rules are checked apart from HTTP
// decoding. Leaving the root outranks a missing file: /up/missing.txt names nothing, yet it is
// Forbidden because its directory lies outside. A doubled slash is accepted inside a path
// (/./sub//b.json) but refused at its start (//etc/passwd). The NUL case needs its length of 11: 6
// for "/a.txt", 1 for the NUL and 4 for ".png".
TEST_F(ContentTree, RequestPathsMapToFilesUnderTheRootOnly) {
  const std::vector<PathCase> cases = {
      {"/a.txt", Resolution::File, "a.txt"},
      {"/sub/b.json", Resolution::File, "sub/b.json"},
      {"/1.8.1/Scene/mainscene_android_12", Resolution::File, "1.8.1/Scene/mainscene_android_12"},
      {"/./sub//b.json", Resolution::File, "sub/b.json"},
      {"/empty.bin", Resolution::File, "empty.bin"},
      {"/inside-link.txt", Resolution::File, "a.txt"},  // a link inside the root is followed
      {"/nothing.txt", Resolution::NotFound, ""},
      {"/sub", Resolution::NotFound, ""},  // directories are not listed
      {"/", Resolution::NotFound, ""},
      {"/sub/", Resolution::NotFound, ""},
      {"/../outside.txt", Resolution::Forbidden, ""},
      {"/sub/../a.txt", Resolution::Forbidden, ""},  // any ".." part, even one that stays inside
      {"/..", Resolution::Forbidden, ""},
      {"//etc/passwd", Resolution::Forbidden, ""},
      {"a.txt", Resolution::Forbidden, ""},
      {"", Resolution::Forbidden, ""},
      {std::string("/a.txt\0.png", 11), Resolution::Forbidden, ""},
      {"/a\nb", Resolution::Forbidden, ""},
      {"/a.txt\x7f", Resolution::Forbidden, ""},
      {"/outside-link.txt", Resolution::Forbidden, ""},
      {"/dangling-outside", Resolution::NotFound, ""},  // names nothing: never opened
      {"/up/missing.txt", Resolution::Forbidden, ""},
      {"/up/outside.txt", Resolution::Forbidden, ""},
      {"/evil/secret.txt", Resolution::Forbidden, ""},
  };
  for (const PathCase& c : cases) {
    // Declared inside the loop so that a file resolved for an earlier case cannot satisfy a later
    // one.
    fs::path file;
    EXPECT_EQ(ContentServer::ResolvePath(m_root, c.path, file), c.expected) << "path '" << c.path << "'";
    if (c.expected == Resolution::File) {
      // Paths are compared as text, part by part, so /inside-link.txt must come back as the link's
      // target a.txt and not under the link's own name. For refused or missing paths the output is
      // not checked.
      EXPECT_EQ(file, m_root / c.file) << "path '" << c.path << "'";
    }
  }
}

// Only the last extension counts, in either letter case: "lumo.txt.bak" is judged by ".bak". An
// unlisted extension or none at all falls back to application/octet-stream.
TEST(ContentServerTypes, ContentTypeFollowsTheExtension) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"version.txt", "text/plain"},
      {"VERSION.TXT", "text/plain"},
      {"products.json", "application/json"},
      {"mainscene_android_12", "application/octet-stream"},
      {"lumo.txt.bak", "application/octet-stream"},
      {"image.png", "application/octet-stream"},
  };
  for (auto& [name, type] : cases) EXPECT_EQ(ContentServer::ContentType(name), type) << name;
}

// A running server over the tree, with its request log collected.
class RunningServer : public ContentTree {
 protected:
  // The tree has to exist before Start, which refuses a root that is not a directory. The log
  // callback is set before Start as well, so the first request is already recorded.
  void SetUp() override {
    ContentTree::SetUp();
    // The lock lets the callback run on another thread than the test, which reads the same vector
    // through Log().
    m_server.SetRequestLog([this](const std::string& line) {
      std::lock_guard lock(m_mutex);
      m_log.push_back(line);
    });
    std::string error;
    // Port 0 lets the system choose a free port, and Start returns the one it got, so parallel
    // tests do not collide. A failure returns -1 with the reason in error.
    m_port = m_server.Start(m_dir / "root", "127.0.0.1", 0, error);
    ASSERT_GT(m_port, 0) << error;
  }
  // The server is stopped while the tree, m_mutex and m_log still exist; m_server is declared
  // before the last two, so its destructor would run after theirs. GoogleTest also calls TearDown
  // after a fatal failure in SetUp, so Stop has to cope with a server that never started.
  void TearDown() override {
    m_server.Stop();
    ContentTree::TearDown();
  }
  // Returns a copy made under the lock, so the caller can compare it while the server goes on
  // logging.
  std::vector<std::string> Log() {
    std::lock_guard lock(m_mutex);
    return m_log;
  }

  ContentServer m_server;
  int m_port = 0;
  std::mutex m_mutex;
  std::vector<std::string> m_log;
};

// A HEAD answer announces the length a GET would have, 7 for {"a":1}, but carries no body. The
// last number of a log line counts body bytes sent, which is why the same request is logged with
// 0.
TEST_F(RunningServer, AnswersGetAndHeadWithLengthAndType) {
  EXPECT_EQ(m_server.port(), m_port);
  // Start was given m_dir / "root", but the server reports the canonical form.
  EXPECT_EQ(m_server.root(), m_root);

  RawResponse text = RawHttpRequest(m_port, "GET", "/a.txt");
  EXPECT_EQ(text.status, 200);
  EXPECT_EQ(text.body, "hello world");
  EXPECT_EQ(text.headers["content-length"], "11");
  EXPECT_EQ(text.headers["content-type"], "text/plain");

  RawResponse bundle = RawHttpRequest(m_port, "GET", "/1.8.1/Scene/mainscene_android_12");
  EXPECT_EQ(bundle.status, 200);
  EXPECT_EQ(bundle.body, std::string("\x28\xb5\x2f\xfd\0\1", 6));
  EXPECT_EQ(bundle.headers["content-type"], "application/octet-stream");

  RawResponse empty = RawHttpRequest(m_port, "GET", "/empty.bin");
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.headers["content-length"], "0");
  EXPECT_EQ(empty.body, "");

  RawResponse head = RawHttpRequest(m_port, "HEAD", "/sub/b.json");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.headers["content-length"], "7");
  EXPECT_EQ(head.headers["content-type"], "application/json");
  EXPECT_EQ(head.body, "");

  EXPECT_THAT(Log(), ElementsAre("GET /a.txt 200 11", "GET /1.8.1/Scene/mainscene_android_12 200 6",
                                 "GET /empty.bin 200 0", "HEAD /sub/b.json 200 0"));
}

// Targets go out as written and are logged after percent-decoding, so %2e%2e and %2e%2e%2f both
// show up as "../". NUL, CR, LF and space stay percent-encoded in the log, which keeps each
// request on one line. The last number is the size of the error text, for example 10 for "not
// found" with its line break.
TEST_F(RunningServer, RefusesWhatIsMissingOrOutsideTheRoot) {
  struct Case {
    std::string method, target;
    int status;
    std::string logged;  // the log line
  };
  const std::vector<Case> cases = {
      {"GET", "/nothing.txt", 404, "GET /nothing.txt 404 10"},
      {"GET", "/sub", 404, "GET /sub 404 10"},
      {"GET", "/../outside.txt", 403, "GET /../outside.txt 403 10"},
      {"GET", "/%2e%2e/outside.txt", 403, "GET /../outside.txt 403 10"},
      {"GET", "/sub/%2E%2E/%2E%2E/outside.txt", 403, "GET /sub/../../outside.txt 403 10"},
      {"GET", "/%2e%2e%2foutside.txt", 403, "GET /../outside.txt 403 10"},
      {"GET", "/outside-link.txt", 403, "GET /outside-link.txt 403 10"},
      {"GET", "/evil/secret.txt", 403, "GET /evil/secret.txt 403 10"},
      {"GET", "/a.txt%00.png", 403, "GET /a.txt%00.png 403 10"},
      // A decoded line break cannot start a forged log line.
      {"GET", "/a%0d%0aGET%20/forged", 403, "GET /a%0D%0AGET%20/forged 403 10"},
      {"POST", "/a.txt", 405, "POST /a.txt 405 19"},
      {"DELETE", "/a.txt", 405, "DELETE /a.txt 405 19"},
  };
  std::vector<std::string> expected_log;
  for (const Case& c : cases) {
    // A POST states an empty body, so the server does not have to wait for one or refuse the
    // request for lacking a length.
    RawResponse response =
        RawHttpRequest(m_port, c.method, c.target, c.method == "POST" ? "Content-Length: 0\r\n" : "");
    EXPECT_EQ(response.status, c.status) << c.method << " " << c.target;
    // Both files outside the root contain "secret", so this catches leaked content whatever the
    // status says.
    EXPECT_THAT(response.body, ::testing::Not(HasSubstr("secret"))) << c.target;
    expected_log.push_back(c.logged);
  }
  EXPECT_EQ(Log(), expected_log);
  // This request comes after the log comparison, since it would add a line that expected_log does
  // not have. HTTP requires a 405 answer to list the permitted methods in Allow.
  EXPECT_EQ(RawHttpRequest(m_port, "POST", "/a.txt", "Content-Length: 0\r\n").headers["allow"], "GET, HEAD");
}

// /a.txt has 11 bytes, so valid offsets are 0 to 10. A suffix range counts from the end: -3 starts
// at 11 - 3 = 8 and gives 8-10, while -99 is longer than the file and gives all of it, still as
// 206. A start at 11 or a suffix of 0 selects no byte and gets 416 with the bare size.
TEST_F(RunningServer, AnswersOneByteRangeAndRefusesUnsatisfiableOnes) {
  struct Case {
    std::string range;
    int status;
    std::string body;
    std::string content_range;  // empty: no such header
  };
  const std::vector<Case> cases = {
      {"bytes=2-4", 206, "llo", "bytes 2-4/11"},
      {"bytes=6-", 206, "world", "bytes 6-10/11"},
      {"bytes=-3", 206, "rld", "bytes 8-10/11"},
      {"bytes=0-999", 206, "hello world", "bytes 0-10/11"},  // cut at the end
      {"bytes=-99", 206, "hello world", "bytes 0-10/11"},
      {"bytes=0-1,4-5", 200, "hello world", ""},  // several ranges: the whole file
      {"bytes=11-", 416, "range not satisfiable\n", "bytes */11"},
      {"bytes=-0", 416, "range not satisfiable\n", "bytes */11"},
  };
  for (const Case& c : cases) {
    RawResponse response = RawHttpRequest(m_port, "GET", "/a.txt", "Range: " + c.range + "\r\n");
    EXPECT_EQ(response.status, c.status) << c.range;
    EXPECT_EQ(response.body, c.body) << c.range;
    // The length is that of the part sent, 3 for bytes=2-4, and not that of the file.
    EXPECT_EQ(response.headers["content-length"], std::to_string(c.body.size())) << c.range;
    EXPECT_EQ(response.headers.count("content-range") ? response.headers["content-range"] : "", c.content_range)
        << c.range;
  }
  // An error text is never cut to the range.
  RawResponse missing = RawHttpRequest(m_port, "GET", "/nothing.txt", "Range: bytes=2-4\r\n");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "not found\n");
  // An empty file has no byte 0, so even an open range from the start cannot be satisfied.
  EXPECT_EQ(RawHttpRequest(m_port, "GET", "/empty.bin", "Range: bytes=0-\r\n").status, 416);
}

TEST_F(RunningServer, ServesAFileReplacedWhileItRunsAndStopsListeningOnStop) {
  // The tree may be repacked under a running server: new files are seen at once.
  testing::WriteFile(m_dir / "root" / "late.txt", "late");
  EXPECT_EQ(RawHttpRequest(m_port, "GET", "/late.txt").body, "late");

  m_server.Stop();
  EXPECT_FALSE(m_server.isRunning());
  EXPECT_EQ(m_server.port(), 0);
  // RawHttpRequest reports a status of -1 when it gets no answer.
  EXPECT_EQ(RawHttpRequest(m_port, "GET", "/a.txt").status, -1);  // nothing listens any more

  std::string error;
  // The same object can be started again after Stop. The system may choose another port this time,
  // so the next request uses again instead of m_port.
  const int again = m_server.Start(m_dir / "root", "127.0.0.1", 0, error);
  ASSERT_GT(again, 0) << error;
  EXPECT_EQ(RawHttpRequest(again, "GET", "/a.txt").body, "hello world");
}

TEST_F(RunningServer, StartFailsWithAReasonAndServesNothing) {
  std::string error;
  EXPECT_EQ(m_server.Start(m_dir / "root", "127.0.0.1", 0, error), -1);
  EXPECT_THAT(error, HasSubstr("already serves"));
  EXPECT_EQ(m_server.port(), m_port);  // the running server is untouched

  // One object takes all the failing starts below. Each must leave it not running, or the next
  // would fail with "already serves" instead of its own reason.
  ContentServer other;
  error.clear();
  EXPECT_EQ(other.Start(m_dir / "root", "127.0.0.1", m_port, error), -1);  // the port is taken
  EXPECT_THAT(error, HasSubstr("cannot listen on 127.0.0.1:" + std::to_string(m_port)));
  EXPECT_FALSE(other.isRunning());

  for (const fs::path& root : {m_dir / "no-such-dir", m_dir / "outside.txt"}) {
    error.clear();
    EXPECT_EQ(other.Start(root, "127.0.0.1", 0, error), -1);
    EXPECT_THAT(error, HasSubstr("'" + root.string() + "' is not a directory"));
  }
  error.clear();
  // The highest TCP port is 65535. Cut to 16 bits, 70000 would turn into 4464, so the range has to
  // be checked before the number is narrowed.
  EXPECT_EQ(other.Start(m_dir / "root", "127.0.0.1", 70000, error), -1);
  EXPECT_THAT(error, HasSubstr("port 70000 is out of range"));
  EXPECT_FALSE(other.isRunning());
}

}  // namespace
}  // namespace sandtray
