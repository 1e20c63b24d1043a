#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "platform/runtime/Engine.h"

namespace sandtray {

// A multicast event of the widgets (a button's click, a slider's value change): listeners are
// called in the order they were added. Main thread only.
//
// Invoke works on a copy of the listener list: listeners added or removed by a listener take
// effect from the next Invoke, and the event's owner may be destroyed by a listener. An
// exception escaping a listener is logged at exception level and the remaining listeners still
// run.
template <class... Args>
class UIEvent {
 public:
  using Listener = std::function<void(Args...)>;

  // Returns a token for RemoveListener. An empty function is not added (token 0).
  int AddListener(Listener listener) {
    if (!listener) return 0;
    int token = ++m_next_token;
    m_listeners.push_back({token, std::move(listener)});
    return token;
  }
  void RemoveListener(int token) {
    std::erase_if(m_listeners, [token](const Entry& e) { return e.token == token; });
  }
  void RemoveAllListeners() { m_listeners.clear(); }

  void Invoke(Args... args) const {
    if (m_listeners.empty()) return;
    auto listeners = m_listeners;
    for (auto& entry : listeners) Engine::Guard("UI event listener", nullptr, [&] { entry.call(args...); });
  }

  std::size_t listenerCount() const { return m_listeners.size(); }

 private:
  struct Entry {
    int token;
    Listener call;
  };
  std::vector<Entry> m_listeners;
  int m_next_token = 0;
};

}  // namespace sandtray
