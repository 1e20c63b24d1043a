// The scene and prefab document reader on untrusted text, inside a running engine.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SceneDocument.h"

namespace {

using namespace sandtray;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const auto root = std::filesystem::temp_directory_path() / ("sandtray-fuzz-scene-" + std::to_string(getpid()));
  EngineSettings settings;
  settings.persistent_data_path = (root / "persistent").string();
  settings.temporary_cache_path = (root / "cache").string();
  settings.package_path = (root / "package").string();
  settings.clock = std::make_unique<SimulatedClock>(1.0 / 30.0);
  Debug::SetConsoleOutput(false);
  Engine::Start(std::move(settings));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  std::vector<GameObject*> roots;
  if (SceneDocument::BuildScene(text, "fuzz scene", roots, error)) {
    // Held by handle: destroying one root may destroy another (a component's OnDestroy), and a
    // destroyed object must not be touched again.
    std::vector<Ref<GameObject>> held(roots.begin(), roots.end());
    for (const Ref<GameObject>& root : held)
      if (root) Object::DestroyImmediate(root.get());
  } else if (error.empty()) {
    __builtin_trap();  // a refused document always says why
  }
  error.clear();
  if (GameObject* prefab = SceneDocument::BuildPrefab(text, "fuzz prefab", error)) {
    Object::DestroyImmediate(prefab);
  } else if (error.empty()) {
    __builtin_trap();
  }
  Engine::Current().RunFrame();  // deferred work of what was built (Awake, OnDestroy) runs
  return 0;
}
