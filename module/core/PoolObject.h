#pragma once

#include <string>

#include "platform/scene/Behaviour.h"

namespace sandtray {

// The mark on every copy a Pool hands out: which pool it belongs to and whether it rests there.
// Both are fields, so a copy made from a pooled copy carries them.
class PoolObject : public Behaviour {
  SANDTRAY_TYPE(PoolObject, Behaviour)

 public:
  PoolObject() = default;

  std::string poolName;
  bool isPooled = false;
};

}  // namespace sandtray
