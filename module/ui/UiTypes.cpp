#include "module/core/ComponentPool.h"
#include "module/ui/UGUISprites.h"
#include "module/ui/UIBaseInit.h"
#include "module/ui/UILoading.h"
#include "module/ui/UIManager.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

// Builds every registered type of this folder (and the component cache they build on), so that
// documents and scripts find them by name. A new type of the folder joins this list.
void RegisterUiModuleTypes() { RegisterTypes<ComponentPool, UIBaseInit, UGUISprites, UILoading, UIManager>(); }

}  // namespace sandtray
