#pragma once

#include <map>
#include <string>
#include <string_view>

#include <glm/vec4.hpp>

#include "platform/assets/Texture2D.h"
#include "platform/scene/Color.h"
#include "platform/scene/Object.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

// Render state as data: a shader name and named properties of four kinds (colour, float, vector,
// texture). Nothing is drawn; tests and snapshots read the values back.
//
// A property exists once set. Getting an absent property returns the kind's default (clear
// colour, 0, zero vector, null texture) without logging; a colour and a vector of the same name
// read each other (a colour property read as a vector gives (r, g, b, a) and back). Textures are
// held weakly: a destroyed texture reads as null.
class Material final : public Object {
  SANDTRAY_TYPE(Material, Object)

 public:
  Material() = default;
  explicit Material(std::string shader) : m_shader(std::move(shader)) {}

  // A new material (owned by the object table) with the shader, name and every property of
  // `source`: the engine's "new Material(source)".
  static Material* Clone(const Material& source);

  const std::string& shader() const { return m_shader; }
  void SetShader(std::string shader) { m_shader = std::move(shader); }

  bool HasProperty(std::string_view property) const;

  void SetColor(std::string_view property, const Color& value);
  Color GetColor(std::string_view property) const;
  void SetFloat(std::string_view property, float value);
  float GetFloat(std::string_view property) const;
  void SetInt(std::string_view property, int value) { SetFloat(property, static_cast<float>(value)); }
  int GetInt(std::string_view property) const { return static_cast<int>(GetFloat(property)); }
  void SetVector(std::string_view property, const glm::vec4& value);
  glm::vec4 GetVector(std::string_view property) const;
  void SetTexture(std::string_view property, Texture2D* texture);
  Texture2D* GetTexture(std::string_view property) const;

  // Shortcuts for "_Color" and "_MainTex".
  Color color() const { return GetColor("_Color"); }
  void SetColor(const Color& value) { SetColor("_Color", value); }
  Texture2D* mainTexture() const { return GetTexture("_MainTex"); }
  void SetMainTexture(Texture2D* texture) { SetTexture("_MainTex", texture); }

  // Sets every property of `other` on this material, replacing same-named ones; properties only
  // this material has are kept. The shader is not changed.
  void CopyPropertiesFromMaterial(const Material& other);

  template <class V>
  using PropertyMap = std::map<std::string, V, std::less<>>;
  const PropertyMap<Color>& colors() const { return m_colors; }
  const PropertyMap<float>& floats() const { return m_floats; }
  const PropertyMap<glm::vec4>& vectors() const { return m_vectors; }
  const PropertyMap<Ref<Texture2D>>& textures() const { return m_textures; }

 private:
  std::string m_shader;
  PropertyMap<Color> m_colors;
  PropertyMap<float> m_floats;
  PropertyMap<glm::vec4> m_vectors;
  PropertyMap<Ref<Texture2D>> m_textures;
};

}  // namespace sandtray
