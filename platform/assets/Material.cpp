/*
 * Stores a material's properties in one map per kind, and converts between colours and vectors on
 * reading. Setting a colour removes the vector of the same name and the reverse, so a name is in
 * at most one of those two maps and the latest value wins. Floats and textures take no part in
 * this. Clone builds on CopyPropertiesFromMaterial, which goes through the setters to keep that
 * rule.
 */
#include "platform/assets/Material.h"

namespace sandtray {
namespace {

template <class V>
void Put(Material::PropertyMap<V>& map, std::string_view property, const V& value) {
  // The maps compare with std::less<>, so this lookup needs no temporary string; a key is built
  // only for a new property.
  if (auto it = map.find(property); it != map.end()) {
    it->second = value;
  } else {
    map.emplace(std::string(property), value);
  }
}

template <class V>
const V* Find(const Material::PropertyMap<V>& map, std::string_view property) {
  auto it = map.find(property);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

Material* Material::Clone(const Material& source) {
  auto* copy = Object::New<Material>(source.m_shader);
  copy->SetName(source.name());
  copy->CopyPropertiesFromMaterial(source);
  return copy;
}

bool Material::HasProperty(std::string_view property) const {
  // Find returns the address of the map entry, so a float of 0 or a texture property holding null
  // still counts as present.
  return Find(m_colors, property) || Find(m_floats, property) || Find(m_vectors, property) ||
         Find(m_textures, property);
}

void Material::SetColor(std::string_view property, const Color& value) {
  // Without this, the old vector would stay behind and GetVector would return it instead of the
  // new colour.
  m_vectors.erase(std::string(property));
  Put(m_colors, property, value);
}

Color Material::GetColor(std::string_view property) const {
  if (auto* c = Find(m_colors, property)) return *c;
  if (auto* v = Find(m_vectors, property)) return {v->x, v->y, v->z, v->w};
  return Color::Clear();
}

void Material::SetFloat(std::string_view property, float value) { Put(m_floats, property, value); }

float Material::GetFloat(std::string_view property) const {
  auto* f = Find(m_floats, property);
  return f ? *f : 0.0f;
}

void Material::SetVector(std::string_view property, const glm::vec4& value) {
  m_colors.erase(std::string(property));
  Put(m_vectors, property, value);
}

glm::vec4 Material::GetVector(std::string_view property) const {
  if (auto* v = Find(m_vectors, property)) return *v;
  if (auto* c = Find(m_colors, property)) return {c->r, c->g, c->b, c->a};
  return glm::vec4(0.0f);
}

void Material::SetTexture(std::string_view property, Texture2D* texture) {
  Put(m_textures, property, Ref<Texture2D>(texture));
}

Texture2D* Material::GetTexture(std::string_view property) const {
  auto* t = Find(m_textures, property);
  return t ? t->get() : nullptr;
}

void Material::CopyPropertiesFromMaterial(const Material& other) {
  if (&other == this) return;
  for (const auto& [property, value] : other.m_colors) SetColor(property, value);
  for (const auto& [property, value] : other.m_floats) SetFloat(property, value);
  for (const auto& [property, value] : other.m_vectors) SetVector(property, value);
  // Copies the reference itself, so no raw texture pointer is needed as in SetTexture.
  for (const auto& [property, value] : other.m_textures) Put(m_textures, property, value);
}

SANDTRAY_REGISTER(Material) {}

}  // namespace sandtray
