#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace sandtray {

struct TypeInfo;
class Object;

// The shared cell that every Ref<T> to one object points at. `object` is cleared when the
// object is destroyed, so all handles read as null from then on.
struct ObjectSlot {
  Object* object = nullptr;
};

// Base of every engine object: scene objects, components and assets.
//
// Objects are created with Object::New<T>() (or a type's own factory), which hands ownership to
// the engine's object table; components are owned by their GameObject. Code that keeps an object
// across calls keeps a Ref<T>. Main thread only.
class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // Creates an object of type T owned by the object table (not for components).
  template <class T, class... Args>
  static T* New(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = owned.get();
    Adopt(std::move(owned));
    return raw;
  }

  // Destroy at the end of the current frame (or after `delay` seconds of scaled time).
  static void Destroy(Object* object, float delay = 0.0f);
  // Destroy now. Safe inside callbacks: loops in progress skip the destroyed object.
  static void DestroyImmediate(Object* object);
  static bool IsAlive(const Object* object) { return object != nullptr && !object->m_destroying; }

  std::int64_t GetInstanceID() const { return m_instance_id; }
  const std::string& name() const { return m_name; }
  void SetName(std::string name) { m_name = std::move(name); }

  virtual const TypeInfo& GetType() const = 0;
  // True when this object's type is `type` or derives from it.
  bool IsA(const TypeInfo& type) const;

  // Handle support.
  const std::shared_ptr<ObjectSlot>& slot() const { return m_slot; }
  bool destroying() const { return m_destroying; }
  // Counts objects marked for destruction or deleted, process-wide. Object pointers read from
  // handles stay valid while it has not changed, so a loop over many handles may keep them.
  static std::uint64_t DestroyedCount() { return s_destroyed.load(std::memory_order_relaxed); }

  // The object table: adopts an engine object. Used by New and by the type registry's factories.
  static void Adopt(std::unique_ptr<Object> object);
  // Destroys every object in the table (engine shutdown).
  static void DestroyAll();
  static std::size_t LiveCount();

 protected:
  // Called once, just before the object is deleted. Subclasses release what they link to
  // (a GameObject its components and children, a component its registrations).
  virtual void OnObjectDestroy() {}

 private:
  friend class GameObject;
  friend class Component;
  static void DestroyNow(Object* object);
  void MarkDestroying();

  static inline std::atomic<std::uint64_t> s_destroyed{0};

  std::int64_t m_instance_id;
  std::string m_name;
  std::shared_ptr<ObjectSlot> m_slot;
  bool m_destroying = false;
  bool m_owned_by_table = false;
  std::size_t m_table_index = 0;
};

// Weak handle to an engine object: reads as null once the object is destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) : m_slot(object ? object->slot() : nullptr) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : m_slot(other.slot_ptr()) {}

  T* get() const { return m_slot ? static_cast<T*>(m_slot->object) : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  // True when the handle once pointed at an object (destroyed or not).
  bool was_set() const { return m_slot != nullptr; }
  void reset() { m_slot.reset(); }

  const std::shared_ptr<ObjectSlot>& slot_ptr() const { return m_slot; }

  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }
  friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }

 private:
  std::shared_ptr<ObjectSlot> m_slot;
};

// Converts a handle with a checked down-cast (null when the type does not match).
template <class T, class U>
Ref<T> RefCast(const Ref<U>& ref) {
  return Ref<T>(dynamic_cast<T*>(ref.get()));
}

}  // namespace sandtray
