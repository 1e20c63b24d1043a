/*
 * Registers the HostMessage component type and forwards its text to HostChannel::SendToHost.
 */
#include "platform/host/HostMessage.h"

#include "platform/host/HostChannel.h"

namespace sandtray {

SANDTRAY_REGISTER(HostMessage) {}

void HostMessage::SendToHost(const std::string& text) const { HostChannel::SendToHost(text); }

}  // namespace sandtray
