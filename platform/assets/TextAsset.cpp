/*
 * Holds the registration of TextAsset, whose methods are all defined inline in the header.
 */
#include "platform/assets/TextAsset.h"

namespace sandtray {

SANDTRAY_REGISTER(TextAsset) {}

}  // namespace sandtray
