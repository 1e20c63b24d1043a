#pragma once

#include <vector>

#include "platform/assets/Material.h"
#include "platform/render/Mesh.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

namespace sandtray {

// The mesh an object draws (held weakly: a destroyed mesh reads as null).
class MeshFilter final : public Component {
  SANDTRAY_TYPE(MeshFilter, Component)

 public:
  MeshFilter() = default;

  Mesh* mesh() const { return m_mesh.get(); }
  void SetMesh(Mesh* mesh) { m_mesh = mesh; }

 private:
  Ref<Mesh> m_mesh;
};

// Draws the object's MeshFilter mesh with a material: its "_Color" tints, its "_MainTex" is
// sampled with the mesh's texture coordinates. Without a material the mesh is drawn white.
// Lit by the enabled lights (see Light). Main thread only.
class MeshRenderer final : public Behaviour {
  SANDTRAY_TYPE(MeshRenderer, Behaviour)

 public:
  MeshRenderer() = default;

  void OnEnable() override;
  void OnDisable() override;

  Material* material() const { return m_material.get(); }
  void SetMaterial(Material* material) { m_material = material; }

  // Enabled renderers on active objects, in the order they were enabled.
  static const std::vector<MeshRenderer*>& enabledRenderers();

 private:
  Ref<Material> m_material;
};

enum class LightType { Spot = 0, Directional = 1, Point = 2 };

// A light. Directional lights shine along their object's forward axis; point and spot lights
// are kept as data (the renderer lights with directional ones and the ambient colour).
class Light final : public Behaviour {
  SANDTRAY_TYPE(Light, Behaviour)

 public:
  Light() = default;

  void OnEnable() override;
  void OnDisable() override;

  LightType type() const { return m_type; }
  void SetType(LightType type) { m_type = type; }
  const Color& color() const { return m_color; }
  void SetColor(const Color& color) { m_color = color; }
  float intensity() const { return m_intensity; }
  void SetIntensity(float intensity) { m_intensity = intensity; }

  static const std::vector<Light*>& enabledLights();

  // The light every surface receives from all sides (scene-wide, reset by no one: set it per run).
  static Color ambientLight();
  static void SetAmbientLight(const Color& color);

 private:
  LightType m_type = LightType::Directional;
  Color m_color = Color::White();
  float m_intensity = 1.0f;
};

}  // namespace sandtray
