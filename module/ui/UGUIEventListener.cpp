/*
 * Connects the per-kind event handler components to scripts. A script assigns a function to a
 * listener property; it is wrapped in a ScriptCallback and stored in the handler's std::function,
 * the same field native code assigns. When the event fires, the wrapper turns the event data into
 * a record and calls the script function with it. Reading the property looks for that wrapper type
 * to give the function back.
 */
#include "module/ui/UGUIEventListener.h"

#include <span>
#include <utility>

#include "platform/scene/Value.h"
#include "platform/ui/EventSystem.h"

namespace sandtray {

namespace {

// A null object becomes an empty Value, so a script can test the field.
Value ObjectValue(GameObject* object) { return object != nullptr ? Value(static_cast<Object*>(object)) : Value(); }

Value VectorValue(const glm::vec2& v) { return Value(ValueList{Value(static_cast<double>(v.x)), Value(static_cast<double>(v.y))}); }

// What a script's callback receives: the event's data as a record of its fields (objects as
// handles, positions as [x, y]). A record is a copy: what the script reads is the event as it
// was when the callback ran.
Value EventDataValue(BaseEventData& data) {
  // The derived types are tried first, and data that is neither pointer nor axis data falls
  // through to the base record. That one holds only selectedObject, which all three records carry.
  if (auto* pointer = dynamic_cast<PointerEventData*>(&data)) {
    return Value(ValueRecord{"PointerEventData",
                             {{"pointerId", Value(static_cast<std::int64_t>(pointer->pointerId))},
                              {"button", Value(static_cast<std::int64_t>(pointer->button))},
                              {"position", VectorValue(pointer->position)},
                              {"delta", VectorValue(pointer->delta)},
                              {"pressPosition", VectorValue(pointer->pressPosition)},
                              {"scrollDelta", VectorValue(pointer->scrollDelta)},
                              {"clickCount", Value(static_cast<std::int64_t>(pointer->clickCount))},
                              {"dragging", Value(pointer->dragging)},
                              {"pointerPress", ObjectValue(pointer->pointerPress())},
                              {"pointerEnter", ObjectValue(pointer->pointerEnter.get())},
                              {"pointerDrag", ObjectValue(pointer->pointerDrag.get())},
                              {"pointerCurrentRaycast", ObjectValue(pointer->pointerCurrentRaycast.gameObject.get())},
                              {"selectedObject", ObjectValue(data.selectedObject())}}});
  }
  if (auto* axis = dynamic_cast<AxisEventData*>(&data)) {
    return Value(ValueRecord{"AxisEventData",
                             {{"moveVector", VectorValue(axis->moveVector)},
                              {"moveDir", Value(static_cast<std::int64_t>(axis->moveDir))},
                              {"selectedObject", ObjectValue(data.selectedObject())}}});
  }
  return Value(ValueRecord{"BaseEventData", {{"selectedObject", ObjectValue(data.selectedObject())}}});
}

// A script's function as a handler's callback; kept recognisable so that reading the property
// gives the script its function back.
template <class Data>
struct ScriptCallback {
  // The function is kept as a named member of a named type, not in a lambda, since ReadCallback
  // must be able to name the type to find it again.
  ValueFunction function;
  void operator()(Data& data) const {
    // The span points at this local, so the argument list is valid only for the duration of the
    // call.
    const Value argument = EventDataValue(data);
    function(std::span<const Value>(&argument, 1));
  }
};

template <class Data>
Value ReadCallback(const std::function<void(Data&)>& callback) {
  // target gives null unless the stored callable is exactly a ScriptCallback of this data type,
  // which covers both an empty callback and a native lambda.
  if (const auto* script = callback.template target<ScriptCallback<Data>>()) return Value(script->function);
  return Value();  // none, or a native callback a script cannot call
}

template <class Data>
void WriteCallback(std::function<void(Data&)>& callback, const Value& value) {
  // Null clears the callback but leaves the handler component on the object, so the object goes on
  // capturing that kind of event.
  if (value.kind() == Value::Kind::Null) {
    callback = nullptr;
    return;
  }
  callback = ScriptCallback<Data>{value.AsFunction()};
}

}  // namespace

// The handler types are registered without members of their own; scripts reach their callbacks
// through the properties of UGUIEventListener below.
SANDTRAY_REGISTER(UGUIEventOnPointerEnter) {}
SANDTRAY_REGISTER(UGUIEventOnPointerExit) {}
SANDTRAY_REGISTER(UGUIEventOnPointerDown) {}
SANDTRAY_REGISTER(UGUIEventOnPointerUp) {}
SANDTRAY_REGISTER(UGUIEventOnPointerClick) {}
SANDTRAY_REGISTER(UGUIEventOnInitializePotentialDrag) {}
SANDTRAY_REGISTER(UGUIEventOnBeginDrag) {}
SANDTRAY_REGISTER(UGUIEventOnDrag) {}
SANDTRAY_REGISTER(UGUIEventOnEndDrag) {}
SANDTRAY_REGISTER(UGUIEventOnDrop) {}
SANDTRAY_REGISTER(UGUIEventOnScroll) {}
SANDTRAY_REGISTER(UGUIEventOnUpdateSelected) {}
SANDTRAY_REGISTER(UGUIEventOnSelect) {}
SANDTRAY_REGISTER(UGUIEventOnDeselect) {}
SANDTRAY_REGISTER(UGUIEventOnMove) {}
SANDTRAY_REGISTER(UGUIEventOnSubmit) {}
SANDTRAY_REGISTER(UGUIEventOnCancel) {}

// Scripts assign a function to a property (or nil to remove it) and read back what they
// assigned; reading adds the handler as in native code.
#define SANDTRAY_LISTENER_PROPERTY(name)                                                                   \
  t.Property(                                                                                               \
      #name, [](UGUIEventListener& listener) { return ReadCallback(listener.name()); },                    \
      [](UGUIEventListener& listener, const Value& value) { WriteCallback(listener.name(), value); })

// Each property name must equal the accessor's name, because the macro uses it both as the
// script's text and as the method called. Reading and writing both go through that accessor, so
// even a read adds the handler component.
SANDTRAY_REGISTER(UGUIEventListener) {
  t.StaticMethod("Get", [](GameObject* go) { return UGUIEventListener::Get(go); });
  SANDTRAY_LISTENER_PROPERTY(onPointerEnter);
  SANDTRAY_LISTENER_PROPERTY(onPointerExit);
  SANDTRAY_LISTENER_PROPERTY(onPointerDown);
  SANDTRAY_LISTENER_PROPERTY(onPointerUp);
  SANDTRAY_LISTENER_PROPERTY(onPointerClick);
  SANDTRAY_LISTENER_PROPERTY(onInitializePotentialDrag);
  SANDTRAY_LISTENER_PROPERTY(onBeginDrag);
  SANDTRAY_LISTENER_PROPERTY(onDrag);
  SANDTRAY_LISTENER_PROPERTY(onEndDrag);
  SANDTRAY_LISTENER_PROPERTY(onDrop);
  SANDTRAY_LISTENER_PROPERTY(onScroll);
  SANDTRAY_LISTENER_PROPERTY(onUpdateSelected);
  SANDTRAY_LISTENER_PROPERTY(onSelect);
  SANDTRAY_LISTENER_PROPERTY(onDeselect);
  SANDTRAY_LISTENER_PROPERTY(onMove);
  SANDTRAY_LISTENER_PROPERTY(onSubmit);
  SANDTRAY_LISTENER_PROPERTY(onCancel);
}

#undef SANDTRAY_LISTENER_PROPERTY

// The explicit template argument selects the template overload, which finds or adds the component;
// without it the call would resolve to this function again.
UGUIEventListener* UGUIEventListener::Get(GameObject* go) { return Get<UGUIEventListener>(go); }

UGUIEventListener* UGUIEventListener::Get(Component* c) {
  // The liveness test comes before gameObject() is called, so a null or destroyed component gives
  // null.
  if (!Object::IsAlive(c)) return nullptr;
  return Get(c->gameObject());
}

}  // namespace sandtray
