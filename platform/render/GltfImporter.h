#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace sandtray {

class AssetBundle;
class GameObject;
class Material;
class Mesh;
class Texture2D;

// What importing a model made: a hierarchy of objects under `root` (in the active scene, one
// object per node, with MeshFilter and MeshRenderer where the node has a mesh; a mesh of several
// primitives gets a child object per primitive after the first), and the assets they use, owned
// by the object table.
struct ImportedModel {
  GameObject* root = nullptr;
  std::vector<Mesh*> meshes;
  std::vector<Material*> materials;
  std::vector<Texture2D*> textures;
};

// Reads glTF 2.0 models: binary .glb files, or .gltf JSON text whose buffers and images are
// embedded (data: URIs). A model never reads other files: an external URI is an error.
//
// glTF's right-handed space becomes the engine's left-handed one by mirroring X (positions,
// normals, rotations; triangles are rewound so they keep facing out), and texture coordinates
// are turned to the engine's bottom-left origin. Triangle primitives are read (positions,
// normals, the first texture coordinates, indices; normals are computed when absent); points and
// lines are skipped with a warning. Materials take the base colour factor as "_Color" and the
// base colour texture as "_MainTex" under the shader "Standard".
//
// Every failure (unreadable file, an accessor outside its buffer, an index past the vertices)
// logs one error naming `label` and what was wrong, and leaves nothing made. Main thread only.
class GltfImporter {
 public:
  static std::optional<ImportedModel> Import(std::span<const std::uint8_t> bytes, std::string_view label);
  // A model shipped as a built-in resource: Resources/PATH.bytes (e.g. "Models/boat.glb" finds
  // Resources/Models/boat.glb.bytes), loaded as bytes.
  static std::optional<ImportedModel> FromResources(std::string_view path);
  // A model stored in an asset bundle as a bytes asset of that name.
  static std::optional<ImportedModel> FromBundle(AssetBundle& bundle, std::string_view name);
};

}  // namespace sandtray
