#include "module/ModuleTypes.h"

namespace sandtray {

// One per subsystem folder with registered types, each defined in its folder (<folder>/*Types.cpp).
// A new subsystem joins the module here (and its target in module/CMakeLists.txt).
void RegisterCoreModuleTypes();
void RegisterNetTypes();
void RegisterLaunchTypes();
void RegisterDiagnosticsTypes();
void RegisterResourcesTypes();
void RegisterUiModuleTypes();
void RegisterScriptHostTypes();

void RegisterModuleTypes() {
  RegisterCoreModuleTypes();
  RegisterNetTypes();
  RegisterLaunchTypes();
  RegisterDiagnosticsTypes();
  RegisterResourcesTypes();
  RegisterUiModuleTypes();
  RegisterScriptHostTypes();
}

}  // namespace sandtray
