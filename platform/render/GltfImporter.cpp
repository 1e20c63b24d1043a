/*
 * Turns a glTF 2.0 model held in memory, binary or JSON, into textures, materials, meshes and a
 * tree of game objects. Import lets tinygltf parse the bytes, with callbacks that refuse outside
 * files and leave images encoded, then hands the parsed model to a Builder. The Builder works from
 * images up to nodes, since each stage looks up the results of the one before by glTF index, and
 * mirrors X on the way because the engine's space has the other handedness. Bad data throws
 * ModelError; Import then destroys what was made, logs the reason and returns nothing.
 */
#include "platform/render/GltfImporter.h"

#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

#include <tiny_gltf.h>

#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/Material.h"
#include "platform/assets/Resources.h"
#include "platform/assets/TextAsset.h"
#include "platform/assets/Texture2D.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/runtime/Debug.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"

namespace sandtray {
namespace {

// A fault in the model's data; caught by Import, which reports it and undoes what was made.
struct ModelError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Models are read from memory only: any file an URI would name is refused. Every name "exists",
// so that the loader asks to read it and reports the refusal below rather than "not found".
bool AnyFileExists(const std::string&, void*) { return true; }
// Leaves the path as the loader gives it, so the refusal in NoRead names that same path.
std::string SamePath(const std::string& path, void*) { return path; }
bool NoRead(std::vector<unsigned char>*, std::string* err, const std::string& path, void*) {
  // Appended, so that messages the loader has already gathered stay.
  if (err) *err += "external file '" + path + "' is not read (embed buffers and images)";
  return false;
}
bool NoWrite(std::string*, const std::string&, const std::vector<unsigned char>&, void*) { return false; }

// Keeps the encoded image bytes; they are decoded into Texture2D afterwards.
bool KeepImageBytes(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
                    const unsigned char* bytes, int size, void*) {
  // Copied, because the pointer is only lent for the length of the call.
  image->image.assign(bytes, bytes + size);
  // Tells tinygltf that the data is the encoded file, not pixels.
  image->as_is = true;
  return true;
}

// Where an accessor's elements lie, checked against the buffer.
struct View {
  // Points into the model's buffer without owning it, so a View must not outlive the model.
  const unsigned char* data = nullptr;
  std::size_t count = 0;
  // Bytes from the start of one element to the start of the next; larger than the element when
  // attributes are interleaved.
  std::size_t stride = 0;
  int component_type = 0;
  int components = 0;
  bool normalized = false;
};

int ComponentSize(int type) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_INT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    // Zero marks an unknown type, which Access refuses before a View gets out.
    default: return 0;
  }
}

// Follows accessor, buffer view and buffer by index and throws ModelError at the first link that
// does not exist. `what` names the part of the model being read, for the message.
View Access(const tinygltf::Model& model, int index, const std::string& what) {
  if (index < 0 || index >= static_cast<int>(model.accessors.size()))
    throw ModelError(what + ": accessor " + std::to_string(index) + " does not exist");
  const auto& accessor = model.accessors[index];
  if (accessor.bufferView < 0 || accessor.bufferView >= static_cast<int>(model.bufferViews.size()))
    throw ModelError(what + ": accessor " + std::to_string(index) + " has no buffer view (sparse accessors are not read)");
  const auto& view = model.bufferViews[accessor.bufferView];
  if (view.buffer < 0 || view.buffer >= static_cast<int>(model.buffers.size()))
    throw ModelError(what + ": buffer view " + std::to_string(accessor.bufferView) + " names no buffer");
  const auto& buffer = model.buffers[view.buffer];
  View out;
  out.component_type = accessor.componentType;
  out.components = tinygltf::GetNumComponentsInType(accessor.type);
  out.normalized = accessor.normalized;
  out.count = accessor.count;
  const int size = ComponentSize(accessor.componentType);
  if (size == 0 || out.components <= 0) throw ModelError(what + ": accessor " + std::to_string(index) + " has an unknown type");
  const std::size_t element = static_cast<std::size_t>(size) * out.components;
  // A stride of 0 means tightly packed: three floats then give 12.
  out.stride = view.byteStride ? view.byteStride : element;
  const std::size_t start = view.byteOffset + accessor.byteOffset;
  // The last element needs only its own bytes, not a full stride: 3 elements of 12 bytes at stride
  // 16 end at 16 * 2 + 12 = 44, not 48. An empty accessor is handled apart because count - 1 would
  // wrap around.
  const std::size_t end = out.count == 0 ? start : start + out.stride * (out.count - 1) + element;
  if (end > view.byteOffset + view.byteLength || end > buffer.data.size())
    throw ModelError(what + ": accessor " + std::to_string(index) + " reaches past its buffer");
  out.data = buffer.data.data() + start;
  return out;
}

// Reads one number of one element as a float. It does not compare `element` or `c` with the View,
// so callers stay below its count and components.
float Component(const View& v, std::size_t element, int c) {
  const unsigned char* p = v.data + element * v.stride + static_cast<std::size_t>(c) * ComponentSize(v.component_type);
  switch (v.component_type) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
      float f;
      // Copied byte by byte because the data need not be aligned for a float; the integer reads do
      // the same.
      std::memcpy(&f, p, 4);
      return f;
    }
    // Normalized integers stand for 0..1: a byte of 51 becomes 0.2. Otherwise the number is taken
    // as it is.
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return v.normalized ? *p / 255.0f : *p;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      std::uint16_t s;
      std::memcpy(&s, p, 2);
      return v.normalized ? s / 65535.0f : s;
    }
    default: throw ModelError("component type " + std::to_string(v.component_type) + " is not read for vertex data");
  }
}

std::vector<glm::vec3> ReadVec3(const tinygltf::Model& model, int index, const std::string& what) {
  const View v = Access(model, index, what);
  // Tested before the loop, which reads components 0 to 2 of each element.
  if (v.components != 3) throw ModelError(what + ": expected 3 components, found " + std::to_string(v.components));
  std::vector<glm::vec3> out(v.count);
  for (std::size_t i = 0; i < v.count; ++i) out[i] = {Component(v, i, 0), Component(v, i, 1), Component(v, i, 2)};
  return out;
}

std::vector<glm::vec2> ReadVec2(const tinygltf::Model& model, int index, const std::string& what) {
  const View v = Access(model, index, what);
  if (v.components != 2) throw ModelError(what + ": expected 2 components, found " + std::to_string(v.components));
  std::vector<glm::vec2> out(v.count);
  for (std::size_t i = 0; i < v.count; ++i) out[i] = {Component(v, i, 0), Component(v, i, 1)};
  return out;
}

// Indices are read as whole numbers, not through Component, since a float cannot hold every 32-bit
// value exactly.
std::vector<int> ReadIndices(const tinygltf::Model& model, int index, const std::string& what) {
  const View v = Access(model, index, what);
  std::vector<int> out(v.count);
  for (std::size_t i = 0; i < v.count; ++i) {
    const unsigned char* p = v.data + i * v.stride;
    std::uint32_t value = 0;
    switch (v.component_type) {
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: value = *p; break;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        std::uint16_t s;
        std::memcpy(&s, p, 2);
        value = s;
        break;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: std::memcpy(&value, p, 4); break;
      default: throw ModelError(what + ": indices of component type " + std::to_string(v.component_type));
    }
    // An index above 2147483647 turns negative here and is refused by the range test in
    // MakeMeshes.
    out[i] = static_cast<int>(value);
  }
  return out;
}

// Builds the engine objects, keeping everything it made so that a failure can undo it.
class Builder {
 public:
  // Keeps a reference to the model, which must outlive the Builder.
  Builder(const tinygltf::Model& model, std::string label) : m_model(model), m_label(std::move(label)) {}

  ImportedModel Build() {
    // One texture per image, in order, so a glTF image index is also an index into the result.
    // Materials rely on this, as meshes rely on the materials and nodes on the meshes, so these
    // loops cannot change places.
    for (std::size_t i = 0; i < m_model.images.size(); ++i) m_result.textures.push_back(Image(i));
    for (const auto& material : m_model.materials) m_result.materials.push_back(MakeMaterial(material));
    for (std::size_t i = 0; i < m_model.meshes.size(); ++i) m_primitives.push_back(MakeMeshes(i));
    m_result.root = Keep(GameObject::Create(m_label));
    // A negative default scene means none was named; the first one is used.
    int scene = m_model.defaultScene >= 0 ? m_model.defaultScene : 0;
    // An index past the list takes the other branch too, as a model without scenes does.
    if (scene < static_cast<int>(m_model.scenes.size())) {
      for (int node : m_model.scenes[scene].nodes) Node(node, m_result.root->transform(), 0);
    } else {
      // No scene: every node that is no other's child is a root.
      std::vector<bool> child(m_model.nodes.size());
      // A child index out of range is passed over here; Node throws if it reaches it.
      for (const auto& n : m_model.nodes)
        for (int c : n.children)
          if (c >= 0 && c < static_cast<int>(child.size())) child[c] = true;
      for (std::size_t i = 0; i < child.size(); ++i)
        if (!child[i]) Node(static_cast<int>(i), m_result.root->transform(), 0);
    }
    return m_result;
  }

  // Destroys whatever was made (after a failure).
  void Undo() {
    // Newest first: node objects go before the root, and meshes, materials and textures after the
    // objects that use them.
    for (auto it = m_made.rbegin(); it != m_made.rend(); ++it)
      if (*it) Object::DestroyImmediate(it->get());
  }

 private:
  // Every object goes through here as soon as it is created, so that a throw in the next statement
  // still leaves it on the list for Undo.
  template <class T>
  T* Keep(T* object) {
    m_made.push_back(Ref<Object>(object));
    return object;
  }

  Texture2D* Image(std::size_t index) {
    const auto& image = m_model.images[index];
    auto* texture = Keep(Object::New<Texture2D>());
    texture->SetName(image.name.empty() ? m_label + "/image" + std::to_string(index) : image.name);
    const std::string source = m_label + " image " + std::to_string(index);
    // No bytes means the loader could not supply the image, for example because it lay in an
    // outside file.
    if (image.image.empty() || !texture->LoadImage(image.image, source))
      throw ModelError("image " + std::to_string(index) + " could not be decoded");
    return texture;
  }

  // Takes over the base colour and its texture; the other glTF material values are not read.
  Material* MakeMaterial(const tinygltf::Material& source) {
    auto* material = Keep(Object::New<Material>("Standard"));
    material->SetName(source.name);
    const auto& pbr = source.pbrMetallicRoughness;
    const auto& f = pbr.baseColorFactor;
    // Any other length leaves the colour the new material started with.
    if (f.size() == 4)
      material->SetColor(Color{static_cast<float>(f[0]), static_cast<float>(f[1]), static_cast<float>(f[2]),
                               static_cast<float>(f[3])});
    const int texture = pbr.baseColorTexture.index;
    if (texture >= 0) {
      if (texture >= static_cast<int>(m_model.textures.size()))
        throw ModelError("material '" + source.name + "' names texture " + std::to_string(texture) + ", which does not exist");
      // A material names a texture, and that names an image: texture 2 with source 0 uses the
      // first image. The result list goes by image, hence the extra step.
      const int image = m_model.textures[texture].source;
      if (image < 0 || image >= static_cast<int>(m_result.textures.size()))
        throw ModelError("texture " + std::to_string(texture) + " names no image");
      material->SetMainTexture(m_result.textures[image]);
    }
    return material;
  }

  // One engine mesh (and its material, or null) per triangle primitive.
  std::vector<std::pair<Mesh*, Material*>> MakeMeshes(std::size_t index) {
    const auto& source = m_model.meshes[index];
    std::vector<std::pair<Mesh*, Material*>> out;
    for (std::size_t p = 0; p < source.primitives.size(); ++p) {
      const auto& primitive = source.primitives[p];
      const std::string what = "mesh " + std::to_string(index) + " ('" + source.name + "') primitive " + std::to_string(p);
      // Points, lines, strips and fans cost a warning, not the import, so the returned list can be
      // shorter than the primitives, or empty.
      if (primitive.mode != TINYGLTF_MODE_TRIANGLES) {
        Debug::LogWarning("glTF '" + m_label + "': " + what + " is not made of triangles and is skipped");
        continue;
      }
      auto position = primitive.attributes.find("POSITION");
      if (position == primitive.attributes.end()) throw ModelError(what + " has no POSITION");
      auto vertices = ReadVec3(m_model, position->second, what + " POSITION");
      // glTF is right-handed and the engine left-handed: (1, 2, 3) becomes (-1, 2, 3). Normals and
      // node poses must follow the same mirror, or parts and shading would not fit together.
      for (auto& v : vertices) v.x = -v.x;
      std::vector<int> triangles;
      if (primitive.indices >= 0) {
        triangles = ReadIndices(m_model, primitive.indices, what + " indices");
      } else {
        // Without indices the vertices form triangles in the order they come: 0 1 2, then 3 4 5.
        for (std::size_t i = 0; i < vertices.size(); ++i) triangles.push_back(static_cast<int>(i));
      }
      if (triangles.size() % 3 != 0) throw ModelError(what + " has " + std::to_string(triangles.size()) + " indices, not a multiple of 3");
      // Done before the mesh sees the indices, so that it is given only ones that name a vertex.
      for (int i : triangles)
        if (i < 0 || i >= static_cast<int>(vertices.size()))
          throw ModelError(what + " indexes vertex " + std::to_string(i) + " of " + std::to_string(vertices.size()));
      // Mirroring turns the winding: swap two corners of every triangle.
      for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) std::swap(triangles[t + 1], triangles[t + 2]);

      auto* mesh = Keep(Object::New<Mesh>());
      // The number is the primitive's place in the glTF mesh, so a skipped one leaves a gap:
      // Body_0, Body_2.
      mesh->SetName(source.primitives.size() > 1 ? source.name + "_" + std::to_string(p) : source.name);
      // Taken now because the vertices are moved away on the next line, and normals and texture
      // coordinates are compared with it later.
      const std::size_t count = vertices.size();
      mesh->SetVertices(std::move(vertices));
      mesh->SetTriangles(std::move(triangles));
      if (auto normal = primitive.attributes.find("NORMAL"); normal != primitive.attributes.end()) {
        auto normals = ReadVec3(m_model, normal->second, what + " NORMAL");
        for (auto& n : normals) n.x = -n.x;
        if (normals.size() != count) throw ModelError(what + " has " + std::to_string(normals.size()) + " normals for " + std::to_string(count) + " vertices");
        mesh->SetNormals(std::move(normals));
      } else {
        // Needs the vertices and the swapped triangles in place, since normals follow from the
        // winding.
        mesh->RecalculateNormals();
      }
      if (auto uv = primitive.attributes.find("TEXCOORD_0"); uv != primitive.attributes.end()) {
        auto coords = ReadVec2(m_model, uv->second, what + " TEXCOORD_0");
        // glTF measures v downwards from the top of the image, so it is turned over: 0.25 becomes
        // 0.75.
        for (auto& c : coords) c.y = 1.0f - c.y;
        if (coords.size() != count) throw ModelError(what + " has " + std::to_string(coords.size()) + " texture coordinates for " + std::to_string(count) + " vertices");
        mesh->SetUV(std::move(coords));
      }
      // Stays null when the primitive names no material.
      Material* material = nullptr;
      if (primitive.material >= 0) {
        if (primitive.material >= static_cast<int>(m_result.materials.size()))
          throw ModelError(what + " names material " + std::to_string(primitive.material) + ", which does not exist");
        material = m_result.materials[primitive.material];
      }
      // The result lists the meshes flat; the returned pairs stay grouped by glTF mesh, which is
      // how Node looks them up.
      m_result.meshes.push_back(mesh);
      out.emplace_back(mesh, material);
    }
    return out;
  }

  // Makes the object for one node, then its children, depth first. The object is parented before
  // its pose is set, so the values count relative to the parent.
  void Node(int index, Transform* parent, int depth) {
    if (index < 0 || index >= static_cast<int>(m_model.nodes.size())) throw ModelError("node " + std::to_string(index) + " does not exist");
    // A node graph with a cycle would recurse for ever.
    if (depth > static_cast<int>(m_model.nodes.size())) throw ModelError("the node hierarchy has a cycle");
    const auto& node = m_model.nodes[index];
    GameObject* object = Keep(GameObject::Create(node.name.empty() ? "node" + std::to_string(index) : node.name));
    Transform* t = object->transform();
    t->SetParent(parent, false);
    glm::vec3 position(0.0f), scale(1.0f);
    // glm takes w first, so this is no rotation.
    glm::quat rotation(1, 0, 0, 0);
    // A matrix takes precedence over separate translation, rotation and scale.
    if (node.matrix.size() == 16) {
      glm::mat4 m;
      // Both sides store columns first, so the numbers are copied straight across.
      for (int i = 0; i < 16; ++i) glm::value_ptr(m)[i] = static_cast<float>(node.matrix[i]);
      glm::vec3 skew;
      glm::vec4 perspective;
      // Skew and perspective are asked for by the call but dropped, as a Transform is given only
      // position, rotation and scale.
      glm::decompose(m, scale, rotation, position, skew, perspective);
    } else {
      if (node.translation.size() == 3) position = {node.translation[0], node.translation[1], node.translation[2]};
      // glTF stores x, y, z, w while glm's constructor wants w first.
      if (node.rotation.size() == 4)
        rotation = glm::quat(static_cast<float>(node.rotation[3]), static_cast<float>(node.rotation[0]),
                             static_cast<float>(node.rotation[1]), static_cast<float>(node.rotation[2]));
      if (node.scale.size() == 3) scale = {node.scale[0], node.scale[1], node.scale[2]};
    }
    // Mirrored X: positions negate x, rotations keep their angle about a mirrored axis.
    t->SetLocalPosition({-position.x, position.y, position.z});
    // A turn about X stays and one about Y or Z reverses: 90 degrees about Y, (0.707, 0, 0.707, 0)
    // with w first, becomes -90 degrees, (0.707, 0, -0.707, 0).
    t->SetLocalRotation(glm::quat(rotation.w, rotation.x, -rotation.y, -rotation.z));
    // Scale needs no change: mirroring X before and after a scale along the axes cancels out.
    t->SetLocalScale(scale);
    if (node.mesh >= 0) {
      if (node.mesh >= static_cast<int>(m_primitives.size())) throw ModelError("node " + std::to_string(index) + " names mesh " + std::to_string(node.mesh) + ", which does not exist");
      const auto& parts = m_primitives[node.mesh];
      for (std::size_t p = 0; p < parts.size(); ++p) {
        GameObject* holder = object;
        // The first part sits on the node's own object and each further one on an extra child:
        // three parts give the node and two holders.
        if (p > 0) {
          holder = Keep(GameObject::Create(parts[p].first->name()));
          holder->transform()->SetParent(t, false);
        }
        holder->AddComponent<MeshFilter>()->SetMesh(parts[p].first);
        holder->AddComponent<MeshRenderer>()->SetMaterial(parts[p].second);
      }
    }
    // The depth grows by one per level; a tree without cycles cannot get deeper than its number of
    // nodes, which is what the test above relies on.
    for (int child : node.children) Node(child, t, depth + 1);
  }

  const tinygltf::Model& m_model;
  std::string m_label;
  ImportedModel m_result;
  // Indexed by glTF mesh, with an empty entry for a mesh whose primitives were all skipped, so
  // later indices still fit.
  std::vector<std::vector<std::pair<Mesh*, Material*>>> m_primitives;
  // In order of creation, which Undo walks backwards.
  std::vector<Ref<Object>> m_made;
};

std::optional<ImportedModel> FromTextAsset(TextAsset* asset, std::string_view label) {
  // A failed lookup ends as a logged error and an empty result, as a broken model does.
  if (!asset) {
    Debug::LogError("glTF '" + std::string(label) + "': no such bytes asset");
    return std::nullopt;
  }
  return GltfImporter::Import(asset->bytes(), label);
}

}  // namespace

std::optional<ImportedModel> GltfImporter::Import(std::span<const std::uint8_t> bytes, std::string_view label) {
  const std::string name(label);
  tinygltf::TinyGLTF loader;
  // Set before loading, because the loader calls these while it parses.
  loader.SetFsCallbacks({&AnyFileExists, &SamePath, &NoRead, &NoWrite, nullptr});
  loader.SetImageLoader(&KeepImageBytes, nullptr);
  tinygltf::Model model;
  std::string err, warn;
  // A binary file starts with these four bytes; anything else is tried as JSON. The length test
  // comes first so that shorter input is not read past its end.
  const bool binary = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
  bool ok = false;
  // The loader takes a 32-bit length, and a larger size would wrap: 4294967297 would become 1.
  // `ok` stays false, so the error is reported below with the others.
  if (bytes.size() > 0xFFFFFFFFu) {
    err = "the file is larger than 4 GiB";
  } else if (binary) {
    ok = loader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(), static_cast<unsigned>(bytes.size()), "");
  } else {
    ok = loader.LoadASCIIFromString(&model, &err, &warn, reinterpret_cast<const char*>(bytes.data()),
                                    static_cast<unsigned>(bytes.size()), "");
  }
  if (!ok) {
    while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
    Debug::LogError("glTF '" + name + "': not a readable glTF 2.0 file: " + (err.empty() ? std::string("no detail") : err));
    return std::nullopt;
  }
  // Made outside the try block so that the handler can still reach it for Undo.
  Builder builder(model, name);
  try {
    return builder.Build();
  } catch (const ModelError& e) {
    builder.Undo();
    Debug::LogError("glTF '" + name + "': " + e.what());
    return std::nullopt;
  }
}

std::optional<ImportedModel> GltfImporter::FromResources(std::string_view path) {
  // The prefix shows in log messages, and in the root object's name, where the model came from.
  return FromTextAsset(Resources::Load<TextAsset>(path), "Resources/" + std::string(path));
}

std::optional<ImportedModel> GltfImporter::FromBundle(AssetBundle& bundle, std::string_view name) {
  return FromTextAsset(bundle.LoadAsset<TextAsset>(name), "AssetBundle " + bundle.name() + "/" + std::string(name));
}

}  // namespace sandtray
