#pragma once

#include <string>

namespace sandtray {

class UIBaseInit;

// Observer of the showing of a new state screen. The UI manager calls every registered observer,
// in registration order, around placing and refreshing the screen `nextUI` of the state `next`
// that replaces `previous` (state script names). Not called when no screen was made. Main
// thread only.
class IOnUIRefresh {
 public:
  virtual ~IOnUIRefresh() = default;
  virtual void OnBeforeRefresh(const std::string& previous, const std::string& next, UIBaseInit* nextUI) = 0;
  virtual void OnAfterRefresh(const std::string& previous, const std::string& next, UIBaseInit* nextUI) = 0;
};

}  // namespace sandtray
