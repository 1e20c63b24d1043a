#include "platform/scene/TypeBuilder.h"

namespace sandtray {

void RegisterTerrainTypes() {}

}  // namespace sandtray
