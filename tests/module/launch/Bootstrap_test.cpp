// The main scene's start-up: Main's services in order, the bootstrap service's chain on first
// and later entries, the start-up loading window's table, and the exit scene's components.
// The scenes and templates are the real content (content/scenes, content/package); the main
// script is the fixture in tests/module/launch/lua/.
#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module/launch/AppInitManager.h"
#include "module/launch/ExitScenes.h"
#include "module/launch/Main.h"
#include "module/launch/UIStartLoading.h"
#include "module/net/HttpRequestManager.h"
#include "module/ui/UIManager.h"
#include "module/util/EncryptHelper.h"
#include "platform/host/HostChannel.h"
#include "platform/input/Input.h"
#include "platform/runtime/Application.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SceneManager.h"
#include "platform/scene/TypeRegistry.h"
#include "platform/ui/Screen.h"
#include "tests/module/resources/BundleFixture.h"

namespace sandtray::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kScriptKey = "Scr1pt00";
constexpr const char* kMainRan = "bootstrap test: Main ran";

// The real main scenes, exit scene and UI templates in a package of their own, the main script
// shipped in a bundle, and the host's side of the channel recorded.
class BootstrapTest : public BundleTest {
 protected:
  void Configure(EngineSettings& settings) override {
    BundleTest::Configure(settings);
    fs::create_directories(package() / "Scenes");
    settings.settings_json = std::string(R"({"ciphers": {"desKey": "Des0key1", "scriptKey": ")") + kScriptKey + "\"}}";
    const fs::path content = fs::path(SANDTRAY_SOURCE_DIR) / "content";
    for (const char* scene : {"MainScene", "MainScene_Sablo", "MainScene_SabloLive"})
      fs::copy_file(content / "scenes" / (std::string(scene) + ".scene.json"),
                    package() / "Scenes" / (std::string(scene) + ".scene.json"), FileCopy());
    fs::copy_file(content / "package/Scenes/EmptyScene.scene.json", package() / "Scenes/EmptyScene.scene.json", FileCopy());
    for (const char* prefab : {"UIRootHorizontal", "UIStartLoading"})
      fs::copy_file(content / "package/Resources" / (std::string(prefab) + ".prefab.json"),
                    package() / "Resources" / (std::string(prefab) + ".prefab.json"));
    WriteFile(package() / "Scenes/Elsewhere.scene.json", R"({"objects": [{"name": "Root"}]})");
    WriteFile(package() / "Scenes/BackKey.scene.json", R"({"objects": [{"name": "BackKey", "components": [{"type": "Quit"}]}]})");
    // The main script, enciphered as the loader expects it.
    const std::string plain = ReadFile(fs::path(SANDTRAY_SOURCE_DIR) / "tests/module/launch/lua/Main.lua");
    const auto bytes = EncryptHelper::PHDEncrypt(std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()),
                                                 kScriptKey);
    Add("Lua/Main.lua.bytes", {}, AssetFormat::Bytes, std::string(bytes.begin(), bytes.end()));
    Ship();
  }

  void SetUp() override {
    m_records.clear();
    m_host.clear();
    logs.clear();
    BundleTest::SetUp();
    Input::Install();
    HostChannel::Install();
    HostChannel::SetHostCallback([this](const std::string& text) { m_host.push_back(text); });
  }

  void TearDown() override {
    HostChannel::SetHostCallback({});
    BundleTest::TearDown();
    AppInitManager::AppFirstInit = false;
  }

  static fs::copy_options FileCopy() { return fs::copy_options::overwrite_existing; }

  // Loads `scene` and runs frames until the main script ran `runs` times in all (or a bound).
  void Enter(const std::string& scene, int runs) {
    ASSERT_TRUE(SceneManager::LoadScene(scene));
    RunUntil([&] { return Count(LogType::Log, kMainRan) >= runs; });
  }

  int CountAny(const std::string& fragment) const {
    return static_cast<int>(std::count_if(logs.begin(), logs.end(),
                                          [&](const LogLine& l) { return l.message.find(fragment) != std::string::npos; }));
  }

  static int ObjectsNamed(const std::string& name) {
    int n = 0;
    for (Scene* scene : SceneManager::LoadedScenes())
      for (GameObject* root : scene->GetRootGameObjects())
        if (root->name() == name) ++n;
    return n;
  }

  std::vector<std::string> m_host;
};

TEST_F(BootstrapTest, EveryServiceTypeIsInMainsListAndTheListIsInItsOrder) {
  // Every type built directly on SingletonBehaviour must have its place in the start-up order,
  // or be named as one made on first use only; never both.
  auto in = [](const auto& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  for (const TypeInfo* type : TypeRegistry::All()) {
    if (!type->is_service()) continue;
    EXPECT_NE(in(Main::kServiceOrder, type->name), in(Main::kMadeOnFirstUse, type->name))
        << type->name << " must be in exactly one of Main's lists";
  }
  // Services() keeps the list's order and holds only services.
  std::vector<const TypeInfo*> services = Main::Services();
  ASSERT_FALSE(services.empty());
  std::size_t last = 0;
  for (const TypeInfo* type : services) {
    EXPECT_TRUE(type->is_service()) << type->name;
    const auto at = static_cast<std::size_t>(
        std::find(Main::kServiceOrder.begin(), Main::kServiceOrder.end(), type->name) - Main::kServiceOrder.begin());
    EXPECT_GE(at, last) << type->name << " is out of order";
    last = at;
  }
  // Plain components are not services, so the host message component is skipped.
  ASSERT_NE(TypeRegistry::Find("HostMessage"), nullptr);
  EXPECT_FALSE(TypeRegistry::Find("HostMessage")->is_service());
  EXPECT_FALSE(TypeRegistry::Find("Main")->is_service());
}

TEST_F(BootstrapTest, FirstEntryCreatesTheServicesInOrderAndRunsOneChainToMain) {
  Enter("MainScene_Sablo", 1);
  ASSERT_EQ(Count(LogType::Log, kMainRan), 1) << "Main did not run";
  AppInitManager* init = AppInitManager::Instance();
  EXPECT_EQ(init->chainsStarted(), 1);
  EXPECT_EQ(init->stage(), AppInitManager::Stage::kMainRunning);
  EXPECT_EQ(CountAny(AppInitManager::kNoRemoteConsole), 1);
  // Main ran with the loading window as the current state.
  EXPECT_EQ(Count(LogType::Log, std::string(kMainRan) + " in state UIStartLoading"), 1);
  EXPECT_EQ(Screen::sleepTimeout(), Screen::kSleepNeverSleep);

  // One "<name> CreateInstance" line per service, in Main's order, and one object each.
  std::vector<std::string> created;
  for (const LogLine& line : logs)
    if (line.message.size() > 15 && line.message.ends_with(" CreateInstance")) created.push_back(line.message);
  std::vector<std::string> expected;
  for (const TypeInfo* type : Main::Services()) expected.push_back(type->name + " CreateInstance");
  EXPECT_EQ(created, expected);
  for (const TypeInfo* type : Main::Services()) EXPECT_EQ(ObjectsNamed(type->name), 1) << type->name;
  EXPECT_TRUE(LinesOf(LogType::Error).empty()) << LinesOf(LogType::Error).front().message;
}

TEST_F(BootstrapTest, ReEntryRunsTheChainAgainOnlyWhileAppFirstInitIsFalse) {
  struct Case {
    bool appFirstInit;
    int chains;    // chains started after the second entry
    int mainRuns;  // main script runs in all
  };
  const Case cases[] = {{false, 2, 2}, {true, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.appFirstInit ? "AppFirstInit true" : "AppFirstInit false");
    TearDown();
    SetUp();
    Enter("MainScene_Sablo", 1);
    ASSERT_EQ(Count(LogType::Log, kMainRan), 1);
    GameObject* firstRoot = UIManager::Instance()->UIRoot();
    ASSERT_NE(firstRoot, nullptr);

    // The user leaves (the exit scene tells the host) and opens the product again.
    ASSERT_TRUE(SceneManager::LoadScene("EmptyScene"));
    AppInitManager::AppFirstInit = c.appFirstInit;
    Enter("MainScene_Sablo", c.mainRuns);
    RunFrames(3);

    EXPECT_EQ(AppInitManager::Instance()->chainsStarted(), c.chains);
    EXPECT_EQ(Count(LogType::Log, kMainRan), c.mainRuns);
    EXPECT_EQ(CountAny(AppInitManager::kNoRemoteConsole), 1) << "the console note is written once";
    // The surviving UI manager built a new root in the new scene either way.
    UIManager* ui = UIManager::Instance();
    ASSERT_NE(ui->UIRoot(), nullptr);
    EXPECT_EQ(ui->currentScene(), "MainScene_Sablo");
    EXPECT_EQ(ui->UIRoot()->scene(), &SceneManager::GetActiveScene());
    for (const TypeInfo* type : Main::Services()) EXPECT_EQ(ObjectsNamed(type->name), 1) << type->name;
    EXPECT_EQ(m_host, std::vector<std::string>{"Quit"});
  }
}

TEST_F(BootstrapTest, AChainStartedAnewWhileOneWaitsRunsMainOnce) {
  ASSERT_TRUE(SceneManager::LoadScene("MainScene_Sablo"));
  RunFrame();
  AppInitManager* init = AppInitManager::Instance();
  ASSERT_EQ(init->stage(), AppInitManager::Stage::kDependencyInfo) << "the first chain should still be waiting";
  init->RefreshUI();
  RunUntil([&] { return Count(LogType::Log, kMainRan) >= 1; });
  RunFrames(30);
  EXPECT_EQ(init->chainsStarted(), 2);
  EXPECT_EQ(Count(LogType::Log, kMainRan), 1);
  EXPECT_EQ(init->stage(), AppInitManager::Stage::kMainRunning);
}

TEST_F(BootstrapTest, AnotherReaderOfTheDependencyInformationDoesNotStallTheChain) {
  // A resource update asks the bundle manager for the same files while the chain waits for them.
  ASSERT_TRUE(SceneManager::LoadScene("MainScene_Sablo"));
  RunFrame();
  ASSERT_EQ(AppInitManager::Instance()->stage(), AppInitManager::Stage::kDependencyInfo);
  int updateCalls = 0;
  AssetBundleManager::Instance()->Init([&] { ++updateCalls; });
  RunUntil([&] { return Count(LogType::Log, kMainRan) >= 1 && updateCalls >= 1; });
  RunFrames(30);
  EXPECT_EQ(updateCalls, 1);
  EXPECT_EQ(Count(LogType::Log, kMainRan), 1);
}

TEST_F(BootstrapTest, TheChainStopsWhereItIsWhenTheDependencySetsNeverGetReady) {
  struct Case {
    const char* what;
    const char* file;  // in the bundle cache directory
    const char* text;
  };
  const Case cases[] = {
      {"a version file that is not a number", "version.all", "seven"},
      {"a damaged dependency file", "dep.all", "ABDT\nnot a record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    WriteFile(cacheDir() / c.file, c.text);
    ASSERT_TRUE(SceneManager::LoadScene("MainScene_Sablo"));
    AppInitManager* init = AppInitManager::Instance();
    RunUntil([&] { return Logged(LogType::Error, "the start-up chain stops"); });
    RunFrames(30);
    EXPECT_EQ(init->stage(), AppInitManager::Stage::kDependencySets);
    EXPECT_EQ(Count(LogType::Log, kMainRan), 0);
    EXPECT_EQ(Count(LogType::Error, "AppInitManager: the dependency sets could not be built"), 1);
    // The loading window stays open.
    EXPECT_EQ(UIManager::Instance()->CurrentStatusUI(), "UIStartLoading");
    UIBaseInit* window = UIManager::Instance()->Factory().GetUIFromPool("UIStartLoading");
    ASSERT_NE(window, nullptr);
    EXPECT_NE(dynamic_cast<UIStartLoading*>(window), nullptr);
    EXPECT_TRUE(window->gameObject()->activeInHierarchy());
  }
}

TEST_F(BootstrapTest, TheStartLoadingWindowShowsTheProductsChildren) {
  struct Case {
    const char* scene;
    const char* parameters;        // the host's parameter text
    std::array<bool, 5> shown;     // 背景tvm, 背景sx, Titletvm, Titlesx, 沙盘loading_new
  };
  const Case cases[] = {
      {"MainScene", R"({"route": "Tavimor", "from": "message"})", {true, false, true, false, false}},
      {"MainScene_Sablo", R"({"route": "Sablo", "from": "message"})", {false, false, false, false, true}},
      {"MainScene_Sablo", R"({"route": "Sablo", "from": "mine_page"})", {false, false, false, false, true}},
      {"MainScene_Sablo", R"({"route": "Sablo", "from": "hepan_dialog"})", {false, false, false, false, true}},
      {"MainScene_Sablo", R"({"route": "Sablo", "from": "H5", "path": "/sab_lo/playbox"})", {false, false, false, false, true}},
      {"MainScene_Sablo", R"({"route": "Sablo", "from": "H5", "path": "/elsewhere"})", {false, true, false, true, false}},
      {"MainScene_Sablo", R"({"route": "Sablo", "from": ""})", {false, true, false, true, false}},
      {"MainScene_SabloLive", R"({"route": "SabloLive", "from": ""})", {false, false, false, false, true}},
      {"MainScene_SabloLive", R"({"route": "SabloLive", "from": "message"})", {false, true, false, true, false}},
      // The host's route decides the style, not the scene.
      {"MainScene_SabloLive", R"({"route": "Tavimor", "from": ""})", {false, true, false, true, false}},
      // Another scene leaves the template's children as they are (all hidden there).
      {"Elsewhere", R"({"route": "Sablo", "from": "message"})", {false, false, false, false, false}},
  };
  HttpRequestManager* parameters = HttpRequestManager::Instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scene) + " " + c.parameters);
    ASSERT_TRUE(parameters->TakeParameterText(c.parameters));
    ASSERT_TRUE(SceneManager::LoadScene(c.scene));
    UIManager* ui = UIManager::Instance();
    ui->RefreshUI();
    UIStartLoading* window = UIBaseInit::CreateUI<UIStartLoading>(static_cast<Transform*>(nullptr));
    ASSERT_NE(window, nullptr);
    for (std::size_t i = 0; i < UIStartLoading::kChildren.size(); ++i) {
      Transform* child = window->transform()->Find(UIStartLoading::kChildren[i]);
      ASSERT_NE(child, nullptr) << UIStartLoading::kChildren[i];
      EXPECT_EQ(child->gameObject()->activeSelf(), c.shown[i]) << UIStartLoading::kChildren[i];
    }
  }
  EXPECT_TRUE(LinesOf(LogType::Error).empty()) << LinesOf(LogType::Error).front().message;
}

TEST_F(BootstrapTest, TheExitSceneTellsTheHostAndTheHostBringsTheMainSceneBack) {
  for (const char* argument : {"", "ignored text"}) {
    SCOPED_TRACE(std::string("argument '") + argument + "'");
    m_host.clear();
    // The test quit button goes to the empty scene, which tells the host the user quit.
    ASSERT_TRUE(SceneManager::LoadScene("MainScene_Sablo"));
    GameObject* button = GameObject::Create("TestButton");
    button->AddComponent<HostMessage>();
    TestManager* test = button->AddComponent<TestManager>();
    EXPECT_NE(test->messageManager(), nullptr);
    test->TestQuitButtonPressed();
    ASSERT_TRUE(RunUntil([] { return SceneManager::GetActiveScene().name() == "EmptyScene"; }, 20));
    EXPECT_EQ(m_host, std::vector<std::string>{"Quit"});
    // The host's named call reaches the exit scene's manager and loads "MainScene".
    ASSERT_TRUE(HostChannel::Call("EmptySceneManager", "ReloadMainScene", argument));
    ASSERT_TRUE(RunUntil([] { return SceneManager::GetActiveScene().name() == "MainScene"; }, 20));
  }
}

TEST_F(BootstrapTest, TheBackKeyQuitsTheApplication) {
  ASSERT_TRUE(SceneManager::LoadScene("BackKey"));
  struct Case {
    KeyCode key;
    bool quits;
  };
  for (const Case& c : {Case{KeyCode::Space, false}, Case{KeyCode::Escape, true}}) {
    SCOPED_TRACE(std::string(Input::KeyCodeName(c.key)));
    ASSERT_TRUE(Input::FeedKey(c.key, true));
    RunFrame();
    EXPECT_EQ(Application::quitRequested(), c.quits);
    ASSERT_TRUE(Input::FeedKey(c.key, false));
  }
}

TEST_F(BootstrapTest, AnExitSceneWithoutAHostMessageComponentSaysSo) {
  GameObject* object = GameObject::Create("Bare");
  object->AddComponent<EmptySceneManager>();
  EXPECT_TRUE(Logged(LogType::Error, "EmptySceneManager: the object 'Bare' has no HostMessage component"));
  EXPECT_TRUE(m_host.empty());
}

}  // namespace
}  // namespace sandtray::testing
