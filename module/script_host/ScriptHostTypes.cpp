#include "module/script_host/LuaBaseBehaviour.h"
#include "module/script_host/LuaLoopScrollViewBehaviour.h"
#include "module/script_host/LuaPhysics2DBehaviour.h"
#include "module/script_host/LuaPhysicsBehaviour.h"
#include "module/script_host/LuaRunBehaviour.h"
#include "module/script_host/LuaUIBehaviour.h"
#include "module/script_host/LuaUIPopupBehaviour.h"
#include "module/script_host/LuaUIStateBehaviour.h"
#include "module/script_host/LuaUtils.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

// Builds every registered type of this folder, so that documents and scripts find them by name.
void RegisterScriptHostTypes() {
  RegisterTypes<LuaUtils, LuaBaseBehaviour, LuaUIBehaviour, LuaUIStateBehaviour, LuaUIPopupBehaviour,
                LuaPhysicsBehaviour, LuaPhysics2DBehaviour, LuaLoopScrollViewBehaviour, LuaRunBehaviour>();
}

}  // namespace sandtray
