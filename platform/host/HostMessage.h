#pragma once

#include <string>

#include "platform/scene/Component.h"

namespace sandtray {

// The component a scene object carries to talk to the host application. Main thread only.
class HostMessage final : public Component {
  SANDTRAY_TYPE(HostMessage, Component)

 public:
  HostMessage() = default;

  // Hands `text` to the host's message callback and to the channel's observers before it
  // returns (see HostChannel::SendToHost). The text is not kept.
  void SendToHost(const std::string& text) const;
};

}  // namespace sandtray
