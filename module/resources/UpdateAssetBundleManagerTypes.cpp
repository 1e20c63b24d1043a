#include "module/resources/DownloadSourceModel.h"
#include "module/resources/UpdateAssetBundleManager.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

// Builds the registered types of the resource update (its own target beside the folder's), so
// that scripts find them by name.
void RegisterResourceUpdateTypes() { RegisterTypes<UpdateAssetBundleManager, DownloadSourceModel>(); }

}  // namespace sandtray
