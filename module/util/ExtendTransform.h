#pragma once

#include <string>

namespace sandtray {

class Transform;

// Shorthands for one coordinate of a transform's position and for hierarchy chores. Main thread
// only. A null transform is reported (logged error) and left alone; the string query returns "".
class ExtendTransform {
 public:
  // One coordinate of the world position; the other two keep their world values.
  static void SetP_x(Transform* transform, float x);
  static void SetP_y(Transform* transform, float y);
  static void SetP_z(Transform* transform, float z);
  // One coordinate of the local position.
  static void SetLP_x(Transform* transform, float x);
  static void SetLP_y(Transform* transform, float y);
  static void SetLP_z(Transform* transform, float z);
  // Local position zero, local rotation identity, local scale one.
  static void ResetLocal(Transform* transform);
  // As Utility::ClearChild: children's objects destroyed at the end of the frame, detached now.
  static void ClearAllChild(Transform* transform);

  // Names from the root down to `transform`, joined by "/".
  static std::string GetFullHierarchy(const Transform* transform);

 private:
  static void SetWorldAxis(const char* operation, Transform* transform, int axis, float value);
  static void SetLocalAxis(const char* operation, Transform* transform, int axis, float value);
};

}  // namespace sandtray
