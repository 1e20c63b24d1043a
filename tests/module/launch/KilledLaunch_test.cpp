// A launch whose download or conversion was killed (kill -9 of a process doing it) leaves
// unfinished files; the next launch removes them and completes.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetBundleRecompressOperation.h"
#include "platform/web/DownloadHandlerFile.h"
#include "platform/web/WebRequest.h"
#include "tests/module/launch/LauncherFixture.h"
#include "tests/support/ChildProcess.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;

constexpr const char* kModeVariable = "SANDTRAY_KILLED_CHILD_MODE";
constexpr const char* kFromVariable = "SANDTRAY_KILLED_CHILD_FROM";
constexpr const char* kToVariable = "SANDTRAY_KILLED_CHILD_TO";

// The child's side: run by the parent as this test program with only this test selected; it
// starts the work and runs frames until it is killed.
class KilledChild : public testing::EngineTest {};

TEST_F(KilledChild, DISABLED_WorkUntilKilled) {
  const char* mode = std::getenv(kModeVariable);
  const char* from = std::getenv(kFromVariable);
  const char* to = std::getenv(kToVariable);
  if (!mode || !from || !to) GTEST_SKIP() << "only run as the child of a killed-launch test";
  std::shared_ptr<AssetBundleRecompressOperation> conversion;
  std::shared_ptr<WebRequest> request;
  if (std::string(mode) == "convert") {
    conversion = AssetBundle::RecompressAssetBundleAsync(from, to, 0, ThreadPriority::High);
  } else {
    request = WebRequest::Create(from);
    request->SetDownloadHandler(std::make_shared<DownloadHandlerFile>(to));
    request->SendWebRequest();
  }
  for (int i = 0; i < 30 * 60; ++i) {  // a minute at most, should the parent be gone
    RunFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

class KilledLaunchTest : public testing::LauncherTest {
 protected:
  // Starts the child doing `mode` from `from` to `to`.
  pid_t SpawnChild(const std::string& mode, const std::string& from, const std::string& to) {
    return testing::SpawnThisTest("KilledChild.DISABLED_WorkUntilKilled",
                                  {std::string(kModeVariable) + "=" + mode, std::string(kFromVariable) + "=" + from,
                                   std::string(kToVariable) + "=" + to});
  }

  // Waits until a file in the persistent directory whose name holds `fragment` has bytes, then
  // kills `child` with SIGKILL; the name of that file, or empty when none came.
  std::string KillWhenWriting(pid_t child, const std::string& fragment) {
    return testing::KillWhenWriting(child, Persistent(), fragment);
  }
};

TEST_F(KilledLaunchTest, FilesOfAKilledDownloadAndAKilledConversionAreRemovedAndTheNextLaunchSucceeds) {
  // A large incompressible body, so that the conversion is killed well before it ends.
  std::mt19937_64 random(7);
  std::string noise(48 << 20, '\0');
  for (std::size_t i = 0; i + 8 <= noise.size(); i += 8) {
    const std::uint64_t value = random();
    std::memcpy(noise.data() + i, &value, 8);
  }
  AssetBundleWriter writer;
  ASSERT_TRUE(writer.Add("Scenes/MainScene", AssetFormat::Scene, R"({"objects": [{"name": "AfterTheKill"}]})"));
  ASSERT_TRUE(writer.Add("noise", AssetFormat::Bytes, noise));
  const auto bundle_bytes = writer.ToBytes(BundleForm::Download, 1);
  const std::string bundle(bundle_bytes.begin(), bundle_bytes.end());
  Serve("version.txt", "7");
  Serve("mainscene_android_7", bundle);
  Serve("stalled", std::string(256 * 1024, 's'));
  Stall("stalled");

  // A download killed with half its body written.
  const std::string received = (Persistent() / "mainscene_android_7~received").string();
  fs::create_directories(Persistent());
  const pid_t downloader = SpawnChild("download", m_server.Url("/master/1.8.1/Scene/stalled"), received);
  const std::string part = KillWhenWriting(downloader, ".tmp-" + std::to_string(downloader));
  ASSERT_FALSE(part.empty()) << "the child never started its download";

  // A conversion killed while it writes the versioned name's temporary file.
  {
    std::ofstream out(received, std::ios::binary);
    out << bundle;
  }
  const pid_t converter = SpawnChild("convert", received, (Persistent() / "mainscene_android_7").string());
  const std::string temporary = KillWhenWriting(converter, ".tmp-" + std::to_string(converter));
  ASSERT_FALSE(temporary.empty()) << "the child never started its conversion";

  auto files = PersistentFiles();
  EXPECT_NE(std::find(files.begin(), files.end(), part), files.end()) << "the kill left the partial download";
  EXPECT_NE(std::find(files.begin(), files.end(), temporary), files.end()) << "the kill came mid-conversion";
  EXPECT_EQ(std::find(files.begin(), files.end(), "mainscene_android_7"), files.end());

  OpenLauncher();
  EXPECT_TRUE(PersistentFiles().empty()) << "the launcher's start removes what the killed runs left";
  Transmit(R"({"route": "Tavimor"})");
  ASSERT_TRUE(RunUntil([] { return ActiveScene() == "MainScene"; }, 60));
  EXPECT_NE(GameObject::Find("AfterTheKill"), nullptr);
  EXPECT_EQ(PersistentFiles(), std::vector<std::string>{"mainscene_android_7"});
}

}  // namespace
}  // namespace sandtray
