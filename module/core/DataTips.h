#pragma once

#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/scene/Behaviour.h"

namespace sandtray {

// A record that scripts keep on placed items (keyframe times with positions, rotations and
// scales, the prefab it came from and two flags). Scripts read and write every field; the native
// side only stores them, reads them from documents and copies them with the object.
class DataTips : public Behaviour {
  SANDTRAY_TYPE(DataTips, Behaviour)

 public:
  DataTips() = default;

  std::vector<float> times;
  std::vector<glm::vec3> pos;
  std::vector<glm::quat> rot;
  std::vector<glm::vec3> scl;
  std::string prefabID;
  bool IsOverlap = false;
  std::string isRise;
};

}  // namespace sandtray
