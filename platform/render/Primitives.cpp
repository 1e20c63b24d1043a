/*
 * Generates the built-in shapes and hands them out as new meshes, shared meshes or ready objects.
 * Each shape function fills a Builder, which fixes the winding, and Make moves the result into a
 * Mesh. Shared meshes are made on demand and kept in a table indexed by shape, which
 * CreatePrimitive and the asset lookup both draw from.
 */
#include "platform/render/Primitives.h"

#include <array>
#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>

#include "platform/render/MeshRenderer.h"
#include "platform/scene/AssetLookup.h"
#include "platform/scene/GameObject.h"

namespace sandtray {
namespace {

// FromName searches this list, so a shape left out of it cannot be found by name.
constexpr std::array<PrimitiveType, 5> kAll{PrimitiveType::Sphere, PrimitiveType::Cylinder, PrimitiveType::Cube,
                                           PrimitiveType::Plane, PrimitiveType::Quad};
constexpr std::string_view kPrefix = "Primitives/";

// Vertices and triangles being built; every triangle is wound so that its front (the side
// cross(b - a, c - a) points to) faces `outward`, and triangles of no area are left out.
struct Builder {
  std::vector<glm::vec3> positions, normals;
  std::vector<glm::vec2> uv;
  std::vector<int> triangles;

  int Add(const glm::vec3& p, const glm::vec3& n, const glm::vec2& t) {
    positions.push_back(p);
    normals.push_back(n);
    uv.push_back(t);
    return static_cast<int>(positions.size()) - 1;
  }
  // Only the sign of the dot product with `outward` counts, so callers may pass a rough,
  // unnormalised direction and corners in either order. The positions must have been added
  // already.
  void Triangle(int a, int b, int c, const glm::vec3& outward) {
    const glm::vec3 n = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
    // This is the squared length of the cross product, so triangles with less than about 5e-7 of
    // area are dropped, as at the poles of the sphere.
    if (glm::dot(n, n) < 1e-12f) return;
    if (glm::dot(n, outward) < 0.0f) std::swap(b, c);
    triangles.insert(triangles.end(), {a, b, c});
  }
  // A quad of four vertices in order around its edge.
  void Quad(int a, int b, int c, int d, const glm::vec3& outward) {
    Triangle(a, b, c, outward);
    Triangle(a, c, d, outward);
  }
  // The vertices go in first because the mesh checks the other arrays against them. The arrays are
  // moved out, so a Builder makes one mesh.
  Mesh* Make(std::string_view name) {
    auto* mesh = Object::New<Mesh>();
    mesh->SetName(std::string(name));
    mesh->SetVertices(std::move(positions));
    mesh->SetNormals(std::move(normals));
    mesh->SetUV(std::move(uv));
    mesh->SetTriangles(std::move(triangles));
    return mesh;
  }
};

void Cube(Builder& b) {
  const std::array<glm::vec3, 6> faces{glm::vec3(1, 0, 0), glm::vec3(-1, 0, 0), glm::vec3(0, 1, 0),
                                       glm::vec3(0, -1, 0), glm::vec3(0, 0, 1), glm::vec3(0, 0, -1)};
  for (const glm::vec3& n : faces) {
    // Two axes across the face.
    const glm::vec3 u = std::abs(n.y) > 0.5f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
    const glm::vec3 v = glm::cross(n, u);
    const glm::vec3 c = n * 0.5f;
    const int i0 = b.Add(c - u * 0.5f - v * 0.5f, n, {0, 0});
    const int i1 = b.Add(c + u * 0.5f - v * 0.5f, n, {1, 0});
    const int i2 = b.Add(c + u * 0.5f + v * 0.5f, n, {1, 1});
    const int i3 = b.Add(c - u * 0.5f + v * 0.5f, n, {0, 1});
    b.Quad(i0, i1, i2, i3, n);
  }
}

void Sphere(Builder& b) {
  constexpr int kRings = 16, kSegments = 24;
  constexpr float kPi = std::numbers::pi_v<float>;
  for (int r = 0; r <= kRings; ++r) {
    const float theta = kPi * r / kRings;  // from the top
    // The last column repeats the positions of the first with texture coordinate 1 instead of 0;
    // sharing them would squeeze the whole texture backwards into the last segment.
    for (int s = 0; s <= kSegments; ++s) {
      const float phi = 2.0f * kPi * s / kSegments;
      const glm::vec3 n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
      b.Add(n * 0.5f, n, {static_cast<float>(s) / kSegments, 1.0f - static_cast<float>(r) / kRings});
    }
  }
  const int row = kSegments + 1;
  for (int r = 0; r < kRings; ++r)
    for (int s = 0; s < kSegments; ++s) {
      // `a` is on the upper ring and `c` right below it: with 25 vertices a row, r = 1 and s = 2
      // give 27 and 52.
      const int a = r * row + s, c = (r + 1) * row + s;
      const glm::vec3 out = b.normals[a] + b.normals[a + 1] + b.normals[c] + b.normals[c + 1];
      b.Quad(a, a + 1, c + 1, c, out);
    }
}

void Cylinder(Builder& b) {
  constexpr int kSegments = 24;
  constexpr float kPi = std::numbers::pi_v<float>;
  for (int s = 0; s <= kSegments; ++s) {
    const float phi = 2.0f * kPi * s / kSegments;
    const glm::vec3 n(std::cos(phi), 0, std::sin(phi));
    const float u = static_cast<float>(s) / kSegments;
    b.Add(n * 0.5f + glm::vec3(0, -1, 0), n, {u, 0});
    b.Add(n * 0.5f + glm::vec3(0, 1, 0), n, {u, 1});
  }
  for (int s = 0; s < kSegments; ++s) {
    // Columns were added as bottom, top pairs, so s = 3 joins 6 and 7 to 8 and 9, passed as 6, 8,
    // 9, 7 to go around the edge.
    const int a = 2 * s;
    b.Quad(a, a + 2, a + 3, a + 1, b.normals[a] + b.normals[a + 2]);
  }
  for (float y : {-1.0f, 1.0f}) {
    const glm::vec3 n(0, y, 0);
    // At y = -1 or 1 the normal is also the cap's centre point. The caps add their own rim
    // vertices because the side's normals point outwards, not along Y.
    const int centre = b.Add(n, n, {0.5f, 0.5f});
    const int first = static_cast<int>(b.positions.size());
    for (int s = 0; s <= kSegments; ++s) {
      const float phi = 2.0f * kPi * s / kSegments;
      const glm::vec2 d(std::cos(phi), std::sin(phi));
      // Maps the unit circle into the 0..1 square: d = (1, 0) becomes (1, 0.5).
      b.Add(glm::vec3(d.x * 0.5f, y, d.y * 0.5f), n, d * 0.5f + glm::vec2(0.5f));
    }
    // Both caps list the rim in the same direction; Triangle swaps the corners of the upper one.
    for (int s = 0; s < kSegments; ++s) b.Triangle(centre, first + s, first + s + 1, n);
  }
}

void Plane(Builder& b) {
  constexpr int kCells = 10;
  const glm::vec3 n(0, 1, 0);
  for (int z = 0; z <= kCells; ++z)
    for (int x = 0; x <= kCells; ++x) {
      const glm::vec2 t(static_cast<float>(x) / kCells, static_cast<float>(z) / kCells);
      // Grid steps become positions from -5 to 5: x = 3 gives t.x = 0.3 and position -2.
      b.Add(glm::vec3(t.x * 10.0f - 5.0f, 0, t.y * 10.0f - 5.0f), n, t);
    }
  const int row = kCells + 1;
  for (int z = 0; z < kCells; ++z)
    for (int x = 0; x < kCells; ++x) {
      const int a = z * row + x;
      b.Quad(a, a + 1, a + row + 1, a + row, n);
    }
}

void QuadShape(Builder& b) {
  const glm::vec3 n(0, 0, -1);
  const int i0 = b.Add({-0.5f, -0.5f, 0}, n, {0, 0});
  const int i1 = b.Add({0.5f, -0.5f, 0}, n, {1, 0});
  const int i2 = b.Add({0.5f, 0.5f, 0}, n, {1, 1});
  const int i3 = b.Add({-0.5f, 0.5f, 0}, n, {0, 1});
  // These corners run counter-clockwise around +Z, so Triangle swaps both triangles to face -Z.
  b.Quad(i0, i1, i2, i3, n);
}

Ref<Mesh>& Shared(PrimitiveType type) {
  // Six slots because the enum's values are used as indices and reach 5; slot 1 belongs to no
  // shape.
  static std::array<Ref<Mesh>, 6> meshes;
  return meshes[static_cast<std::size_t>(type)];
}

}  // namespace

std::string_view Primitives::Name(PrimitiveType type) {
  switch (type) {
    case PrimitiveType::Sphere: return "Sphere";
    case PrimitiveType::Cylinder: return "Cylinder";
    case PrimitiveType::Cube: return "Cube";
    case PrimitiveType::Plane: return "Plane";
    case PrimitiveType::Quad: return "Quad";
  }
  // Reached only by a value outside the enum's named ones; CreateMesh then builds an empty mesh of
  // this name.
  return "Primitive";
}

std::optional<PrimitiveType> Primitives::FromName(std::string_view name) {
  for (PrimitiveType type : kAll)
    if (Name(type) == name) return type;
  return std::nullopt;
}

Mesh* Primitives::CreateMesh(PrimitiveType type) {
  Builder b;
  switch (type) {
    case PrimitiveType::Sphere: Sphere(b); break;
    case PrimitiveType::Cylinder: Cylinder(b); break;
    case PrimitiveType::Cube: Cube(b); break;
    case PrimitiveType::Plane: Plane(b); break;
    case PrimitiveType::Quad: QuadShape(b); break;
  }
  return b.Make(Name(type));
}

Mesh* Primitives::SharedMesh(PrimitiveType type) {
  Ref<Mesh>& shared = Shared(type);
  // A destroyed mesh reads as null here and is built again. Users of the shape share one mesh, so
  // a change to it shows in all of them; CreateMesh gives a separate one.
  if (!shared) shared = CreateMesh(type);
  return shared.get();
}

GameObject* Primitives::CreatePrimitive(PrimitiveType type) {
  GameObject* object = GameObject::Create(std::string(Name(type)));
  object->AddComponent<MeshFilter>()->SetMesh(SharedMesh(type));
  object->AddComponent<MeshRenderer>();
  return object;
}

void Primitives::Install() {
  // The initialiser of a function's static runs once, so later calls add no second lookup.
  static const bool installed = [] {
    AssetLookups::Add([](std::string_view name, const TypeInfo& wanted) -> Object* {
      // Accepts a request for Mesh or one of its base types. "Primitives/Cube" leaves "Cube" after
      // the prefix, and an unknown shape gives null.
      if (!name.starts_with(kPrefix) || !Mesh::StaticType().IsA(wanted)) return nullptr;
      const auto type = FromName(name.substr(kPrefix.size()));
      return type ? SharedMesh(*type) : nullptr;
    });
    return true;
  }();
  (void)installed;
}

}  // namespace sandtray
