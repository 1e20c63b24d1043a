#pragma once

#include <any>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/scene/FieldTraits.h"
#include "platform/scene/TypeRegistry.h"

// Declares a registered engine type inside its class body:
//   class Image : public Graphic { SANDTRAY_TYPE(Image, Graphic) ... };
#define SANDTRAY_TYPE(Class, Base)                                                  \
 public:                                                                             \
  using Super = Base;                                                                \
  static const ::sandtray::TypeInfo& StaticType();                                   \
  const ::sandtray::TypeInfo& GetType() const override { return StaticType(); }      \
                                                                                     \
 private:                                                                            \
  friend struct ::sandtray::TypeBuilder<Class>;

// Registers the type beside its definition, in its namespace, with its fields and messages:
//   SANDTRAY_REGISTER(Image) { t.Field("sprite", &Image::sprite); }
#define SANDTRAY_REGISTER(Class)                                                                \
  template <>                                                                                   \
  void TypeBuilder<Class>::Describe(TypeBuilder<Class>& t);                                     \
  const ::sandtray::TypeInfo& Class::StaticType() {                                             \
    static ::sandtray::TypeInfo& info = ::sandtray::TypeBuilder<Class>::Build(#Class);          \
    return info;                                                                                \
  }                                                                                             \
  [[maybe_unused]] static const bool sandtray_registered_##Class = (Class::StaticType(), true); \
  template <>                                                                                   \
  void TypeBuilder<Class>::Describe([[maybe_unused]] TypeBuilder<Class>& t)

namespace sandtray {

class Component;

namespace detail {
template <class M>
struct MemberClass;
template <class C>
struct MemberClass<void (C::*)()> {
  using type = C;
};
// True when T (or a base below Component) overrides the hook `member` names.
template <class P>
constexpr bool Overrides(P) {
  return !std::is_same_v<typename MemberClass<P>::type, Component>;
}

template <class A>
A MessageArgument(const std::any& argument) {
  using D = std::decay_t<A>;
  if constexpr (std::is_same_v<D, std::any>) {
    return argument;
  } else if constexpr (std::is_same_v<D, std::string>) {
    if (auto* s = std::any_cast<std::string>(&argument)) return *s;
    if (auto* c = std::any_cast<const char*>(&argument)) return std::string(*c);
    if (!argument.has_value()) return std::string();
    throw std::invalid_argument("message argument is not a text");
  } else if constexpr (std::is_arithmetic_v<D>) {
    if (auto* v = std::any_cast<D>(&argument)) return *v;
    if (auto* v = std::any_cast<int>(&argument)) return static_cast<D>(*v);
    if (auto* v = std::any_cast<float>(&argument)) return static_cast<D>(*v);
    if (auto* v = std::any_cast<double>(&argument)) return static_cast<D>(*v);
    if (auto* v = std::any_cast<bool>(&argument)) return static_cast<D>(*v);
    throw std::invalid_argument("message argument is not a number");
  } else {
    return std::any_cast<D>(argument);
  }
}
}  // namespace detail

template <class T>
struct TypeBuilder {
  TypeInfo& info;

  // Defined beside each type by SANDTRAY_REGISTER; a friend of the type, so it may name private
  // members.
  static void Describe(TypeBuilder<T>& t);

  static TypeInfo& Build(const char* name) {
    static TypeInfo type;
    type.name = name;
    if constexpr (!std::is_same_v<typename T::Super, Object>) type.base = &T::Super::StaticType();
    type.is_component = type.base != nullptr && (type.base->is_component || type.base->name == "Component");
    if constexpr (requires { &T::Update; &T::FixedUpdate; &T::LateUpdate; }) {
      if (detail::Overrides(&T::Update)) type.frame_hooks |= TypeInfo::kHookUpdate;
      if (detail::Overrides(&T::FixedUpdate)) type.frame_hooks |= TypeInfo::kHookFixedUpdate;
      if (detail::Overrides(&T::LateUpdate)) type.frame_hooks |= TypeInfo::kHookLateUpdate;
    }
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
      type.factory = [] { return std::unique_ptr<Object>(new T()); };
    }
    TypeBuilder<T> builder{type};
    Describe(builder);
    TypeRegistry::Register(type);
    return type;
  }

  // A field read from documents and copied by Instantiate.
  template <class F>
  TypeBuilder& Field(const char* field_name, F T::*member) {
    FieldInfo field;
    field.name = field_name;
    field.kind = FieldTraits<F>::kind;
    field.read = [member](Object& target, const rapidjson::Value& value, FieldReadContext& ctx) {
      FieldTraits<F>::Read(static_cast<T&>(target).*member, value, ctx);
    };
    field.copy = [member](Object& target, const Object& source, const ObjectRemap& remap) {
      FieldTraits<F>::Copy(static_cast<T&>(target).*member, static_cast<const T&>(source).*member, remap);
    };
    info.fields.push_back(std::move(field));
    return *this;
  }

  // A field with its own accessors (for values kept behind setters).
  template <class F, class Get, class Set>
  TypeBuilder& Property(const char* field_name, Get get, Set set) {
    FieldInfo field;
    field.name = field_name;
    field.kind = FieldTraits<F>::kind;
    field.read = [set](Object& target, const rapidjson::Value& value, FieldReadContext& ctx) {
      F v{};
      FieldTraits<F>::Read(v, value, ctx);
      set(static_cast<T&>(target), v);
    };
    field.copy = [get, set](Object& target, const Object& source, const ObjectRemap& remap) {
      F v{};
      FieldTraits<F>::Copy(v, get(static_cast<const T&>(source)), remap);
      set(static_cast<T&>(target), v);
    };
    info.fields.push_back(std::move(field));
    return *this;
  }

  // A method that SendMessage can call by name: no argument or one.
  TypeBuilder& Message(const char* message_name, void (T::*method)()) {
    info.messages[message_name] = [method](Object& target, const std::any&) { (static_cast<T&>(target).*method)(); };
    return *this;
  }
  template <class A>
  TypeBuilder& Message(const char* message_name, void (T::*method)(A)) {
    info.messages[message_name] = [method](Object& target, const std::any& argument) {
      (static_cast<T&>(target).*method)(detail::MessageArgument<A>(argument));
    };
    return *this;
  }
};

}  // namespace sandtray
