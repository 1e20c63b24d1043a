/*
 * Turns polled input into interface events once per frame: first for the selected object, then for
 * touches or, without any, the mouse. For each pointer the order is ray cast, press and release,
 * enter and exit, then drag, with its state kept between frames in a map by pointer id. Every
 * enabled system has a frame hook, but Step only acts for the one at the front of a shared list.
 * Handlers may disable or destroy the system in the middle of a step, so the state lives in a
 * shared block and is checked for being live after events are sent.
 */
#include "platform/ui/EventSystem.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "platform/input/Input.h"
#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"
#include "platform/runtime/Time.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/ExecuteEvents.h"
#include "platform/ui/GraphicRegistry.h"

namespace sandtray {

SANDTRAY_REGISTER(EventSystem) {
  t.Field("pixelDragThreshold", &EventSystem::m_pixel_drag_threshold);
  t.Field("sendNavigationEvents", &EventSystem::m_send_navigation_events);
  t.Field("firstSelectedGameObject", &EventSystem::m_first_selected);
}

namespace {

constexpr float kDoubleClickTime = 0.3f;
constexpr float kMoveRepeatDelay = 0.5f;
constexpr float kMoveRepeatRate = 10.0f;  // moves per second once repeating
constexpr float kMoveDeadZone = 0.6f;
// Indexed by mouse button. These ids share the pointer map with touch finger ids, so the two sets
// must not overlap.
constexpr int kMouseIds[3] = {-1, -2, -3};

// Enabled systems; the front one is current. Being a function-local static, the list is built on
// first use, whatever the order of static initialisation.
std::vector<EventSystem*>& Systems() {
  static std::vector<EventSystem*> systems;
  return systems;
}

}  // namespace

// Held by shared_ptr from both the component and its frame hook, so the hook never has to reach
// through a component that may be gone.
struct EventSystem::State {
  EventSystem* owner = nullptr;  // null once the component is gone
  bool stopped = true;           // disabled or destroyed: the running step ends
  // Zero means no hook is installed.
  int hook = 0;
  bool activated = false;        // the first step after enabling ran
  std::map<int, std::shared_ptr<PointerEventData>> pointers;
  Ref<GameObject> selected;
  bool selecting = false;
  glm::vec2 last_move{0.0f};
  // Moves sent in a row in a similar direction. Zero lets the next move out at once; one makes it
  // wait for the longer repeat delay.
  int consecutive_moves = 0;
  double prev_move_time = 0.0;
  std::vector<RaycastResult> hits;
  // The full hit list of the last pointer cast while the step runs, so that a handler casting
  // again at the pointer (an overlay passing the event on) reuses it.
  bool in_step = false;
  std::vector<RaycastResult> step_hits;
  glm::vec2 step_hits_position{0.0f};
  GraphicRegistry::Stamp step_hits_stamp;

  bool live() const { return !stopped && owner; }
};

namespace {

using State = EventSystem::State;

// Callers hold the returned shared_ptr while they send events: a handler that disables the system
// empties the map, and the data must survive until the caller returns.
std::shared_ptr<PointerEventData> PointerData(State& st, int id, bool& created) {
  auto& slot = st.pointers[id];
  created = !slot;
  if (!slot) {
    slot = std::make_shared<PointerEventData>(st.owner);
    slot->pointerId = id;
  }
  return slot;
}

void RaycastFirst(State& st, PointerEventData& data) {
  st.hits.clear();
  GraphicRegistry::Raycast(data.position, st.hits);
  if (st.hits.empty()) {
    data.pointerCurrentRaycast.Clear();
  } else {
    data.pointerCurrentRaycast = st.hits.front();
  }
  // Swapping keeps the storage of both vectors for reuse. The position and stamp saved with the
  // hits let RaycastAll tell whether they still hold.
  st.step_hits.swap(st.hits);
  st.step_hits_position = data.position;
  st.step_hits_stamp = GraphicRegistry::CurrentStamp();
  st.hits.clear();
}

// For Panel/Row/Icon and Panel/Row/Label this gives Row. Null when either is null or they share no
// ancestor.
GameObject* CommonRoot(GameObject* a, GameObject* b) {
  if (!a || !b) return nullptr;
  for (Transform* t = a->transform(); t; t = t->parent())
    if (b->transform()->IsChildOf(t)) return t->gameObject();
  return nullptr;
}

void SetSelected(State& st, GameObject* selected, BaseEventData* eventData);

// Sends exits to what the pointer left and enters to what it entered.
void HandleExitAndEnter(State& st, PointerEventData& data, GameObject* target) {
  // With nothing on one side there is no common ancestor to keep, so all that was hovered is left.
  // The list is moved out first, so a handler that disables the system does not make the same
  // exits go out twice.
  if (!target || !data.pointerEnter) {
    auto hovered = std::move(data.hovered);
    data.hovered.clear();
    for (auto& h : hovered) {
      ExecuteEvents::Execute(h.get(), data, EventKind::PointerExit);
      if (!st.live()) return;
    }
    if (!target) {
      data.pointerEnter = nullptr;
      return;
    }
  }
  if (data.pointerEnter == target) return;
  // Ancestors shared by the old and new target get no event: going from Panel/A/Icon to Panel/B
  // exits Icon and A, then enters B, and Panel hears nothing.
  GameObject* common = CommonRoot(data.pointerEnter.get(), target);
  if (GameObject* old = data.pointerEnter.get()) {
    // The chain is collected before the first event, because a handler may reparent objects and
    // change the path up.
    std::vector<Ref<GameObject>> leaving;
    for (Transform* t = old->transform(); t && t->gameObject() != common; t = t->parent())
      leaving.emplace_back(t->gameObject());
    for (auto& go : leaving) {
      ExecuteEvents::Execute(go.get(), data, EventKind::PointerExit);
      if (!st.live()) return;
      std::erase(data.hovered, go);
    }
  }
  // Set before the enter events, so a handler asking what the pointer is over gets the new target.
  data.pointerEnter = target;
  std::vector<Ref<GameObject>> entering;
  for (Transform* t = target->transform(); t && t->gameObject() != common; t = t->parent())
    entering.emplace_back(t->gameObject());
  for (auto& go : entering) {
    ExecuteEvents::Execute(go.get(), data, EventKind::PointerEnter);
    if (!st.live()) return;
    data.hovered.push_back(go);
  }
}

// Only clears the selection, when the press falls outside what is selected. Selecting the pressed
// object is left to its own handlers.
void DeselectIfSelectionChanged(State& st, GameObject* over, PointerEventData& data) {
  GameObject* handler = ExecuteEvents::GetEventHandler(over, EventKind::Select);
  if (handler != st.selected.get()) SetSelected(st, nullptr, &data);
}

// Ends a press: Up to the pressed object, Click or Drop, EndDrag. Returns false when the event
// system stopped meanwhile.
bool Release(State& st, PointerEventData& data, GameObject* over) {
  Ref<GameObject> over_ref(over);
  ExecuteEvents::Execute(data.pointerPress(), data, EventKind::PointerUp);
  if (!st.live()) return false;
  GameObject* click_handler = ExecuteEvents::GetEventHandler(over_ref.get(), EventKind::PointerClick);
  // A click needs the release to resolve to the object that was pressed: press A and release over
  // B, and A gets its up event but no click.
  if (data.pointerPress() && data.pointerPress() == click_handler && data.eligibleForClick) {
    ExecuteEvents::Execute(data.pointerPress(), data, EventKind::PointerClick);
    if (!st.live()) return false;
  }
  // Drop goes to what lies under the pointer and comes before EndDrag, which goes to the dragged
  // object. The dragging flag is still set during both.
  if (data.pointerDrag && data.dragging) {
    ExecuteEvents::ExecuteHierarchy(over_ref.get(), data, EventKind::Drop);
    if (!st.live()) return false;
  }
  data.eligibleForClick = false;
  data.SetPointerPress(nullptr);
  data.rawPointerPress = nullptr;
  if (data.pointerDrag && data.dragging) {
    ExecuteEvents::Execute(data.pointerDrag.get(), data, EventKind::EndDrag);
    if (!st.live()) return false;
  }
  data.dragging = false;
  data.pointerDrag = nullptr;
  return true;
}

// Press and release of one pointer this frame. Returns false when the event system stopped.
bool ProcessPress(State& st, PointerEventData& data, bool pressed, bool released, bool touch) {
  Ref<GameObject> over(data.pointerCurrentRaycast.gameObject);
  if (pressed) {
    data.eligibleForClick = true;
    data.delta = glm::vec2(0.0f);
    data.dragging = false;
    data.useDragThreshold = true;
    data.pressPosition = data.position;
    data.pointerPressRaycast = data.pointerCurrentRaycast;
    // Runs before PointerDown, so an object that selects itself in that handler is not deselected
    // again by the same press.
    DeselectIfSelectionChanged(st, over.get(), data);
    if (!st.live()) return false;
    // A new finger has not hovered over anything yet, so its enter events have to go out here to
    // come before PointerDown.
    if (touch && data.pointerEnter != over) {
      HandleExitAndEnter(st, data, over.get());
      if (!st.live()) return false;
    }
    GameObject* pressed_object = ExecuteEvents::ExecuteHierarchy(over.get(), data, EventKind::PointerDown);
    if (!st.live()) return false;
    // An object that handles clicks but not presses still has to be recorded as pressed, since
    // Release compares against it.
    if (!pressed_object) pressed_object = ExecuteEvents::GetEventHandler(over.get(), EventKind::PointerClick);
    const float now = static_cast<float>(Time::unscaledTime());
    if (pressed_object && pressed_object == data.lastPress()) {
      // Presses on one object at 1.0, 1.2 and 1.6 seconds count 1, 2, 1: the second follows within
      // 0.3 seconds, the third after 0.4.
      data.clickCount = now - data.clickTime < kDoubleClickTime ? data.clickCount + 1 : 1;
    } else {
      data.clickCount = 1;
    }
    data.SetPointerPress(pressed_object);
    data.rawPointerPress = over;
    data.clickTime = now;
    data.pointerDrag = ExecuteEvents::GetEventHandler(over.get(), EventKind::Drag);
    if (data.pointerDrag) {
      // Sent at the press, before any movement, so the handler can still clear useDragThreshold,
      // which ProcessDrag reads later.
      ExecuteEvents::Execute(data.pointerDrag.get(), data, EventKind::InitializePotentialDrag);
      if (!st.live()) return false;
    }
  }
  // Not an else: a press and release within one frame run one after the other.
  if (released) {
    if (!Release(st, data, over.get())) return false;
    if (touch) {
      // A lifted finger leaves everything it was over.
      HandleExitAndEnter(st, data, nullptr);
    } else if (over != data.pointerEnter) {
      // Passing null first exits everything hovered, so the second call enters the new target's
      // whole chain afresh, shared ancestors included.
      HandleExitAndEnter(st, data, nullptr);
      if (!st.live()) return false;
      HandleExitAndEnter(st, data, over.get());
    }
    if (!st.live()) return false;
  }
  return true;
}

bool ProcessDrag(State& st, PointerEventData& data) {
  // A pointer that is still sends no drag events, even in the middle of a drag.
  if (!data.IsPointerMoving() || !data.pointerDrag) return true;
  if (!data.dragging) {
    const float threshold = static_cast<float>(st.owner->pixelDragThreshold());
    glm::vec2 moved = data.pressPosition - data.position;
    // Compares squares to avoid a root. With a threshold of 10 pixels, a move of (6, 8) gives 100
    // against 100 and starts the drag.
    if (!data.useDragThreshold || moved.x * moved.x + moved.y * moved.y >= threshold * threshold) {
      ExecuteEvents::Execute(data.pointerDrag.get(), data, EventKind::BeginDrag);
      if (!st.live()) return false;
      data.dragging = true;
    }
  }
  if (data.dragging && data.pointerDrag) {
    // Dragging something other than the pressed object, such as a list by a button inside it, ends
    // the press and its click. When both are the same object, the press stays and a click can
    // still follow on release.
    if (data.pointerPress() != data.pointerDrag.get()) {
      ExecuteEvents::Execute(data.pointerPress(), data, EventKind::PointerUp);
      if (!st.live()) return false;
      data.eligibleForClick = false;
      data.SetPointerPress(nullptr);
      data.rawPointerPress = nullptr;
    }
    ExecuteEvents::Execute(data.pointerDrag.get(), data, EventKind::Drag);
    if (!st.live()) return false;
  }
  return true;
}

void ProcessTouches(State& st) {
  std::vector<Touch> touches = Input::touches();
  for (const Touch& touch : touches) {
    bool created = false;
    auto data = PointerData(st, touch.fingerId, created);
    // The data lives on between frames, so the used mark from the last one has to be cleared.
    data->Reset();
    // A finger already down when the system is enabled shows no Began phase, so first sight of its
    // id counts as the press.
    const bool pressed = created || touch.phase == TouchPhase::Began;
    const bool released = touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled;
    if (created) data->position = touch.position;
    data->delta = pressed ? glm::vec2(0.0f) : touch.position - data->position;
    data->position = touch.position;
    data->scrollDelta = glm::vec2(0.0f);
    data->button = InputButton::Left;
    if (touch.phase == TouchPhase::Canceled) {
      // The release then happens over nothing, rather than over whatever lies under the finger's
      // last position.
      data->pointerCurrentRaycast.Clear();
    } else {
      RaycastFirst(st, *data);
    }
    if (!ProcessPress(st, *data, pressed, released, true)) return;
    if (released) {
      // Dropping the entry lets a later finger with the same id start from fresh data. Its exits
      // were already sent by ProcessPress.
      st.pointers.erase(touch.fingerId);
      continue;
    }
    HandleExitAndEnter(st, *data, data->pointerCurrentRaycast.gameObject.get());
    if (!st.live()) return;
    if (!ProcessDrag(st, *data)) return;
  }
}

void ProcessMouse(State& st) {
  bool created = false;
  auto left = PointerData(st, kMouseIds[0], created);
  left->Reset();
  const glm::vec2 position = Input::mousePosition();
  if (created) left->position = position;
  // Has to come before the position is overwritten. On first use the position was just set to the
  // current one, so the delta is zero.
  left->delta = position - left->position;
  left->position = position;
  left->scrollDelta = Input::mouseScrollDelta();
  left->button = InputButton::Left;
  RaycastFirst(st, *left);
  // Each button keeps its own press and drag state, but all three share one ray cast and one
  // position.
  std::shared_ptr<PointerEventData> buttons[3] = {left, nullptr, nullptr};
  for (int b = 1; b < 3; ++b) {
    bool made = false;
    buttons[b] = PointerData(st, kMouseIds[b], made);
    PointerEventData& d = *buttons[b];
    d.Reset();
    d.position = left->position;
    d.delta = left->delta;
    d.scrollDelta = left->scrollDelta;
    d.pointerCurrentRaycast = left->pointerCurrentRaycast;
    d.pointerEnter = left->pointerEnter;
    d.button = static_cast<InputButton>(b);
  }
  for (int b = 0; b < 3; ++b) {
    PointerEventData& d = *buttons[b];
    if (!ProcessPress(st, d, Input::GetMouseButtonDown(b), Input::GetMouseButtonUp(b), false)) return;
    // Moving the mouse sends enter and exit once, through the left button's data, instead of once
    // per button.
    if (b == 0) {
      HandleExitAndEnter(st, d, d.pointerCurrentRaycast.gameObject.get());
      if (!st.live()) return;
    }
    if (!ProcessDrag(st, d)) return;
  }
  if (left->IsScrolling()) {
    GameObject* handler = ExecuteEvents::GetEventHandler(left->pointerCurrentRaycast.gameObject.get(), EventKind::Scroll);
    ExecuteEvents::ExecuteHierarchy(handler, *left, EventKind::Scroll);
  }
}

// A true result means the selected object consumed the update, and Step then skips move, submit
// and cancel for this frame.
bool SendUpdateSelected(State& st) {
  if (!st.selected) return false;
  BaseEventData data(st.owner);
  ExecuteEvents::Execute(st.selected.get(), data, EventKind::UpdateSelected);
  return data.used();
}

MoveDirection DirectionOf(glm::vec2 v) {
  // (0.5, 0.3) has a squared length of 0.34, below 0.36, and gives None; (0.5, 0.4) gives 0.41 and
  // counts as Right. Equal axes go to the vertical, so (1, 1) is Up.
  if (v.x * v.x + v.y * v.y < kMoveDeadZone * kMoveDeadZone) return MoveDirection::None;
  if (std::fabs(v.x) > std::fabs(v.y)) return v.x > 0 ? MoveDirection::Right : MoveDirection::Left;
  return v.y > 0 ? MoveDirection::Up : MoveDirection::Down;
}

bool SendMove(State& st) {
  const double now = Time::unscaledTime();
  const glm::vec2 move(Input::GetAxisRaw("Horizontal"), Input::GetAxisRaw("Vertical"));
  if (move.x == 0.0f && move.y == 0.0f) {
    st.consecutive_moves = 0;
    return false;
  }
  // Within 90 degrees of the last move sent. Before the first one, last_move is zero and this is
  // false.
  const bool similar = glm::dot(move, st.last_move) > 0.0f;
  bool allow = st.consecutive_moves == 0;
  if (!allow) {
    // Holding one direction sends a move at once, the second after 0.5 seconds and later ones
    // about every 0.1 seconds. A turn to another direction waits only the 0.1.
    allow = similar && st.consecutive_moves == 1 ? now > st.prev_move_time + kMoveRepeatDelay
                                                 : now > st.prev_move_time + 1.0 / kMoveRepeatRate;
  }
  // Without a selection the counters stay untouched, so the first move after something is selected
  // goes out without delay.
  if (!allow || !st.selected) return false;
  AxisEventData data(st.owner);
  data.moveVector = move;
  data.moveDir = DirectionOf(move);
  if (data.moveDir == MoveDirection::None) {
    st.consecutive_moves = 0;
    return false;
  }
  // A new direction counts as the first move again, so holding it brings back the longer delay.
  if (!similar) st.consecutive_moves = 0;
  ++st.consecutive_moves;
  st.prev_move_time = now;
  st.last_move = move;
  ExecuteEvents::Execute(st.selected.get(), data, EventKind::Move);
  return data.used();
}

void SendSubmitAndCancel(State& st) {
  if (!st.selected) return;
  BaseEventData data(st.owner);
  if (Input::GetKeyDown(KeyCode::Return)) ExecuteEvents::Execute(st.selected.get(), data, EventKind::Submit);
  // The submit handler may have stopped the system or changed the selection; Cancel goes to
  // whatever is selected now.
  if (!st.live() || !st.selected) return;
  if (Input::GetKeyDown(KeyCode::Escape)) ExecuteEvents::Execute(st.selected.get(), data, EventKind::Cancel);
}

void Step(const std::shared_ptr<State>& state) {
  State& st = *state;
  if (!st.live() || EventSystem::current() != st.owner) return;
  st.in_step = true;
  st.step_hits.clear();
  // The destructor also covers the early returns below, so saved hits never outlast the step.
  struct EndStep {
    State& st;
    ~EndStep() {
      st.in_step = false;
      st.step_hits.clear();
    }
  } end_step{st};
  // Waits for the first step as the current system, and leaves alone a selection made before that.
  if (!st.activated) {
    st.activated = true;
    GameObject* first = st.owner->firstSelectedGameObject();
    if (!st.selected && first) SetSelected(st, first, nullptr);
    if (!st.live()) return;
  }
  bool used = SendUpdateSelected(st);
  if (!st.live()) return;
  if (st.owner->sendNavigationEvents()) {
    if (!used) used = SendMove(st);
    if (!st.live()) return;
    if (!used) SendSubmitAndCancel(st);
    if (!st.live()) return;
  }
  // The mouse is not processed while there is any touch.
  if (Input::touchCount() > 0) {
    ProcessTouches(st);
  } else if (Input::mousePresent()) {
    ProcessMouse(st);
  }
}

void SetSelected(State& st, GameObject* selected, BaseEventData* eventData) {
  // Refuses changes made from inside a select or deselect handler, which would nest one change in
  // another and leave the outer one to overwrite the result.
  if (st.selecting) {
    Debug::LogError("EventSystem: cannot select '" + (selected ? selected->name() : std::string("nothing")) +
                    "' while a selection change is running (from a select or deselect handler)");
    return;
  }
  if (st.selected.get() == selected) return;
  st.selecting = true;
  BaseEventData own(st.owner);
  BaseEventData& data = eventData ? *eventData : own;
  Ref<GameObject> old = st.selected;
  ExecuteEvents::Execute(old.get(), data, EventKind::Deselect);
  // Set between the two events: during Deselect the old object still reads as selected, during
  // Select the new one does.
  st.selected = selected;
  ExecuteEvents::Execute(selected, data, EventKind::Select);
  st.selecting = false;
}

}  // namespace

EventSystem::EventSystem() : m_state(std::make_shared<State>()) { m_state->owner = this; }

EventSystem::~EventSystem() {
  // A hook that still holds the state sees no owner and does nothing.
  m_state->owner = nullptr;
  m_state->stopped = true;
}

void EventSystem::OnEnable() {
  auto& systems = Systems();
  if (std::find(systems.begin(), systems.end(), this) == systems.end()) systems.push_back(this);
  m_state->stopped = false;
  m_state->activated = false;
  // The input step is installed first, so this step (added after it) runs after it.
  Input::Install();
  std::shared_ptr<State> state = m_state;
  // Captures the shared state and not the component, so the hook does not depend on the
  // component's lifetime.
  m_state->hook = Engine::Current().AddFrameHook(FramePhase::Input, [state] { Step(state); });
}

void EventSystem::OnDisable() {
  State& st = *m_state;
  // The engine may already be gone at shutdown, in which case there is no hook to remove.
  if (Engine* engine = Engine::TryCurrent(); engine && st.hook) engine->RemoveFrameHook(st.hook);
  st.hook = 0;
  // End what is in progress, so no handler is left waiting for a release.
  auto pointers = std::move(st.pointers);
  st.pointers.clear();
  for (auto& [id, data] : pointers) {
    // Released over nothing: the pressed object gets its up event and a running drag its end.
    if (data->pointerPress() || data->pointerDrag) Release(st, *data, nullptr);
    HandleExitAndEnter(st, *data, nullptr);
  }
  if (st.selected) SetSelected(st, nullptr, nullptr);
  // Set only now, because the releases and exits above stop early once the system is no longer
  // live.
  st.stopped = true;
  std::erase(Systems(), this);
}

EventSystem* EventSystem::current() {
  auto& systems = Systems();
  return systems.empty() ? nullptr : systems.front();
}

void EventSystem::SetCurrent(EventSystem* system) {
  auto& systems = Systems();
  auto it = std::find(systems.begin(), systems.end(), system);
  if (it == systems.end()) {
    Debug::LogError("EventSystem::SetCurrent: the event system is not enabled");
    return;
  }
  // Brings the chosen system to the front and keeps the order of the rest: choosing C in A, B, C
  // gives C, A, B.
  std::rotate(systems.begin(), it, it + 1);
}

void EventSystem::SetPixelDragThreshold(int pixels) {
  // The drag test squares the threshold, so -10 would otherwise act like 10.
  if (pixels < 0) {
    Debug::LogError("EventSystem: a drag threshold of " + std::to_string(pixels) + " pixels is negative; it stays " +
                    std::to_string(m_pixel_drag_threshold));
    return;
  }
  m_pixel_drag_threshold = pixels;
}

GameObject* EventSystem::currentSelectedGameObject() const { return m_state->selected.get(); }
bool EventSystem::alreadySelecting() const { return m_state->selecting; }

void EventSystem::SetSelectedGameObject(GameObject* selected, BaseEventData* eventData) {
  SetSelected(*m_state, selected, eventData);
}

// An id without pointer data gives false, as for a finger already lifted.
bool EventSystem::IsPointerOverGameObject(int pointerId) const {
  auto it = m_state->pointers.find(pointerId);
  return it != m_state->pointers.end() && it->second->pointerEnter;
}

void EventSystem::RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& results) const {
  results.clear();
  const State& st = *m_state;
  // The saved hits serve only inside the step, at exactly the same position and with an unchanged
  // registry stamp. An empty saved list is cast again.
  if (st.in_step && !st.step_hits.empty() && st.step_hits_position == eventData.position &&
      st.step_hits_stamp == GraphicRegistry::CurrentStamp()) {
    results = st.step_hits;
    return;
  }
  GraphicRegistry::Raycast(eventData.position, results);
}

// The map keeps ownership: the entry goes when the finger lifts or the system is disabled, so do
// not store the pointer.
PointerEventData* EventSystem::GetPointerEventData(int pointerId) const {
  auto it = m_state->pointers.find(pointerId);
  return it == m_state->pointers.end() ? nullptr : it->second.get();
}

}  // namespace sandtray
