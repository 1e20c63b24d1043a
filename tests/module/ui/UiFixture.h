#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "module/ui/UIManager.h"
#include "platform/scene/SceneManager.h"
#include "tests/support/EngineFixture.h"

namespace sandtray::testing {

// A module engine whose application package is a temporary directory holding the prefab
// fixtures of tests/module/ui/prefabs as built-in templates (Resources), and the main scene
// "MainScene_Sablo" with its "Root" object.
class UiTest : public ModuleTest {
 protected:
  void Configure(EngineSettings& settings) override {
    namespace fs = std::filesystem;
    fs::create_directories(resources());
    fs::copy(fs::path(SANDTRAY_SOURCE_DIR) / "tests/module/ui/prefabs", resources(), fs::copy_options::recursive);
    WriteFile(package() / "Scenes" / "MainScene_Sablo.scene.json", R"({"objects": [{"name": "Root"}]})");
    WriteFile(package() / "Scenes" / "Elsewhere.scene.json", R"({"objects": [{"name": "Root"}]})");
    settings.package_path = package().string();
  }

  std::filesystem::path package() const { return m_root / "package"; }
  std::filesystem::path resources() const { return package() / "Resources"; }

  // A built-in template at `path` (under Resources, without ".prefab.json").
  void AddTemplate(const std::string& path, const std::string& json) {
    WriteFile(resources() / (path + ".prefab.json"), json);
  }

  // Loads the main scene and lets the UI manager build its root on its first frame.
  UIManager& MainScene() {
    EXPECT_TRUE(SceneManager::LoadScene("MainScene_Sablo"));
    UIManager* manager = UIManager::Instance();
    RunFrame();
    EXPECT_NE(manager->UIRoot(), nullptr) << "no UI root was built";
    return *manager;
  }

  int Count(LogType type, const std::string& fragment) const {
    int n = 0;
    for (const LogLine& line : logs)
      if (line.type == type && line.message.find(fragment) != std::string::npos) ++n;
    return n;
  }
};

}  // namespace sandtray::testing
