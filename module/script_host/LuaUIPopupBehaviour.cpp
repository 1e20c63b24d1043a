#include "module/script_host/LuaUIPopupBehaviour.h"

namespace sandtray {

SANDTRAY_REGISTER(LuaUIPopupBehaviour) {}

}  // namespace sandtray
