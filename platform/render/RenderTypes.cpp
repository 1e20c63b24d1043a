#include "platform/render/Camera.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Primitives.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

// Builds every registered type of this folder, so that documents and scripts find them by name.
// A new type of the folder joins this list (tests/layout checks that none is missing).
void RegisterRenderTypes() {
  RegisterTypes<Camera, Mesh, MeshFilter, MeshRenderer, Light>();
  Primitives::Install();
}

}  // namespace sandtray
