#pragma once

#include "platform/scene/Value.h"

namespace sandtray {

// A screen that receives the data it was opened with (the UI data array, possibly empty) each
// time the UI manager shows it.
class IUIRefresh {
 public:
  virtual ~IUIRefresh() = default;
  virtual void Refresh(const ValueList& data) = 0;
};

}  // namespace sandtray
