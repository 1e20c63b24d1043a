#pragma once

#include <optional>
#include <string_view>

#include "platform/render/Mesh.h"

namespace sandtray {

class GameObject;

// The built-in shapes, numbered as the engine's. Capsules are not offered.
enum class PrimitiveType { Sphere = 0, Cylinder = 2, Cube = 3, Plane = 4, Quad = 5 };

// Built-in meshes, sized as the engine's: a cube of side 1, a sphere of diameter 1, a cylinder
// of diameter 1 and height 2, all centred on the origin; a plane of 10 x 10 units on the XZ
// plane facing +Y (10 x 10 cells); a quad of 1 x 1 on the XY plane facing -Z (towards a camera
// that looks along +Z). Faces have their own vertices where the surface has an edge, so normals
// are hard there; texture coordinates span 0..1 on each face (the sphere and the cylinder wrap
// once around). Main thread only.
class Primitives {
 public:
  // A new mesh of the shape, owned by the object table, named after it ("Cube").
  static Mesh* CreateMesh(PrimitiveType type);
  // The shared mesh of the shape, made on first use and again after it was destroyed.
  static Mesh* SharedMesh(PrimitiveType type);
  // An object in the active scene with a MeshFilter holding the shared mesh and a MeshRenderer
  // (no material: drawn white), named after the shape.
  static GameObject* CreatePrimitive(PrimitiveType type);

  static std::string_view Name(PrimitiveType type);
  // The shape named "Cube", "Sphere", ... (as Name gives them), or nothing.
  static std::optional<PrimitiveType> FromName(std::string_view name);

  // Lets scene documents name the shared meshes as assets: {"asset": "Primitives/Cube"}. Adds the
  // lookup on the first call only.
  static void Install();
};

}  // namespace sandtray
