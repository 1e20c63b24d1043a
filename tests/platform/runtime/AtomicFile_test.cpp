/*
 * Checks a file writer that gathers its data under a temporary name and puts it at the target path
 * only on commit. Each test works in its own directory and lists it afterwards, so a forgotten
 * temporary file shows up next to the expected names. The tests cover replacing a file, dropping
 * one without commit, two writers after the same path, and failures at opening and at commit.
 */
#include "platform/runtime/AtomicFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep runs at the same time apart. Leftovers under the
    // same name are removed first, since they would upset the listings.
    m_dir = fs::temp_directory_path() / ("atomic-file-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir)) names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path m_dir;
};

TEST_F(AtomicFileTest, ThePathChangesOnlyWhenCommitted) {
  const std::string path = (m_dir / "data.bin").string();
  for (const bool durable : {true, false}) {
    SCOPED_TRACE(durable ? "durable" : "not durable");
    // Puts the old content back on each pass, because the first pass ends with "new data" in
    // place.
    testing::WriteFile(path, "old");
    AtomicFile file;
    ASSERT_TRUE(file.Open(path, {.durable = durable}));
    EXPECT_TRUE(AtomicFile::IsTemporaryName(fs::path(file.temporaryPath()).filename().string()));
    ASSERT_TRUE(file.Write(std::string_view("new ")));
    ASSERT_TRUE(file.Write(std::string_view("data")));
    EXPECT_EQ(testing::ReadFile(path), "old") << "not until Commit";
    EXPECT_EQ(file.writtenBytes(), 8u);
    ASSERT_TRUE(file.Commit()) << file.error();
    EXPECT_EQ(testing::ReadFile(path), "new data");
    EXPECT_EQ(Names(), std::vector<std::string>{"data.bin"});
  }
  {
    // The inner block ends the object's life without a commit, so its destructor has to clean up.
    AtomicFile dropped;
    ASSERT_TRUE(dropped.Open(path));
    ASSERT_TRUE(dropped.Write(std::string_view("half")));
  }
  EXPECT_EQ(testing::ReadFile(path), "new data");
  EXPECT_EQ(Names(), std::vector<std::string>{"data.bin"}) << "an uncommitted file leaves nothing";
}

TEST_F(AtomicFileTest, CommitIfAbsentLetsOneWriterWin) {
  const std::string path = (m_dir / "key").string();
  AtomicFile first, second;
  ASSERT_TRUE(first.Open(path, {.mode = 0600}));
  // Both writers are open on one path at once, so their temporary files must not collide.
  ASSERT_TRUE(second.Open(path, {.mode = 0600}));
  ASSERT_TRUE(first.Write(std::string_view("first")));
  ASSERT_TRUE(second.Write(std::string_view("second")));
  // Starts as true so that the false checked below must come from the call.
  bool existed = true;
  ASSERT_TRUE(first.CommitIfAbsent(existed));
  EXPECT_FALSE(existed);
  EXPECT_FALSE(second.CommitIfAbsent(existed));
  // Tells a lost race apart from other failures, which also return false.
  EXPECT_TRUE(existed);
  EXPECT_EQ(testing::ReadFile(path), "first");
  // The loser's temporary file is gone although second is still in scope.
  EXPECT_EQ(Names(), std::vector<std::string>{"key"});
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // 0077 covers the permissions of group and others; 0600 has none of them, whereas 0644 would
  // leave 044.
  EXPECT_EQ(info.st_mode & 0077, 0u);
}

TEST_F(AtomicFileTest, FailuresNameThePathAndLeaveNothing) {
  AtomicFile missing;
  EXPECT_FALSE(missing.Open((m_dir / "no-such-dir" / "f").string()));
  EXPECT_NE(missing.error().find("no-such-dir"), std::string::npos) << missing.error();

  fs::create_directories(m_dir / "busy");  // a directory in the way of the rename
  AtomicFile blocked;
  ASSERT_TRUE(blocked.Open((m_dir / "busy").string()));
  ASSERT_TRUE(blocked.Write(std::string_view("x")));
  // Open and Write succeed, so the obstacle shows only here, where a file cannot be renamed over a
  // directory.
  EXPECT_FALSE(blocked.Commit());
  EXPECT_NE(blocked.error().find("busy"), std::string::npos) << blocked.error();
  EXPECT_EQ(Names(), std::vector<std::string>{"busy"});
}

TEST(AtomicFileNames, TemporaryNamesAreToldApart) {
  // A temporary name needs some text, then ".tmp-", digits, "-" and digits up to the very end. So
  // ".tmp-1-2" fails for lack of text in front, and "a.tmp-1-2.bak" for what follows.
  const std::pair<const char*, bool> cases[] = {
      {"bundle_12.tmp-4242-0", true}, {"a.tmp-1-23", true},        {"bundle_12", false},
      {".tmp-1-2", false},            {"a.tmp-1-", false},         {"a.tmp--2", false},
      {"a.tmp-x-2", false},           {"a.tmp-1-2.bak", false},    {"a.part", false},
  };
  for (const auto& [name, temporary] : cases) EXPECT_EQ(AtomicFile::IsTemporaryName(name), temporary) << name;
}

}  // namespace
}  // namespace sandtray
