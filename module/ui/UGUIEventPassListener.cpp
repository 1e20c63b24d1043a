#include "module/ui/UGUIEventPassListener.h"

#include <algorithm>

#include "platform/ui/EventSystem.h"

namespace sandtray {

SANDTRAY_REGISTER(UGUIEventPassListener) {
  t.Field("eventTypes", &UGUIEventPassListener::eventTypes);
  t.Field("isOnlyExecuteFirst", &UGUIEventPassListener::isOnlyExecuteFirst);
}

int UGUIEventPassListener::EventPass(PointerEventData& data, EventKind kind) {
  if (std::find(eventTypes.begin(), eventTypes.end(), kind) == eventTypes.end()) return 0;
  EventSystem* system = EventSystem::current();
  if (system == nullptr) return 0;
  std::vector<RaycastResult> hits;
  system->RaycastAll(data, hits);
  GameObject* receiver = data.pointerCurrentRaycast.gameObject.get();
  // The receiving object may be this component's own object or a graphic under it; both are
  // the overlay, never something underneath.
  GameObject* own = gameObject();
  int delivered = 0;
  for (const RaycastResult& hit : hits) {
    GameObject* target = hit.gameObject.get();
    if (target == nullptr || target == receiver || target == own) continue;
    if (!ExecuteEvents::Execute(target, data, kind)) continue;
    ++delivered;
    if (isOnlyExecuteFirst) break;
    // A handler may have destroyed this listener's object; stop forwarding then.
    if (!Object::IsAlive(this)) break;
  }
  return delivered;
}

}  // namespace sandtray
