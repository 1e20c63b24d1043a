#include "platform/scene/Object.h"

#include <unordered_map>
#include <vector>

#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/TypeRegistry.h"

namespace sandtray {
namespace {

std::int64_t g_next_instance_id = 1;

// Objects owned by the table: scene objects and assets (components belong to their object).
// Each owned object knows its index, so removal is a swap with the last entry.
std::vector<std::unique_ptr<Object>>& Table() {
  static std::vector<std::unique_ptr<Object>> table;
  return table;
}

}  // namespace

Object::Object() : m_instance_id(g_next_instance_id++), m_slot(std::make_shared<ObjectSlot>()) {
  m_slot->object = this;
}

Object::~Object() {
  if (m_slot) m_slot->object = nullptr;
  s_destroyed.fetch_add(1, std::memory_order_relaxed);
}

bool Object::IsA(const TypeInfo& type) const { return GetType().IsA(type); }

void Object::Adopt(std::unique_ptr<Object> object) {
  Object* raw = object.get();
  raw->m_owned_by_table = true;
  raw->m_table_index = Table().size();
  Table().push_back(std::move(object));
}

void Object::MarkDestroying() {
  m_destroying = true;
  s_destroyed.fetch_add(1, std::memory_order_relaxed);
}

void Object::Destroy(Object* object, float delay) {
  if (!IsAlive(object)) return;
  if (Engine* engine = Engine::TryCurrent()) {
    engine->QueueDestroy(object, delay);
  } else {
    DestroyImmediate(object);
  }
}

void Object::DestroyImmediate(Object* object) {
  if (!IsAlive(object)) return;
  DestroyNow(object);
}

void Object::DestroyNow(Object* object) {
  auto* component = dynamic_cast<Component*>(object);
  GameObject* owner = component ? component->gameObject() : nullptr;
  if (component && dynamic_cast<Transform*>(component) && owner && !owner->destroying()) {
    Debug::LogError("Destroying the Transform of '" + owner->name() + "' is not permitted; destroy the GameObject instead");
    return;
  }
  object->MarkDestroying();
  // Subclasses tear down their links (components, children) and run OnDestroy hooks first, so
  // handles to this object still resolve while they do.
  object->OnObjectDestroy();
  object->m_slot->object = nullptr;
  if (object->m_owned_by_table) {
    auto& table = Table();
    std::size_t index = object->m_table_index;
    auto owned = std::move(table[index]);
    if (index + 1 != table.size()) {
      table[index] = std::move(table.back());
      table[index]->m_table_index = index;
    }
    table.pop_back();
    owned.reset();
  }
  // A component destroyed on its own is deleted by its GameObject; one destroyed with its
  // GameObject is deleted when the object clears its list.
  if (component && owner && !owner->destroying()) owner->RemoveComponent(component);
}

void Object::DestroyAll() {
  // Destroying a scene object destroys its children, which may be later in the table: take one
  // live root-most object at a time until the table is empty.
  auto& table = Table();
  while (!table.empty()) DestroyNow(table.back().get());
}

std::size_t Object::LiveCount() { return Table().size(); }

}  // namespace sandtray
