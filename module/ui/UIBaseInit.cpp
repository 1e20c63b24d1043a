/*
 * Gives a screen its named controls, components, sprites and Lua objects, and clones UI templates,
 * for native code and scripts alike. Controls come from an index by name that is built at first
 * use from the objects carrying the screen's tag. Templates are looked up in resources and then in
 * the asset bundle cache. The Lua functions share a few private helpers that ask the script binder
 * for each operation and return an empty value when no script host is installed. The registration
 * block maps script arguments, such as class names and parents, to the native overloads.
 */
#include "module/ui/UIBaseInit.h"

#include <exception>
#include <span>
#include <stdexcept>

#include "module/resources/LoadAssetBundleManager.h"
#include "module/ui/UGUISprites.h"
#include "module/ui/UIManager.h"
#include "module/ui/UIScriptBinder.h"
#include "platform/assets/Resources.h"
#include "platform/runtime/Debug.h"
#include "platform/scene/SceneDocument.h"
#include "platform/scene/TypeRegistry.h"

namespace sandtray {

// Scripts name classes by their registered names; an argument that is an object is a parent.
namespace {

// Throws on an unknown name or a class that is not a component, so callers can use the reference
// without a check. The member name only serves the message, telling the script's author which call
// failed.
const TypeInfo& ClassNamed(const std::string& name, const char* member) {
  const TypeInfo* type = TypeRegistry::Find(name);
  if (type == nullptr || !type->is_component)
    throw std::invalid_argument(std::string("UIBaseInit.") + member + ": no component class is named '" + name + "'");
  return *type;
}

// Null means no parent and is accepted. Anything else must be a Transform or a GameObject; a
// number, a text or another kind of object throws.
Transform* ParentOf(const Value& v, const char* member) {
  if (v.is_null()) return nullptr;
  Object* object = v.kind() == Value::Kind::Object ? v.AsObject() : nullptr;
  if (auto* t = dynamic_cast<Transform*>(object)) return t;
  if (auto* go = dynamic_cast<GameObject*>(object)) return go->transform();
  throw std::invalid_argument(std::string("UIBaseInit.") + member + ": expected a parent (Transform or GameObject), got " +
                              v.kind_name());
}

// Unlike ParentOf, null is refused here, because the walks need an object to start from. Any
// component is accepted and stands for its object.
GameObject* ObjectOf(const Value& v, const char* member) {
  Object* object = v.kind() == Value::Kind::Object ? v.AsObject() : nullptr;
  if (auto* go = dynamic_cast<GameObject*>(object)) return go;
  if (auto* c = dynamic_cast<Component*>(object)) return c->gameObject();
  throw std::invalid_argument(std::string("UIBaseInit.") + member + ": expected a GameObject, got " + v.kind_name());
}

// Whether `name` is a registered Lua behaviour class (AddL's two-text form tells (luaName, class)
// from (control, luaName) by it).
bool IsLuaClassName(const std::string& name) {
  // The binder is asked first; when it is missing or says no, the class still counts if it derives
  // from LuaBaseBehaviour. An unregistered name is never a Lua class.
  const TypeInfo* type = TypeRegistry::Find(name);
  if (type == nullptr) return false;
  if (UIScriptBinder* binder = UIScriptBinder::Current(); binder && binder->IsLuaBehaviour(*type)) return true;
  const TypeInfo* base = UIBaseInit::LuaBaseBehaviourType();
  return base != nullptr && type->IsA(*base);
}

// The function is copied into the closure, because the asynchronous calls run it after the
// registering call has returned.
std::function<void(const Value&)> LuaCallback(const ValueFunction& f) {
  return [f](const Value& object) {
    if (f) f(std::span<const Value>(&object, 1));
  };
}

}  // namespace

// Names registered more than once are overloads with different parameter lists. Where two forms
// have the same number of arguments, the lambda tells them apart by the kind of the value or by
// what the text names.
SANDTRAY_REGISTER(UIBaseInit) {
  // Creation from templates.
  t.StaticProperty("UIPrefabPath", [] { return std::string(UIBaseInit::UIPrefabPath); });
  t.StaticProperty("UIItemPath", [] { return std::string(UIBaseInit::UIItemPath); });
  t.StaticProperty("FXPrefabPath", [] { return std::string(UIBaseInit::FXPrefabPath); });
  t.StaticMethod("CreateUI", [](const std::string& name) { return UIBaseInit::CreateUI(name); });
  t.StaticMethod("CreateUI", [](const std::string& name, const Value& parent) {
    return UIBaseInit::CreateUI(name, ParentOf(parent, "CreateUI"));
  });
  t.StaticMethod("CreateUI", [](const std::string& name, const Value& parent, const std::string& path) {
    return UIBaseInit::CreateUI(name, ParentOf(parent, "CreateUI"), path);
  });
  t.StaticMethod("CreateUIItem", [](const std::string& name, const Value& parent) {
    return UIBaseInit::CreateUIItem(name, ParentOf(parent, "CreateUIItem"));
  });
  t.StaticMethod("CreateFX", [](const std::string& name, const Value& parent) {
    return UIBaseInit::CreateFX(name, ParentOf(parent, "CreateFX"));
  });
  t.StaticMethod("CreateUIAsync", [](const ValueFunction& callback, const std::string& name, const Value& parent) {
    UIBaseInit::CreateUIAsync(
        [callback](GameObject* go) {
          Value v(go);
          if (callback) callback(std::span<const Value>(&v, 1));
        },
        name, ParentOf(parent, "CreateUIAsync"));
  });
  t.StaticMethod("GetScreenSize", &UIBaseInit::GetScreenSize);
  t.Method("Create", [](UIBaseInit& self, const std::string& name) { return self.Create(name); });
  t.Property("InitTag", [](const UIBaseInit& self) { return self.InitTag(); });

  // Named controls and components.
  t.Method("Set", &UIBaseInit::Set);
  t.Method("Get", [](UIBaseInit& self, const std::string& ui) { return self.Get(ui); });
  // Get(class, control) and Get(control, class): the text that names a component class is the
  // class.
  t.Method("Get", [](UIBaseInit& self, const std::string& a, const std::string& b) -> Component* {
    // The first text is tried as the class, so it wins when both texts name component classes.
    // With a class Image and a control Icon, Get("Image", "Icon") returns here, while Get("Icon",
    // "Image") goes on to the next line, provided Icon is not itself a component class. If neither
    // names one, ClassNamed throws.
    const TypeInfo* first = TypeRegistry::Find(a);
    if (first != nullptr && first->is_component) return self.Get(*first, b);
    return self.Get(ClassNamed(b, "Get"), a);
  });
  t.Method("GetT", &UIBaseInit::GetT);
  t.Method("GetR", &UIBaseInit::GetR);
  t.Method("GetComponent", [](UIBaseInit& self, const std::string& type) {
    return self.Get(ClassNamed(type, "GetComponent"));
  });
  t.Method("GetP", [](UIBaseInit& self, const std::string& type) { return self.GetP(ClassNamed(type, "GetP")); });
  t.Method("GetC", [](UIBaseInit& self, const std::string& type) { return self.GetC(ClassNamed(type, "GetC")); });
  t.Method("GetS", &UIBaseInit::GetS);

  // Lua objects.
  t.Method("CreateL", [](UIBaseInit& self, const std::string& luaName) { return self.CreateL(luaName); });
  // A text in second place is a class name and anything else a parent, so null ends in ParentOf
  // and means no parent.
  t.Method("CreateL", [](UIBaseInit& self, const std::string& luaName, const Value& typeOrParent) {
    if (typeOrParent.kind() == Value::Kind::String)
      return self.CreateL(luaName, ClassNamed(typeOrParent.AsString(), "CreateL"));
    return self.CreateL(luaName, ParentOf(typeOrParent, "CreateL"));
  });
  t.Method("CreateL", [](UIBaseInit& self, const std::string& luaName, const std::string& type, const Value& parent) {
    return self.CreateL(luaName, ClassNamed(type, "CreateL"), ParentOf(parent, "CreateL"));
  });
  t.Method("CreateLAsync", [](UIBaseInit& self, const ValueFunction& callback, const std::string& luaName) {
    self.CreateLAsync(LuaCallback(callback), luaName);
  });
  // The same rule as CreateL's: a text is a class name, any other value a parent. A wrong class
  // name throws at once, before any load is started.
  t.Method("CreateLAsync",
           [](UIBaseInit& self, const ValueFunction& callback, const std::string& luaName, const Value& typeOrParent) {
             if (typeOrParent.kind() == Value::Kind::String)
               self.CreateLAsync(LuaCallback(callback), luaName, ClassNamed(typeOrParent.AsString(), "CreateLAsync"));
             else
               self.CreateLAsync(LuaCallback(callback), luaName, ParentOf(typeOrParent, "CreateLAsync"));
           });
  t.Method("CreateLAsync", [](UIBaseInit& self, const ValueFunction& callback, const std::string& luaName,
                              const std::string& type, const Value& parent) {
    self.CreateLAsync(LuaCallback(callback), luaName, ClassNamed(type, "CreateLAsync"), ParentOf(parent, "CreateLAsync"));
  });
  t.Method("AddL", [](UIBaseInit& self, const std::string& luaName) { return self.AddL(luaName); });
  // With LuaBaseBehaviour registered, AddL("Shop", "LuaBaseBehaviour") puts Shop on this object
  // with that class. AddL("Panel", "Shop") puts Shop on the control Panel, as long as Shop is not
  // the name of a Lua behaviour class.
  t.Method("AddL", [](UIBaseInit& self, const std::string& a, const std::string& b) {
    return IsLuaClassName(b) ? self.AddL(a, ClassNamed(b, "AddL")) : self.AddL(a, b);
  });
  t.Method("AddL", [](UIBaseInit& self, const std::string& ui, const std::string& luaName, const std::string& type) {
    return self.AddL(ui, luaName, ClassNamed(type, "AddL"));
  });
  t.Method("GetL", [](UIBaseInit& self, const std::string& ui) { return self.GetL(ui); });
  t.Method("GetL", [](UIBaseInit& self, const std::string& ui, const std::string& luaName) {
    return self.GetL(ui, luaName);
  });
  // The two-argument forms of the walks take a GameObject or the name of a control first.
  t.Method("GetPL", [](UIBaseInit& self, const std::string& luaName) { return self.GetPL(luaName); });
  // A text is looked up as a control of this screen; any other value must be an object or a
  // component, or ObjectOf throws. GetPLs, GetCL and GetCLs follow the same rule.
  t.Method("GetPL", [](UIBaseInit& self, const Value& from, const std::string& luaName) {
    return from.kind() == Value::Kind::String ? self.GetPL(from.AsString(), luaName)
                                              : self.GetPL(ObjectOf(from, "GetPL"), luaName);
  });
  t.Method("GetPLs", [](UIBaseInit& self, const std::string& luaName) { return self.GetPLs(luaName); });
  t.Method("GetPLs", [](UIBaseInit& self, const Value& from, const std::string& luaName) {
    return from.kind() == Value::Kind::String ? self.GetPLs(from.AsString(), luaName)
                                              : self.GetPLs(ObjectOf(from, "GetPLs"), luaName);
  });
  t.Method("GetCL", [](UIBaseInit& self, const std::string& luaName) { return self.GetCL(luaName); });
  t.Method("GetCL", [](UIBaseInit& self, const Value& from, const std::string& luaName) {
    return from.kind() == Value::Kind::String ? self.GetCL(from.AsString(), luaName)
                                              : self.GetCL(ObjectOf(from, "GetCL"), luaName);
  });
  t.Method("GetCLs", [](UIBaseInit& self, const std::string& luaName) { return self.GetCLs(luaName); });
  t.Method("GetCLs", [](UIBaseInit& self, const Value& from, const std::string& luaName) {
    return from.kind() == Value::Kind::String ? self.GetCLs(from.AsString(), luaName)
                                              : self.GetCLs(ObjectOf(from, "GetCLs"), luaName);
  });
}

namespace {

// Added only for the asset bundle cache; the resource lookups use names without a suffix.
constexpr const char* kPrefabSuffix = ".prefab";

// The root of the UI manager, or null when there is no manager or root.
Transform* ManagerRoot() {
  UIManager* manager = UIManager::Existing();
  GameObject* root = manager ? manager->UIRoot() : nullptr;
  return root ? root->transform() : nullptr;
}

// The bare name goes first, then path and name, then the bundle cache. Path and name are joined as
// they stand, so a path must bring its own trailing separator. A cached asset that is not a
// GameObject counts as not found.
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
  // The lookup comes before anything is created, so a missing template leaves the scene unchanged
  // and gives null.
  GameObject* original = FindTemplate(name, path);
  if (original == nullptr) {
    WarnMissing(name);
    return nullptr;
  }
  // A destroyed parent is treated like none: the clone is still made, but without a parent.
  return Instantiate(original, Object::IsAlive(parent) ? parent : nullptr, false);
}

// The item path is tried only after the prefab path has failed. Each failed attempt logs its own
// warning, so a name found nowhere is reported twice.
GameObject* UIBaseInit::CreateUI(const std::string& name, Transform* parent) {
  if (GameObject* go = CreateUI(name, parent, UIPrefabPath)) return go;
  return CreateUI(name, parent, UIItemPath);
}

// The clone goes under the UI manager's root, or gets no parent when there is no manager or root.
GameObject* UIBaseInit::CreateUI(const std::string& name) { return CreateUI(name, ManagerRoot()); }

GameObject* UIBaseInit::CreateUI(const TypeInfo& type) { return CreateUI(type.name); }

// Only the bundle cache is searched, not the resources as in CreateUI. Without a cache it logs and
// returns without calling the callback; when a load yields no GameObject, the callback runs with
// null.
void UIBaseInit::CreateUIAsync(std::function<void(GameObject*)> callback, const std::string& name,
                               Transform* parent) {
  LoadAssetBundleManager* cache = LoadAssetBundleManager::Instance();
  if (cache == nullptr) {
    WarnMissing(name);
    return;
  }
  // The parent is read only when the load completes, so a Ref is kept for it instead of the raw
  // pointer. The name is copied for the same reason, for use in the warning.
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

// The size of the UI root's rectangle, in the root's own units. It is zero without a manager or
// root rectangle, so a caller must check before dividing by it.
glm::vec2 UIBaseInit::GetScreenSize() {
  UIManager* manager = UIManager::Existing();
  RectTransform* rt = manager ? manager->UIRootRT() : nullptr;
  return rt ? rt->rect().size() : glm::vec2(0.0f);
}

// --- named controls ----------------------------------------------------------------------------

void UIBaseInit::UIInit() {
  // The filled optional marks the index as built, so the walk happens once. Objects added to the
  // hierarchy later are not in it unless Set puts them there.
  if (m_UI) return;
  const std::string tag = InitTag();
  // Tagging the own object before the walk makes it part of its own index, under its own name.
  gameObject()->SetTag(tag);
  m_UI.emplace();
  // Depth first, the object before its children, active or not.
  std::vector<Transform*> pending{transform()};
  // An explicit stack replaces recursion. The whole hierarchy is visited, including children of
  // objects without the tag, so a control may sit at any depth.
  while (!pending.empty()) {
    Transform* t = pending.back();
    pending.pop_back();
    GameObject* go = t->gameObject();
    if (go->CompareTag(tag)) {
      // The first object of a name stays in the index and a later one is only reported, so
      // visiting order decides which of two equal names Get returns.
      auto [it, added] = m_UI->try_emplace(go->name(), go);
      if (!added) {
        GameObject* kept = it->second.get();
        // Gives an empty text for a root object and for a kept reference that has become null, so
        // the message can be built either way.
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
    // Pushed in reverse, so the first child is popped first. For children A and B the stack holds
    // B, A; A and everything below it are visited before B.
    for (auto child = children.rbegin(); child != children.rend(); ++child) pending.push_back(*child);
  }
}

// Index access goes through here, since dereferencing the optional is valid only after UIInit has
// filled it.
std::map<std::string, Ref<GameObject>>& UIBaseInit::UI() {
  UIInit();
  return *m_UI;
}

// Replaces whatever the index held under that name and renames the object to match its key. The
// object's tag is left alone. A null object keeps the key with an empty reference, which Get
// reports as not found.
void UIBaseInit::Set(const std::string& ui, GameObject* go) {
  UI()[ui] = Ref<GameObject>(go);
  if (go) go->SetName(ui);
}

// An unknown name and an entry whose reference is null are handled alike: an error is logged and
// null returned.
GameObject* UIBaseInit::Get(const std::string& ui) {
  auto& index = UI();
  auto found = index.find(ui);
  GameObject* go = found == index.end() ? nullptr : found->second.get();
  if (go == nullptr) Debug::LogError(ui + " is not found! Please check!");
  return go;
}

// A missing control has already been logged by Get, so null is passed on without a second message.
// GetR does the same.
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
// The three lookups pass the same pool call a different single flag: the first for Get, the second
// here, the third for GetC.
Component* UIBaseInit::GetP(const TypeInfo& type) { return ComponentPool::Get(type, gameObject(), false, true, false); }
Component* UIBaseInit::GetC(const TypeInfo& type) { return ComponentPool::Get(type, gameObject(), false, false, true); }

// Uses the same flag as Get by type, but on the named control. A missing control gives null before
// the pool is asked.
Component* UIBaseInit::Get(const TypeInfo& type, const std::string& ui) {
  GameObject* go = Get(ui);
  return go ? ComponentPool::Get(type, go, true, false, false) : nullptr;
}

// The sprite list must sit on this very object; children and parents are not searched. A name
// missing from the list is reported by the list itself, as a warning.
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

// Asked anew for each operation instead of being kept, so a host installed or removed later is
// noticed. The operation's name only prefixes the error.
UIScriptBinder* UIBaseInit::Binder(const char* operation) {
  UIScriptBinder* binder = UIScriptBinder::Current();
  if (binder == nullptr)
    Debug::LogError(std::string(operation) + ": no script host is installed (UIScriptBinder); no Lua object is made");
  return binder;
}

// The class is looked up by its registered name, so it may be absent; callers then give up just as
// they do without a binder.
const TypeInfo* UIBaseInit::DefaultLuaType(const char* operation) {
  const TypeInfo* type = LuaBaseBehaviourType();
  if (type == nullptr)
    Debug::LogError(std::string(operation) + ": the class LuaBaseBehaviour is not registered (no script host)");
  return type;
}

// Binder and class are checked before the clone is made, so a failure there leaves no object
// behind. The manager's factory maps the Lua name to the name used both for the template and for
// the Lua object; without a manager the Lua name is used unchanged.
Value UIBaseInit::CreateLWith(const std::string& luaName, const TypeInfo* type, Transform* parent) {
  UIScriptBinder* binder = Binder("CreateL");
  if (binder == nullptr) return Value();
  // The default class is fetched only when the caller passed none, since the second operand is not
  // evaluated for a given type.
  if (type == nullptr && (type = DefaultLuaType("CreateL")) == nullptr) return Value();
  UIManager* manager = UIManager::Existing();
  const std::string name = manager ? manager->Factory().GetMapUI(luaName) : luaName;
  GameObject* go = CreateUI(name);
  if (go == nullptr) return Value();
  // CreateUI has put the clone under the UI root, so it is moved to the requested parent here.
  // Without a live parent it stays where it is.
  if (Object::IsAlive(parent)) go->transform()->SetParent(parent, false);
  return binder->AddL(go, name, *type);
}

// The public overloads only fill in the arguments of CreateLWith: a null type means the default
// Lua class, a null parent the UI root.
Value UIBaseInit::CreateL(const std::string& luaName) { return CreateLWith(luaName, nullptr, nullptr); }
Value UIBaseInit::CreateL(const std::string& luaName, const TypeInfo& type) { return CreateLWith(luaName, &type, nullptr); }
Value UIBaseInit::CreateL(const std::string& luaName, Transform* parent) {
  return CreateLWith(luaName, nullptr, parent);
}
Value UIBaseInit::CreateL(const std::string& luaName, const TypeInfo& type, Transform* parent) {
  return CreateLWith(luaName, &type, parent);
}

// Host and class are checked at the request, so a call that cannot succeed starts no load; its
// callback is then not run.
void UIBaseInit::CreateLAsyncWith(std::function<void(const Value&)> callback, const std::string& luaName,
                                  const TypeInfo* type, Transform* parent) {
  if (Binder("CreateLAsync") == nullptr) return;
  if (type == nullptr && (type = DefaultLuaType("CreateLAsync")) == nullptr) return;
  UIManager* manager = UIManager::Existing();
  const std::string name = manager ? manager->Factory().GetMapUI(luaName) : luaName;
  // The closure refers to this type description instead of copying it, so it must outlive the
  // load.
  const TypeInfo& kind = *type;
  CreateUIAsync(
      [callback = std::move(callback), name, &kind](GameObject* go) {
        // After a failed load the callback is not run at all, unlike CreateUIAsync, which passes
        // null to its callback.
        if (go == nullptr) return;
        // The binder is fetched again because the host may have changed between the request and
        // the end of the load.
        UIScriptBinder* binder = Binder("CreateLAsync");
        if (binder == nullptr) return;
        Value object = binder->AddL(go, name, kind);
        if (callback) callback(object);
      },
      name, Object::IsAlive(parent) ? parent : nullptr);
}

// As with CreateL, the overloads only fill in a null for the class or the parent that was not
// given.
void UIBaseInit::CreateLAsync(std::function<void(const Value&)> callback, const std::string& luaName) {
  CreateLAsyncWith(std::move(callback), luaName, nullptr, nullptr);
}
void UIBaseInit::CreateLAsync(std::function<void(const Value&)> callback, const std::string& luaName,
                              const TypeInfo& type) {
  CreateLAsyncWith(std::move(callback), luaName, &type, nullptr);
}
void UIBaseInit::CreateLAsync(std::function<void(const Value&)> callback, const std::string& luaName,
                              Transform* parent) {
  CreateLAsyncWith(std::move(callback), luaName, nullptr, parent);
}
void UIBaseInit::CreateLAsync(std::function<void(const Value&)> callback, const std::string& luaName,
                              const TypeInfo& type, Transform* parent) {
  CreateLAsyncWith(std::move(callback), luaName, &type, parent);
}

// A null object comes from a control that Get did not find and has already logged, so nothing more
// is reported here.
Value UIBaseInit::AddLWith(GameObject* go, const std::string& luaName, const TypeInfo* type) {
  UIScriptBinder* binder = Binder("AddL");
  if (binder == nullptr || go == nullptr) return Value();
  if (type == nullptr && (type = DefaultLuaType("AddL")) == nullptr) return Value();
  return binder->AddL(go, luaName, *type);
}

Value UIBaseInit::AddL(const std::string& luaName) { return AddLWith(gameObject(), luaName, nullptr); }
Value UIBaseInit::AddL(const std::string& luaName, const TypeInfo& type) { return AddLWith(gameObject(), luaName, &type); }
// Get runs before AddLWith is entered, so a missing control is logged even when there is no script
// host.
Value UIBaseInit::AddL(const std::string& ui, const std::string& luaName) {
  return AddLWith(Get(ui), luaName, nullptr);
}
Value UIBaseInit::AddL(const std::string& ui, const std::string& luaName, const TypeInfo& type) {
  return AddLWith(Get(ui), luaName, &type);
}

// Lua behaviours on `go` and its active ancestors, nearest first.
std::vector<Component*> UIBaseInit::LuaBehavioursUp(GameObject* go, UIScriptBinder& binder) {
  std::vector<Component*> out;
  for (Transform* t = go ? go->transform() : nullptr; t; t = t->parent()) {
    GameObject* g = t->gameObject();
    // An inactive object is skipped but the walk goes on, because its ancestors may be active.
    // Starting from an inactive button in an active panel, the panel's behaviours are still found.
    if (!g->activeInHierarchy()) continue;
    for (Component* c : binder.LuaBehaviours(*g)) out.push_back(c);
  }
  return out;
}

// Lua behaviours on `go` and its active descendants, in hierarchy order.
std::vector<Component*> UIBaseInit::LuaBehavioursDown(GameObject* go, UIScriptBinder& binder) {
  std::vector<Component*> out;
  // Below an inactive object nothing can be active in the hierarchy, so an inactive start gives an
  // empty list at once.
  if (go == nullptr || !go->activeInHierarchy()) return out;
  std::vector<Transform*> pending{go->transform()};
  while (!pending.empty()) {
    Transform* t = pending.back();
    pending.pop_back();
    // Skipping here also drops the whole subtree, since the children are pushed only further down.
    // Reverse pushing keeps siblings in order, as in UIInit.
    if (!t->gameObject()->activeInHierarchy()) continue;
    for (Component* c : binder.LuaBehaviours(*t->gameObject())) out.push_back(c);
    const auto& children = t->children();
    for (auto child = children.rbegin(); child != children.rend(); ++child) pending.push_back(*child);
  }
  return out;
}

Value UIBaseInit::GetL(const std::string& ui) {
  UIScriptBinder* binder = Binder("GetL");
  // The control is looked up only when there is a binder, so without a host a single error is
  // logged, not two.
  GameObject* go = binder ? Get(ui) : nullptr;
  if (go == nullptr) return Value();
  // The first Lua behaviour on the object, through the component cache.
  static const char kLuaBehaviourKey = 0;
  // The address of the static serves as the key, not its value, which keeps this lookup apart from
  // those under other keys. The function passed in returns null for an object without Lua
  // behaviours, and the result is then an empty value.
  Component* behaviour = Lookup(
      go, &kLuaBehaviourKey,
      [binder](GameObject& g) -> Component* {
        auto all = binder->LuaBehaviours(g);
        return all.empty() ? nullptr : all.front();
      },
      "LuaBaseBehaviour");
  return behaviour ? binder->LuaObj(*behaviour) : Value();
}

// Goes through the object's behaviours directly, without the cache, because the answer depends on
// the Lua name. The first exact match wins, and no match gives an empty value without a message.
Value UIBaseInit::GetL(const std::string& ui, const std::string& luaName) {
  UIScriptBinder* binder = Binder("GetL");
  GameObject* go = binder ? Get(ui) : nullptr;
  if (go == nullptr) return Value();
  for (Component* c : binder->LuaBehaviours(*go))
    if (binder->LuaName(*c) == luaName) return binder->LuaObj(*c);
  return Value();
}

// Asks the binder about the behaviour's class chain, while GetPLs, GetCL and GetCLs compare the
// Lua name exactly. The two kinds of search can therefore answer differently for the same name.
// The nearest match wins, beginning with the object itself.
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

// Results run from the object itself up to the root. With no host, no object or no match the list
// is empty, so callers can loop over it without a check.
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

// The walk collects the active subtree's behaviours first and then picks the first exact match, so
// the object itself comes before its children and an earlier sibling's subtree before a later one.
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

// The same walk and test as GetCL, but each match is kept. If the object, its first child and its
// second child all match, the list holds them in that order.
ValueList UIBaseInit::GetCLs(GameObject* go, const std::string& luaName) {
  ValueList out;
  UIScriptBinder* binder = Binder("GetCLs");
  if (binder == nullptr) return out;
  for (Component* c : LuaBehavioursDown(go, *binder))
    if (binder->LuaName(*c) == luaName) out.push_back(binder->LuaObj(*c));
  return out;
}
ValueList UIBaseInit::GetCLs(const std::string& luaName) { return GetCLs(gameObject(), luaName); }
// A control that is not found gives an empty list, after the error logged by Get.
ValueList UIBaseInit::GetCLs(const std::string& ui, const std::string& luaName) {
  GameObject* go = Get(ui);
  return go ? GetCLs(go, luaName) : ValueList();
}

}  // namespace sandtray
