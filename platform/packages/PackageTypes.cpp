#include "platform/packages/TouchCamera.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

// Builds every registered type of this folder, so that documents and scripts find them by name.
// A new type of the folder joins this list (tests/layout checks that none is missing).
void RegisterPackageTypes() { RegisterTypes<TouchCamera>(); }

}  // namespace sandtray
