#pragma once

#include <memory>
#include <set>

#include "platform/scene/GameObject.h"
#include "platform/scene/TypeBuilder.h"
#include <string>
#include <vector>

#include "module/ui/IUIPopup.h"
#include "module/ui/IUIRefresh.h"
#include "module/ui/IUIState.h"
#include "module/ui/IUIUnDestroy.h"
#include "module/ui/UIBaseInit.h"
#include "module/ui/UIScriptBinder.h"

// Screen classes of the UI tests (registered in UIFactory_test.cpp). A screen records the data of
// every refresh; it asks to be kept on close while its class name is in `kept`.
namespace sandtray {

class TestScreen : public UIBaseInit, public IUIRefresh, public IUIUnDestroy {
  SANDTRAY_TYPE(TestScreen, UIBaseInit)

 public:
  void Refresh(const ValueList& data) override { refreshes.push_back(data); }
  bool UnDestroy() override { return kept.count(GetType().name) > 0; }
  void OnDestroy() override { destroyed.push_back(GetType().name); }

  std::vector<ValueList> refreshes;
  static inline std::set<std::string> kept;
  static inline std::vector<std::string> destroyed;
};

#define SANDTRAY_TEST_SCREEN(Name, Marker)             \
  class Name final : public TestScreen, public Marker { \
    SANDTRAY_TYPE(Name, TestScreen)                     \
  };

SANDTRAY_TEST_SCREEN(StateA, IUIState)
SANDTRAY_TEST_SCREEN(StateB, IUIState)
SANDTRAY_TEST_SCREEN(StateC, IUIState)
SANDTRAY_TEST_SCREEN(PopupP, IUIPopup)
SANDTRAY_TEST_SCREEN(PopupQ, IUIPopup)
// No template of its own: made from TestScreen's.
SANDTRAY_TEST_SCREEN(Orphan, IUIState)
// No template for the class or any base class.
class BareScreen : public UIBaseInit {
  SANDTRAY_TYPE(BareScreen, UIBaseInit)
};
class StateMissing final : public BareScreen, public IUIState {
  SANDTRAY_TYPE(StateMissing, BareScreen)
};
class PopupMissing final : public BareScreen, public IUIPopup {
  SANDTRAY_TYPE(PopupMissing, BareScreen)
};

// Neither a state nor a popup.
class PlainScreen final : public TestScreen {
  SANDTRAY_TYPE(PlainScreen, TestScreen)
};

// A stand-in for a Lua behaviour: the script host's binder is replaced by FakeScriptBinder,
// which treats these classes as Lua behaviours. The "Lua object" is the component itself; its
// class chain is `chain`.
class FakeLua : public TestScreen {
  SANDTRAY_TYPE(FakeLua, TestScreen)

 public:
  std::string luaName;
  std::vector<std::string> chain;
};

class FakeLuaState final : public FakeLua, public IUIState {
  SANDTRAY_TYPE(FakeLuaState, FakeLua)
};

// Builds the classes above, so that they are found by name.
inline void RegisterTestScreens() {
  RegisterTypes<TestScreen, StateA, StateB, StateC, PopupP, PopupQ, Orphan, BareScreen, StateMissing, PopupMissing,
                PlainScreen, FakeLua, FakeLuaState>();
}

class FakeScriptBinder final : public UIScriptBinder {
 public:
  bool IsLuaBehaviour(const TypeInfo& type) const override { return type.IsA(FakeLua::StaticType()); }
  Component* Bridge(GameObject* go, const std::string& luaName, const TypeInfo& type) override {
    bridged.push_back(luaName);
    auto* lua = dynamic_cast<FakeLua*>(go->AddComponent(type));
    if (lua) lua->luaName = luaName;
    return lua;
  }
  Value AddL(GameObject* go, const std::string& luaName, const TypeInfo& type) override {
    return Value(static_cast<Object*>(Bridge(go, luaName, type)));
  }
  std::vector<Component*> LuaBehaviours(const GameObject& go) const override {
    std::vector<Component*> out;
    for (FakeLua* lua : go.GetComponents<FakeLua>()) out.push_back(lua);
    return out;
  }
  std::string LuaName(const Component& behaviour) const override {
    return static_cast<const FakeLua&>(behaviour).luaName;
  }
  Value LuaObj(const Component& behaviour) const override { return Value(&behaviour); }
  bool LuaClassChainHas(const Component& behaviour, const std::string& className) const override {
    const auto& chain = static_cast<const FakeLua&>(behaviour).chain;
    for (const auto& name : chain)
      if (name == className) return true;
    return false;
  }

  std::vector<std::string> bridged;
};

// Installs a binder (null: none) for the length of a scope, then puts back the one before.
class ScopedBinder {
 public:
  explicit ScopedBinder(std::shared_ptr<UIScriptBinder> binder) : m_previous(UIScriptBinder::Install(std::move(binder))) {}
  ~ScopedBinder() { UIScriptBinder::Install(std::move(m_previous)); }
  ScopedBinder(const ScopedBinder&) = delete;
  ScopedBinder& operator=(const ScopedBinder&) = delete;

 private:
  std::shared_ptr<UIScriptBinder> m_previous;
};

}  // namespace sandtray
