#include "module/ui/UIBaseInit.h"

#include <exception>

#include "module/resources/LoadAssetBundleManager.h"
#include "module/ui/UGUISprites.h"
#include "module/ui/UIManager.h"
#include "module/ui/UIScriptBinder.h"
#include "platform/assets/Resources.h"
#include "platform/runtime/Debug.h"
#include "platform/scene/SceneDocument.h"
#include "platform/scene/TypeRegistry.h"

namespace sandtray {

SANDTRAY_REGISTER(UIBaseInit) {}

namespace {

constexpr const char* kPrefabSuffix = ".prefab";

// The root of the UI manager, or null when there is no manager or root.
Transform* ManagerRoot() {
  UIManager* manager = UIManager::Existing();
  GameObject* root = manager ? manager->UIRoot() : nullptr;
  return root ? root->transform() : nullptr;
}

GameObject* FindTemplate(const std::string& name, const std::string& path) {
  if (auto* found = Resources::Load<GameObject>(name)) return found;
  if (!path.empty())
    if (auto* found = Resources::Load<GameObject>(path + name)) return found;
  if (LoadAssetBundleManager* cache = LoadAssetBundleManager::Instance())
    return dynamic_cast<GameObject*>(cache->TryLoad(name + kPrefabSuffix, GameObject::StaticType()));
  return nullptr;
}

void WarnMissing(const std::string& name) { Debug::LogWarning("Clone UI Is Null!! Name : " + name); }

}  // namespace

// --- creation from templates -------------------------------------------------------------------

GameObject* UIBaseInit::CreateUI(const std::string& name, Transform* parent, const std::string& path) {
  GameObject* original = FindTemplate(name, path);
  if (original == nullptr) {
    WarnMissing(name);
    return nullptr;
  }
  return Instantiate(original, Object::IsAlive(parent) ? parent : nullptr, false);
}

GameObject* UIBaseInit::CreateUI(const std::string& name, Transform* parent) {
  if (GameObject* go = CreateUI(name, parent, UIPrefabPath)) return go;
  return CreateUI(name, parent, UIItemPath);
}

GameObject* UIBaseInit::CreateUI(const std::string& name) { return CreateUI(name, ManagerRoot()); }

GameObject* UIBaseInit::CreateUI(const TypeInfo& type) { return CreateUI(type.name); }

void UIBaseInit::CreateUIAsync(std::function<void(GameObject*)> callback, const std::string& name,
                               Transform* parent) {
  LoadAssetBundleManager* cache = LoadAssetBundleManager::Instance();
  if (cache == nullptr) {
    WarnMissing(name);
    return;
  }
  Ref<Transform> keptParent(parent);
  cache->LoadAsync(name + kPrefabSuffix, GameObject::StaticType(),
                   [callback = std::move(callback), keptParent, name](Object* asset) {
                     auto* original = dynamic_cast<GameObject*>(asset);
                     GameObject* go = nullptr;
                     if (original == nullptr)
                       WarnMissing(name);
                     else
                       go = Instantiate(original, keptParent.get(), false);
                     if (callback) callback(go);
                   });
}

glm::vec2 UIBaseInit::GetScreenSize() {
  UIManager* manager = UIManager::Existing();
  RectTransform* rt = manager ? manager->UIRootRT() : nullptr;
  return rt ? rt->rect().size() : glm::vec2(0.0f);
}

// --- named controls ----------------------------------------------------------------------------

void UIBaseInit::UIInit() {
  if (m_UI) return;
  const std::string tag = InitTag();
  gameObject()->SetTag(tag);
  m_UI.emplace();
  // Depth first, the object before its children, active or not.
  std::vector<Transform*> pending{transform()};
  while (!pending.empty()) {
    Transform* t = pending.back();
    pending.pop_back();
    GameObject* go = t->gameObject();
    if (go->CompareTag(tag)) {
      auto [it, added] = m_UI->try_emplace(go->name(), go);
      if (!added) {
        GameObject* kept = it->second.get();
        auto parentName = [](GameObject* g) -> std::string {
          Transform* p = g ? g->transform()->parent() : nullptr;
          return p ? p->gameObject()->name() : std::string();
        };
        Debug::LogError("Find repeat object name is : " + go->name() + "! Please check! The error detail is :" +
                        " The Exist object parent is : " + parentName(kept) +
                        ". The Repeat object parent is : " + parentName(go));
      }
    }
    const auto& children = t->children();
    for (auto child = children.rbegin(); child != children.rend(); ++child) pending.push_back(*child);
  }
}

std::map<std::string, Ref<GameObject>>& UIBaseInit::UI() {
  UIInit();
  return *m_UI;
}

void UIBaseInit::Set(const std::string& ui, GameObject* go) {
  UI()[ui] = Ref<GameObject>(go);
  if (go) go->SetName(ui);
}

GameObject* UIBaseInit::Get(const std::string& ui) {
  auto& index = UI();
  auto found = index.find(ui);
  GameObject* go = found == index.end() ? nullptr : found->second.get();
  if (go == nullptr) Debug::LogError(ui + " is not found! Please check!");
  return go;
}

Transform* UIBaseInit::GetT(const std::string& ui) {
  GameObject* go = Get(ui);
  return go ? go->transform() : nullptr;
}

RectTransform* UIBaseInit::GetR(const std::string& ui) {
  GameObject* go = Get(ui);
  return go ? go->rectTransform() : nullptr;
}

// --- components --------------------------------------------------------------------------------

Component* UIBaseInit::Get(const TypeInfo& type) { return ComponentPool::Get(type, gameObject(), true, false, false); }
Component* UIBaseInit::GetP(const TypeInfo& type) { return ComponentPool::Get(type, gameObject(), false, true, false); }
Component* UIBaseInit::GetC(const TypeInfo& type) { return ComponentPool::Get(type, gameObject(), false, false, true); }

Component* UIBaseInit::Get(const TypeInfo& type, const std::string& ui) {
  GameObject* go = Get(ui);
  return go ? ComponentPool::Get(type, go, true, false, false) : nullptr;
}

Sprite* UIBaseInit::GetS(const std::string& spriteName) {
  UGUISprites* sprites = gameObject()->GetComponent<UGUISprites>();
  if (sprites == nullptr) {
    Debug::LogError("UGUISprites Component Is Null!!");
    return nullptr;
  }
  return sprites->Get(spriteName);
}

// --- Lua objects -------------------------------------------------------------------------------

const TypeInfo* UIBaseInit::LuaBaseBehaviourType() { return TypeRegistry::Find("LuaBaseBehaviour"); }

UIScriptBinder* UIBaseInit::Binder(const char* operation) {
  UIScriptBinder* binder = UIScriptBinder::Current();
  if (binder == nullptr)
    Debug::LogError(std::string(operation) + ": no script host is installed (UIScriptBinder); no Lua object is made");
  return binder;
}

const TypeInfo* UIBaseInit::DefaultLuaType(const char* operation) {
  const TypeInfo* type = LuaBaseBehaviourType();
  if (type == nullptr)
    Debug::LogError(std::string(operation) + ": the class LuaBaseBehaviour is not registered (no script host)");
  return type;
}

Value UIBaseInit::CreateLWith(const std::string& luaName, const TypeInfo* type, Transform* parent) {
  UIScriptBinder* binder = Binder("CreateL");
  if (binder == nullptr || type == nullptr) return Value();
  UIManager* manager = UIManager::Existing();
  const std::string name = manager ? manager->Factory().GetMapUI(luaName) : luaName;
  GameObject* go = CreateUI(name);
  if (go == nullptr) return Value();
  if (Object::IsAlive(parent)) go->transform()->SetParent(parent, false);
  return binder->AddL(go, name, *type);
}

Value UIBaseInit::CreateL(const std::string& luaName) { return CreateLWith(luaName, DefaultLuaType("CreateL"), nullptr); }
Value UIBaseInit::CreateL(const std::string& luaName, const TypeInfo& type) { return CreateLWith(luaName, &type, nullptr); }
Value UIBaseInit::CreateL(const std::string& luaName, Transform* parent) {
  return CreateLWith(luaName, DefaultLuaType("CreateL"), parent);
}
Value UIBaseInit::CreateL(const std::string& luaName, const TypeInfo& type, Transform* parent) {
  return CreateLWith(luaName, &type, parent);
}

void UIBaseInit::CreateLAsyncWith(std::function<void(const Value&)> callback, const std::string& luaName,
                                  const TypeInfo* type, Transform* parent) {
  if (Binder("CreateLAsync") == nullptr || type == nullptr) return;
  UIManager* manager = UIManager::Existing();
  const std::string name = manager ? manager->Factory().GetMapUI(luaName) : luaName;
  const TypeInfo& kind = *type;
  CreateUIAsync(
      [callback = std::move(callback), name, &kind](GameObject* go) {
        if (go == nullptr) return;
        UIScriptBinder* binder = Binder("CreateLAsync");
        if (binder == nullptr) return;
        Value object = binder->AddL(go, name, kind);
        if (callback) callback(object);
      },
      name, Object::IsAlive(parent) ? parent : nullptr);
}

void UIBaseInit::CreateLAsync(std::function<void(const Value&)> callback, const std::string& luaName) {
  CreateLAsyncWith(std::move(callback), luaName, DefaultLuaType("CreateLAsync"), nullptr);
}
void UIBaseInit::CreateLAsync(std::function<void(const Value&)> callback, const std::string& luaName,
                              const TypeInfo& type) {
  CreateLAsyncWith(std::move(callback), luaName, &type, nullptr);
}
void UIBaseInit::CreateLAsync(std::function<void(const Value&)> callback, const std::string& luaName,
                              Transform* parent) {
  CreateLAsyncWith(std::move(callback), luaName, DefaultLuaType("CreateLAsync"), parent);
}
void UIBaseInit::CreateLAsync(std::function<void(const Value&)> callback, const std::string& luaName,
                              const TypeInfo& type, Transform* parent) {
  CreateLAsyncWith(std::move(callback), luaName, &type, parent);
}

Value UIBaseInit::AddLWith(GameObject* go, const std::string& luaName, const TypeInfo* type) {
  UIScriptBinder* binder = Binder("AddL");
  if (binder == nullptr || type == nullptr || go == nullptr) return Value();
  return binder->AddL(go, luaName, *type);
}

Value UIBaseInit::AddL(const std::string& luaName) { return AddLWith(gameObject(), luaName, DefaultLuaType("AddL")); }
Value UIBaseInit::AddL(const std::string& luaName, const TypeInfo& type) { return AddLWith(gameObject(), luaName, &type); }
Value UIBaseInit::AddL(const std::string& ui, const std::string& luaName) {
  return AddLWith(Get(ui), luaName, DefaultLuaType("AddL"));
}
Value UIBaseInit::AddL(const std::string& ui, const std::string& luaName, const TypeInfo& type) {
  return AddLWith(Get(ui), luaName, &type);
}

// Lua behaviours on `go` and its active ancestors, nearest first.
std::vector<Component*> UIBaseInit::LuaBehavioursUp(GameObject* go, UIScriptBinder& binder) {
  std::vector<Component*> out;
  for (Transform* t = go ? go->transform() : nullptr; t; t = t->parent()) {
    GameObject* g = t->gameObject();
    if (!g->activeInHierarchy()) continue;
    for (Component* c : binder.LuaBehaviours(*g)) out.push_back(c);
  }
  return out;
}

// Lua behaviours on `go` and its active descendants, in hierarchy order.
std::vector<Component*> UIBaseInit::LuaBehavioursDown(GameObject* go, UIScriptBinder& binder) {
  std::vector<Component*> out;
  if (go == nullptr || !go->activeInHierarchy()) return out;
  std::vector<Transform*> pending{go->transform()};
  while (!pending.empty()) {
    Transform* t = pending.back();
    pending.pop_back();
    if (!t->gameObject()->activeInHierarchy()) continue;
    for (Component* c : binder.LuaBehaviours(*t->gameObject())) out.push_back(c);
    const auto& children = t->children();
    for (auto child = children.rbegin(); child != children.rend(); ++child) pending.push_back(*child);
  }
  return out;
}

Value UIBaseInit::GetL(const std::string& ui) {
  UIScriptBinder* binder = Binder("GetL");
  const TypeInfo* type = LuaBaseBehaviourType();
  GameObject* go = binder && type ? Get(ui) : nullptr;
  if (go == nullptr) return Value();
  Component* behaviour = ComponentPool::Get(*type, go, true, false, false);
  return behaviour ? binder->LuaObj(*behaviour) : Value();
}

Value UIBaseInit::GetL(const std::string& ui, const std::string& luaName) {
  UIScriptBinder* binder = Binder("GetL");
  GameObject* go = binder ? Get(ui) : nullptr;
  if (go == nullptr) return Value();
  for (Component* c : binder->LuaBehaviours(*go))
    if (binder->LuaName(*c) == luaName) return binder->LuaObj(*c);
  return Value();
}

Value UIBaseInit::GetPL(GameObject* go, const std::string& luaName) {
  UIScriptBinder* binder = Binder("GetPL");
  if (binder == nullptr) return Value();
  for (Component* c : LuaBehavioursUp(go, *binder))
    if (binder->LuaClassChainHas(*c, luaName)) return binder->LuaObj(*c);
  return Value();
}
Value UIBaseInit::GetPL(const std::string& luaName) { return GetPL(gameObject(), luaName); }
Value UIBaseInit::GetPL(const std::string& ui, const std::string& luaName) {
  GameObject* go = Get(ui);
  return go ? GetPL(go, luaName) : Value();
}

ValueList UIBaseInit::GetPLs(GameObject* go, const std::string& luaName) {
  ValueList out;
  UIScriptBinder* binder = Binder("GetPLs");
  if (binder == nullptr) return out;
  for (Component* c : LuaBehavioursUp(go, *binder))
    if (binder->LuaName(*c) == luaName) out.push_back(binder->LuaObj(*c));
  return out;
}
ValueList UIBaseInit::GetPLs(const std::string& luaName) { return GetPLs(gameObject(), luaName); }
ValueList UIBaseInit::GetPLs(const std::string& ui, const std::string& luaName) {
  GameObject* go = Get(ui);
  return go ? GetPLs(go, luaName) : ValueList();
}

Value UIBaseInit::GetCL(GameObject* go, const std::string& luaName) {
  UIScriptBinder* binder = Binder("GetCL");
  if (binder == nullptr) return Value();
  for (Component* c : LuaBehavioursDown(go, *binder))
    if (binder->LuaName(*c) == luaName) return binder->LuaObj(*c);
  return Value();
}
Value UIBaseInit::GetCL(const std::string& luaName) { return GetCL(gameObject(), luaName); }
Value UIBaseInit::GetCL(const std::string& ui, const std::string& luaName) {
  GameObject* go = Get(ui);
  return go ? GetCL(go, luaName) : Value();
}

ValueList UIBaseInit::GetCLs(GameObject* go, const std::string& luaName) {
  ValueList out;
  UIScriptBinder* binder = Binder("GetCLs");
  if (binder == nullptr) return out;
  for (Component* c : LuaBehavioursDown(go, *binder))
    if (binder->LuaName(*c) == luaName) out.push_back(binder->LuaObj(*c));
  return out;
}
ValueList UIBaseInit::GetCLs(const std::string& luaName) { return GetCLs(gameObject(), luaName); }
ValueList UIBaseInit::GetCLs(const std::string& ui, const std::string& luaName) {
  GameObject* go = Get(ui);
  return go ? GetCLs(go, luaName) : ValueList();
}

}  // namespace sandtray
