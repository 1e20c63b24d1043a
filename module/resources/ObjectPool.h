#pragma once

#include <functional>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/runtime/Debug.h"

namespace sandtray {

// A stack of released objects handed out again by Get.
//
// The pool owns every object it made, for its own lifetime; Get lends one out (popping a
// released one, or making a new one), Release takes it back. Releasing the object that is
// already on top of the stack is a double release: it is logged and ignored. `on_get` runs on
// every object handed out, `on_release` on every object taken back. Main thread only.
template <class T>
class ObjectPool {
 public:
  using Action = std::function<void(T&)>;

  explicit ObjectPool(Action on_get = {}, Action on_release = {})
      : m_on_get(std::move(on_get)), m_on_release(std::move(on_release)) {}
  ObjectPool(const ObjectPool&) = delete;
  ObjectPool& operator=(const ObjectPool&) = delete;

  // Lent out until Release; valid as long as the pool lives.
  T* Get() {
    T* object;
    if (m_stack.empty()) {
      m_all.push_back(std::make_unique<T>());
      object = m_all.back().get();
    } else {
      object = m_stack.back();
      m_stack.pop_back();
    }
    if (m_on_get) m_on_get(*object);
    return object;
  }

  // REQUIRES: `object` came from this pool's Get.
  void Release(T* object) {
    if (object == nullptr) return;
    if (!m_stack.empty() && m_stack.back() == object) {
      Debug::LogError("Internal error. Trying to destroy object that is already released to pool.");
      return;
    }
    if (m_on_release) m_on_release(*object);
    m_stack.push_back(object);
  }

  // Objects made so far, and how many of them rest in the pool.
  std::size_t countAll() const { return m_all.size(); }
  std::size_t countInactive() const { return m_stack.size(); }
  std::size_t countActive() const { return m_all.size() - m_stack.size(); }

 private:
  Action m_on_get;
  Action m_on_release;
  std::vector<std::unique_ptr<T>> m_all;
  std::vector<T*> m_stack;
};

// One process-wide pool of lists per element type; a released list is cleared.
template <class E>
class ListPool {
 public:
  static std::vector<E>* Get() { return Pool().Get(); }
  static void Release(std::vector<E>* list) { Pool().Release(list); }
  static ObjectPool<std::vector<E>>& Pool() {
    static ObjectPool<std::vector<E>> pool({}, [](std::vector<E>& list) { list.clear(); });
    return pool;
  }
};

// One process-wide pool of hash sets per element type; a released set is cleared.
template <class E, class Hash = std::hash<E>>
class HashSetPool {
 public:
  using Set = std::unordered_set<E, Hash>;
  static Set* Get() { return Pool().Get(); }
  static void Release(Set* set) { Pool().Release(set); }
  static ObjectPool<Set>& Pool() {
    static ObjectPool<Set> pool({}, [](Set& set) { set.clear(); });
    return pool;
  }
};

}  // namespace sandtray
