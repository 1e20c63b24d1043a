#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/scene/Behaviour.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

// Placed in each main scene: at creation, creates the process's component services in a fixed
// order, refreshing the surviving UI manager and bootstrap service first when the main scene is
// entered again.
//
// The services are the types built directly on SingletonBehaviour (their TypeInfo is_service);
// kServiceOrder names them in the order they come up. A name whose type is not registered, or
// is registered but not a service, is skipped; so a service joins in its place as soon as its
// type exists. For each service, in order:
//   - "UIManager" / "AppInitManager": when a scene object of that name exists, its component's
//     RefreshUI() runs (a later entry: the UI root is rebuilt, the start-up chain decides whether
//     it runs again);
//   - the type's CreateInstance (nothing when the service exists);
//   - the line "<type name> CreateInstance" is logged.
// Main thread only.
class Main final : public Behaviour {
  SANDTRAY_TYPE(Main, Behaviour)

 public:
  static constexpr std::array<const char*, 18> kServiceOrder = {
      "HostMessage",         "LoadAssetBundleManager", "UpdateAssetBundleManager", "Logger",
      "UserCtrl",            "LuaManager",             "AudioManager",             "AvatarManager",
      "BgMusicManager",      "CPUManager",             "FPSManager",               "SpriteAtlasManager",
      "WeatherManager",      "HttpRequestManager",     "UIManager",                "AppInitManager",
      "COSTest",             "AssetBundleManager"};

  // Services that are made when first used and never at start-up (the scene-object pool
  // registry). Every service type is in exactly one of the two lists.
  static constexpr std::array<const char*, 1> kMadeOnFirstUse = {"ResourceManager"};

  Main() = default;

  void Awake() override;

  // The registered service types of kServiceOrder, in that order.
  static std::vector<const TypeInfo*> Services();
};

}  // namespace sandtray
