/*
 * Forwards a component's queries to the GameObject that owns it and runs the closing hooks when it
 * is destroyed.
 */
#include "platform/scene/Component.h"

#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/GameObject.h"

namespace sandtray {

SANDTRAY_REGISTER(Component) {
  t.Property("gameObject", &Component::gameObject);
  t.Property("transform", &Component::transform);
  // Scripts see the object's name; the component's own name serves only when it has no object.
  t.Property("name", [](const Component& c) { return c.gameObject() ? c.gameObject()->name() : c.name(); });
  t.Property("tag", &Component::tag);
  t.Method("GetInstanceID", [](const Component& c) { return c.GetInstanceID(); });
  t.Method("CompareTag", &Component::CompareTag);
  t.Method("GetComponent", [](const Component& c, std::string_view type) {
    return c.gameObject() ? c.gameObject()->GetComponent(type) : nullptr;
  });
}

Transform* Component::transform() const { return m_game_object ? m_game_object->transform() : nullptr; }
// Needs an attached component, as do CompareTag and SendMessage; transform() alone returns null
// without an owner.
const std::string& Component::tag() const { return m_game_object->tag(); }
bool Component::CompareTag(std::string_view tag) const { return m_game_object->CompareTag(tag); }

void Component::SendMessage(std::string_view method, const std::any& argument) const {
  m_game_object->SendMessage(method, argument);
}

void Component::OnObjectDestroy() {
  auto* behaviour = dynamic_cast<Behaviour*>(this);
  // With no engine running, the list and routine steps are skipped, but the hooks still run.
  Engine* engine = Engine::TryCurrent();
  if (behaviour) {
    // When GameObject has already deactivated the tree, this flag is clear and OnDisable is not
    // called a second time.
    if (behaviour->m_enable_called) {
      behaviour->m_enable_called = false;
      if (engine) engine->OnBehaviourDisabled(behaviour);
      Engine::Guard("OnDisable", this, [&] { OnDisable(); });
    }
    if (engine) engine->routines().StopAll(this);
  }
  if (m_awoken) Engine::Guard("OnDestroy", this, [&] { OnDestroy(); });
}

}  // namespace sandtray
