#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/scene/GameObject.h"

namespace sandtray {

class GraphicRaycaster;

// One object hit by a user-interface ray cast.
struct RaycastResult {
  Ref<GameObject> gameObject;        // the object of the graphic hit
  Ref<GraphicRaycaster> module;      // the raycaster of the graphic's canvas
  float distance = 0.0f;             // from the screen plane; 0 on screen-space canvases
  int depth = 0;                     // draw place within its sorting group, higher in front
  int sortingLayer = 0;              // the sorting layer's value (see SortingLayer)
  int sortingOrder = 0;              // the canvas's effective sorting order
  int index = 0;                     // place in the ray cast's result list, 0 the front-most
  glm::vec2 screenPosition{0.0f};    // the pointer position the ray was cast from
  glm::vec3 worldPosition{0.0f};     // where the ray meets the graphic's plane

  bool isValid() const { return gameObject.get() != nullptr; }
  void Clear() { *this = RaycastResult(); }
};

}  // namespace sandtray
