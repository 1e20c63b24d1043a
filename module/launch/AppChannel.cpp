/*
 * Reads the version from Application at each call and stores nothing itself.
 */
#include "module/launch/AppChannel.h"

#include "platform/runtime/Application.h"

namespace sandtray {

const std::string& AppChannel::Release() { return Application::version(); }

}  // namespace sandtray
