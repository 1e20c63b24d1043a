/*
 * Registers the state type with an empty body, adding no members.
 */
#include "module/script_host/LuaUIStateBehaviour.h"

namespace sandtray {

SANDTRAY_REGISTER(LuaUIStateBehaviour) {}

}  // namespace sandtray
