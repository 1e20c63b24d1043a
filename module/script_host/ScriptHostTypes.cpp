#include <memory>

#include "module/core/ResourceManager.h"
#include "module/script_host/LuaBaseBehaviour.h"
#include "module/script_host/LuaBaseRequest.h"
#include "module/script_host/LuaLoopScrollViewBehaviour.h"
#include "module/script_host/LuaManager.h"
#include "module/script_host/LuaPhysics2DBehaviour.h"
#include "module/script_host/LuaPhysicsBehaviour.h"
#include "module/script_host/LuaRunBehaviour.h"
#include "module/script_host/LuaUIBehaviour.h"
#include "module/script_host/LuaUIPopupBehaviour.h"
#include "module/script_host/LuaUIStateBehaviour.h"
#include "module/script_host/LuaUtils.h"
#include "module/script_host/ScriptHostBinder.h"
#include "module/ui/UIBaseInit.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

// Builds every registered type of this folder, so that documents and scripts find them by name,
// and plugs the script host into the user-interface framework: its Lua operations bind through
// the binder, and pools make their first copies through the framework's template creation (built-in
// templates and bundle templates).
void RegisterScriptHostTypes() {
  if (!dynamic_cast<ScriptHostBinder*>(UIScriptBinder::Current())) UIScriptBinder::Install(std::make_shared<ScriptHostBinder>());
  ResourceManager::SetTemplateMaker([](const std::string& name) { return UIBaseInit::CreateUI(name, nullptr, ""); });
  RegisterTypes<LuaManager, LuaUtils, LuaBaseBehaviour, LuaUIBehaviour, LuaUIStateBehaviour, LuaUIPopupBehaviour,
                LuaPhysicsBehaviour, LuaPhysics2DBehaviour, LuaLoopScrollViewBehaviour, LuaRunBehaviour,
                LuaBaseRequest>();
}

}  // namespace sandtray
