#pragma once

#include <chrono>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module/resources/AssetBundleData.h"
#include "module/resources/AssetBundleDataBinaryWriter.h"
#include "module/resources/AssetBundleDataWriter.h"
#include "module/resources/AssetBundleManager.h"
#include "module/resources/BundleNaming.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetBundleWriter.h"
#include "platform/assets/Texture2D.h"
#include "platform/runtime/Application.h"
#include "tests/support/EngineFixture.h"

namespace sandtray::testing {

// A module engine whose application package is a temporary directory: tests put bundles into
// its "AssetBundles" directory (one asset each, named by the asset path) and write the shipped
// "dep.all" and "version.all" beside them.
class BundleTest : public ModuleTest {
 protected:
  void Configure(EngineSettings& settings) override {
    std::filesystem::create_directories(shipped());
    std::filesystem::create_directories(package() / "Resources");
    settings.package_path = package().string();
  }

  std::filesystem::path package() const { return m_root / "package"; }
  std::filesystem::path shipped() const { return package() / "AssetBundles"; }
  std::filesystem::path cacheDir() const { return m_root / "persistent" / "AssetBundles"; }

  // A record and its bundle file for the asset at `path`; dependencies are asset paths.
  AssetBundleData& Add(const std::string& path, const std::vector<std::string>& deps = {},
                       AssetFormat format = AssetFormat::Text, const std::string& content = "",
                       AssetBundleExportType kind = AssetBundleExportType::Asset) {
    AssetBundleData record;
    record.debugName = path;
    record.fullName = BundleFullName(path);
    record.shortName = ToLowerAscii(path.substr(path.rfind('/') + 1));
    record.hash = "h-" + record.fullName.substr(0, 8);
    record.compositeType = kind;
    for (const std::string& dep : deps) record.dependencies.push_back(BundleFullName(dep));
    AssetBundleWriter writer;
    EXPECT_TRUE(writer.Add(path, format, content.empty() ? "text of " + path : content)) << writer.error();
    EXPECT_TRUE(writer.Write((shipped() / record.fullName).string(), BundleForm::Runtime)) << writer.error();
    m_records.push_back(record);
    return m_records.back();
  }

  // Bytes of a w x h image (".png" or ".jpg" by `extension`).
  static std::string Image(const std::string& extension, int w = 4, int h = 4) {
    Texture2D texture(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) texture.SetPixel32(x, y, {40, 80, 120, 255});
    auto bytes = extension == ".png" ? texture.EncodeToPNG() : texture.EncodeToJPG(90);
    return std::string(bytes.begin(), bytes.end());
  }

  // Writes the shipped dependency file (text or binary form) and version file.
  void Ship(bool binary = false, const std::string& version = "7") {
    const std::string path = (shipped() / "dep.all").string();
    if (binary)
      AssetBundleDataBinaryWriter().Save(path, m_records);
    else
      AssetBundleDataWriter().Save(path, m_records);
    WriteFile(shipped() / "version.all", version);
  }

  // The bundle manager after it read the shipped files.
  AssetBundleManager& Manager() {
    AssetBundleManager* manager = AssetBundleManager::Instance();
    bool ready = false;
    manager->Init([&ready] { ready = true; });
    RunUntil([&ready] { return ready; });
    EXPECT_TRUE(ready) << "the shipped files were not read";
    return *manager;
  }

  // Runs frames until `done` or `frames` have run. Reads and opens run on threads of their own:
  // they get a moment between simulated frames.
  template <class Pred>
  bool RunUntil(Pred done, int frames = 5000) {
    for (int i = 0; i < frames && !done(); ++i) {
      RunFrame();
      if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  int Count(LogType type, const std::string& fragment) const {
    int n = 0;
    for (const LogLine& line : logs)
      if (line.type == type && line.message.find(fragment) != std::string::npos) ++n;
    return n;
  }

  std::vector<AssetBundleData> m_records;
};

}  // namespace sandtray::testing
