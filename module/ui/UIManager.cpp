/*
 * Opens, stacks and closes screens and offers this to scripts. State changes from OpenState and
 * TryBackTo both run through GetStatusUI, which gets the screen from the factory, puts it on the
 * state layer, refreshes it and closes the state it replaces. Popups take a shorter path through
 * GetPopupUI and leave through Close. The callers edit the state stack and undo that edit when
 * GetStatusUI returns false, while GetStatusUI keeps the three state names. RefreshUI must have
 * built the layers first, because both paths refuse to open a screen without its layer.
 */
#include "module/ui/UIManager.h"

#include <algorithm>
#include <span>
#include <stdexcept>

#include "module/resources/LoadAssetBundleManager.h"
#include "module/ui/IUIPopup.h"
#include "module/ui/IUIRefresh.h"
#include "module/ui/IUIState.h"
#include "module/ui/UIBaseInit.h"
#include "platform/assets/Resources.h"
#include "platform/input/Input.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Debug.h"
#include "platform/scene/SceneManager.h"
#include "platform/scene/TypeRegistry.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/GraphicRaycaster.h"
#include "platform/ui/InputField.h"
#include "platform/ui/SortingLayer.h"

namespace sandtray {

namespace {

// An unknown name throws, with the script-side member in the message, so the caller can
// dereference the result without a check. OpenByName logs for the same mistake instead.
const TypeInfo& ScreenClassNamed(const std::string& name, const char* member) {
  const TypeInfo* type = TypeRegistry::Find(name);
  if (type == nullptr)
    throw std::invalid_argument(std::string("UIManager.") + member + ": no class is named '" + name + "'");
  return *type;
}

// Reduces each record to its name, so scripts receive plain strings and no class pointers. The
// order of the stack is kept.
std::vector<std::string> ScriptNames(const std::vector<UIManager::Record>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.scriptName);
  return out;
}

}  // namespace

// Scripts name classes by their registered names, pass the UI data array as a list, rays as
// origin and direction, and boxes as centre and extents.
SANDTRAY_REGISTER(UIManager) {
  t.StaticProperty("Instance", [] { return UIManager::Instance(); });
  t.Method("RefreshUI", &UIManager::RefreshUI);
  // Scripts reach the form registered last under a name: Open(type, luaScript, data) and Back().
  t.Method("Open", [](UIManager& self, const std::string& ui, const ValueList& data) {
    self.Open(ScreenClassNamed(ui, "Open"), data);
  });
  t.Method("Open", [](UIManager& self, std::int64_t type, const std::string& luaScript, const ValueList& data) {
    // Script integers arrive as 64-bit values and are narrowed to the int that the C++ overload
    // takes.
    self.Open(static_cast<int>(type), luaScript, data);
  });
  t.Method("Back", [](UIManager& self, const ValueList& data) { self.Back(data); });
  // Default arguments are not part of a C++ function's type, so the form without data needs its
  // own registration. BackTo is registered twice for the same reason.
  t.Method("Back", [](UIManager& self) { self.Back(); });
  t.Method("BackTo", [](UIManager& self, const std::string& luaScript) { self.BackTo(luaScript); });
  t.Method("BackTo", [](UIManager& self, const std::string& luaScript, const ValueList& data) {
    self.BackTo(luaScript, data);
  });
  t.Method("PopToState", [](UIManager& self, const std::string& scriptName) { self.PopToState(scriptName); });
  t.Method("Close", &UIManager::Close);
  t.Method("CloseAll", &UIManager::CloseAll);
  t.Method("SetMapUI", [](UIManager& self, const std::string& ui, const std::string& map) {
    self.Factory().SetMapUI(ui, map);
  });
  t.Method("GetMapUI", [](UIManager& self, const std::string& ui) { return self.Factory().GetMapUI(ui); });
  t.StaticMethod("IsTouchedUI", &UIManager::IsTouchedUI);
  t.StaticMethod("GetRayObj", [](const glm::vec3& origin, const glm::vec3& direction) {
    return UIManager::GetRayObj(Ray(origin, direction));
  });
  t.StaticMethod("GetBoolBound", [](const glm::vec3& c1, const glm::vec3& e1, const glm::vec3& c2, const glm::vec3& e2) {
    return UIManager::GetBoolBound(Bounds{c1, e1}, Bounds{c2, e2});
  });
  t.StaticMethod("GetUguiViewPort", [](const glm::vec3& origin, const glm::vec3& direction) {
    return UIManager::GetUguiViewPort(Ray(origin, direction));
  });
  t.StaticMethod("AddInputFieldEndEvent", [](GameObject* ob, const ValueFunction& action) {
    UIManager::AddInputFieldEndEvent(ob, [action](const std::string& text) {
      // The span points at this local Value, so it is valid only while the script function runs. A
      // callee that wants the text later has to copy it.
      Value v(text);
      if (action) action(std::span<const Value>(&v, 1));
    });
  });
  t.Property("currentScene", [](const UIManager& self) { return self.currentScene(); });
  t.Property("UIRoot", &UIManager::UIRoot);
  t.Property("UIRootHorizontal", &UIManager::UIRootHorizontal);
  t.Property("UIRootRT", &UIManager::UIRootRT);
  t.Property("UIRootCanvas", &UIManager::UIRootCanvas);
  t.Property("StateLayer", &UIManager::StateLayer);
  t.Property("FixedLayer", &UIManager::FixedLayer);
  t.Property("PopupLayer", &UIManager::PopupLayer);
  t.Property("LoadingLayer", &UIManager::LoadingLayer);
  t.Property("TipsLayer", &UIManager::TipsLayer);
  t.Property("CurrentStatusUI", [](const UIManager& self) { return self.CurrentStatusUI(); });
  t.Property("PreviousStatusUI", [](const UIManager& self) { return self.PreviousStatusUI(); });
  t.Property("NextStatusUI", [](const UIManager& self) { return self.NextStatusUI(); });
  // The script names of the records, bottom first.
  t.Property("StatusUIStack", [](const UIManager& self) { return ScriptNames(self.StatusUIStack()); });
  t.Property("PopupStack", [](const UIManager& self) { return ScriptNames(self.PopupStack()); });
}

namespace {

// Whether instances of `type` are `I`: asked once per class of a made instance.
template <class I>
bool Implements(const TypeInfo& type) {
  // The map is static inside a template, so each interface has its own cache, and a class is
  // tested once per interface.
  static std::map<const TypeInfo*, bool> answers;
  if (auto found = answers.find(&type); found != answers.end()) return found->second;
  bool is = false;
  if (type.factory && type.is_component) {
    // TypeInfo is asked by making an instance and casting it. The probe is destroyed at the end of
    // this block without being attached to an object here, so a screen class's constructor runs
    // one extra time per interface and should not count on having a game object.
    std::unique_ptr<Object> probe = type.factory();
    is = dynamic_cast<I*>(probe.get()) != nullptr;
  }
  answers[&type] = is;
  return is;
}

// Logs the missing class itself, so Open only has to stop when it gets null.
const TypeInfo* LuaScreenClass(const char* name) {
  const TypeInfo* type = TypeRegistry::Find(name);
  if (type == nullptr) Debug::LogError(std::string("Open: the class ") + name + " is not registered (no script host)");
  return type;
}

}  // namespace

UIManager::UIManager() : m_uiFactory(std::make_unique<UIFactory>()) {}
UIManager::~UIManager() = default;

// Looks the instance up with find, which adds no entry for a missing one. UILoading relies on this
// to ask for the loading layer without bringing a manager into being.
UIManager* UIManager::Existing() {
  if (!IsCreated()) return nullptr;
  auto found = s_instanceDic.find(std::type_index(typeid(UIManager)));
  return found == s_instanceDic.end() ? nullptr : found->second.get();
}

void UIManager::Awake() {
  // The sorting layers of state and popup canvases belong to the project's layer table.
  for (const char* layer : {kStateSortingLayer, kPopupSortingLayer})
    if (!SortingLayer::Exists(layer)) SortingLayer::Add(layer);
  // The asset cache unloads a state's bundles when the state is left.
  if (LoadAssetBundleManager* cache = LoadAssetBundleManager::Instance()) RegisterUIChangeObserver(cache);
}

// Until this has run the layer references are null, so a screen opened earlier is refused by
// LayerFor with an error.
void UIManager::Start() { RefreshUI(); }

// --- root and layers ---------------------------------------------------------------------------

void UIManager::RefreshUI() {
  // Stored before the scene is checked, so that LayerFor can name the scene in its error even when
  // that scene gets no root.
  m_currentScene = SceneManager::GetActiveScene().name();
  const char* parentPath = nullptr;
  if (m_currentScene == "MainScene")
    parentPath = "Invector_Mobile_BasicLocomotion/Invector Components";
  else if (m_currentScene == "MainScene_Sablo" || m_currentScene == "MainScene_SabloLive")
    parentPath = "Root";
  // For any other scene only m_currentScene has changed by now; the root and layer references are
  // left as they were.
  if (parentPath == nullptr) return;
  GameObject* parent = GameObject::Find(parentPath);
  if (parent == nullptr) Debug::LogWarning(std::string("UI root parent ") + parentPath + " is not in the scene " +
                                           m_currentScene + "; the UI root is made at the top level");
  GameObject* root = UIBaseInit::CreateUI(kRootTemplate, parent ? parent->transform() : nullptr, "");
  if (root == nullptr) {
    Debug::LogError(std::string("The UI root template ") + kRootTemplate + " is missing; the scene " + m_currentScene +
                    " has no UI root");
    return;
  }
  // A missing child is logged but does not stop the build. Its reference stays null, and for the
  // state and popup layers LayerFor then refuses the screens that need it.
  auto layer = [&](const char* name) {
    Transform* found = root->transform()->Find(name);
    if (found == nullptr) Debug::LogError(std::string("The UI root ") + kRootTemplate + " has no child " + name);
    return Ref<Transform>(found);
  };
  m_StateLayer = layer(kStateLayer);
  m_FixedLayer = layer(kFixedLayer);
  m_PopupLayer = layer(kPopupLayer);
  m_LoadingLayer = layer(kLoadingLayer);
  m_TipsLayer = layer(kTipsLayer);
  m_UIRoot = root;
  m_UIRootRT = root->rectTransform();
  m_UIRootCanvas = root->GetComponent<Canvas>();
  root->SetActive(true);
  // This moves the manager's own object, not the root that was just made.
  transform()->SetAsFirstSibling();
}

// --- observers ---------------------------------------------------------------------------------

template <class I>
void UIManager::Add(std::vector<Observer<I>>& list, I* observer) {
  if (observer == nullptr) return;
  // Dead entries go first, because a new observer may be allocated at the address of a destroyed
  // one. The duplicate check below compares addresses and would otherwise take it for already
  // listed.
  std::erase_if(list, [](const Observer<I>& o) { return !o.alive(); });
  for (const auto& o : list)
    if (o.observer == observer) return;
  Observer<I> entry;
  entry.observer = observer;
  // Only an observer that is also an engine object can be tracked for destruction. Any other
  // counts as alive for good, so it must unregister before it is deleted.
  if (auto* object = dynamic_cast<Object*>(observer)) {
    entry.object = Ref<Object>(object);
    entry.isObject = true;
  }
  list.push_back(std::move(entry));
}

template <class I>
void UIManager::Remove(std::vector<Observer<I>>& list, I* observer) {
  // Also drops destroyed observers, whichever one the caller asked to remove.
  std::erase_if(list, [observer](const Observer<I>& o) { return o.observer == observer || !o.alive(); });
}

template <class I, class F>
void UIManager::Notify(std::vector<Observer<I>>& list, F&& call) {
  // Walks a copy, so the loop's iterators do not depend on the shared list. alive() is asked just
  // before each call, so an engine object destroyed by an earlier observer in the same round is
  // skipped.
  const auto observers = list;
  for (const auto& o : observers)
    if (o.alive()) call(*o.observer);
}

void UIManager::RegisterUIChangeObserver(IOnUIChange* observer) { Add(m_observersUIChange, observer); }
void UIManager::UnRegisterUIChangeObserver(IOnUIChange* observer) { Remove(m_observersUIChange, observer); }
void UIManager::RegisterUIRefreshObserver(IOnUIRefresh* observer) { Add(m_observersUIRefresh, observer); }
void UIManager::UnRegisterUIRefreshObserver(IOnUIRefresh* observer) { Remove(m_observersUIRefresh, observer); }

// --- classes -----------------------------------------------------------------------------------

bool UIManager::IsStateClass(const TypeInfo& type) { return Implements<IUIState>(type); }
bool UIManager::IsPopupClass(const TypeInfo& type) { return Implements<IUIPopup>(type); }

std::string UIManager::ClassName(const TypeInfo& type) { return type.name; }

std::string UIManager::ScreenLabel(const TypeInfo& type, const std::string& scriptName) {
  // For example, class "LuaUIStateBehaviour" with script "Shop" gives "LuaUIStateBehaviour Shop",
  // while a native class opened under its own name gives that name once.
  return scriptName == type.name ? type.name : type.name + " " + scriptName;
}

// --- opening -----------------------------------------------------------------------------------

void UIManager::Open(int type, const std::string& luaScript, const ValueList& data) {
  if (type == 0) {
    if (const TypeInfo* state = LuaScreenClass("LuaUIStateBehaviour")) OpenState(*state, luaScript, data);
  } else if (type == 1) {
    if (const TypeInfo* popup = LuaScreenClass("LuaUIPopupBehaviour")) OpenPopup(*popup, luaScript, data);
  }
}

void UIManager::Open(const TypeInfo& ui, const ValueList& data) {
  // The state test comes first, so a class implementing both interfaces opens as a state.
  if (IsStateClass(ui))
    OpenState(ui, ui.name, data);
  else if (IsPopupClass(ui))
    OpenPopup(ui, ui.name, data);
}

void UIManager::OpenByName(const std::string& ui, const ValueList& data) {
  const TypeInfo* type = TypeRegistry::Find(ui);
  if (type == nullptr) {
    Debug::LogError("Open: no class is named " + ui);
    return;
  }
  Open(*type, data);
}

void UIManager::OpenState(const TypeInfo& next, const std::string& scriptName, const ValueList& data) {
  // The record goes on before the change because GetStatusUI looks for it on the stack before it
  // closes the old state. On failure it is taken off again.
  m_StatusUIStack.push_back({&next, scriptName, data});
  Debug::Log("rilan=====nnnnn>>>>" + ClassName(next));
  if (!GetStatusUI(next, scriptName, data)) {
    m_StatusUIStack.pop_back();
    return;
  }
  // GetStatusUI has already moved the names on, so m_PreviousStatusUI is now the state just left.
  Debug::Log("***Go*** From Status : " + m_PreviousStatusUI + "=====>>>>> To Status : " + ClassName(next));
}

Transform* UIManager::LayerFor(const Ref<Transform>& layer, const char* layerName, const std::string& scriptName) const {
  Transform* t = layer.get();
  if (t == nullptr)
    Debug::LogError("The screen " + scriptName + " cannot be shown: there is no UI root layer " + layerName +
                    " (scene " + (m_currentScene.empty() ? std::string("none") : m_currentScene) + ")");
  return t;
}

// Shows the new screen before closing the old one. Observers hear OnBeforeChange, then
// OnBeforeRefresh and OnAfterRefresh if a screen was made, then OnAfterChange in either case. A
// missing layer returns before any name changes or any observer is called.
bool UIManager::GetStatusUI(const TypeInfo& next, const std::string& scriptName, const ValueList& data) {
  Transform* stateLayer = LayerFor(m_StateLayer, kStateLayer, scriptName);
  if (stateLayer == nullptr) return false;
  // Saved for the failure path: the two names are overwritten before it is known whether the
  // screen can be made, since OnBeforeChange needs them.
  const std::string previousBefore = m_PreviousStatusUI, nextBefore = m_NextStatusUI;
  m_PreviousStatusUI = m_CurrentStatusUI;
  m_NextStatusUI = scriptName;
  Notify(m_observersUIChange, [&](IOnUIChange& o) { o.OnBeforeChange(m_PreviousStatusUI, m_NextStatusUI); });
  Debug::Log("rilan=====000>>>>" + ClassName(next));
  UIBaseInit* screen = m_uiFactory->GetUI(next, scriptName, data);
  if (screen != nullptr) {
    Notify(m_observersUIRefresh, [&](IOnUIRefresh& o) { o.OnBeforeRefresh(m_PreviousStatusUI, m_NextStatusUI, screen); });
    GameObject* go = screen->gameObject();
    go->SetActive(true);
    go->transform()->SetParent(stateLayer, false);
    AddCanvas(go, kStateSortingLayer, 1);
    if (auto* refresh = go->GetComponent<IUIRefresh>()) refresh->Refresh(data);
    // Reopening the current state only refreshes it. Closing by name here would hide or destroy
    // the very screen just shown.
    if (m_CurrentStatusUI != m_NextStatusUI) {
      // The old state is closed only while the new one still has a record. Both callers put that
      // record on top beforehand, so this matters when an observer or Refresh has changed the
      // stack in between.
      const bool recorded = std::any_of(m_StatusUIStack.rbegin(), m_StatusUIStack.rend(),
                                        [&](const Record& r) { return r.scriptName == scriptName; });
      if (recorded && !m_CurrentStatusUI.empty()) m_uiFactory->DeleteUI(m_CurrentStatusUI, false);
    }
    Notify(m_observersUIRefresh, [&](IOnUIRefresh& o) { o.OnAfterRefresh(m_PreviousStatusUI, m_NextStatusUI, screen); });
    // Updated after the refresh observers have run, so one that reads CurrentStatusUI in
    // OnAfterRefresh still sees the state being left.
    m_CurrentStatusUI = m_NextStatusUI;
  } else {
    Debug::LogError("Next Status UI : " + ScreenLabel(next, scriptName) + " Is Null! Please Check!");
  }
  // Copies for OnAfterChange, taken before a failure resets the members. With A current and B
  // failing, observers are told A, B and a null screen, although PreviousStatusUI and NextStatusUI
  // already hold their earlier values again.
  const std::string previous = m_PreviousStatusUI, nextName = m_NextStatusUI;
  if (screen == nullptr) {
    // The state stays closed: the names are as before the attempt.
    m_PreviousStatusUI = previousBefore;
    m_NextStatusUI = nextBefore;
  }
  Notify(m_observersUIChange, [&](IOnUIChange& o) { o.OnAfterChange(previous, nextName, screen); });
  // Comes after the old screen is closed and the observers have run, so that assets they let go
  // can be unloaded. It also runs after a failed attempt.
  Resources::UnloadUnusedAssets();
  return screen != nullptr;
}

void UIManager::OpenPopup(const TypeInfo& next, const std::string& scriptName, const ValueList& data) {
  GetPopupUI(next, scriptName, data);
}

// Nothing needs undoing on failure, because the record is pushed only once the screen exists.
// Popups do not touch the state names or call the observers.
bool UIManager::GetPopupUI(const TypeInfo& next, const std::string& scriptName, const ValueList& data) {
  Transform* popupLayer = LayerFor(m_PopupLayer, kPopupLayer, scriptName);
  if (popupLayer == nullptr) return false;
  UIBaseInit* screen = m_uiFactory->GetUI(next, scriptName, data);
  if (screen == nullptr) {
    Debug::LogError("Next Popup UI : " + ScreenLabel(next, scriptName) + " Is Null! Please Check!");
    return false;
  }
  m_PopupStack.push_back({&next, scriptName, data});
  GameObject* go = screen->gameObject();
  go->SetActive(true);
  go->transform()->SetParent(popupLayer, false);
  go->transform()->SetAsLastSibling();
  AddCanvas(go, kPopupSortingLayer, m_nextPopupSortingOrder);
  // Three popups opened in a row get orders 2, 3 and 4 and leave 5 for the next. Close steps the
  // counter back.
  ++m_nextPopupSortingOrder;
  if (auto* refresh = go->GetComponent<IUIRefresh>()) refresh->Refresh(data);
  return true;
}

void UIManager::AddCanvas(GameObject* go, const std::string& layer, int order) {
  // A pooled screen passes here each time it is shown, so existing components are reused and only
  // their settings are written again.
  Canvas* canvas = go->GetComponent<Canvas>();
  if (canvas == nullptr) canvas = go->AddComponent<Canvas>();
  canvas->SetOverrideSorting(true);
  canvas->SetSortingLayerName(layer);
  canvas->SetSortingOrder(order);
  GraphicRaycaster* raycaster = go->GetComponent<GraphicRaycaster>();
  if (raycaster == nullptr) raycaster = go->AddComponent<GraphicRaycaster>();
  raycaster->SetIgnoreReversedGraphics(false);
}

// --- going back --------------------------------------------------------------------------------

void UIManager::PopToState(const std::string& scriptName) {
  // Searches from the top, so with repeated names the most recent record wins. An unknown name
  // leaves the stack alone.
  auto top = std::find_if(m_StatusUIStack.rbegin(), m_StatusUIStack.rend(),
                          [&](const Record& r) { return r.scriptName == scriptName; });
  if (top == m_StatusUIStack.rend()) return;
  // base() of a reverse iterator points one past the element found, so the match itself stays.
  // With A, B, C, D and the name B, it points at C, and C and D are erased.
  m_StatusUIStack.erase(top.base(), m_StatusUIStack.end());
}

void UIManager::PopToState(const TypeInfo& ui) { PopToState(ui.name); }

void UIManager::BackTo(const std::string& luaScript, const ValueList& data) { TryBackTo(luaScript, data); }

bool UIManager::TryBackTo(const std::string& luaScript, const ValueList& data) {
  // Checked first because PopToState does nothing for an unknown name, and back() would then yield
  // an unrelated record, or be undefined on an empty stack.
  const bool onStack = std::any_of(m_StatusUIStack.begin(), m_StatusUIStack.end(),
                                   [&](const Record& r) { return r.scriptName == luaScript; });
  if (!onStack) {
    Debug::LogWarning("BackTo: the state " + luaScript + " is not on the state stack; nothing changes");
    return false;
  }
  // PopToState may drop several records, so a full copy is the way to restore them if the target
  // cannot be shown.
  const std::vector<Record> before = m_StatusUIStack;
  PopToState(luaScript);
  // A copy, not a reference: observers and Refresh run during the change and may open screens,
  // which can reallocate the stack while the type and data are still in use.
  const Record target = m_StatusUIStack.back();
  const ValueList& chosen = data.empty() ? target.data : data;
  if (!GetStatusUI(*target.type, luaScript, chosen)) {
    m_StatusUIStack = before;
    return false;
  }
  Debug::Log("***Back*** From Status : " + m_PreviousStatusUI + "<<<<<===== To Status : " + ClassName(*target.type));
  return true;
}

void UIManager::BackTo(const TypeInfo& ui, const ValueList& data) { BackTo(ui.name, data); }

void UIManager::Back(const ValueList&) {
  // The bottom state is never popped by Back, so at least one record is left to return to.
  if (m_StatusUIStack.size() < 2) {
    Debug::LogWarning(m_StatusUIStack.empty() ? std::string("Back: no state is open; nothing changes")
                                              : "Back: " + m_StatusUIStack.back().scriptName +
                                                    " is the only state; nothing to go back to");
    return;
  }
  const std::vector<Record> before = m_StatusUIStack;
  m_StatusUIStack.pop_back();
  const Record target = m_StatusUIStack.back();
  // TryBackTo restores only the stack it was given, which already lacks the top record. Putting
  // that record back needs the copy taken before the pop.
  if (!TryBackTo(target.scriptName, target.data)) m_StatusUIStack = before;
}

// --- popups ------------------------------------------------------------------------------------

void UIManager::Close() {
  if (m_PopupStack.empty()) {
    Debug::LogWarning("Close: no popup is open; nothing changes");
    return;
  }
  // Copied because the name is still needed after pop_back has destroyed the record.
  const Record top = m_PopupStack.back();
  m_PopupStack.pop_back();
  m_uiFactory->DeleteUI(top.scriptName, false);
  // With orders 2, 3 and 4 in use the counter is 5; closing the top makes it 4, so the next popup
  // takes the freed order. An empty stack restarts at 2.
  if (m_PopupStack.empty())
    m_nextPopupSortingOrder = 2;
  else
    --m_nextPopupSortingOrder;
}

void UIManager::CloseAll() {
  // The count is fixed at the start, so the loop ends even if closing one popup opens another.
  for (std::size_t n = m_PopupStack.size(); n > 0; --n) Close();
}

// --- tests for scripts -------------------------------------------------------------------------

bool UIManager::IsTouchedUI() {
  EventSystem* events = EventSystem::current();
  if (events == nullptr) return false;
  if (!Application::isMobilePlatform()) return events->IsPointerOverGameObject();
  // Must come before GetTouch(0), which needs at least one touch. On mobile platforms the question
  // is asked for that finger's id, not for the default pointer.
  if (Input::touchCount() == 0) return false;
  return events->IsPointerOverGameObject(Input::GetTouch(0).fingerId);
}

Transform* UIManager::GetRayObj(const Ray& ray) {
  RaycastHit hit;
  if (!Physics::Raycast(ray.origin, ray.direction, hit, Physics::kInfinity, Physics::kAllLayers)) return nullptr;
  Collider* collider = hit.collider.get();
  // The tag is read from the collider's own object, while the transform returned is the one the
  // hit reports. The ray stops at its first hit, so an untagged object in front gives null even
  // with a tagged one behind it.
  if (collider == nullptr || !collider->gameObject()->CompareTag("module")) return nullptr;
  return hit.transform.get();
}

bool UIManager::GetBoolBound(const Bounds& a, const Bounds& b) {
  const glm::vec3 amin = a.min(), amax = a.max(), bmin = b.min(), bmax = b.max();
  // Two boxes overlap when their ranges meet on all three axes. The comparisons are inclusive, so
  // x ranges 0 to 1 and 1 to 2 count as meeting at 1.
  return amin.x <= bmax.x && amax.x >= bmin.x && amin.y <= bmax.y && amax.y >= bmin.y && amin.z <= bmax.z &&
         amax.z >= bmin.z;
}

glm::vec3 UIManager::GetUguiViewPort(const Ray& ray) {
  RaycastHit hit;
  if (Physics::Raycast(ray.origin, ray.direction, hit, Physics::kInfinity, Physics::kAllLayers)) return hit.point;
  return {0.0f, 20.1f, 0.0f};
}

void UIManager::AddInputFieldEndEvent(GameObject* ob, std::function<void(const std::string&)> action) {
  InputField* field = Object::IsAlive(ob) ? ob->GetComponent<InputField>() : nullptr;
  if (field == nullptr) {
    Debug::LogError("AddInputFieldEndEvent: " + (ob ? ob->name() : std::string("null")) + " has no InputField");
    return;
  }
  // Each call adds a further listener and hands back no way to remove it, so calling twice runs
  // the action twice. An empty action adds nothing and logs nothing.
  if (action) field->onEndEdit().AddListener([action = std::move(action)](std::string text) { action(text); });
}

}  // namespace sandtray
