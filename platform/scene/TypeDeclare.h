#pragma once

namespace sandtray {
struct TypeInfo;
template <class T>
struct TypeBuilder;
}  // namespace sandtray

// Declares a class of static members only (Time, Debug) as a registered type, inside its class
// body; its SANDTRAY_REGISTER body names static properties and methods:
//   class Time { SANDTRAY_STATIC_TYPE(Time) public: static float deltaTime(); };
#define SANDTRAY_STATIC_TYPE(Class)                                \
 public:                                                            \
  static const ::sandtray::TypeInfo& StaticType();                  \
  static constexpr const char* StaticTypeName() { return #Class; }  \
                                                                    \
 private:                                                           \
  friend struct ::sandtray::TypeBuilder<Class>;
