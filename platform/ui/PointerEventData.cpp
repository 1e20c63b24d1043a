/*
 * Tracks the pressed object; setting the same one again keeps lastPress() intact.
 */
#include "platform/ui/PointerEventData.h"

namespace sandtray {

void PointerEventData::SetPointerPress(GameObject* object) {
  if (m_pointer_press.get() == object) return;
  m_last_press = m_pointer_press;
  m_pointer_press = object;
}

}  // namespace sandtray
