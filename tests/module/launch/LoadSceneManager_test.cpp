// The launcher against a loopback content server: product choice, version check, download,
// conversion, loading from disk, failures, quitting and what the host hears.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module/launch/UserCtrl.h"
#include "module/net/HttpRequestManager.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/Sprite.h"
#include "platform/host/HostMessage.h"
#include "platform/runtime/AtomicFile.h"
#include "platform/runtime/PlayerPrefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/web/WebRequest.h"
#include "tests/module/launch/LauncherFixture.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;
using testing::LauncherTest;

// The scene directory of app version 1.8.1 under the release base.
const std::string kDir = "/master/1.8.1/Scene/";

// Reads in binary mode, so that no byte is translated. A file that cannot be opened gives an empty
// string and no error, so a caller that indexes the result checks its size first.
std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Keeps an unset image reference apart from an image without a sprite, so a failed comparison
// shows which of the two was found.
std::string SpriteName(const Ref<Image>& image) {
  if (!image) return "<no image>";
  return image->sprite() ? image->sprite()->name() : "<none>";
}

// An unset reference counts as not shown. A check that a panel is hidden therefore also passes
// when the scene never set it.
bool Shown(const Ref<GameObject>& object) { return object && object->activeSelf(); }

// The launcher with no network: nothing is fetched, so panels and choices can be read at rest.
class OfflineLauncherTest : public LauncherTest {
 protected:
  // The base version runs first because it fills in the server address. The content server still
  // runs, so an empty request list shows that the launcher held back, and a test can bring the
  // network up later and see requests arrive.
  void Configure(EngineSettings& settings) override {
    LauncherTest::Configure(settings);
    settings.reachability = NetworkReachability::NotReachable;
  }
};

// --- a launch from start to the main scene -------------------------------------------------------

TEST_F(LauncherTest, TavimorVersion12IsDownloadedConvertedAndItsMainSceneOpened) {
  // The bundle's name on the server is the platform's bundle name, an underscore and the version
  // text: "mainscene_android" and "12" give mainscene_android_12. A name that was not served is
  // answered with 404.
  Serve("version.txt", "12");
  Serve("mainscene_android_12", SceneBundle("MainScene", "TavimorWorld"));
  ASSERT_NE(OpenLauncher(), nullptr);
  Transmit(R"({"route": "Tavimor", "role": "teacher"})");

  ASSERT_TRUE(RunUntil([] { return ActiveScene() == "MainScene"; })) << "the main scene never became active";
  EXPECT_NE(GameObject::Find("TavimorWorld"), nullptr);
  // The comparison is exact, so it also rules out a repeated request and a bundle request sent
  // before the version is known.
  EXPECT_EQ(TakeRequests(), (std::vector<std::string>{kDir + "version.txt", kDir + "mainscene_android_12"}));
  EXPECT_EQ(PersistentFiles(), std::vector<std::string>{"mainscene_android_12"}) << "nothing temporary is left";
  EXPECT_EQ(UserCtrl::Instance()->SceneABVersion(), "mainscene_android_12");
  EXPECT_EQ(AppChannel::AppRole, "teacher");

  // The file on disk is the run-time form: flag bit 0 of the header clear.
  const std::string file = Bytes(Persistent() / "mainscene_android_12");
  // Guards the reads below, which take the first 8 bytes and byte 12 of the file.
  ASSERT_GT(file.size(), BundleArchive::kHeaderSize);
  EXPECT_EQ(file.substr(0, 8), std::string("SNDBNDL\x1A"));
  EXPECT_EQ(static_cast<unsigned char>(file[12]) & 1u, 0u);

  // The steps were taken in order.
  std::vector<std::string> steps;
  // Collects the known messages from the whole log. A message repeated directly after itself
  // counts once, so a step that logs twice in a row does not upset the count.
  for (const auto& line : logs)
    for (const char* step : {"#trc#==>当前选择app： Tavimor", "Has Network!", "#trc#==>当前场景资源AB的版本号： 12",
                             "#trc#==>当前场景资源AB的版本： mainscene_android_12", "检测到版本不同，更新场景资源",
                             "Into Function: Get()", "Download Finished!", "Recompress Finished!",
                             "Bundle Load Finished", "Create assetBundle var Finished"})
      if (line.message == step && (steps.empty() || steps.back() != step)) steps.push_back(step);
  // A message that never came makes the count 9, and one that returned after a different step
  // makes it 11.
  EXPECT_EQ(steps.size(), 10u) << ::testing::PrintToString(steps);

  // The bundle goes once the scene it opened is active.
  RunFrame();
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(LinesOf(LogType::Error).empty()) << LinesOf(LogType::Error).front().message;
}

TEST_F(LauncherTest, AnUnchangedVersionIsLoadedFromDiskWithOnlyTheVersionFileAsked) {
  const std::string sablo = R"({"route": "Sablo", "from": "message"})";
  Serve("versionsablo.txt", "3");
  Serve("mainscenesablo_android_3", SceneBundle("MainScene_Sablo", "SabloWorld"));
  OpenLauncher();
  Transmit(sablo);
  ASSERT_TRUE(RunUntil([] { return ActiveScene() == "MainScene_Sablo"; }));
  // Drops the paths of the first launch, so that the comparison below covers only the second.
  TakeRequests();

  // Back in the launcher, as after leaving the product, and the same product again.
  OpenLauncher();
  Transmit(sablo);
  // OpenLauncher has made "LoadingScene" active again, so the scene left by the first launch
  // cannot satisfy this wait.
  ASSERT_TRUE(RunUntil([] { return ActiveScene() == "MainScene_Sablo"; }));
  EXPECT_NE(GameObject::Find("SabloWorld"), nullptr);
  EXPECT_EQ(TakeRequests(), std::vector<std::string>{kDir + "versionsablo.txt"});
  // The count covers both launches. The first one had to download, so the single line belongs to
  // the second.
  EXPECT_EQ(CountLogged("存在场景资源，不需要更新"), 1);
  EXPECT_EQ(CountLogged("Load ab from disk"), 1);
  EXPECT_EQ(PersistentFiles(), std::vector<std::string>{"mainscenesablo_android_3"});
}

TEST_F(LauncherTest, ANewVersionIsDownloadedBesideTheOldOne) {
  const std::string live = R"({"route": "SabloLive", "from": ""})";
  Serve("versionsablolive.txt", "1");
  Serve("mainscenesablolive_android_1", SceneBundle("MainScene_SabloLive", "LiveOne"));
  OpenLauncher();
  Transmit(live);
  ASSERT_TRUE(RunUntil([] { return ActiveScene() == "MainScene_SabloLive"; }));
  const std::string old_file = Bytes(Persistent() / "mainscenesablolive_android_1");

  Serve("versionsablolive.txt", "2");
  Serve("mainscenesablolive_android_2", SceneBundle("MainScene_SabloLive", "LiveTwo"));
  TakeRequests();
  OpenLauncher();
  Transmit(live);
  // Both builds hold a scene of the same name, so only the marker object tells that the new build
  // was opened.
  ASSERT_TRUE(RunUntil([] { return GameObject::Find("LiveTwo") != nullptr; }));
  EXPECT_EQ(TakeRequests(),
            (std::vector<std::string>{kDir + "versionsablolive.txt", kDir + "mainscenesablolive_android_2"}));
  EXPECT_EQ(PersistentFiles(), (std::vector<std::string>{"mainscenesablolive_android_1", "mainscenesablolive_android_2"}));
  EXPECT_EQ(Bytes(Persistent() / "mainscenesablolive_android_1"), old_file) << "the old build stays as it was";
  EXPECT_EQ(UserCtrl::Instance()->SceneABVersion(), "mainscenesablolive_android_2");
}

// --- failures ------------------------------------------------------------------------------------

TEST_F(LauncherTest, FailedRequestsLeaveTheLauncherIdleWithTheErrorLogged) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::vector<std::string> requests;
    int state;  // currentState afterwards
  };
  // The order matters. The second case lifts the 500 set by the first, and the third stops the
  // server for good, so it has to be last. The state tells how far the launch came: 0 when the
  // version request fails, 1 once the bundle download has started.
  const std::vector<Case> cases = {
      {"the version file answers 500", [this] { FailWith("version.txt", 500); }, {kDir + "version.txt"}, 0},
      {"the bundle is missing (404)",
       [this] {
         FailWith("version.txt", 0);
         Serve("version.txt", "7");
       },
       {kDir + "version.txt", kDir + "mainscene_android_7"},
       1},
      {"the server is unreachable", [this] { m_server.Stop(); }, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    LoadSceneManager* launcher = OpenLauncher();
    // The log grows over the cases, so the wait below looks for a new error and not for just any.
    // The count is taken after the launcher has started, which leaves out errors of the start
    // itself.
    const std::size_t errors_before = LinesOf(LogType::Error).size();
    Transmit(R"({"route": "Tavimor"})");
    ASSERT_TRUE(RunUntil([&] { return LinesOf(LogType::Error).size() > errors_before; })) << "no error was logged";
    // Gives an unwanted retry or scene change time to show before the state is read.
    RunFrames(10);
    EXPECT_EQ(ActiveScene(), "LoadingScene");
    EXPECT_TRUE(Shown(launcher->tvmGO)) << "the loading panel stays";
    EXPECT_EQ(launcher->currentState, c.state);
    EXPECT_EQ(TakeRequests(), c.requests);
    EXPECT_TRUE(PersistentFiles().empty()) << "no file under any name";
  }
  // Checked after the loop, because the log is not cleared between cases.
  EXPECT_TRUE(Logged(LogType::Error, "HTTP/1.1 500"));
  EXPECT_TRUE(Logged(LogType::Error, "HTTP/1.1 404"));
}

TEST_F(LauncherTest, AReceivedBodyThatIsNoBundleNeverTakesTheVersionedNameAndIsFetchedOnceMore) {
  Serve("version.txt", "4");
  // Arrives complete and with a success status, so only the check of the content can refuse it.
  Serve("mainscene_android_4", std::string(4096, 'x'));
  LoadSceneManager* launcher = OpenLauncher();
  Transmit(R"({"route": "Tavimor"})");
  // Waits for the closing message and not for the first error, because the first bad body leads to
  // a second fetch.
  ASSERT_TRUE(RunUntil([this] { return Logged(LogType::Error, "the launch stops"); }));
  EXPECT_TRUE(Logged(LogType::Error, "is not an asset bundle"));
  EXPECT_EQ(ActiveScene(), "LoadingScene");
  EXPECT_TRUE(Shown(launcher->tvmGO));
  EXPECT_TRUE(PersistentFiles().empty()) << "a broken body must not pass for the build next time";
  EXPECT_EQ(TakeRequests(), (std::vector<std::string>{kDir + "version.txt", kDir + "mainscene_android_4",
                                                      kDir + "mainscene_android_4"}))
      << "one more fetch, not more";

  // A bundle of another scene is no better: it is refused before it takes the name.
  Serve("mainscene_android_4", SceneBundle("OtherScene", "Wrong"));
  OpenLauncher();
  Transmit(R"({"route": "Tavimor"})");
  // The first part of this test has already logged the message once, so the second stop brings the
  // count to 2.
  ASSERT_TRUE(RunUntil([this] { return CountLogged("the launch stops") == 2; }));
  EXPECT_TRUE(Logged(LogType::Error, "does not hold the scene \"MainScene\""));
  EXPECT_TRUE(PersistentFiles().empty());

  // A body spoilt once is repaired by the one fetch more, in the same launch.
  Serve("mainscene_android_4", SceneBundle("MainScene", "Repaired"));
  // The server looks at the one-time bodies before the lasting ones: the first request gets the
  // 4096 bytes of 'y' and the second the good bundle.
  ServeOnce("mainscene_android_4", std::string(4096, 'y'));
  // Also drops the requests of the launch before, which were never taken.
  TakeRequests();
  OpenLauncher();
  Transmit(R"({"route": "Tavimor"})");
  ASSERT_TRUE(RunUntil([] { return ActiveScene() == "MainScene"; }));
  EXPECT_NE(GameObject::Find("Repaired"), nullptr);
  EXPECT_EQ(TakeRequests(), (std::vector<std::string>{kDir + "version.txt", kDir + "mainscene_android_4",
                                                      kDir + "mainscene_android_4"}));
  EXPECT_EQ(PersistentFiles(), std::vector<std::string>{"mainscene_android_4"});
}

TEST_F(LauncherTest, ABundleOnDiskThatFailsToOpenOrVerifyIsRemovedAndFetchedAgainInTheSameLaunch) {
  // The run-time form of the bundle as a first launch leaves it, spoilt in several ways.
  const std::string good = SceneBundle("MainScene", "Fetched");
  // Builds a bundle of the same scene whose root object is "Cached", where the served one has
  // "Fetched". The marker found after a launch then tells whether the disk copy or the download
  // was opened.
  AssetBundleWriter writer;
  ASSERT_TRUE(writer.Add("Scenes/MainScene", AssetFormat::Scene, R"({"objects": [{"name": "Cached"}]})"));
  ASSERT_TRUE(writer.Add("padding", AssetFormat::Bytes, std::string(64 * 1024, 'p')));
  const auto runtime_bytes = writer.ToBytes(BundleForm::Runtime);
  const std::string runtime(runtime_bytes.begin(), runtime_bytes.end());
  struct Case {
    const char* name;
    std::function<void(std::string&)> spoil;
  };
  // The first row relies on the scene document being readable in the run-time form, since it looks
  // for "Cached" in the file's bytes; flipping the lowest bit turns the 'C' (0x43) into 'B'
  // (0x42). The last row is an intact bundle, wrong only in the scene it holds, so opening and
  // verifying it is not enough to catch it.
  const std::vector<Case> cases = {
      {"a bit flipped in the scene document", [](std::string& b) { b[b.find("Cached")] ^= 0x01; }},
      {"a damaged format-version field", [](std::string& b) { b[8] = 7; }},
      {"the header checksum itself", [](std::string& b) { b[60] ^= 0x01; }},
      {"truncated", [](std::string& b) { b.resize(b.size() - 100); }},
      {"not a bundle", [](std::string& b) { b = "<html>502 Bad Gateway</html>"; }},
      {"empty", [](std::string& b) { b.clear(); }},
      {"of another scene", [&](std::string& b) {
         AssetBundleWriter other;
         EXPECT_TRUE(other.Add("Scenes/OtherScene", AssetFormat::Scene, R"({"objects": []})"));
         const auto bytes = other.ToBytes(BundleForm::Runtime);
         b.assign(bytes.begin(), bytes.end());
       }},
  };
  Serve("version.txt", "9");
  Serve("mainscene_android_9", good);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case spoils a fresh copy, so the damage does not add up.
    std::string spoilt = runtime;
    c.spoil(spoilt);
    {
      // Truncates the good file that the case before left under this name. The inner block closes
      // the stream, so all bytes are written before the launcher looks at the file.
      std::ofstream out(Persistent() / "mainscene_android_9", std::ios::binary | std::ios::trunc);
      out << spoilt;
    }
    TakeRequests();
    OpenLauncher();
    Transmit(R"({"route": "Tavimor"})");
    ASSERT_TRUE(RunUntil([] { return ActiveScene() == "MainScene"; }));
    EXPECT_NE(GameObject::Find("Fetched"), nullptr);
    // One bundle request is enough: removing the bad copy leads to a single download within the
    // same launch.
    EXPECT_EQ(TakeRequests(), (std::vector<std::string>{kDir + "version.txt", kDir + "mainscene_android_9"}));
    EXPECT_EQ(PersistentFiles(), std::vector<std::string>{"mainscene_android_9"});
    EXPECT_TRUE(Logged(LogType::Warning, "removed the unusable scene bundle"));
    // Lets go of any bundle the launch still holds before the file is opened directly to read its
    // form.
    AssetBundle::UnloadAllAssetBundles(true);
    AssetBundle* kept = AssetBundle::LoadFromFile((Persistent() / "mainscene_android_9").string());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->form(), BundleForm::Runtime);
    kept->Unload(true);
    // The warning is looked for in the whole log, so without this the message of one case would
    // satisfy the next.
    logs.clear();
  }
}

TEST_F(LauncherTest, ABundleLeftInItsDownloadFormIsConvertedWithoutAFetch) {
  // The bundle itself is deliberately not served. A fetch would get a 404, so reaching the main
  // scene shows that the file on disk was used.
  Serve("version.txt", "9");
  {
    std::ofstream out(Persistent() / "mainscene_android_9", std::ios::binary);
    out << SceneBundle("MainScene", "Converted");
  }
  OpenLauncher();
  Transmit(R"({"route": "Tavimor"})");
  ASSERT_TRUE(RunUntil([] { return ActiveScene() == "MainScene"; }));
  EXPECT_NE(GameObject::Find("Converted"), nullptr);
  EXPECT_EQ(TakeRequests(), std::vector<std::string>{kDir + "version.txt"});
  AssetBundle::UnloadAllAssetBundles(true);
  AssetBundle* kept = AssetBundle::LoadFromFile((Persistent() / "mainscene_android_9").string());
  ASSERT_NE(kept, nullptr);
  // The launch replaced the file by its run-time form, and did not merely convert it in memory.
  EXPECT_EQ(kept->form(), BundleForm::Runtime);
}

TEST_F(LauncherTest, StartRemovesOnlyTheUnfinishedFilesOfScenesBundles) {
  const std::vector<std::string> left_over = {
      "mainscene_android_12~received", "mainscene_android_12~received.0123456789ab.part",
      "mainscenesablo_android_3.fedcba987654.part", "mainscene_ios_1.tmp-999999999-4"};
  // One finished bundle, and two names with temporary endings that do not belong to scene bundles.
  const std::vector<std::string> kept = {"mainscene_android_11", "notes.txt.0123456789ab.part",
                                         "other.tmp-999999999-1"};
  fs::create_directories(Persistent() / "sub");
  for (const auto& name : left_over) std::ofstream(Persistent() / name) << "partial";
  for (const auto& name : kept) std::ofstream(Persistent() / name) << "kept";
  // Its name would match the rule, so its survival shows that the cleaning does not go into
  // subdirectories.
  std::ofstream(Persistent() / "sub" / "mainscene_android_12~received") << "not ours to look into";
  // No launch call follows, so the removal has to happen in the launcher's start.
  OpenLauncher();
  // PersistentFiles lists directories as well and returns its names sorted, so the expected list
  // needs "sub" and the same order.
  std::vector<std::string> expected = kept;
  expected.push_back("sub");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(PersistentFiles(), expected);
  EXPECT_TRUE(fs::exists(Persistent() / "sub" / "mainscene_android_12~received"));
}

TEST_F(LauncherTest, AVersionFileEndingInALineBreakNamesTheVersionBeforeIt) {
  // If the line break were kept, it would become part of the bundle's request path and file name,
  // and the served name would not be found.
  Serve("version.txt", "12\r\n");
  Serve("mainscene_android_12", SceneBundle("MainScene", "Trimmed"));
  OpenLauncher();
  Transmit(R"({"route": "Tavimor"})");
  ASSERT_TRUE(RunUntil([] { return ActiveScene() == "MainScene"; }));
  EXPECT_EQ(PersistentFiles(), std::vector<std::string>{"mainscene_android_12"});
  EXPECT_EQ(UserCtrl::Instance()->SceneABVersion(), "mainscene_android_12");
}

TEST_F(LauncherTest, AHostileVersionTextIsRefusedBeforeItNamesAFile) {
  // Split literals such as "\xBF" "12" and "1\0" "2" keep the digits out of the escape before
  // them. The explicit length 3 keeps the NUL and the digit after it in the text.
  const std::vector<std::pair<std::string, std::string>> versions = {
      {"../../evil", "\"../../evil\" holds \"/\""},
      {"a\\b", "holds \"\\\\\""},
      {"..", "names a directory"},
      {"", "is empty"},
      {"\n", "\"\\n\" is empty"},
      {std::string("1\0" "2", 3), "holds \"\\x00\""},
      {"\xEF\xBB\xBF" "12", "holds \"\\xef\""},
      {"12\xE2\x80\x8F", "holds \"\\xe2\""},
      {"\xFF\xFE", "holds \"\\xff\""},
      {"%2e%2e", "holds \"%\""},
      {R"({"version": 12})", "holds \"{\""},
      {std::string(65, '7'), "65 bytes long"},
  };
  for (const auto& [version, reason] : versions) {
    SCOPED_TRACE(::testing::PrintToString(version));
    Serve("version.txt", version);
    LoadSceneManager* launcher = OpenLauncher();
    const std::size_t errors_before = LinesOf(LogType::Error).size();
    Transmit(R"({"route": "Tavimor"})");
    // A new error is awaited each time, since those of the earlier texts are still in the log.
    ASSERT_TRUE(RunUntil([&] { return LinesOf(LogType::Error).size() > errors_before; }));
    const std::string error = LinesOf(LogType::Error).back().message;
    EXPECT_NE(error.find("is refused"), std::string::npos) << error;
    EXPECT_NE(error.find(reason), std::string::npos) << error;
    EXPECT_TRUE(std::all_of(error.begin(), error.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
        << "shown escaped, never raw";
    RunFrames(5);
    // Ending with the version request shows that no path was built from the refused text.
    EXPECT_EQ(TakeRequests(), std::vector<std::string>{kDir + "version.txt"});
    EXPECT_TRUE(launcher->ab_Path.empty());
    EXPECT_EQ(launcher->currentState, 0);
    // The name is still the bare bundle name, with no version part added.
    EXPECT_EQ(launcher->scenedata.MainSceneABName, "mainscene_android");
    EXPECT_TRUE(UserCtrl::Instance()->SceneABVersion().empty());
    EXPECT_TRUE(PersistentFiles().empty());
    EXPECT_FALSE(Logged(LogType::Log, "#trc#==>当前场景资源AB的版本号")) << "the text is not logged either";
  }
}

TEST_F(OfflineLauncherTest, WithoutNetworkTheLauncherWaitsAndChecksOnceWhenItComes) {
  Serve("version.txt", "5");
  LoadSceneManager* launcher = OpenLauncher();
  Transmit(R"({"route": "Tavimor"})");
  RunFrames(30);
  // Together these two flags are the waiting state: a product is chosen, but no network has been
  // seen yet.
  EXPECT_TRUE(launcher->shouldLoadAB);
  EXPECT_FALSE(launcher->hasNetwork);
  EXPECT_TRUE(Shown(launcher->tvmGO));
  EXPECT_TRUE(TakeRequests().empty());
  EXPECT_TRUE(LinesOf(LogType::Error).empty()) << "waiting is not an error";

  Application::SetInternetReachability(NetworkReachability::ReachableViaCarrierDataNetwork);
  // A single frame has to be enough for the launcher to notice the network and start its check.
  RunFrame();
  EXPECT_TRUE(launcher->hasNetwork);
  EXPECT_TRUE(Logged(LogType::Log, "Has Network!"));

  // A second choice after the check started changes the panels and the scene data only.
  Transmit(R"({"route": "Sablo", "from": "elsewhere"})");
  RunFrame();
  EXPECT_TRUE(Shown(launcher->qmsbGO));
  EXPECT_FALSE(Shown(launcher->tvmGO));
  // The scene data follows the second choice although the version request already under way is for
  // the first product.
  EXPECT_EQ(launcher->scenedata.versonName, "versionsablo.txt");
  // The result is left unchecked on purpose. No bundle is served, so an error is expected, but the
  // counts below are what decides; the wait only gives a wrong second request time to arrive.
  RunUntil([&] { return !LinesOf(LogType::Error).empty(); }, 5);
  RunFrames(10);
  const auto requests = TakeRequests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), kDir + "version.txt"), 1);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), kDir + "versionsablo.txt"), 0);
  EXPECT_EQ(CountLogged("Has Network!"), 1);
}

TEST_F(LauncherTest, AnUnknownRouteDoesNothing) {
  LoadSceneManager* launcher = OpenLauncher();
  Transmit(R"({"route": "Elsewhere"})");
  RunFrames(30);
  // The name is taken over even when no product matches, while the scene data stays empty and
  // nothing is marked for loading.
  EXPECT_EQ(launcher->productName, "Elsewhere");
  EXPECT_FALSE(launcher->shouldLoadAB);
  EXPECT_TRUE(launcher->scenedata.SceneName.empty());
  EXPECT_TRUE(launcher->scenedata.MainSceneABName.empty());
  EXPECT_FALSE(Shown(launcher->tvmGO));
  EXPECT_FALSE(Shown(launcher->qmsbGO));
  EXPECT_FALSE(Shown(launcher->qmsbGO_new));
  EXPECT_TRUE(TakeRequests().empty());
  EXPECT_TRUE(Logged(LogType::Log, "#trc#==>当前选择app： Elsewhere"));
}

// --- progress, quitting and the host --------------------------------------------------------------

TEST_F(LauncherTest, QuittingDuringTheDownloadCancelsItAndLeavesNoFileUnderTheVersionedName) {
  Serve("version.txt", "12");
  // These bytes are no bundle, which does not matter here: the stalled download never completes,
  // so nothing looks at them. The server sends 128 KiB of the 256 KiB and holds the rest, which
  // gives the 50% awaited below.
  Serve("mainscene_android_12", std::string(256 * 1024, 'b'));
  Stall("mainscene_android_12");
  LoadSceneManager* launcher = OpenLauncher();
  Transmit(R"({"route": "Tavimor"})");

  // Half the body has come: the bar and the label show it.
  ASSERT_TRUE(RunUntil([&] { return launcher->progressLabel && launcher->progressLabel->text() == "50%"; }));
  EXPECT_EQ(launcher->currentState, 1);
  EXPECT_FLOAT_EQ(launcher->progressBar->value(), 0.5f);
  EXPECT_TRUE(launcher->progressLabel->gameObject()->activeSelf());
  EXPECT_EQ(SpriteName(launcher->LoadingLabel_tvm), "正在下载更新资源…");
  EXPECT_TRUE(Logged(LogType::Log, "Progress: 0.5"));
  const auto partial = PersistentFiles();
  ASSERT_EQ(partial.size(), 1u);
  // While it arrives, the body has a temporary name of its own. A download that breaks off can
  // then not be taken for the finished mainscene_android_12 at a later launch.
  EXPECT_TRUE(partial[0].starts_with("mainscene_android_12~received.") && AtomicFile::IsTemporaryName(partial[0])) << partial[0];

  // The quit button, clicked where it is drawn (top left).
  AppInitManager::AppFirstInit = true;
  Input::FeedMouseMove({88, 1792});
  // Press and release are fed before separate frames, so the input code sees the button go down in
  // one and up in the next.
  Input::FeedMouseButton(0, true);
  RunFrame();
  Input::FeedMouseButton(0, false);
  RunFrame();
  EXPECT_TRUE(PersistentFiles().empty()) << "the partial body goes with the cancelled request";
  EXPECT_FALSE(AppInitManager::AppFirstInit);

  // The first launcher reported the empty message at its start. Quitting stores "Quit" and opens a
  // new launcher, whose start reports it, which makes two texts.
  ASSERT_TRUE(RunUntil([&] { return m_host.size() == 2; })) << "the new launcher did not report";
  EXPECT_EQ(m_host, (std::vector<std::string>{"", "Quit"}));
  // The old pointer belongs to the scene that was left, so from here on it is only compared and
  // not read.
  EXPECT_NE(Launcher(), launcher);
  // Gives a late write of the cancelled download, or a second report to the host, time to show.
  RunFrames(30);
  EXPECT_TRUE(PersistentFiles().empty());
  EXPECT_EQ(m_host.size(), 2u);
}

TEST_F(OfflineLauncherTest, TheHostHearsTheStoredMessageAtEveryStartAndQuitExactlyOnce) {
  LoadSceneManager* launcher = OpenLauncher();
  // The start reports even when no message is stored; the host then gets an empty text.
  EXPECT_EQ(m_host, std::vector<std::string>{""});
  EXPECT_FALSE(PlayerPrefs::HasKey("NormalExit")) << "a first start writes no normal exit";
  EXPECT_TRUE(launcher->my_Quit->gameObject()->activeSelf());
  EXPECT_TRUE(Logged(LogType::Log, "#trc#==>当前message："));

  // The route matches no product, so nothing is launched, but the opening page is kept and can be
  // seen being reset later.
  Transmit(R"({"route": "Elsewhere", "from": "H5"})");
  RunFrame();
  HttpRequestManager* http = HttpRequestManager::Instance();
  EXPECT_EQ(http->GetAppFrom(), "H5");

  launcher->my_Quit->onClick().Invoke();
  // The click only stores the message. The next launcher start sends it to the host and then
  // empties it, which is why the second report needs further frames.
  EXPECT_EQ(PlayerPrefs::GetString("message"), "Quit");
  ASSERT_TRUE(RunUntil([&] { return m_host.size() == 2; }));
  EXPECT_EQ(m_host.back(), "Quit");
  // The default "unset" tells a key holding an empty text from a key that was deleted.
  EXPECT_EQ(PlayerPrefs::GetString("message", "unset"), "");
  EXPECT_EQ(PlayerPrefs::GetString("NormalExit"), "true");
  EXPECT_TRUE(Logged(LogType::Log, "#trc#==>当前message：Quit"));
  EXPECT_TRUE(Logged(LogType::Log, "#trc#==>重置message"));
  EXPECT_TRUE(http->from.empty()) << "the host parameter state was reset";
  EXPECT_FALSE(http->route.has_value());

  RunFrames(10);
  // One more start reports the empty text again, which shows that the "Quit" was used up by the
  // start before.
  OpenLauncher();
  EXPECT_EQ(m_host, (std::vector<std::string>{"", "Quit", ""}));
}

TEST_F(OfflineLauncherTest, TheUpdatePromptsButtonsQuitOrDownload) {
  LoadSceneManager* launcher = OpenLauncher();
  Transmit(R"({"route": "Tavimor"})");
  RunFrame();
  // The test opens the prompt by hand, as only its buttons are of interest here.
  launcher->UpdateTips->SetActive(true);
  AppInitManager::AppFirstInit = true;
  launcher->quitBut->onClick().Invoke();
  EXPECT_FALSE(Shown(launcher->UpdateTips));
  EXPECT_FALSE(Shown(launcher->tvmGO));
  EXPECT_FALSE(AppInitManager::AppFirstInit);
  EXPECT_EQ(PlayerPrefs::GetString("message"), "Quit");
  ASSERT_TRUE(RunUntil([&] { return m_host.size() == 2; }));
  EXPECT_EQ(m_host.back(), "Quit");

  // Quitting loaded the scene anew, so the launcher has to be looked up again before its members
  // are used.
  launcher = Launcher();
  Transmit(R"({"route": "Tavimor"})");
  RunFrame();
  launcher->UpdateTips->SetActive(true);
  // The button starts the download directly, even though there is no network and no version was
  // read. That is why the address below ends in the bare bundle name, with no version part.
  launcher->updateBut->onClick().Invoke();
  EXPECT_FALSE(Shown(launcher->UpdateTips));
  EXPECT_EQ(launcher->currentState, 1) << "the download started";
  EXPECT_EQ(launcher->m_webRequest->url(), launcher->ab_url + "mainscene_android");
}

// --- the product choice ---------------------------------------------------------------------------

TEST_F(OfflineLauncherTest, EachProductAndOpeningPageGetsItsPanelAndSceneData) {
  struct Case {
    const char* parameters;
    bool new_style;
    const char* panel;  // the panel shown, or null for none
    const char* scene;
    const char* bundle;
    const char* version_file;
  };
  // The rows pair each product with opening pages on both sides of the style rule. In the last one
  // SabloLive comes with a page it has no panel for, yet its scene data is still filled in.
  const Case cases[] = {
      {R"({"route": "Tavimor", "from": "message"})", false, "tvmGO", "MainScene", "mainscene_android", "version.txt"},
      {R"({"route": "Sablo", "from": "message"})", true, "qmsbGO_new", "MainScene_Sablo", "mainscenesablo_android", "versionsablo.txt"},
      {R"({"route": "Sablo", "from": "mine_page"})", true, "qmsbGO_new", "MainScene_Sablo", "mainscenesablo_android", "versionsablo.txt"},
      {R"({"route": "Sablo", "from": "hepan_dialog"})", true, "qmsbGO_new", "MainScene_Sablo", "mainscenesablo_android", "versionsablo.txt"},
      {R"({"route": "Sablo", "from": "H5", "path": "/sab_lo/playbox"})", true, "qmsbGO_new", "MainScene_Sablo", "mainscenesablo_android", "versionsablo.txt"},
      {R"({"route": "Sablo", "from": "H5", "path": "/sab_lo/other"})", false, "qmsbGO", "MainScene_Sablo", "mainscenesablo_android", "versionsablo.txt"},
      {R"({"route": "Sablo", "from": ""})", false, "qmsbGO", "MainScene_Sablo", "mainscenesablo_android", "versionsablo.txt"},
      {R"({"route": "SabloLive", "from": ""})", true, "qmsbGO_new", "MainScene_SabloLive", "mainscenesablolive_android", "versionsablolive.txt"},
      {R"({"route": "SabloLive", "from": "message"})", false, nullptr, "MainScene_SabloLive", "mainscenesablolive_android", "versionsablolive.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters);
    // Every row gets a new launcher, so a panel shown for the row before cannot count for this
    // one.
    LoadSceneManager* launcher = OpenLauncher();
    Transmit(c.parameters);
    RunFrame();
    EXPECT_EQ(launcher->IsQMSBNewLoading, c.new_style);
    // Making a std::string from a null pointer is undefined. The empty text equals none of the
    // three names, so all three panels are then expected to be hidden.
    const std::string panel = c.panel ? c.panel : "";
    EXPECT_EQ(Shown(launcher->tvmGO), panel == "tvmGO");
    EXPECT_EQ(Shown(launcher->qmsbGO), panel == "qmsbGO");
    EXPECT_EQ(Shown(launcher->qmsbGO_new), panel == "qmsbGO_new");
    if (panel == "tvmGO") {
      // progressBar refers to the bar of the chosen panel, so code that reports progress does not
      // need to know which panel is open.
      EXPECT_EQ(launcher->progressBar, launcher->progressBar_tvm);
      EXPECT_TRUE(launcher->progressLabel_tvm->gameObject()->activeSelf());
      EXPECT_EQ(SpriteName(launcher->my_QuitImage), "QuitButton@3x");
      EXPECT_EQ(SpriteName(launcher->LoadingLabel_tvm), "正在获取资源版本信息…");
    } else if (panel == "qmsbGO") {
      EXPECT_EQ(launcher->progressBar, launcher->progressBar_qmsb);
      EXPECT_TRUE(launcher->progressLabel_qmsb->gameObject()->activeSelf());
      EXPECT_EQ(SpriteName(launcher->my_QuitImage), "2@3x");
      EXPECT_EQ(SpriteName(launcher->LoadingLabel_qmsb), "正在获取资源版本信息…");
      EXPECT_TRUE(Logged(LogType::Log, "#trc#==>沙盘通用loading"));
    } else if (panel == "qmsbGO_new") {
      EXPECT_EQ(launcher->progressBar, launcher->progressBar_qmsb_new);
      // The new style keeps its percent label hidden, unlike the other two panels.
      EXPECT_FALSE(launcher->progressLabel_qmsb_new->gameObject()->activeSelf());
      EXPECT_EQ(SpriteName(launcher->my_QuitImage), "QuitButton@3x");
      EXPECT_TRUE(Logged(LogType::Log, "#trc#==>沙盘新loading"));
    } else {
      // With no panel there is no bar either, so code that shows progress has to cope with null
      // here.
      EXPECT_EQ(launcher->progressBar, nullptr);
    }
    EXPECT_EQ(launcher->scenedata.SceneName, c.scene);
    EXPECT_EQ(launcher->scenedata.MainSceneABName, c.bundle);
    EXPECT_EQ(launcher->scenedata.versonName, c.version_file);
    EXPECT_EQ(launcher->scenedata.ab_Path, Persistent().string() + "/");
    // Holds for the row without a panel too: the launch goes ahead although nothing is shown.
    EXPECT_TRUE(launcher->shouldLoadAB);
  }
}

TEST_F(OfflineLauncherTest, OffAndroidTheOtherBundleIsChosen) {
  // Set before the launcher opens, so that both its start and the choice see the platform.
  Application::SetPlatform(RuntimePlatform::IPhonePlayer);
  LoadSceneManager* launcher = OpenLauncher();
  Transmit(R"({"route": "SabloLive"})");
  RunFrame();
  EXPECT_EQ(launcher->scenedata.MainSceneABName, "mainscenesablolive_ios");
}

TEST_F(OfflineLauncherTest, TheIntroImagesFadeInOneAfterAnother) {
  LoadSceneManager* launcher = OpenLauncher();
  Transmit(R"({"route": "Tavimor"})");
  // The 61 frames end just after the first fade: intro1 has reached its final 0.8, intro2 has
  // barely begun and intro3 has not started.
  RunFrames(61);  // a little over 2 s
  EXPECT_FLOAT_EQ(launcher->intro1->alpha(), 0.8f);
  EXPECT_LT(launcher->intro2->alpha(), 0.1f);
  EXPECT_FLOAT_EQ(launcher->intro3->alpha(), 0.0f);
  // After 181 frames, a little over 6 s, all three fades are finished, which fits about 2 s for
  // each.
  RunFrames(120);
  EXPECT_FLOAT_EQ(launcher->intro2->alpha(), 0.8f);
  EXPECT_FLOAT_EQ(launcher->intro3->alpha(), 0.8f);
  EXPECT_FLOAT_EQ(launcher->intro4->alpha(), 0.0f) << "the other panel's intro stays";
}

TEST_F(OfflineLauncherTest, TestButtonsAreHiddenInTheHostBuildAndChooseTheirProductWhenShown) {
  LoadSceneManager* launcher = OpenLauncher();
  EXPECT_FALSE(launcher->testBtn->gameObject()->activeSelf());
  EXPECT_FALSE(launcher->testBtnSX->gameObject()->activeSelf());
  EXPECT_FALSE(launcher->testBtnSXZB->gameObject()->activeSelf());

  Transmit(R"({"route": "Elsewhere", "role": "guest"})");
  RunFrame();
  // Emptied so that the "guest" found below must have been set again by the calls that follow,
  // from the parameters received earlier.
  AppChannel::AppRole.reset();
  // Makes the test buttons visible again; the start had hidden them.
  launcher->SetData(false);
  EXPECT_TRUE(launcher->testBtnSXZB->gameObject()->activeSelf());
  launcher->testBtnSXZB->onClick().Invoke();
  EXPECT_EQ(launcher->productName, "SabloLive");
  EXPECT_EQ(AppChannel::AppRole, "guest");
  EXPECT_EQ(launcher->scenedata.SceneName, "MainScene_SabloLive");
  launcher->testBtnSX->onClick().Invoke();
  EXPECT_EQ(launcher->scenedata.SceneName, "MainScene_Sablo");
  launcher->testBtn->onClick().Invoke();
  EXPECT_EQ(launcher->productName, "Tavimor");
  EXPECT_TRUE(Shown(launcher->tvmGO));
}

TEST_F(OfflineLauncherTest, StartUnloadsBundlesLeftOpen) {
  // Lies outside the persistent data directory, so the cleaning of left-over files plays no part
  // in the result.
  const std::string path = (m_root / "left.bundle").string();
  const std::string bytes = SceneBundle("Leftover", "Left");
  testing::WriteFile(path, bytes);
  // Left open on purpose: nothing in the test unloads it, so the empty list at the end is the work
  // of the launcher's start.
  ASSERT_NE(AssetBundle::LoadFromFile(path), nullptr);
  OpenLauncher();
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
}

// --- the parameter text ------------------------------------------------------------------------

TEST_F(OfflineLauncherTest, TheParameterTextIsLoggedWithoutSecretsAndStoredEncrypted) {
  // One secret stands at the top level and one inside "commonParams", so masking has to reach
  // nested objects. "visible-user" is no secret and shows that the rest of the text is still
  // logged.
  const std::string parameters =
      R"({"route": "Elsewhere", "appSecret": "s3cr3t-app-value", "userId": "visible-user",)"
      R"( "commonParams": {"token": "tok-98765", "appid": "a1"}})";
  OpenLauncher();
  Transmit(parameters);
  RunFrame();

  for (const auto& line : logs) {
    EXPECT_EQ(line.message.find("s3cr3t-app-value"), std::string::npos) << line.message;
    EXPECT_EQ(line.message.find("tok-98765"), std::string::npos) << line.message;
  }
  EXPECT_TRUE(Logged(LogType::Log, R"("appSecret":"***")"));
  EXPECT_TRUE(Logged(LogType::Log, R"("token":"***")"));
  EXPECT_TRUE(Logged(LogType::Log, "visible-user")) << "the rest of the text is logged";

  // At rest: neither the store's value nor any file of the data directory holds the text.
  const std::string stored = PlayerPrefs::GetString("parametersMap");
  EXPECT_TRUE(stored.starts_with("ppv1:")) << stored;
  // Writes the store to disk, so that the search below covers the file it really produces.
  PlayerPrefs::Save();
  for (const auto& entry : fs::recursive_directory_iterator(Persistent())) {
    const std::string content = Bytes(entry.path());
    EXPECT_EQ(content.find("s3cr3t-app-value"), std::string::npos) << entry.path();
    EXPECT_EQ(content.find("visible-user"), std::string::npos) << entry.path();
  }
  // The word struct is needed because the function stat has the same name and hides the type.
  struct stat key_file {};
  ASSERT_EQ(::stat((Persistent() / "playerprefs.key").c_str(), &key_file), 0);
  // The mask keeps only the permission bits and drops the file type. 0600 lets the owner read and
  // write and gives nobody else access.
  EXPECT_EQ(key_file.st_mode & 0777, 0600u);

  // The host parameters read it back as it was sent.
  EXPECT_EQ(HttpRequestManager::ReadParameterText(true), parameters);
  EXPECT_EQ(HttpRequestManager::Instance()->GetUserId(), "visible-user");
}

TEST_F(OfflineLauncherTest, AParameterTextThatIsNotJsonIsRefusedAndChangesNothing) {
  LoadSceneManager* launcher = OpenLauncher();
  Transmit(R"({"route": "Tavimor"})");
  RunFrame();
  // The text lacks its closing brace, so it is not JSON even though a route and a secret can be
  // read in it.
  Transmit(R"({"route": "Sablo", "appSecret": "leak-me")");
  RunFrame();
  EXPECT_TRUE(Logged(LogType::Error, "not valid JSON"));
  for (const auto& line : logs) EXPECT_EQ(line.message.find("leak-me"), std::string::npos) << line.message;
  EXPECT_EQ(launcher->productName, "Tavimor");
  // The refused text did not overwrite the stored one, so later readers still get the parameters
  // of the first choice.
  EXPECT_EQ(HttpRequestManager::ReadParameterText(true), R"({"route": "Tavimor"})");
}

TEST_F(OfflineLauncherTest, AnEmptyKeyFileLeftByAnEarlierRunDoesNotStopTheLaunch) {
  fs::create_directories(Persistent());
  // Written before the launcher opens, as a run that stopped between creating the key file and
  // filling it would leave it.
  testing::WriteFile(Persistent() / "playerprefs.key", "");
  LoadSceneManager* launcher = OpenLauncher();
  Transmit(R"({"route": "Sablo", "userId": "u1"})");
  RunFrame();
  EXPECT_EQ(launcher->productName, "Sablo");
  EXPECT_TRUE(Logged(LogType::Warning, "set aside"));
  // A new key of 32 bytes now stands under the usual name, and the text read back below was stored
  // with a usable key.
  EXPECT_EQ(fs::file_size(Persistent() / "playerprefs.key"), 32u);
  EXPECT_EQ(HttpRequestManager::ReadParameterText(true), R"({"route": "Sablo", "userId": "u1"})");
}

TEST_F(OfflineLauncherTest, TheLaunchKeepsTheTextItWasGivenWithoutReadingTheStoreAgain) {
  LoadSceneManager* launcher = OpenLauncher();
  Transmit(R"({"route": "Sablo", "from": "H5", "path": "/sab_lo/playbox", "userId": "u1"})");
  RunFrame();
  ASSERT_EQ(launcher->productName, "Sablo");
  // The key goes: only a getter that decrypted the store again would notice.
  fs::remove(Persistent() / "playerprefs.key");
  // Counted before the getters run, so an error from trying to decrypt without the key would raise
  // the number.
  const std::size_t errors = LinesOf(LogType::Error).size();
  HttpRequestManager* http = HttpRequestManager::Instance();
  EXPECT_EQ(http->GetUserId(), "u1");
  EXPECT_EQ(http->GetAppFrom(), "H5");
  EXPECT_EQ(http->GetRoute(), "Sablo");
  EXPECT_EQ(LinesOf(LogType::Error).size(), errors);
}

// --- the scene's parts ----------------------------------------------------------------------------

// A package whose atlas "UILoadingScene" is missing.
class LauncherWithoutAtlasTest : public OfflineLauncherTest {
 protected:
  // Works on a copy under the test's own directory, because removing the atlas from the shared
  // package would break other tests. The copy is recursive since the atlas lies in a subdirectory.
  void Configure(EngineSettings& settings) override {
    OfflineLauncherTest::Configure(settings);
    const fs::path package = m_root / "package";
    fs::copy(SANDTRAY_TEST_PACKAGE, package, fs::copy_options::recursive);
    fs::remove(package / "Resources" / "UILoadingScene.atlas.json");
    settings.package_path = package.string();
  }
};

TEST_F(LauncherWithoutAtlasTest, AMissingSpriteLeavesTheImageEmptyWithAWarning) {
  LoadSceneManager* launcher = OpenLauncher();
  Transmit(R"({"route": "Tavimor"})");
  RunFrame();
  EXPECT_TRUE(Logged(LogType::Warning, "*****The atlas : UILoadingScene,sprite : 正在获取资源版本信息…, is not found!!!*******"));
  EXPECT_TRUE(Logged(LogType::Warning, "*****The atlas : UILoadingScene,sprite : QuitButton@3x, is not found!!!*******"));
  // The image ends up with no sprite at all, so it does not keep showing an earlier picture under
  // a wrong label.
  EXPECT_EQ(launcher->LoadingLabel_tvm->sprite(), nullptr);
  EXPECT_TRUE(Shown(launcher->tvmGO)) << "the rest of the choice still applies";
}

TEST_F(OfflineLauncherTest, TheLauncherSceneSetsEveryReference) {
  LoadSceneManager* launcher = OpenLauncher();
  ASSERT_NE(launcher, nullptr);
  // As the streamed text is evaluated only on a failure, an empty warning list does no harm here.
  EXPECT_FALSE(Logged(LogType::Warning, "the scene does not set")) << LinesOf(LogType::Warning).front().message;
  EXPECT_NE(launcher->messageManager, nullptr);
  EXPECT_EQ(SpriteName(launcher->my_QuitImage), "QuitButton@3x") << "the quit button has its picture before a choice";
  EXPECT_NE(GameObject::Find("EventSystem"), nullptr);
  EXPECT_TRUE(LinesOf(LogType::Error).empty());
  ASSERT_TRUE(SceneManager::LoadScene("EmptyScene"));
  EXPECT_EQ(ActiveScene(), "EmptyScene");
}

// Downloads limited to 40,000 bytes and 1 s by the settings.
class LimitedLauncherTest : public LauncherTest {
 protected:
  // Writes the whole settings text itself, since the base version would replace it with one that
  // has no limits. The server address must therefore be repeated here.
  void Configure(EngineSettings& settings) override {
    settings.settings_json = R"({"content": {"releaseBase": ")" + m_server.Url("/master/") +
                             R"("}, "downloads": {"maxBytes": 40000, "timeLimitSeconds": 1}})";
  }
};

TEST_F(LimitedLauncherTest, TheSettingsCapADownloadAndLimitItsTime) {
  struct Case {
    const char* what;
    std::size_t size;
    bool stalled;  // the first half arrives, then nothing
    const char* error;
  };
  const Case cases[] = {
      {"a bundle over the cap", 100000, false, "more than the download limit of 40000 bytes"},
      {"a server that stops sending", 30000, true, "Request timeout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The row's index plus 2 gives the versions "2" and "3". Each row thus has its own bundle
    // name, and the stall set for one does not touch the other. This needs `c` to be a reference
    // into the array.
    const std::string version = std::to_string(&c - cases + 2);
    Serve("version.txt", version);
    // The limits act before the body is looked at, so any bytes serve.
    Serve("mainscene_android_" + version, std::string(c.size, 'b'));
    // At 30000 bytes this body stays under the cap of 40000, so only the time limit can end it:
    // 15000 bytes arrive and then nothing more.
    if (c.stalled) Stall("mainscene_android_" + version);
    LoadSceneManager* launcher = OpenLauncher();
    Transmit(R"({"route": "Tavimor"})");
    // Waits up to 10 s, well beyond the 1 s limit, so a slow machine does not fail the test.
    ASSERT_TRUE(RunUntil([&] { return Logged(LogType::Error, c.error); }, 10));
    EXPECT_EQ(ActiveScene(), "LoadingScene");
    EXPECT_EQ(launcher->currentState, 1);
    EXPECT_TRUE(PersistentFiles().empty()) << "no file under any name";
  }
}

class LauncherWithoutContentSettingsTest : public LauncherTest {
 protected:
  // Leaves out the base version, so the server runs but the launcher is given no address for it.
  void Configure(EngineSettings& settings) override { settings.settings_json = "{}"; }
};

TEST_F(LauncherWithoutContentSettingsTest, AMissingServerAddressIsReportedAndNothingIsFetched) {
  LoadSceneManager* launcher = OpenLauncher();
  // The missing key is reported at the start, before any product is chosen; the launch call then
  // brings an error of its own.
  EXPECT_TRUE(Logged(LogType::Error, "content.releaseBase"));
  Transmit(R"({"route": "Tavimor"})");
  RunFrames(5);
  EXPECT_TRUE(Logged(LogType::Error, "no content server address is set"));
  EXPECT_TRUE(TakeRequests().empty());
  EXPECT_EQ(launcher->currentState, 0);
}

}  // namespace
}  // namespace sandtray
