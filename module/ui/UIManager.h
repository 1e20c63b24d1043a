#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "module/core/IOnUIChange.h"
#include "module/core/SingletonBehaviour.h"
#include "module/ui/IOnUIRefresh.h"
#include "module/ui/UIFactory.h"
#include "platform/render/Ray.h"
#include "platform/ui/Canvas.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/Value.h"

namespace sandtray {

class UIBaseInit;

// The component service that owns the user-interface root of the current main scene and decides
// which screen is shown. States replace one another on the state layer and form a history that
// Back walks; popups stack above them on the popup layer. Screens are made and pooled by the
// factory; the manager records what was opened with which data, shows and hides the screens,
// gives each its own canvas and sorting order (states: layer "StateLayer", order 1; popups:
// layer "UIPopup", orders 2, 3, ... in opening order), hands it its data through IUIRefresh, and
// tells the IOnUIChange and IOnUIRefresh observers (static lists, in registration order) around
// every state change.
//
// A screen that cannot be made (no template, or no root layer to hold it) is reported with one
// error naming it and stays closed: the stacks and the state names stay as they were. Back with
// one state or none, BackTo a state that is not on the stack and Close with no popup open change
// nothing and log a warning.
//
// The asset cache (LoadAssetBundleManager) is registered as a change observer when the manager
// is created. Main thread only; an observer must not register or unregister observers of the
// same list while it is being called.
class UIManager final : public SingletonBehaviour<UIManager> {
  SANDTRAY_TYPE(UIManager, SingletonBehaviour<UIManager>)

 public:
  // One opened screen: its component class, its script name and the data it was opened with.
  struct Record {
    const TypeInfo* type = nullptr;
    std::string scriptName;
    ValueList data;
  };

  // Names of the root template and of its five layer children.
  static constexpr const char* kRootTemplate = "UIRootHorizontal";
  static constexpr const char* kStateLayer = "StateLayer";
  static constexpr const char* kFixedLayer = "FixedLayer";
  static constexpr const char* kPopupLayer = "PopupLayer";
  static constexpr const char* kLoadingLayer = "LoadingLayer";
  static constexpr const char* kTipsLayer = "TipsLayer";
  // Sorting layers of state and popup canvases.
  static constexpr const char* kStateSortingLayer = "StateLayer";
  static constexpr const char* kPopupSortingLayer = "UIPopup";

  UIManager();
  ~UIManager() override;

  void Awake() override;
  // Builds the root on the manager's first frame.
  void Start() override;

  // The manager when it has been created and still exists; never creates it.
  static UIManager* Existing();

  // --- root and layers ---
  // Builds the UI root for the active scene: "MainScene" places it under the object at
  // "Invector_Mobile_BasicLocomotion/Invector Components", "MainScene_Sablo" and
  // "MainScene_SabloLive" under "Root"; other scenes get no root. Stacks, state names and the
  // factory's pool are not touched.
  void RefreshUI();

  // --- observers ---
  // Adding one already listed, or removing one not listed, does nothing. An observer that is an
  // engine object is skipped and dropped once destroyed.
  static void RegisterUIChangeObserver(IOnUIChange* observer);
  static void UnRegisterUIChangeObserver(IOnUIChange* observer);
  static void RegisterUIRefreshObserver(IOnUIRefresh* observer);
  static void UnRegisterUIRefreshObserver(IOnUIRefresh* observer);

  // --- opening ---
  // 0: the Lua screen `luaScript` as a state (class LuaUIStateBehaviour); 1: as a popup
  // (LuaUIPopupBehaviour); other types do nothing.
  void Open(int type, const std::string& luaScript, const ValueList& data = {});
  // A class implementing IUIState opens as a state named after the class, one implementing
  // IUIPopup as a popup; others do nothing.
  void Open(const TypeInfo& ui, const ValueList& data = {});
  // The class by name; a name that names no class logs an error.
  void OpenByName(const std::string& ui, const ValueList& data = {});
  template <class T>
  void Open(const ValueList& data = {}) {
    Open(T::StaticType(), data);
  }
  void OpenState(const TypeInfo& next, const std::string& scriptName, const ValueList& data);
  void OpenPopup(const TypeInfo& next, const std::string& scriptName, const ValueList& data);

  // --- going back ---
  // Leaves the current state for the one below it (shown with its own stored data). `data` is
  // not used.
  void Back(const ValueList& data = {});
  // Returns to the topmost state named `luaScript`, removing the records above it, with `data`
  // when not empty, else the record's own data.
  void BackTo(const std::string& luaScript, const ValueList& data = {});
  void BackTo(const TypeInfo& ui, const ValueList& data = {});
  // Removes the records above the topmost one named `scriptName`, showing nothing.
  void PopToState(const std::string& scriptName);
  void PopToState(const TypeInfo& ui);

  // --- popups ---
  void Close();
  void CloseAll();

  // --- tests for scripts and scene code ---
  // Whether the pointer (or, on mobile platforms, the first touch) is over a UI object.
  static bool IsTouchedUI();
  // The transform hit by a physics ray along `ray` (any distance, all layers) when the hit
  // object has the tag "module"; otherwise null.
  static Transform* GetRayObj(const Ray& ray);
  static bool GetBoolBound(const Bounds& bounds1, const Bounds& bounds2);
  // Where a physics ray along `ray` hits; (0, 20.1, 0) when it hits nothing.
  static glm::vec3 GetUguiViewPort(const Ray& ray);
  // Subscribes `action` to the end of editing of the input field on `ob` (it receives the text).
  // Logs an error when `ob` has no input field.
  static void AddInputFieldEndEvent(GameObject* ob, std::function<void(const std::string&)> action);

  // --- read accessors ---
  const std::string& currentScene() const { return m_currentScene; }
  GameObject* UIRoot() const { return m_UIRoot.get(); }
  RectTransform* UIRootRT() const { return m_UIRootRT.get(); }
  Canvas* UIRootCanvas() const { return m_UIRootCanvas.get(); }
  GameObject* UIRootHorizontal() const { return m_UIRoot.get(); }
  Transform* StateLayer() const { return m_StateLayer.get(); }
  Transform* FixedLayer() const { return m_FixedLayer.get(); }
  Transform* PopupLayer() const { return m_PopupLayer.get(); }
  Transform* LoadingLayer() const { return m_LoadingLayer.get(); }
  Transform* TipsLayer() const { return m_TipsLayer.get(); }
  UIFactory& Factory() { return *m_uiFactory; }
  const std::string& CurrentStatusUI() const { return m_CurrentStatusUI; }
  const std::string& PreviousStatusUI() const { return m_PreviousStatusUI; }
  const std::string& NextStatusUI() const { return m_NextStatusUI; }
  const std::vector<Record>& StatusUIStack() const { return m_StatusUIStack; }  // bottom first
  const std::vector<Record>& PopupStack() const { return m_PopupStack; }        // bottom first
  int nextPopupSortingOrder() const { return m_nextPopupSortingOrder; }

  // Whether the class implements IUIState / IUIPopup (the class or a base class answers).
  static bool IsStateClass(const TypeInfo& type);
  static bool IsPopupClass(const TypeInfo& type);

 private:
  template <class I>
  struct Observer {
    I* observer = nullptr;
    Ref<Object> object;  // the observer as an engine object, when it is one
    bool isObject = false;
    bool alive() const { return !isObject || static_cast<bool>(object); }
  };
  template <class I>
  static void Add(std::vector<Observer<I>>& list, I* observer);
  template <class I>
  static void Remove(std::vector<Observer<I>>& list, I* observer);
  template <class I, class F>
  static void Notify(std::vector<Observer<I>>& list, F&& call);

  // The state change shared by opening and going back. False when no screen was shown: then
  // the state names are back as they were (the caller puts the stack back).
  bool GetStatusUI(const TypeInfo& next, const std::string& scriptName, const ValueList& data);
  bool GetPopupUI(const TypeInfo& next, const std::string& scriptName, const ValueList& data);
  // BackTo; false when nothing changed (the stack is as before).
  bool TryBackTo(const std::string& luaScript, const ValueList& data);
  static void AddCanvas(GameObject* go, const std::string& layer, int order);
  // The layer, or null after logging that the screen `scriptName` cannot be shown without it.
  Transform* LayerFor(const Ref<Transform>& layer, const char* layerName, const std::string& scriptName) const;
  static std::string ClassName(const TypeInfo& type);
  // Names the screen in error lines: the class, and the script name when it differs.
  static std::string ScreenLabel(const TypeInfo& type, const std::string& scriptName);

  std::string m_currentScene;
  Ref<GameObject> m_UIRoot;
  Ref<RectTransform> m_UIRootRT;
  Ref<Canvas> m_UIRootCanvas;
  Ref<Transform> m_StateLayer, m_FixedLayer, m_PopupLayer, m_LoadingLayer, m_TipsLayer;

  std::unique_ptr<UIFactory> m_uiFactory;
  std::string m_CurrentStatusUI = "Default";
  std::string m_PreviousStatusUI = "Default";
  std::string m_NextStatusUI = "Default";
  std::vector<Record> m_StatusUIStack;
  std::vector<Record> m_PopupStack;
  int m_nextPopupSortingOrder = 2;

  static inline std::vector<Observer<IOnUIChange>> m_observersUIChange;
  static inline std::vector<Observer<IOnUIRefresh>> m_observersUIRefresh;
};

}  // namespace sandtray
