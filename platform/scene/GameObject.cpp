/*
 * Builds objects, owns their components and drives the activation and destruction hooks down the
 * hierarchy. An object is active when its own flag is set and its parent is active, or, for a
 * root, when it belongs to a scene; UpdateActiveInHierarchy works this out and ApplyActivation
 * carries a change to the components and then the children. Hooks are user code that may destroy,
 * deactivate or reactivate the object, so state is set before each hook and checked again after
 * it. Lookups walk the same tree depth first and skip components being destroyed.
 */
#include "platform/scene/GameObject.h"

#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/SceneManager.h"

namespace sandtray {

SANDTRAY_REGISTER(GameObject) {
  t.Constructor([] { return GameObject::Create(); });
  t.Constructor([](std::string name) { return GameObject::Create(std::move(name)); });
  t.Property("name", [](const GameObject& go) { return go.name(); }, [](GameObject& go, std::string name) {
    go.SetName(std::move(name));
  });
  t.Property("activeSelf", &GameObject::activeSelf);
  t.Property("activeInHierarchy", &GameObject::activeInHierarchy);
  t.Property("tag", &GameObject::tag, &GameObject::SetTag);
  t.Property("layer", &GameObject::layer, &GameObject::SetLayer);
  t.Property("transform", &GameObject::transform);
  t.Method("SetActive", &GameObject::SetActive);
  t.Method("CompareTag", &GameObject::CompareTag);
  t.Method("GetComponent", [](const GameObject& go, std::string_view type) { return go.GetComponent(type); });
  t.Method("AddComponent", [](GameObject& go, std::string_view type) { return go.AddComponent(type); });
  t.StaticMethod("Find", &GameObject::Find);
  t.StaticMethod("FindWithTag", &GameObject::FindWithTag);
  t.StaticMethod("Destroy", [](Object* object) { Object::Destroy(object); });
  t.Property("rectTransform", &GameObject::rectTransform);
  t.Method("GetInstanceID", [](const GameObject& go) { return go.GetInstanceID(); });
  t.StaticMethod("CreateUI", [](std::optional<std::string> name) {
    return GameObject::CreateUI(name.value_or("New Game Object"));
  });
  t.StaticMethod("DestroyImmediate", [](Object* object) { Object::DestroyImmediate(object); });
  t.StaticMethod("FindGameObjectsWithTag", &GameObject::FindGameObjectsWithTag);
  // These script lookups throw on an unknown type name, whereas GetComponent returns null for one
  // and AddComponent logs an error.
  t.Method("GetComponentInParent", [](const GameObject& go, std::string_view type, std::optional<bool> inactive) {
    const TypeInfo* info = TypeRegistry::Find(type);
    if (!info) throw ValueError("expected the name of a registered type, got '" + std::string(type) + "'");
    return go.GetComponentInParent(*info, inactive.value_or(false));
  });
  t.Method("GetComponentInChildren", [](const GameObject& go, std::string_view type, std::optional<bool> inactive) {
    const TypeInfo* info = TypeRegistry::Find(type);
    if (!info) throw ValueError("expected the name of a registered type, got '" + std::string(type) + "'");
    return go.GetComponentInChildren(*info, inactive.value_or(false));
  });
  t.Method("GetComponentsInChildren", [](const GameObject& go, std::string_view type, std::optional<bool> inactive) {
    const TypeInfo* info = TypeRegistry::Find(type);
    if (!info) throw ValueError("expected the name of a registered type, got '" + std::string(type) + "'");
    return go.GetComponentsInChildren(*info, inactive.value_or(false));
  });
}

GameObject::GameObject() { SetName("New Game Object"); }

namespace {

// Gives the object its transform as the first component, without waking it. The object is in no
// scene yet, so it stays inactive until the caller places it.
GameObject* MakeObject(std::string name, bool rect) {
  auto* go = Object::New<GameObject>();
  go->SetName(std::move(name));
  if (rect) {
    go->AttachComponent(std::make_unique<RectTransform>(), false);
  } else {
    go->AttachComponent(std::make_unique<Transform>(), false);
  }
  return go;
}

}  // namespace

// The result has neither scene nor parent, so it counts as inactive and no Awake runs until it is
// placed.
GameObject* GameObject::CreateDetached(std::string name, bool rect) { return MakeObject(std::move(name), rect); }

GameObject* GameObject::Create(std::string name) {
  GameObject* go = MakeObject(std::move(name), false);
  // The object joins the scene first because a root without one counts as inactive; the update
  // that follows then wakes the transform.
  SceneManager::GetActiveScene().AddRoot(go);
  go->UpdateActiveInHierarchy();
  return go;
}

GameObject* GameObject::CreateUI(std::string name) {
  GameObject* go = MakeObject(std::move(name), true);
  SceneManager::GetActiveScene().AddRoot(go);
  go->UpdateActiveInHierarchy();
  return go;
}

RectTransform* GameObject::rectTransform() const { return dynamic_cast<RectTransform*>(m_transform); }

Component* GameObject::AddComponent(std::string_view type_name) {
  const TypeInfo* type = TypeRegistry::Find(type_name);
  if (!type) {
    Debug::LogError("AddComponent: no component type named '" + std::string(type_name) + "'");
    return nullptr;
  }
  return AddComponent(*type);
}

// Returns null after logging when the type cannot be added. The result can also be null when the
// component's own Awake or OnEnable destroys it.
Component* GameObject::AddComponent(const TypeInfo& type) {
  if (!type.is_component || !type.factory) {
    Debug::LogError("AddComponent: '" + type.name + "' is not a component type that can be added");
    return nullptr;
  }
  // An object has exactly one transform. Asking for a RectTransform swaps out a plain Transform or
  // returns the RectTransform already there; any other transform type is refused.
  if (type.IsA(Transform::StaticType())) {
    if (&type == &RectTransform::StaticType() && !rectTransform()) {
      auto made = type.factory();
      // The factory's result is owned through a more general type; is_component was checked above,
      // which makes the static cast valid.
      ReplaceTransform(std::unique_ptr<Component>(static_cast<Component*>(made.release())));
      return m_transform;
    }
    if (&type == &RectTransform::StaticType()) return m_transform;
    Debug::LogError("AddComponent: '" + name() + "' already has a Transform");
    return nullptr;
  }
  auto made = type.factory();
  return AttachComponent(std::unique_ptr<Component>(static_cast<Component*>(made.release())));
}

// Takes ownership, then runs Awake and OnEnable at once if the object is active and `awaken` is
// set. Otherwise the hooks wait for ActivateComponents.
Component* GameObject::AttachComponent(std::unique_ptr<Component> component, bool awaken) {
  Component* raw = component.get();
  raw->m_game_object = this;
  if (!m_transform) m_transform = dynamic_cast<Transform*>(raw);
  // Stored before the hooks run, so the component can already be found through its object during
  // its own Awake.
  m_components.push_back(std::move(component));
  if (!awaken || !m_active_in_hierarchy) return raw;
  Ref<Component> alive(raw);
  raw->m_awoken = true;
  Engine::Guard("Awake", raw, [&] { raw->Awake(); });
  // Awake may have destroyed the component, which gives a null result, or deactivated the object,
  // in which case OnEnable must not run now.
  if (!alive || !m_active_in_hierarchy) return alive.get();
  // Read after Awake, which may have cleared m_enabled, or switched it off and on again so that
  // OnEnable has already run.
  if (auto* b = dynamic_cast<Behaviour*>(raw); b && b->m_enabled && !b->m_enable_called) {
    b->m_enable_called = true;
    Engine::Current().OnBehaviourEnabled(b);
    Engine::Guard("OnEnable", b, [&] { b->OnEnable(); });
  }
  return alive.get();
}

// Puts the new transform in the old one's place in the list, so component order is kept. No hook
// runs here: the awoken flag is carried over, so a replacement for an awoken transform is not
// woken later.
void GameObject::ReplaceTransform(std::unique_ptr<Component> rect) {
  auto* replacement = static_cast<Transform*>(rect.get());
  Transform* old = m_transform;
  replacement->m_game_object = this;
  // Must come before the loop, which frees the old transform.
  replacement->TakeOver(*old);
  replacement->m_awoken = old->m_awoken;
  for (auto& c : m_components) {
    if (c.get() == old) {
      old->MarkDestroying();
      // Cleared before the assignment below frees the old transform, so the slot never holds a
      // dangling pointer.
      old->m_slot->object = nullptr;
      c = std::move(rect);
      break;
    }
  }
  m_transform = replacement;
}

// Returns the first match in the order of attachment; IsA lets a base type find a derived
// component.
Component* GameObject::GetComponent(const TypeInfo& type) const {
  for (auto& c : m_components)
    if (!c->destroying() && c->GetType().IsA(type)) return c.get();
  return nullptr;
}

Component* GameObject::GetComponent(std::string_view type_name) const {
  const TypeInfo* type = TypeRegistry::Find(type_name);
  return type ? GetComponent(*type) : nullptr;
}

// The search starts at this object. An inactive level is passed over rather than ending the walk,
// so an active ancestor of an inactive object can still match.
Component* GameObject::GetComponentInParent(const TypeInfo& type, bool include_inactive) const {
  for (Transform* t = m_transform; t; t = t->parent()) {
    GameObject* go = t->gameObject();
    if (!include_inactive && !go->activeInHierarchy()) continue;
    if (auto* c = go->GetComponent(type)) return c;
  }
  return nullptr;
}

Component* GameObject::GetComponentInChildren(const TypeInfo& type, bool include_inactive) const {
  // Everything below an inactive object is inactive too, so the whole branch can be skipped.
  if (!include_inactive && !activeInHierarchy()) return nullptr;
  if (auto* c = GetComponent(type)) return c;
  for (Transform* child : m_transform->children())
    if (auto* c = child->gameObject()->GetComponentInChildren(type, include_inactive)) return c;
  return nullptr;
}

// Lists this object's components first, then each child's branch in turn, so parents come before
// their children.
std::vector<Component*> GameObject::GetComponentsInChildren(const TypeInfo& type, bool include_inactive) const {
  std::vector<Component*> out;
  if (!include_inactive && !activeInHierarchy()) return out;
  for (auto& c : m_components)
    if (!c->destroying() && c->GetType().IsA(type)) out.push_back(c.get());
  for (Transform* child : m_transform->children())
    for (Component* c : child->gameObject()->GetComponentsInChildren(type, include_inactive)) out.push_back(c);
  return out;
}

// Under an inactive parent only the flag changes; it takes effect when the parent becomes active.
void GameObject::SetActive(bool active) {
  if (m_active_self == active || destroying()) return;
  m_active_self = active;
  UpdateActiveInHierarchy();
}

void GameObject::UpdateActiveInHierarchy() {
  bool parent_active = m_transform && m_transform->parent() ? m_transform->parent()->gameObject()->activeInHierarchy()
                                                            : m_scene != nullptr;
  // For example, an object with its own flag set under an inactive parent gets want = false and
  // runs no hooks until the parent is activated.
  bool want = m_active_self && parent_active && !destroying();
  // The children's state depends on this one, so with no change here there is nothing to pass
  // down.
  if (want == m_active_in_hierarchy) return;
  ApplyActivation(want);
}

void GameObject::ApplyActivation(bool active) {
  // Set before any hook, so hooks see the new state and a nested SetActive can be noticed by
  // comparing the flag afterwards.
  m_active_in_hierarchy = active;
  Ref<GameObject> self(this);
  if (active) {
    ActivateComponents();
  } else {
    DeactivateComponents();
  }
  if (!self || m_active_in_hierarchy != active) return;  // a hook changed it again
  // A copy of weak references, because the hooks of one child may move or destroy its siblings
  // during the loop.
  std::vector<Ref<Transform>> children(m_transform->children().begin(), m_transform->children().end());
  // Each child applies its own flag, so one switched off by itself stays inactive when its parent
  // is activated.
  for (auto& child : children)
    if (child) child->gameObject()->UpdateActiveInHierarchy();
}

void GameObject::ActivateComponents() {
  Engine& engine = Engine::Current();
  // Loops by index because a hook may add components and make the vector reallocate. Components
  // added meanwhile are reached too, but their flags show that their hooks have already run.
  for (std::size_t i = 0; i < m_components.size(); ++i) {
    Component* c = m_components[i].get();
    if (c->destroying()) continue;
    Ref<Component> alive(c);
    if (!c->m_awoken) {
      c->m_awoken = true;
      Engine::Guard("Awake", c, [&] { c->Awake(); });
      if (!alive) continue;
      // Awake deactivated the object, so the remaining components wait for the next activation.
      if (!m_active_in_hierarchy) return;
    }
    // Each behaviour gets OnEnable right after its own Awake, before the next component's Awake.
    if (auto* b = dynamic_cast<Behaviour*>(c); b && b->m_enabled && !b->m_enable_called) {
      b->m_enable_called = true;
      engine.OnBehaviourEnabled(b);
      Engine::Guard("OnEnable", b, [&] { b->OnEnable(); });
      if (!m_active_in_hierarchy) return;
    }
  }
}

void GameObject::DeactivateComponents() {
  Engine* engine = Engine::TryCurrent();
  for (std::size_t i = 0; i < m_components.size(); ++i) {
    auto* b = dynamic_cast<Behaviour*>(m_components[i].get());
    if (!b) continue;
    // Done for disabled behaviours too, since disabling does not stop routines but deactivation
    // must.
    if (engine) engine->routines().StopAll(b);
    if (b->m_enable_called) {
      b->m_enable_called = false;
      if (engine) engine->OnBehaviourDisabled(b);
      Engine::Guard("OnDisable", b, [&] { b->OnDisable(); });
      // The hook activated the object again, and that nested call has already enabled the
      // components, so going on would disable them once more.
      if (m_active_in_hierarchy) return;
    }
  }
}

// Returns the number of components that had the message when the call began, including any
// destroyed before their turn. Disabled behaviours receive it as well.
int GameObject::SendMessage(std::string_view method, const std::any& argument, bool require_receiver) {
  // Receivers are gathered before the first call, because a handler may add or remove components.
  std::vector<Ref<Component>> receivers;
  for (auto& c : m_components)
    if (!c->destroying() && c->GetType().FindMessage(method)) receivers.emplace_back(c.get());
  for (auto& receiver : receivers)
    if (receiver) (*receiver->GetType().FindMessage(method))(*receiver, argument);
  if (receivers.empty() && require_receiver)
    Debug::LogError("SendMessage " + std::string(method) + " has no receiver on '" + name() + "'!");
  return static_cast<int>(receivers.size());
}

namespace {

// Depth first, testing an object before its children; an inactive object hides its whole branch.
GameObject* FindByName(Transform* t, std::string_view name) {
  GameObject* go = t->gameObject();
  if (!go->activeInHierarchy()) return nullptr;
  if (go->name() == name) return go;
  for (Transform* child : t->children())
    if (GameObject* found = FindByName(child, name)) return found;
  return nullptr;
}

// Looks for an object named `first` and resolves `rest` below it. If that fails, the search
// continues among the children, so a second object of the same name deeper down can still match.
GameObject* FindByPath(Transform* t, std::string_view first, std::string_view rest, bool roots_only) {
  GameObject* go = t->gameObject();
  if (!go->activeInHierarchy()) return nullptr;
  if (go->name() == first) {
    Transform* found = rest.empty() ? t : t->Find(rest);
    // Transform::Find may return an inactive object, and those are not reported.
    if (found && found->gameObject()->activeInHierarchy()) return found->gameObject();
  }
  if (roots_only) return nullptr;
  for (Transform* child : t->children())
    if (GameObject* found = FindByPath(child, first, rest, false)) return found;
  return nullptr;
}

// The visitor is passed by reference through the recursion, so one visitor serves the whole walk.
template <class Visit>
void ForEachActive(Transform* t, Visit& visit) {
  if (!t->gameObject()->activeInHierarchy()) return;
  visit(t->gameObject());
  for (Transform* child : t->children()) ForEachActive(child, visit);
}

}  // namespace

// "Button" matches an object of that name at any depth, "Panel/Button" a Button below any Panel,
// and "/Canvas" only a root. The first match in scene and root order is returned, and inactive
// objects are skipped.
GameObject* GameObject::Find(std::string_view name_or_path) {
  bool roots_only = !name_or_path.empty() && name_or_path.front() == '/';
  std::string_view path = roots_only ? name_or_path.substr(1) : name_or_path;
  auto slash = path.find('/');
  for (Scene* scene : SceneManager::LoadedScenes()) {
    for (GameObject* root : scene->GetRootGameObjects()) {
      GameObject* found = nullptr;
      if (slash == std::string_view::npos && !roots_only) {
        found = FindByName(root->transform(), path);
      } else {
        std::string_view first = path.substr(0, slash);
        // Without a slash `first` takes the whole text, so "/Canvas" gives first = "Canvas" and an
        // empty rest, meaning the root itself.
        std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        found = FindByPath(root->transform(), first, rest, roots_only);
      }
      if (found) return found;
    }
  }
  return nullptr;
}

// Collects every match and returns the first, so it costs as much as FindGameObjectsWithTag.
GameObject* GameObject::FindWithTag(std::string_view tag) {
  auto all = FindGameObjectsWithTag(tag);
  return all.empty() ? nullptr : all.front();
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
  std::vector<GameObject*> out;
  auto visit = [&](GameObject* go) {
    if (go->CompareTag(tag)) out.push_back(go);
  };
  for (Scene* scene : SceneManager::LoadedScenes())
    for (GameObject* root : scene->GetRootGameObjects()) ForEachActive(root->transform(), visit);
  return out;
}

void GameObject::RemoveComponent(Component* component) {
  for (auto it = m_components.begin(); it != m_components.end(); ++it) {
    if (it->get() == component) {
      // Moved out first, so the list is already consistent when the component is freed on return.
      // No hooks are called here, and an unknown component is ignored.
      auto owned = std::move(*it);
      m_components.erase(it);
      return;
    }
  }
}

// Order matters: the tree is disabled while still linked, then unlinked, then the children are
// destroyed, and this object's own components go last.
void GameObject::OnObjectDestroy() {
  // Disable the whole tree first (OnDisable, routines stop), as a deactivation would.
  if (m_active_in_hierarchy) ApplyActivation(false);
  // Leave the hierarchy.
  if (m_transform) {
    if (Transform* parent = m_transform->parent()) {
      std::erase(parent->m_children, m_transform);
      m_transform->m_parent = nullptr;
    } else if (m_scene) {
      m_scene->RemoveRoot(this);
    }
    // Works on a copy, so changes to the live child list during destruction cannot disturb the
    // loop.
    auto children = m_transform->children();
    for (Transform* child : children) {
      // Unlinked beforehand, so the child does not erase itself from this object's list.
      child->m_parent = nullptr;
      Object::DestroyNow(child->gameObject());
    }
    m_transform->m_children.clear();
  }
  // Then the components, last added first.
  for (auto it = m_components.rbegin(); it != m_components.rend(); ++it) {
    Component* c = it->get();
    if (c->destroying()) continue;
    // Marked before its hooks run, so lookups from OnDisable or OnDestroy no longer return it.
    c->MarkDestroying();
    c->OnObjectDestroy();
    c->m_slot->object = nullptr;
  }
  // Components are freed together only after all their hooks have run, so a hook never meets a
  // sibling whose memory is already gone through this loop.
  m_components.clear();
  m_transform = nullptr;
  m_scene = nullptr;
}

}  // namespace sandtray
