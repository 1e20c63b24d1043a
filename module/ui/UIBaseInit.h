#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "module/core/ComponentPool.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/Value.h"

namespace sandtray {

class Sprite;

// Base component of every screen, Lua behaviour and web request: makes objects from templates,
// finds the screen's named controls through an index of the objects tagged "UIObject", and finds
// components (through the ComponentPool cache) and Lua objects on them.
//
// Templates are built-in prefabs (Resources) or ".prefab" assets of the resource bundles, loaded
// through the asset cache. A missing template logs "Clone UI Is Null!! Name : <name>" at warning
// level and gives none.
//
// The Lua operations (CreateL, CreateLAsync, AddL, GetL, GetPL, GetPLs, GetCL, GetCLs) go through
// the script host's UIScriptBinder; without one they log an error and give none. Lua objects are
// Values (see UIScriptBinder). Main thread only.
class UIBaseInit : public ComponentPool {
  SANDTRAY_TYPE(UIBaseInit, ComponentPool)

 public:
  // Sub-paths of the built-in screen, list-item and effect templates.
  static constexpr const char* UIPrefabPath = "Prefab/UIPrefab/";
  static constexpr const char* UIItemPath = "Prefab/UIPrefab/UIItem/";
  static constexpr const char* FXPrefabPath = "Prefab/FXPrefab/";
  static constexpr const char* kUIObjectTag = "UIObject";

  UIBaseInit() = default;

  // The tag that marks indexed controls.
  virtual std::string InitTag() const { return kUIObjectTag; }

  // --- creation from templates ---------------------------------------------------------------
  // The template `name` as built-in prefab, else the built-in prefab `path` + `name`, else the
  // bundle asset `name` + ".prefab" (synchronously); a new copy of it under `parent` (a root of
  // the active scene when null), keeping the template's local layout. None (with the warning)
  // when no template exists.
  static GameObject* CreateUI(const std::string& name, Transform* parent, const std::string& path);
  // CreateUI under UIPrefabPath, then under UIItemPath (each attempt warns when it misses).
  static GameObject* CreateUI(const std::string& name, Transform* parent);
  // CreateUI(name, parent) under the UI manager's root (a scene root when there is none).
  static GameObject* CreateUI(const std::string& name);
  // CreateUI with the class name.
  static GameObject* CreateUI(const TypeInfo& type);
  // The template named after T, and its T component (added when the template has none). Null
  // when no template exists.
  template <class T>
  static T* CreateUI() {
    return WithComponent<T>(CreateUI(std::string(T::StaticTypeName())));
  }
  template <class T>
  static T* CreateUI(Transform* parent) {
    return WithComponent<T>(CreateUI(std::string(T::StaticTypeName()), parent));
  }
  static GameObject* CreateUIItem(const std::string& name, Transform* parent) { return CreateUI(name, parent); }
  template <class T>
  static T* CreateUIItem(Transform* parent) {
    return CreateUI<T>(parent);
  }
  static GameObject* CreateFX(const std::string& name, Transform* parent) {
    return CreateUI(name, parent, FXPrefabPath);
  }
  // Loads the bundle asset `name` + ".prefab" without blocking; once loaded, makes a copy under
  // `parent` (a scene root when null; a parent destroyed meanwhile also gives a root), keeping
  // its local layout, and calls `callback` with it. A name the bundles do not know logs the
  // asset cache's error and never calls back; a loaded asset that is no template calls back
  // with null after the warning.
  static void CreateUIAsync(std::function<void(GameObject*)> callback, const std::string& name, Transform* parent);

  GameObject* Create(const std::string& name) { return CreateUI(name); }
  GameObject* Create(const TypeInfo& type) { return CreateUI(type); }

  // The size of the UI manager's root rectangle: the screen in interface units ((0, 0) when
  // there is no root).
  static glm::vec2 GetScreenSize();

  // --- named controls ------------------------------------------------------------------------
  // Enters or replaces `ui` in the index with `go` and renames `go` to `ui`.
  void Set(const std::string& ui, GameObject* go);
  // The indexed object named `ui`; logs "<ui> is not found! Please check!" at error level and
  // gives null when the name is not indexed.
  GameObject* Get(const std::string& ui);
  GameObject* Get(const char* ui) { return Get(std::string(ui)); }
  Transform* GetT(const std::string& ui);
  RectTransform* GetR(const std::string& ui);
  // The T component of the indexed object (through the cache).
  template <class T>
  T* Get(const std::string& ui) {
    GameObject* go = Get(ui);
    return go ? ComponentPool::Get<T>(go, true, false, false) : nullptr;
  }
  template <class T>
  T* Get(const char* ui) {
    return Get<T>(std::string(ui));
  }
  // Whether the index has been built (it is built once, at the first named lookup or Set).
  bool isIndexBuilt() const { return m_UI.has_value(); }

  // --- components (through the cache) --------------------------------------------------------
  using ComponentPool::Get;
  // On the screen's own object.
  Component* Get(const TypeInfo& type);
  // On the screen's object or its ancestors / descendants.
  Component* GetP(const TypeInfo& type);
  Component* GetC(const TypeInfo& type);
  template <class T>
  T* GetP() {
    return ComponentPool::Get<T>(gameObject(), false, true, false);
  }
  template <class T>
  T* GetC() {
    return ComponentPool::Get<T>(gameObject(), false, false, true);
  }
  // On the indexed object `ui`.
  Component* Get(const TypeInfo& type, const std::string& ui);
  Component* Get(const std::string& ui, const TypeInfo& type) { return Get(type, ui); }
  // The sprite of that name from the UGUISprites component on the screen's own object; logs
  // "UGUISprites Component Is Null!!" at error level and gives null without one.
  Sprite* GetS(const std::string& spriteName);

  // --- Lua objects (through the script host's binder) ----------------------------------------
  // A screen object from the template of the aliased `luaName`, under the UI manager's root,
  // moved under `parent` when alive, with the script bound by a behaviour of `type` (default
  // LuaBaseBehaviour). Returns the Lua object, null when no template exists.
  Value CreateL(const std::string& luaName);
  Value CreateL(const std::string& luaName, const TypeInfo& type);
  Value CreateL(const std::string& luaName, Transform* parent);
  Value CreateL(const std::string& luaName, const TypeInfo& type, Transform* parent);
  // The same from the bundle template, without blocking; `callback` gets the Lua object.
  void CreateLAsync(std::function<void(const Value&)> callback, const std::string& luaName);
  void CreateLAsync(std::function<void(const Value&)> callback, const std::string& luaName, const TypeInfo& type);
  void CreateLAsync(std::function<void(const Value&)> callback, const std::string& luaName, Transform* parent);
  void CreateLAsync(std::function<void(const Value&)> callback, const std::string& luaName, const TypeInfo& type,
                    Transform* parent);
  // Binds a Lua behaviour to the screen's own object, or to the indexed object `ui`.
  Value AddL(const std::string& luaName);
  Value AddL(const std::string& luaName, const TypeInfo& type);
  Value AddL(const std::string& ui, const std::string& luaName);
  Value AddL(const std::string& ui, const std::string& luaName, const TypeInfo& type);
  // The first Lua behaviour's object on the indexed object `ui`; with `luaName`, the first whose
  // script name equals it.
  Value GetL(const std::string& ui);
  Value GetL(const std::string& ui, const std::string& luaName);
  // The nearest Lua behaviour on `go` and its active ancestors whose Lua class chain holds the
  // class `luaName`; from the own object, or from the indexed object `ui`.
  Value GetPL(GameObject* go, const std::string& luaName);
  Value GetPL(const std::string& luaName);
  Value GetPL(const std::string& ui, const std::string& luaName);
  // Every Lua behaviour on `go` and its active ancestors whose script name is `luaName`,
  // nearest first.
  ValueList GetPLs(GameObject* go, const std::string& luaName);
  ValueList GetPLs(const std::string& luaName);
  ValueList GetPLs(const std::string& ui, const std::string& luaName);
  // The first / every Lua behaviour on `go` and its active descendants (hierarchy order) whose
  // script name is `luaName`.
  Value GetCL(GameObject* go, const std::string& luaName);
  Value GetCL(const std::string& luaName);
  Value GetCL(const std::string& ui, const std::string& luaName);
  ValueList GetCLs(GameObject* go, const std::string& luaName);
  ValueList GetCLs(const std::string& luaName);
  ValueList GetCLs(const std::string& ui, const std::string& luaName);

  // The registered class of Lua behaviours ("LuaBaseBehaviour"), null before the script host
  // registered it.
  static const TypeInfo* LuaBaseBehaviourType();

 protected:
  // Builds the named-control index (see the class comment); runs once.
  void UIInit();
  std::map<std::string, Ref<GameObject>>& UI();

 private:
  template <class T>
  static T* WithComponent(GameObject* go) {
    if (go == nullptr) return nullptr;
    T* component = go->GetComponent<T>();
    return component ? component : go->AddComponent<T>();
  }
  // The binder, or null after logging that `operation` needs the script host.
  static class UIScriptBinder* Binder(const char* operation);
  static const TypeInfo* DefaultLuaType(const char* operation);
  // `type` null: LuaBaseBehaviour.
  Value CreateLWith(const std::string& luaName, const TypeInfo* type, Transform* parent);
  void CreateLAsyncWith(std::function<void(const Value&)> callback, const std::string& luaName, const TypeInfo* type,
                        Transform* parent);
  Value AddLWith(GameObject* go, const std::string& luaName, const TypeInfo* type);
  static std::vector<Component*> LuaBehavioursUp(GameObject* go, UIScriptBinder& binder);
  static std::vector<Component*> LuaBehavioursDown(GameObject* go, UIScriptBinder& binder);

  std::optional<std::map<std::string, Ref<GameObject>>> m_UI;
};

}  // namespace sandtray
