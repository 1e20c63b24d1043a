/*
 * Delivers one event to the handler components of an object, driven by a table with a row per
 * event kind: interface name, data type, a test and a call. A delivery looks up the row, checks
 * the data's type, collects the components that qualify and calls them through the row. What a
 * component class implements is worked out once and kept in a shared cache without a lock, so
 * calls must stay on one thread. Searches for a handler climb the hierarchy with the same
 * qualifying test as the delivery.
 */
#include "platform/ui/ExecuteEvents.h"

#include <cstdint>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/GameObject.h"

namespace sandtray {
namespace {

enum class DataType { Base, Pointer, Axis };

struct KindInfo {
  const char* name;
  DataType data;
  bool (*implements)(const Component*);
  void (*call)(Component*, BaseEventData&);
};

template <class Handler>
bool Is(const Component* c) {
  return dynamic_cast<const Handler*>(c) != nullptr;
}

// The call converts the data with an unchecked static_cast, so it is valid only after DataFits has
// passed; Execute checks that before it calls.
#define SANDTRAY_POINTER_KIND(Handler, Method)                                                      \
  KindInfo {                                                                                        \
    #Handler, DataType::Pointer, &Is<Handler>, [](Component* c, BaseEventData& d) {                 \
      dynamic_cast<Handler*>(c)->Method(static_cast<PointerEventData&>(d));                         \
    }                                                                                               \
  }
#define SANDTRAY_BASE_KIND(Handler, Method)                                                         \
  KindInfo {                                                                                        \
    #Handler, DataType::Base, &Is<Handler>, [](Component* c, BaseEventData& d) {                    \
      dynamic_cast<Handler*>(c)->Method(d);                                                         \
    }                                                                                               \
  }

// In EventKind order.
const KindInfo kKinds[] = {
    SANDTRAY_POINTER_KIND(IPointerEnterHandler, OnPointerEnter),
    SANDTRAY_POINTER_KIND(IPointerExitHandler, OnPointerExit),
    SANDTRAY_POINTER_KIND(IPointerDownHandler, OnPointerDown),
    SANDTRAY_POINTER_KIND(IPointerUpHandler, OnPointerUp),
    SANDTRAY_POINTER_KIND(IPointerClickHandler, OnPointerClick),
    SANDTRAY_POINTER_KIND(IInitializePotentialDragHandler, OnInitializePotentialDrag),
    SANDTRAY_POINTER_KIND(IBeginDragHandler, OnBeginDrag),
    SANDTRAY_POINTER_KIND(IDragHandler, OnDrag),
    SANDTRAY_POINTER_KIND(IEndDragHandler, OnEndDrag),
    SANDTRAY_POINTER_KIND(IDropHandler, OnDrop),
    SANDTRAY_POINTER_KIND(IScrollHandler, OnScroll),
    SANDTRAY_BASE_KIND(IUpdateSelectedHandler, OnUpdateSelected),
    SANDTRAY_BASE_KIND(ISelectHandler, OnSelect),
    SANDTRAY_BASE_KIND(IDeselectHandler, OnDeselect),
    KindInfo{"IMoveHandler", DataType::Axis, &Is<IMoveHandler>,
             [](Component* c, BaseEventData& d) { dynamic_cast<IMoveHandler*>(c)->OnMove(static_cast<AxisEventData&>(d)); }},
    SANDTRAY_BASE_KIND(ISubmitHandler, OnSubmit),
    SANDTRAY_BASE_KIND(ICancelHandler, OnCancel),
};

#undef SANDTRAY_POINTER_KIND
#undef SANDTRAY_BASE_KIND

// Null for a value outside the table. A negative kind becomes a huge index when cast to
// std::size_t, so the single upper bound catches it too.
const KindInfo* Info(EventKind kind) {
  auto index = static_cast<std::size_t>(kind);
  return index < std::size(kKinds) ? &kKinds[index] : nullptr;
}

// What a component's class implements: a bit per kind, and whether it is a behaviour. Found
// with dynamic_cast once per class and kept, since the event system asks for every component
// on every object it walks, several times a press.
struct ClassKinds {
  // Bit i stands for row i of kKinds, so PointerClick (4) is the mask 16. The 17 rows fit in 32
  // bits; a table of more than 32 would need a wider type.
  std::uint32_t kinds = 0;
  bool behaviour = false;
};

// Needs a non-null component. The returned reference stays valid when later classes are added,
// because an unordered_map does not move its elements on a rehash.
const ClassKinds& KindsOf(const Component* c) {
  // Keyed by the class's type_info object. A class may have more than one such object (one per
  // shared object that emits it); that only costs an entry more, never a wrong answer.
  static std::unordered_map<const std::type_info*, ClassKinds> classes;
  const std::type_info* type = &typeid(*c);
  auto it = classes.find(type);
  if (it != classes.end()) return it->second;
  ClassKinds kinds;
  kinds.behaviour = dynamic_cast<const Behaviour*>(c) != nullptr;
  for (std::size_t i = 0; i < std::size(kKinds); ++i)
    if (kKinds[i].implements(c)) kinds.kinds |= std::uint32_t{1} << i;
  return classes.emplace(type, kinds).first->second;
}

// `info` must be an element of kKinds, since its bit comes from its distance to the start of the
// table. The cached behaviour flag is what makes the static_cast valid; a component that is no
// behaviour has no enabled state to check.
bool Receives(const Component* c, const KindInfo& info) {
  if (c->destroying()) return false;
  const ClassKinds& kinds = KindsOf(c);
  const auto bit = std::uint32_t{1} << static_cast<std::size_t>(&info - kKinds);
  if ((kinds.kinds & bit) == 0) return false;
  if (kinds.behaviour) return static_cast<const Behaviour*>(c)->isActiveAndEnabled();
  return true;
}

bool DataFits(const BaseEventData& data, const KindInfo& info) {
  switch (info.data) {
    case DataType::Pointer: return dynamic_cast<const PointerEventData*>(&data) != nullptr;
    case DataType::Axis: return dynamic_cast<const AxisEventData*>(&data) != nullptr;
    case DataType::Base: return true;
  }
  return false;
}

}  // namespace

std::string_view EventKindName(EventKind kind) {
  const KindInfo* info = Info(kind);
  return info ? info->name : "unknown event kind";
}

bool ExecuteEvents::Implements(const Component* component, EventKind kind) {
  const KindInfo* info = Info(kind);
  if (!component || !info) return false;
  return (KindsOf(component).kinds & (std::uint32_t{1} << static_cast<std::size_t>(kind))) != 0;
}

// Uses the same test as Execute, so true means Execute would deliver now, provided the data has
// the right type.
bool ExecuteEvents::CanHandleEvent(const GameObject* object, EventKind kind) {
  const KindInfo* info = Info(kind);
  if (!info || !Object::IsAlive(object) || !object->activeInHierarchy()) return false;
  for (std::size_t i = 0; i < object->componentCount(); ++i)
    if (Receives(object->componentAt(i), *info)) return true;
  return false;
}

bool ExecuteEvents::Execute(GameObject* target, BaseEventData& data, EventKind kind) {
  const KindInfo* info = Info(kind);
  if (!info) {
    Debug::LogError("ExecuteEvents: event kind " + std::to_string(static_cast<int>(kind)) + " does not exist");
    return false;
  }
  if (!DataFits(data, *info)) {
    Debug::LogError(std::string("ExecuteEvents: ") + info->name + " needs " +
                    (info->data == DataType::Axis ? "AxisEventData" : "PointerEventData") +
                    "; the event was not delivered");
    return false;
  }
  if (!Object::IsAlive(target) || !target->activeInHierarchy()) return false;
  // Handlers may destroy components or change the component list, so the receivers are held as
  // Refs in a list of their own instead of being called while walking the object.
  std::vector<Ref<Component>> receivers;
  for (std::size_t i = 0; i < target->componentCount(); ++i) {
    Component* c = target->componentAt(i);
    if (Receives(c, *info)) receivers.emplace_back(c);
  }
  for (auto& receiver : receivers) {
    Component* c = receiver.get();
    if (!c || !Receives(c, *info)) continue;
    Engine::Guard(info->name, c, [&] { info->call(c, data); });
  }
  // The first receiver is always called, as no handler runs between collecting it and calling it,
  // so a non-empty list means at least one delivery.
  return !receivers.empty();
}

// An inactive root does not end the search: it fails CanHandleEvent itself, but an active ancestor
// can still be returned.
GameObject* ExecuteEvents::GetEventHandler(GameObject* root, EventKind kind) {
  if (!Object::IsAlive(root)) return nullptr;
  for (Transform* t = root->transform(); t; t = t->parent())
    if (CanHandleEvent(t->gameObject(), kind)) return t->gameObject();
  return nullptr;
}

// Stops at the nearest handler whatever it does with the event. Data of the wrong type gives null
// even when a handler exists, because Execute refuses it.
GameObject* ExecuteEvents::ExecuteHierarchy(GameObject* root, BaseEventData& data, EventKind kind) {
  GameObject* handler = GetEventHandler(root, kind);
  if (handler && Execute(handler, data, kind)) return handler;
  return nullptr;
}

}  // namespace sandtray
