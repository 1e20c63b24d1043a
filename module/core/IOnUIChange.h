#pragma once

#include <string>

namespace sandtray {

class UIBaseInit;

// Observer of the user interface's state changes. The UI manager calls every registered
// observer, in registration order: OnBeforeChange before the state `next` replaces `previous`,
// OnAfterChange once it has (`nextUI` is the new state's screen, null when none was made).
// `previous` and `next` are state script names. Main thread only.
class IOnUIChange {
 public:
  virtual ~IOnUIChange() = default;
  virtual void OnBeforeChange(const std::string& previous, const std::string& next) = 0;
  virtual void OnAfterChange(const std::string& previous, const std::string& next, UIBaseInit* nextUI) = 0;
};

}  // namespace sandtray
