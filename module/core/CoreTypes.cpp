#include "module/core/DataModelManager.h"
#include "module/core/DataTips.h"
#include "module/core/FWUtility.h"
#include "module/core/PoolObject.h"
#include "module/core/ResourceManager.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

// Builds every registered type of this folder, so that documents and scripts find them by name.
// A new type of the folder joins this list (tests/layout checks that none is missing).
void RegisterCoreModuleTypes() { RegisterTypes<DataModelManager, DataTips, FWUtility, PoolObject, ResourceManager>(); }

}  // namespace sandtray
