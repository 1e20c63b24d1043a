#pragma once

#include <map>
#include <vector>

#include "platform/runtime/Engine.h"
#include "platform/scene/GameObject.h"

// Shared by the 3D and 2D worlds: which pairs began, went on and ended between two steps, and the
// delivery of one message to an object's components.
namespace sandtray::contact_events {

enum class Phase { Enter = 0, Stay = 1, Exit = 2 };

template <class Pair>
struct Event {
  Phase phase;
  Pair pair;
};

// Pairs of `now` missing from `before` enter, pairs in both stay, pairs only in `before` exit; in
// the order of their keys, so that delivery is the same in every run.
template <class Key, class Pair>
std::vector<Event<Pair>> Diff(const std::map<Key, Pair>& before, const std::map<Key, Pair>& now) {
  std::vector<Event<Pair>> events;
  auto a = now.begin();
  auto b = before.begin();
  while (a != now.end() || b != before.end()) {
    if (b == before.end() || (a != now.end() && a->first < b->first)) {
      events.push_back({Phase::Enter, a->second});
      ++a;
    } else if (a == now.end() || b->first < a->first) {
      events.push_back({Phase::Exit, b->second});
      ++b;
    } else {
      events.push_back({Phase::Stay, a->second});
      ++a;
      ++b;
    }
  }
  return events;
}

// Calls `call(component, other)` on every component of `receiver`'s object, as long as the
// receiver, `other` and the object live and the object is active: a callback that destroys or
// deactivates either side stops the delivery at once. Escaping exceptions are logged.
template <class C, class Call>
void SendToObject(C* receiver, C* other, const char* context, Call call) {
  if (!Object::IsAlive(receiver) || !Object::IsAlive(other)) return;
  GameObject* object = receiver->gameObject();
  if (!Object::IsAlive(object) || !object->activeInHierarchy()) return;
  std::vector<Ref<Component>> components;
  components.reserve(object->componentCount());
  for (std::size_t i = 0; i < object->componentCount(); ++i) components.emplace_back(object->componentAt(i));
  Ref<C> alive_other(other), alive_receiver(receiver);
  for (auto& ref : components) {
    if (!alive_other || !alive_receiver || alive_other->destroying() || alive_receiver->destroying()) return;
    if (!object->activeInHierarchy()) return;
    Component* component = ref.get();
    if (!Object::IsAlive(component)) continue;
    Engine::Guard(context, component, [&] { call(component, alive_other.get()); });
  }
}

}  // namespace sandtray::contact_events
