#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>

namespace sandtray {

// Names of a listener signature as they appear in router messages: the short name counts the
// arguments ("Callback", "Callback`2"), the full name lists their types
// ("Callback<int, std::string>").
struct EventSignature {
  std::type_index type;
  std::string short_name;
  std::string full_name;
};

std::string EventTypeName(const std::type_info& type);

template <class... Args>
const EventSignature& SignatureOf() {
  static const EventSignature signature = [] {
    std::string short_name = "Callback";
    if constexpr (sizeof...(Args) > 0) short_name += "`" + std::to_string(sizeof...(Args));
    std::string full = "Callback<";
    bool first = true;
    ((full += (first ? "" : ", ") + EventTypeName(typeid(Args)), first = false), ...);
    full += ">";
    return EventSignature{std::type_index(typeid(void (*)(Args...))), short_name, full};
  }();
  return signature;
}

// A listener of an event with arguments Args: a callable plus its identity, the target object
// and the method it calls. Two listeners made from the same object and method are equal, so a
// component can make its listener again to remove it. A listener made from a lambda has the
// identity of that one Listener object and its copies.
template <class... Args>
class Listener {
 public:
  // A member function of a target object. The router does not own the target: the target
  // removes its listeners before it goes.
  template <class T>
  Listener(T* target, void (T::*method)(Args...))
      : m_call([target, method](Args... args) { (target->*method)(args...); }), m_target(target) {
    static_assert(sizeof(method) <= sizeof(m_method));
    std::memcpy(m_method, &method, sizeof(method));
    m_method_size = sizeof(method);
  }
  // A free function.
  Listener(void (*function)(Args...)) : m_call(function), m_target(nullptr) {
    std::memcpy(m_method, &function, sizeof(function));
    m_method_size = sizeof(function);
  }
  // Any callable; its identity is this Listener (copies compare equal).
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Listener> &&
                                              std::is_invocable_v<F&, Args...> &&
                                              !std::is_convertible_v<F, void (*)(Args...)>>>
  explicit Listener(F callable)
      : m_call(std::move(callable)), m_target(nullptr), m_token(std::make_shared<const char>(0)) {}

  void operator()(Args... args) const { m_call(args...); }

  friend bool operator==(const Listener& a, const Listener& b) {
    if (a.m_token || b.m_token) return a.m_token == b.m_token;
    return a.m_target == b.m_target && a.m_method_size == b.m_method_size &&
           std::memcmp(a.m_method, b.m_method, a.m_method_size) == 0;
  }

 private:
  std::function<void(Args...)> m_call;
  const void* m_target;
  alignas(void*) unsigned char m_method[2 * sizeof(void*)] = {};
  std::size_t m_method_size = 0;
  std::shared_ptr<const char> m_token;  // identity of a callable listener (its address)
};

}  // namespace sandtray
