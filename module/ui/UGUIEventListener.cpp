#include "module/ui/UGUIEventListener.h"

namespace sandtray {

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

SANDTRAY_REGISTER(UGUIEventListener) {
  t.StaticMethod("Get", [](GameObject* go) { return UGUIEventListener::Get(go); });
}

UGUIEventListener* UGUIEventListener::Get(GameObject* go) { return Get<UGUIEventListener>(go); }

UGUIEventListener* UGUIEventListener::Get(Component* c) {
  if (!Object::IsAlive(c)) return nullptr;
  return Get(c->gameObject());
}

}  // namespace sandtray
