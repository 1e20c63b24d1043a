#pragma once

#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "module/core/EventException.h"
#include "module/core/EventListener.h"

namespace sandtray {

// A router of named events with 0 to 4 typed arguments. Each event name is bound to one
// listener signature while it has listeners; listeners and triggers of another signature are
// refused with an EventException. A listener that fails is logged (information level) and the
// others still run. Main thread only; no locks.
//
// A trigger calls a copy of the event's list: listeners added or removed during a trigger
// change only later triggers.
class EventController {
 public:
  struct ListenerSlot {
    virtual ~ListenerSlot() = default;
    virtual bool Equals(const ListenerSlot& other) const = 0;
  };
  template <class... Args>
  struct TypedSlot final : ListenerSlot {
    explicit TypedSlot(Listener<Args...> l) : listener(std::move(l)) {}
    bool Equals(const ListenerSlot& other) const override {
      auto* o = dynamic_cast<const TypedSlot*>(&other);
      return o && o->listener == listener;
    }
    Listener<Args...> listener;
  };
  // The combined listener of one event: its signature and the ordered list of callbacks.
  struct Entry {
    const EventSignature* signature = nullptr;  // null while the list is empty
    std::vector<std::shared_ptr<ListenerSlot>> listeners;
  };

  const std::map<std::string, Entry>& TheRouter() const { return m_theRouter; }
  void MarkAsPermanent(const std::string& eventType) { m_permanentEvents.push_back(eventType); }
  bool ContainsEvent(const std::string& eventType) const { return m_theRouter.count(eventType) != 0; }
  // Removes every event not marked permanent, with its listeners.
  void Cleanup();

  // Appends the listener (a listener added twice is called twice). Throws EventException when
  // the event holds listeners of another signature; the event's entry is left in place.
  template <class... Args>
  void AddEventListener(const std::string& eventType, Listener<Args...> handler) {
    Entry& entry = m_theRouter[eventType];
    const EventSignature& signature = SignatureOf<Args...>();
    if (!entry.listeners.empty() && entry.signature->type != signature.type)
      throw EventException("Try to add not correct event " + eventType + ". Current type is " +
                           entry.signature->short_name + ", adding type is " + signature.short_name + ".");
    entry.signature = &signature;
    entry.listeners.push_back(std::make_shared<TypedSlot<Args...>>(std::move(handler)));
  }

  // Removes the last occurrence of the listener; an event left without listeners is removed.
  // Throws EventException when the event's listeners have another signature.
  template <class... Args>
  void RemoveEventListener(const std::string& eventType, Listener<Args...> handler) {
    auto it = m_theRouter.find(eventType);
    if (it == m_theRouter.end()) return;
    Entry& entry = it->second;
    if (!entry.listeners.empty()) {
      const EventSignature& signature = SignatureOf<Args...>();
      if (entry.signature->type != signature.type)
        throw EventException("Remove listener " + eventType + "\" failed, Current type is " +
                             entry.signature->full_name + ", adding type is " + signature.full_name + ".");
      TypedSlot<Args...> probe(std::move(handler));
      for (auto l = entry.listeners.rbegin(); l != entry.listeners.rend(); ++l) {
        if ((*l)->Equals(probe)) {
          entry.listeners.erase(std::next(l).base());
          break;
        }
      }
    }
    if (entry.listeners.empty()) m_theRouter.erase(it);
  }

  // Calls every listener with the arguments, in the order they were added. Throws
  // EventException, and calls no further listener, when a listener's signature does not match.
  template <class... Args>
  void TriggerEvent(const std::string& eventType, std::type_identity_t<Args>... args) {
    auto it = m_theRouter.find(eventType);
    if (it == m_theRouter.end()) return;
    auto listeners = it->second.listeners;
    for (auto& slot : listeners) {
      auto* typed = dynamic_cast<TypedSlot<Args...>*>(slot.get());
      if (!typed) throw EventException("TriggerEvent " + eventType + " error: types of parameters are not match.");
      try {
        typed->listener(args...);
      } catch (const std::exception& e) {
        LogListenerError(e.what());
      } catch (...) {
        LogListenerError("unknown error");
      }
    }
  }

 private:
  static void LogListenerError(const char* message);

  std::map<std::string, Entry> m_theRouter;
  std::vector<std::string> m_permanentEvents;
};

}  // namespace sandtray
