// `sandtray pack` and `sandtray serve` as processes: the packed tree served over loopback HTTP
// is what the launcher fetches.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "tests/e2e/ProgramFixture.h"
#include "tests/support/RawHttp.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::Outcome;
using testing::RawHttpRequest;

// Packs the repository's content with one child process, serves the result with another, and
// compares what HTTP clients receive with the files on disk. Run waits for its child to end, while
// StartServer leaves one running whose pid stays in m_server until StopServer collects it. The
// packing tests instead compare Snapshot maps of the output tree taken around a further pack.
// Output goes under the fixture's m_dir, so a server has to be stopped before that directory is
// removed.
const fs::path kContent = SANDTRAY_SOURCE_DIR "/content";

// Maps each relative path to the file's bytes, for example "master/1.8.1/Scene/version.txt" to
// "12" for a packed server directory. Directories are entered as "<dir>", so an empty one that
// appears or vanishes also makes two snapshots differ. Times and permissions are not compared.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (auto& entry : fs::recursive_directory_iterator(dir))
    entries[entry.path().lexically_relative(dir).generic_string()] =
        entry.is_directory() ? "<dir>" : testing::ReadFile(entry.path());
  return entries;
}

// Holds at most one background server: m_server keeps a single pid, so call StopServer before a
// second StartServer or the first child is lost.
class ContentProgramTest : public testing::ProgramFixture {
 protected:
  // Runs after a failed ASSERT too, when a server may still be up. SIGKILL cannot be caught, so
  // the blocking wait in StopServer does not depend on the server's cooperation. The server's root
  // and output files lie in m_dir, hence the stop before the removal.
  void TearDown() override {
    StopServer(SIGKILL);
    ProgramFixture::TearDown();
  }

  // Starts `sandtray serve` in the background and waits for the port it prints (the test
  // fails when none comes within 20 s). Returns the port, or 0.
  int StartServer(const fs::path& root) {
    const fs::path out = m_dir / "serve-out.txt", err = m_dir / "serve-err.txt";
    m_server = fork();
    if (m_server == 0) {
      int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // The child must leave through _exit: returning would run the rest of the test a second time
      // in the copied process.
      if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
      // Port 0 lets the system pick a free port, so concurrent tests do not collide. Unlike Run,
      // this child keeps the test's working directory, so a relative root would not be resolved
      // against m_dir.
      execl(SANDTRAY_EXE, SANDTRAY_EXE, "serve", "--root", root.c_str(), "--port", "0", static_cast<char*>(nullptr));
      _exit(127);
    }
    // The slash after the digits matters: a half-written line ending in ":80" does not match, so
    // port 8080 cannot be read as 80.
    const std::regex listening(R"(serving .* at http://127\.0\.0\.1:([0-9]+)/)");
    for (int i = 0; i < 2000; ++i) {
      std::smatch match;
      // The match holds iterators into this string, so it must outlive the stoi call and cannot be
      // a temporary.
      const std::string text = testing::ReadFile(out);
      if (std::regex_search(text, match, listening)) return std::stoi(match[1]);
      // WNOHANG gives 0 while the child runs and its pid once it has ended, so a server that dies
      // at startup fails the test without the full wait.
      if (waitpid(m_server, nullptr, WNOHANG) == m_server) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the server printed no port: " << testing::ReadFile(out) << testing::ReadFile(err);
    return 0;
  }

  // Sends `signal` and waits; the exit code, or -1 when it did not exit normally.
  int StopServer(int signal) {
    // Without this guard kill would get -1 or 0, which address every process the user may signal,
    // or the test's own process group.
    if (m_server <= 0) return -1;
    kill(m_server, signal);
    int status = 0;
    const bool exited = waitpid(m_server, &status, 0) == m_server && WIFEXITED(status);
    // Once collected, the pid may be given to another process; clearing it turns a later call,
    // such as the one in TearDown, into a no-op.
    m_server = -1;
    return exited ? WEXITSTATUS(status) : -1;
  }

  pid_t m_server = -1;
};

TEST_F(ContentProgramTest, ThePackedSceneDirectoryIsServedOverLoopback) {
  Outcome packed = Run({"pack", "--content", kContent.string(), "--out", (m_dir / "out").string()});
  ASSERT_EQ(packed.exit_code, 0) << packed.out << packed.err;
  EXPECT_THAT(packed.out, HasSubstr("server/master/1.8.1/Scene/mainscene_android_12  "));
  // The demo's release base ends in /master/, its test base in /test/.
  const fs::path scene_dir = m_dir / "out" / "server" / "master" / "1.8.1" / "Scene";

  const int port = StartServer(m_dir / "out" / "server");
  ASSERT_GT(port, 0);
  httplib::Client client("127.0.0.1", port);

  // The remote layout: <base><AppVersion>/Scene/<version file>, then <bundle>_<version>, with
  // the base at /master/ (release) or /test/ (test bucket).
  const std::vector<std::pair<std::string, std::string>> products = {
      {"version.txt", "mainscene_android"},
      {"versionsablo.txt", "mainscenesablo_android"},
      {"versionsablolive.txt", "mainscenesablolive_ios"},
  };
  for (const auto& [version_file, bundle] : products) {
    auto version = client.Get(("/master/1.8.1/Scene/" + version_file).c_str());
    ASSERT_TRUE(version) << version_file;
    EXPECT_EQ(version->status, 200);
    EXPECT_EQ(version->get_header_value("Content-Type"), "text/plain");
    EXPECT_EQ(version->body, testing::ReadFile(scene_dir / version_file));
    EXPECT_EQ(version->get_header_value("Content-Length"), std::to_string(version->body.size()));

    // The body is used exactly as served: "mainscene_android" and "12" give mainscene_android_12,
    // while a trailing newline in the version file would ask for a name that does not exist.
    const std::string name = bundle + "_" + version->body;
    auto file = client.Get(("/master/1.8.1/Scene/" + name).c_str());
    ASSERT_TRUE(file) << name;
    EXPECT_EQ(file->status, 200) << name;
    EXPECT_EQ(file->get_header_value("Content-Type"), "application/octet-stream");
    EXPECT_EQ(file->get_header_value("Content-Length"), std::to_string(fs::file_size(scene_dir / name)));
    EXPECT_EQ(file->body, testing::ReadFile(scene_dir / name));
  }
  // The loop compares served bytes with the disk only, so two equally wrong files would pass; this
  // literal pins the value.
  EXPECT_EQ(client.Get("/master/1.8.1/Scene/version.txt")->body, "12");
  auto test_bucket = client.Get("/test/1.8.1/Scene/mainscenesablo_ios_7");
  ASSERT_TRUE(test_bucket);
  EXPECT_EQ(test_bucket->status, 200);
  EXPECT_EQ(test_bucket->body, testing::ReadFile(scene_dir / "mainscenesablo_ios_7"));

  auto head = client.Head("/master/1.8.1/Scene/mainscene_ios_12");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(fs::file_size(scene_dir / "mainscene_ios_12")));
  EXPECT_EQ(client.Get("/master/1.8.1/Scene/mainscene_android_11")->status, 404);

  // The package beside the server tree is not reachable through it.
  EXPECT_EQ(RawHttpRequest(port, "GET", "/../package/Resources/lumo.txt").status, 403);
  EXPECT_EQ(RawHttpRequest(port, "GET", "/%2e%2e/package/Resources/lumo.txt").status, 403);
  // The two parent steps only cancel "1.8.1" and "master", so the path would resolve inside the
  // root. The 403 shows that such segments are refused, not resolved.
  EXPECT_EQ(RawHttpRequest(port, "GET", "/master/1.8.1/%2E%2E/%2e%2e/package/Resources/lumo.txt").status, 403);

  // StopServer returns after the process has ended, so the log read next is complete.
  EXPECT_EQ(StopServer(SIGINT), 0);
  const std::string log = testing::ReadFile(m_dir / "serve-out.txt");
  // The last number is the count of body bytes: "12" is 2, and the HEAD request below logs 0
  // although its Content-Length is the full file size.
  EXPECT_THAT(log, HasSubstr("GET /master/1.8.1/Scene/version.txt 200 2\n"));
  EXPECT_THAT(log, HasSubstr("GET /master/1.8.1/Scene/mainscene_android_12 200 " +
                             std::to_string(fs::file_size(scene_dir / "mainscene_android_12")) + "\n"));
  EXPECT_THAT(log, HasSubstr("HEAD /master/1.8.1/Scene/mainscene_ios_12 200 0\n"));
  EXPECT_THAT(log, HasSubstr("GET /master/1.8.1/Scene/mainscene_android_11 404 "));
  EXPECT_THAT(log, HasSubstr("GET /../package/Resources/lumo.txt 403 "));
  EXPECT_THAT(log, HasSubstr("stopped (SIGINT)"));
}

TEST_F(ContentProgramTest, PackingTwiceGivesIdenticalTrees) {
  const std::string out = (m_dir / "out").string();
  Outcome first = Run({"pack", "--content", kContent.string(), "--out", out});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  const auto tree = Snapshot(m_dir / "out");
  Outcome second = Run({"pack", "--content", kContent.string(), "--out", out});
  ASSERT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(Snapshot(m_dir / "out"), tree);
  EXPECT_EQ(second.out, first.out);
}

TEST_F(ContentProgramTest, AMalformedManifestExitsNamingItAndLeavesTheTree) {
  const fs::path content = m_dir / "content";
  fs::copy(kContent, content, fs::copy_options::recursive);
  const std::string out = (m_dir / "out").string();
  ASSERT_EQ(Run({"pack", "--content", content.string(), "--out", out}).exit_code, 0);
  const auto tree = Snapshot(m_dir / "out");

  // Valid JSON whose product lacks one member, so the error has to come from the manifest check
  // and not from the parser.
  testing::WriteFile(content / "server" / "products.json",
                     R"({"bases": ["master"], "products": {"Tavimor": {"version": "12"}}})");
  Outcome failed = Run({"pack", "--content", content.string(), "--out", out});
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_THAT(failed.err, HasSubstr("'" + (content / "server" / "products.json").string() + "'"));
  EXPECT_THAT(failed.err, HasSubstr("products.Tavimor: member 'versionFile' is missing"));
  EXPECT_EQ(Snapshot(m_dir / "out"), tree);
}

TEST_F(ContentProgramTest, ServeRefusesARootThatIsNotADirectory) {
  // Run waits without a time limit, so the refusal must end the process by itself.
  Outcome refused = Run({"serve", "--root", (m_dir / "missing").string()});
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_THAT(refused.err, HasSubstr("content root '" + (m_dir / "missing").string() + "' is not a directory"));
}

}  // namespace
}  // namespace sandtray
