#include "module/ui/ButtonEffects.h"
#include "module/ui/Localized.h"
#include "module/ui/ScrollRectOffset.h"
#include "module/ui/ScrollViewNestMove.h"
#include "module/ui/UGUIEventListener.h"
#include "module/ui/UGUIEventPassListener.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

// The event listeners and the widgets of this folder, so that templates and scripts find them
// by name. A new widget joins this list (tests/layout checks that none is missing).
void RegisterUiWidgetTypes() {
  RegisterTypes<UGUIEventListener, UGUIEventOnPointerEnter, UGUIEventOnPointerExit, UGUIEventOnPointerDown,
                UGUIEventOnPointerUp, UGUIEventOnPointerClick, UGUIEventOnInitializePotentialDrag, UGUIEventOnBeginDrag,
                UGUIEventOnDrag, UGUIEventOnEndDrag, UGUIEventOnDrop, UGUIEventOnScroll, UGUIEventOnUpdateSelected,
                UGUIEventOnSelect, UGUIEventOnDeselect, UGUIEventOnMove, UGUIEventOnSubmit, UGUIEventOnCancel,
                UGUIEventPassListener, ScrollViewNestMove, ScrollRectOffset, ScrollRectContentMoveLimit, ButtonOffset,
                ButtonScale, AspectRatioFitterHelper, Localized, Localization>();
}

}  // namespace sandtray
