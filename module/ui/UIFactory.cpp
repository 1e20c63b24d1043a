/*
 * Supplies screens by name and keeps one live instance of each in a pool. A request first maps the
 * name to its alias, then tries the pool, and otherwise builds the screen by the Lua or the native
 * path, moves it under the UI manager's root and pools it. Deletion uses the same alias and either
 * hides the screen, leaving it pooled, or drops the entry and destroys the object.
 */
#include "module/ui/UIFactory.h"

#include "module/ui/IUIUnDestroy.h"
#include "module/ui/UIBaseInit.h"
#include "module/ui/UIManager.h"
#include "module/ui/UIScriptBinder.h"
#include "platform/runtime/Debug.h"
#include "platform/scene/GameObject.h"

namespace sandtray {

// The first mapping for a name wins: try_emplace leaves an existing entry untouched, so a second
// call with another target has no effect.
void UIFactory::SetMapUI(const std::string& uiName, const std::string& mapName) { m_mapUI.try_emplace(uiName, mapName); }

std::string UIFactory::GetMapUI(const std::string& uiName) const {
  auto found = m_mapUI.find(uiName);
  return found == m_mapUI.end() ? uiName : found->second;
}

UIBaseInit* UIFactory::GetUIFromPool(const std::string& scriptName, const ValueList&) {
  auto found = m_pool.find(GetMapUI(scriptName));
  if (found == m_pool.end()) return nullptr;
  UIBaseInit* screen = found->second.get();
  // A pooled screen may have been destroyed elsewhere, so both component and object must be alive;
  // a dead entry is erased and reported as a miss, which lets GetUI build a new one.
  if (Object::IsAlive(screen) && Object::IsAlive(screen->gameObject())) return screen;
  m_pool.erase(found);
  return nullptr;
}

UIBaseInit* UIFactory::MakeLuaScreen(const TypeInfo& ui, const std::string& name) {
  UIScriptBinder* binder = UIScriptBinder::Current();
  if (binder == nullptr) {
    Debug::LogError("The Lua screen " + name + " cannot be made: no script host is installed (UIScriptBinder)");
    return nullptr;
  }
  GameObject* go = UIBaseInit::CreateUI(name, nullptr);
  if (go == nullptr) return nullptr;
  auto* screen = dynamic_cast<UIBaseInit*>(binder->Bridge(go, name, ui));
  if (screen == nullptr) {
    // Nothing may be left behind half made: the object goes with the failed binding.
    Object::DestroyImmediate(go);
    return nullptr;
  }
  return screen;
}

UIBaseInit* UIFactory::MakeNativeScreen(const TypeInfo& ui) {
  const TypeInfo& screenBase = UIBaseInit::StaticType();
  // Walks from the requested class up to UIBaseInit until a template bears the class's name. If B
  // derives from A and only A has a template, A's template is used, yet the component looked up or
  // added is still B.
  for (const TypeInfo* type = &ui; type != nullptr && type->IsA(screenBase); type = type->base) {
    GameObject* go = UIBaseInit::CreateUI(type->name, nullptr);
    if (go == nullptr) continue;
    Component* component = go->GetComponent(ui);
    if (component == nullptr) component = go->AddComponent(ui);
    if (auto* screen = dynamic_cast<UIBaseInit*>(component)) return screen;
    Object::DestroyImmediate(go);
    return nullptr;
  }
  return nullptr;
}

UIBaseInit* UIFactory::GetUI(const TypeInfo& ui, const std::string& scriptName, const ValueList& data) {
  Debug::Log("rilan=====111>>>>" + scriptName);
  const std::string name = GetMapUI(scriptName);
  Debug::Log("rilan=====222>>>>" + name);
  if (UIBaseInit* pooled = GetUIFromPool(name, data)) return pooled;
  Debug::Log("rilan=====333>>>>" + name);
  UIBaseInit* screen = nullptr;
  const TypeInfo* luaBase = UIBaseInit::LuaBaseBehaviourType();
  UIScriptBinder* binder = UIScriptBinder::Current();
  if ((binder != nullptr && binder->IsLuaBehaviour(ui)) || (luaBase != nullptr && ui.IsA(*luaBase))) {
    Debug::Log("rilan=====444>>>>" + name);
    screen = MakeLuaScreen(ui, name);
  } else {
    screen = MakeNativeScreen(ui);
  }
  if (screen == nullptr) return nullptr;
  UIManager* manager = UIManager::Existing();
  GameObject* root = manager ? manager->UIRoot() : nullptr;
  // The screen was made as a scene root; false keeps its local layout under the new parent.
  if (root != nullptr) screen->transform()->SetParent(root->transform(), false);
  m_pool[name] = Ref<UIBaseInit>(screen);
  return screen;
}

void UIFactory::DeleteUI(const std::string& scriptName, bool immediately, const ValueList& data) {
  const std::string name = GetMapUI(scriptName);
  if (m_pool.find(name) == m_pool.end()) {
    Debug::LogWarning("Delete UI Is Not Exist!! The UI Is : " + name);
    return;
  }
  UIBaseInit* screen = GetUIFromPool(name, data);
  if (screen == nullptr) return;
  GameObject* go = screen->gameObject();
  // A kept screen is only deactivated and stays pooled, so the next GetUI returns this same
  // instance, still inactive.
  if (auto* keep = go->GetComponent<IUIUnDestroy>(); keep != nullptr && keep->UnDestroy()) {
    go->SetActive(false);
    return;
  }
  // Erased before destruction because Destroy is deferred: a GetUI in the same frame must not find
  // the outgoing screen.
  m_pool.erase(name);
  if (immediately)
    Object::DestroyImmediate(go);
  else
    Object::Destroy(go);
}

}  // namespace sandtray
