#pragma once

#include <string>

namespace sandtray {

// What the launcher loads for the chosen product: empty until a product is chosen.
struct Scenedata {
  // The scene loaded out of the scene bundle.
  std::string SceneName;
  // File name of the scene bundle; the version check appends "_" and the version when the
  // bundle must be downloaded.
  std::string MainSceneABName;
  // Name of the product's version file in the remote scene directory.
  std::string versonName;
  // Local directory of scene bundles: the persistent data directory followed by "/".
  std::string ab_Path;
};

}  // namespace sandtray
