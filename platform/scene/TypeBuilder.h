#pragma once

#include <any>
#include <array>
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/scene/FieldTraits.h"
#include "platform/scene/TypeDeclare.h"
#include "platform/scene/TypeRegistry.h"
#include "platform/scene/ValueTraits.h"

// Declares a registered engine type inside its class body:
//   class Image : public Graphic { SANDTRAY_TYPE(Image, Graphic) ... };
#define SANDTRAY_TYPE(Class, Base)                                                  \
 public:                                                                             \
  using Super = Base;                                                                \
  static const ::sandtray::TypeInfo& StaticType();                                   \
  static constexpr const char* StaticTypeName() { return #Class; }                   \
  const ::sandtray::TypeInfo& GetType() const override { return StaticType(); }      \
                                                                                     \
 private:                                                                            \
  friend struct ::sandtray::TypeBuilder<Class>;

// Describes the type beside its definition, in its namespace, with its fields, messages and
// script members:
//   SANDTRAY_REGISTER(Image) { t.Field("sprite", &Image::sprite); }
// The type is built (and enters the registry) the first time Class::StaticType() runs: when its
// folder's registration function runs (RegisterPlatformTypes, RegisterModuleTypes, ...) or when
// code names the type (AddComponent<Image>()), whichever comes first. Nothing runs at load time.
#define SANDTRAY_REGISTER(Class)                                                       \
  template <>                                                                          \
  void TypeBuilder<Class>::Describe(TypeBuilder<Class>& t);                            \
  const ::sandtray::TypeInfo& Class::StaticType() {                                    \
    static ::sandtray::TypeInfo& info = ::sandtray::TypeBuilder<Class>::Build(#Class); \
    return info;                                                                       \
  }                                                                                    \
  template <>                                                                          \
  void TypeBuilder<Class>::Describe([[maybe_unused]] TypeBuilder<Class>& t)

namespace sandtray {

class Component;

// Builds each listed type, so that it can be found by name. Cheap for a type already built.
template <class... Types>
void RegisterTypes() {
  (Types::StaticType(), ...);
}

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

// The plain type a parameter or result converts through, and the type an argument is kept in
// while the call runs (views and C texts point into a kept std::string).
template <class A>
using Plain = std::remove_cvref_t<A>;
template <class A>
using Stored = std::conditional_t<std::is_same_v<Plain<A>, std::string_view> || std::is_same_v<Plain<A>, const char*>,
                                  std::string, Plain<A>>;
template <class A>
decltype(auto) Pass(Stored<A>& stored) {
  if constexpr (std::is_same_v<Plain<A>, const char*>)
    return stored.c_str();
  else if constexpr (std::is_same_v<Plain<A>, std::string_view>)
    return std::string_view(stored);
  else
    return (stored);
}

// R(A...) of a function pointer, a member function pointer (without the object) or a callable.
template <class F>
struct Signature : Signature<decltype(&F::operator())> {};
template <class R, class... A>
struct Signature<R (*)(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
};
template <class R, class... A>
struct Signature<R (*)(A...) noexcept> : Signature<R (*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...)> : Signature<R (*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const> : Signature<R (*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) noexcept> : Signature<R (*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const noexcept> : Signature<R (*)(A...)> {};

template <class Tuple>
struct DropFirst;
template <class First, class... Rest>
struct DropFirst<std::tuple<First, Rest...>> {
  using type = std::tuple<Rest...>;
};

// The parameters a script passes: a member function's own parameters, or a callable's after the
// object it is called on (instance members) or all of them (static members).
template <class F, bool kOnInstance,
          bool kDropObject = kOnInstance && !std::is_member_function_pointer_v<std::decay_t<F>>>
struct ScriptArgs {
  using type = typename Signature<std::decay_t<F>>::Args;
};
template <class F, bool kOnInstance>
struct ScriptArgs<F, kOnInstance, true> {
  using type = typename DropFirst<typename Signature<std::decay_t<F>>::Args>::type;
};

// Calls `fn` on `self` (a member function pointer, or a callable taking the object first), or
// with no object for static members (self is a std::nullptr_t).
template <class Fn, class Self, class... A>
decltype(auto) CallOn(const Fn& fn, Self& self, A&&... arguments) {
  if constexpr (std::is_same_v<Self, std::nullptr_t>)
    return fn(std::forward<A>(arguments)...);
  else if constexpr (std::is_member_function_pointer_v<Fn>)
    return (self.*fn)(std::forward<A>(arguments)...);
  else
    return fn(self, std::forward<A>(arguments)...);
}

template <class A>
Stored<A> Argument(std::span<const Value> arguments, std::size_t index) {
  try {
    return Stored<A>(ValueTraits<Plain<A>>::From(arguments[index]));
  } catch (const ValueError& error) {
    throw ValueError("argument " + std::to_string(index + 1) + ": " + error.what());
  }
}

template <class R, class Call>
Value ResultOf(Call&& call) {
  if constexpr (std::is_void_v<R>) {
    call();
    return Value();
  } else {
    return ValueTraits<Plain<R>>::To(call());
  }
}

// Converts the arguments, calls, and converts the result.
template <class R, class Fn, class Self, class... A, std::size_t... I>
Value Call(const Fn& fn, Self& self, [[maybe_unused]] std::span<const Value> arguments, std::tuple<A...>*, std::index_sequence<I...>) {
  std::tuple<Stored<A>...> kept{Argument<A>(arguments, I)...};
  return ResultOf<R>([&]() -> decltype(auto) { return CallOn(fn, self, Pass<A>(std::get<I>(kept))...); });
}

template <class... A>
std::vector<std::string> ParameterKinds(std::tuple<A...>*) {
  return {ValueTraits<Plain<A>>::Kind()...};
}

template <class R>
std::string ResultKind() {
  if constexpr (std::is_void_v<R>)
    return "nothing";
  else
    return ValueTraits<Plain<R>>::Kind();
}

// The arguments of an event's listener, from its std::function<void(A...)>.
template <class L>
struct ListenerArgs;
template <class... A>
struct ListenerArgs<std::function<void(A...)>> {
  static std::function<void(A...)> Wrap(ValueFunction function) {
    return [function = std::move(function)](A... arguments) {
      std::array<Value, sizeof...(A)> values{ValueTraits<Plain<A>>::To(arguments)...};
      function(std::span<const Value>(values.data(), values.size()));
    };
  }
  static std::vector<std::string> Kinds() { return {ValueTraits<Plain<A>>::Kind()...}; }
};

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

// Fills a type's TypeInfo from its SANDTRAY_REGISTER body. Instance members take a member
// function pointer or a callable whose first parameter is the object (T& or const T&); static
// members take a function or a callable without the object. Parameter and result types are any
// with a ValueTraits (numbers, bool, texts, enumerations, vectors, colours, lists, optionals,
// object pointers and Ref<U>, Value itself).
template <class T>
struct TypeBuilder {
  TypeInfo& info;

  // Defined beside each type by SANDTRAY_REGISTER; a friend of the type, so it may name private
  // members.
  static void Describe(TypeBuilder<T>& t);

  static TypeInfo& Build(const char* name) {
    static TypeInfo type;
    type.name = name;
    if constexpr (std::is_base_of_v<Object, T>) {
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
    }
    // A base may describe the types built directly on it: a static
    // DescribeDirectSubtype(TypeInfo&, std::type_identity<T>) of T's base runs on T's info (a
    // class derived from T does not match it, so only T itself is described).
    if constexpr (std::is_base_of_v<Object, T>) {
      if constexpr (requires(TypeInfo& i) { T::Super::DescribeDirectSubtype(i, std::type_identity<T>{}); })
        T::Super::DescribeDirectSubtype(type, std::type_identity<T>{});
    }
    TypeBuilder<T> builder{type};
    Describe(builder);
    TypeRegistry::Register(type);
    return type;
  }

  // A field read from documents, copied by Instantiate, and read and written as a Value.
  template <class F>
  TypeBuilder& Field(const char* field_name, F T::*member) {
    FieldInfo field = NewField<F>(field_name);
    field.read = [member](Object& target, const rapidjson::Value& value, FieldReadContext& ctx) {
      FieldTraits<F>::Read(static_cast<T&>(target).*member, value, ctx);
    };
    field.copy = [member](Object& target, const Object& source, const ObjectRemap& remap) {
      FieldTraits<F>::Copy(static_cast<T&>(target).*member, static_cast<const T&>(source).*member, remap);
    };
    if constexpr (ValueConvertible<F>) {
      field.get = [member](const Object& target) { return ValueTraits<F>::To(static_cast<const T&>(target).*member); };
      field.set = [member](Object& target, const Value& value) {
        static_cast<T&>(target).*member = ValueTraits<F>::From(value);
      };
    }
    info.fields.push_back(std::move(field));
    return *this;
  }

  // A field kept behind accessors: get(const T&) -> F, set(T&, F).
  template <class F, class Get, class Set>
  TypeBuilder& Field(const char* field_name, Get get, Set set) {
    FieldInfo field = NewField<F>(field_name);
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
    if constexpr (ValueConvertible<F>) {
      field.get = [get](const Object& target) { return ValueTraits<F>::To(get(static_cast<const T&>(target))); };
      field.set = [set](Object& target, const Value& value) { set(static_cast<T&>(target), ValueTraits<F>::From(value)); };
    }
    info.fields.push_back(std::move(field));
    return *this;
  }

  // A read-only property of an instance: a const member function or a callable on the object.
  template <class Get>
  TypeBuilder& Property(const char* property_name, Get get) {
    info.properties.push_back(NewProperty<Get, false>(property_name, get));
    return *this;
  }
  // A property with a setter: a member function taking the value, or a callable (T&, value).
  template <class Get, class Set>
  TypeBuilder& Property(const char* property_name, Get get, Set set) {
    PropertyInfo property = NewProperty<Get, false>(property_name, get);
    property.set = [set](Object* target, const Value& value) {
      using A = std::tuple_element_t<0, typename detail::ScriptArgs<Set, true>::type>;
      detail::Stored<A> kept(ValueTraits<detail::Plain<A>>::From(value));
      detail::CallOn(set, static_cast<T&>(*target), detail::Pass<A>(kept));
    };
    info.properties.push_back(std::move(property));
    return *this;
  }
  // A property of the type: a function without arguments, and optionally one taking the value.
  template <class Get>
  TypeBuilder& StaticProperty(const char* property_name, Get get) {
    info.properties.push_back(NewProperty<Get, true>(property_name, get));
    return *this;
  }
  template <class Get, class Set>
  TypeBuilder& StaticProperty(const char* property_name, Get get, Set set) {
    PropertyInfo property = NewProperty<Get, true>(property_name, get);
    property.set = [set](Object*, const Value& value) {
      using A = std::tuple_element_t<0, typename detail::Signature<std::decay_t<Set>>::Args>;
      detail::Stored<A> kept(ValueTraits<detail::Plain<A>>::From(value));
      set(detail::Pass<A>(kept));
    };
    info.properties.push_back(std::move(property));
    return *this;
  }

  // A method: a member function, or a callable taking the object first.
  template <class M>
  TypeBuilder& Method(const char* method_name, M method) {
    info.methods.push_back(NewMethod<M, true>(method_name, method));
    return *this;
  }
  // A function of the type (no object).
  template <class F>
  TypeBuilder& StaticMethod(const char* method_name, F function) {
    info.methods.push_back(NewMethod<F, false>(method_name, function));
    return *this;
  }
  // A way for scripts to make an instance: a function returning the new object. Several may be
  // registered when their numbers of parameters differ.
  template <class F>
  TypeBuilder& Constructor(F function) {
    info.constructors.push_back(NewMethod<F, false>("new", function));
    return *this;
  }

  // An enumeration of the type, also found by name through TypeRegistry::FindEnum.
  template <class E>
  TypeBuilder& Enum(const char* enum_name, std::initializer_list<std::pair<const char*, E>> values) {
    EnumInfo e;
    e.name = enum_name;
    for (auto& [value_name, value] : values) e.values.emplace_back(value_name, static_cast<std::int64_t>(value));
    info.enums.push_back(std::move(e));
    return *this;
  }

  // An event: `get` gives the object's event (a member function or a callable on the object),
  // which has AddListener(std::function<void(A...)>) returning a token and RemoveListener(token).
  template <class Get>
  TypeBuilder& Event(const char* event_name, Get get) {
    using EventType = std::remove_reference_t<decltype(detail::CallOn(get, std::declval<T&>()))>;
    using Listener = detail::ListenerArgs<typename EventType::Listener>;
    EventInfo event;
    event.name = event_name;
    event.owner = &info;
    event.parameters = Listener::Kinds();
    event.add = [get](Object& target, ValueFunction listener) -> std::int64_t {
      return detail::CallOn(get, static_cast<T&>(target)).AddListener(Listener::Wrap(std::move(listener)));
    };
    event.remove = [get](Object& target, std::int64_t token) {
      detail::CallOn(get, static_cast<T&>(target)).RemoveListener(static_cast<int>(token));
    };
    info.events.push_back(std::move(event));
    return *this;
  }

  // A method that SendMessage can call by name: a member function or a function of the type,
  // with no argument or one; a result is dropped.
  template <class M>
  TypeBuilder& Message(const char* message_name, M method) {
    using Args = typename detail::Signature<M>::Args;
    static_assert(std::tuple_size_v<Args> <= 1, "a message takes no argument or one");
    info.messages[message_name] = [method](Object& target, const std::any& argument) {
      auto call = [&](auto&&... a) {
        if constexpr (std::is_member_function_pointer_v<M>)
          (static_cast<T&>(target).*method)(a...);
        else
          method(a...);
      };
      if constexpr (std::tuple_size_v<Args> == 0) {
        (void)argument;
        call();
      } else {
        using A = std::tuple_element_t<0, Args>;
        using Kept = std::conditional_t<std::is_same_v<detail::Plain<A>, std::string_view>, std::string, std::decay_t<A>>;
        Kept kept = detail::MessageArgument<Kept>(argument);
        call(kept);
      }
    };
    return *this;
  }

 private:
  template <class F>
  FieldInfo NewField(const char* field_name) {
    FieldInfo field;
    field.name = field_name;
    field.kind = FieldTraits<F>::kind;
    field.owner = &info;
    return field;
  }

  template <class Get, bool kStatic>
  PropertyInfo NewProperty(const char* property_name, Get get) {
    using R = typename detail::Signature<std::decay_t<Get>>::Result;
    PropertyInfo property;
    property.name = property_name;
    property.kind = detail::ResultKind<R>();
    property.owner = &info;
    property.is_static = kStatic;
    if constexpr (kStatic) {
      property.get = [get](Object*) { return detail::ResultOf<R>([&]() -> decltype(auto) { return get(); }); };
    } else {
      property.get = [get](Object* target) {
        return detail::ResultOf<R>([&]() -> decltype(auto) { return detail::CallOn(get, static_cast<T&>(*target)); });
      };
    }
    return property;
  }

  template <class F, bool kOnInstance>
  MethodInfo NewMethod(const char* method_name, F function) {
    using Sig = detail::Signature<std::decay_t<F>>;
    using Args = typename detail::ScriptArgs<F, kOnInstance>::type;
    using R = typename Sig::Result;
    MethodInfo method;
    method.name = method_name;
    method.parameters = detail::ParameterKinds(static_cast<Args*>(nullptr));
    method.result = detail::ResultKind<R>();
    method.owner = &info;
    method.is_static = !kOnInstance;
    method.invoke = [function](Object* target, std::span<const Value> arguments) {
      constexpr std::size_t n = std::tuple_size_v<Args>;
      if constexpr (kOnInstance) {
        T& self = static_cast<T&>(*target);
        return detail::Call<R>(function, self, arguments, static_cast<Args*>(nullptr), std::make_index_sequence<n>{});
      } else {
        std::nullptr_t none = nullptr;
        return detail::Call<R>(function, none, arguments, static_cast<Args*>(nullptr), std::make_index_sequence<n>{});
      }
    };
    return method;
  }
};

}  // namespace sandtray
