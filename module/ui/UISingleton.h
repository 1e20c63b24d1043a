#pragma once

#include "module/core/SingletonBehaviour.h"
#include "module/ui/UIBaseInit.h"

namespace sandtray {

// Base of screens that exist once: T derives from UISingleton<T> and declares itself with
// SANDTRAY_TYPE(T, UISingleton<T>); its registered base is UIBaseInit. Creation and lifetime as
// for the component services (SingletonComponent); such screens are not services.
template <class T>
class UISingleton : public SingletonComponent<T, UIBaseInit> {
 protected:
  UISingleton() = default;
};

}  // namespace sandtray
