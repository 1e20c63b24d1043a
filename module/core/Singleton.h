#pragma once

#include <memory>

namespace sandtray {

// Base of plain (non-component) services: one T per process, made on first use with T's default
// constructor and owned here until ReleaseInstance. T derives from Singleton<T>.
//
// Main thread only; no locks. T's constructor may read Instance(): it returns null then, since
// creation has begun but the instance is not stored yet.
template <class T>
class Singleton {
 public:
  // Creates the instance when none was made (or it was released), then returns it. Null only
  // while T's constructor is running.
  static T* Instance() {
    if (!IsCreate) CreateInstance();
    return sInstance.get();
  }

  // Makes the instance unless one was made. A constructor that throws leaves no instance and
  // lets the next call try again; the exception reaches the caller.
  static void CreateInstance() {
    if (IsCreate) return;
    IsCreate = true;
    try {
      sInstance = std::make_unique<T>();
    } catch (...) {
      IsCreate = false;
      throw;
    }
  }

  // Destroys the instance; the next Instance() makes a new one. T's destructor reads a null
  // Instance() (the pointer is emptied before the object goes).
  static void ReleaseInstance() {
    sInstance.reset();
    IsCreate = false;
  }

 protected:
  Singleton() = default;
  ~Singleton() = default;

  static inline std::unique_ptr<T> sInstance;
  // True from the moment creation begins until ReleaseInstance.
  static inline bool IsCreate = false;
};

}  // namespace sandtray
