#pragma once

namespace sandtray {

// A screen that may be kept for reuse: when UnDestroy() is true at close, the factory hides the
// screen and keeps it in its pool instead of destroying it.
class IUIUnDestroy {
 public:
  virtual ~IUIUnDestroy() = default;
  virtual bool UnDestroy() = 0;
};

}  // namespace sandtray
