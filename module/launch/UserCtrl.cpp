/*
 * Registers the user service's type with an empty body, adding no script members here.
 */
#include "module/launch/UserCtrl.h"

namespace sandtray {

SANDTRAY_REGISTER(UserCtrl) {}

}  // namespace sandtray
