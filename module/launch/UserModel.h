#pragma once

#include <string>

namespace sandtray {

// The user state the launcher leaves for the scripts.
struct UserModel {
  // Bundle name, "_" and version of the scene bundle chosen by the last version check.
  std::string sceneABVersion;
};

}  // namespace sandtray
