#pragma once

#include "platform/scene/Behaviour.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

// Placed in a scene to start it clean: when its object is created, every loaded bundle is
// unloaded together with every object loaded from it.
class BundleUnloadManager final : public Behaviour {
  SANDTRAY_TYPE(BundleUnloadManager, Behaviour)

 public:
  BundleUnloadManager() = default;
  void Awake() override;
};

}  // namespace sandtray
