/*
 * Keeps one list of enabled components per type, which OnEnable and OnDisable maintain and the
 * static getters hand out by reference. The ambient colour is a separate global that no light
 * changes.
 */
#include "platform/render/MeshRenderer.h"

#include <algorithm>

namespace sandtray {
namespace {

// Filled by OnEnable and emptied by OnDisable (which also runs on destruction), as Camera's list.
template <class T>
std::vector<T*>& Enabled() {
  static std::vector<T*> list;
  return list;
}

template <class T>
void Enter(T* item) {
  auto& list = Enabled<T>();
  // A second enable without a disable between them adds nothing and keeps the item's place;
  // disabling and enabling again moves it to the end.
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

Color g_ambient{0.35f, 0.37f, 0.42f, 1.0f};

}  // namespace

SANDTRAY_REGISTER(MeshFilter) { t.Field("mesh", &MeshFilter::m_mesh); }

SANDTRAY_REGISTER(MeshRenderer) { t.Field("material", &MeshRenderer::m_material); }

SANDTRAY_REGISTER(Light) {
  t.Field("type", &Light::m_type);
  t.Field("color", &Light::m_color);
  t.Field("intensity", &Light::m_intensity);
}

void MeshRenderer::OnEnable() { Enter(this); }
void MeshRenderer::OnDisable() { std::erase(Enabled<MeshRenderer>(), this); }
const std::vector<MeshRenderer*>& MeshRenderer::enabledRenderers() { return Enabled<MeshRenderer>(); }

void Light::OnEnable() { Enter(this); }
void Light::OnDisable() { std::erase(Enabled<Light>(), this); }
const std::vector<Light*>& Light::enabledLights() { return Enabled<Light>(); }
Color Light::ambientLight() { return g_ambient; }
void Light::SetAmbientLight(const Color& color) { g_ambient = color; }

}  // namespace sandtray
