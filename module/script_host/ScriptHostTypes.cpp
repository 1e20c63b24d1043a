#include "module/script_host/LuaManager.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

// Builds every registered type of this folder, so that documents and scripts find them by name.
void RegisterScriptHostTypes() { RegisterTypes<LuaManager>(); }

}  // namespace sandtray
