/*
 * Converts C++ types to and from Value through one ValueTraits specialisation per type or family
 * of types. List, optional and enumeration traits build on those of their element or underlying
 * type, so range and kind checks happen at the innermost level. The object traits share
 * detail::ObjectFrom, and the vector, quaternion and colour traits share detail::FloatsFrom. A
 * misfit leaves From as a ValueError, which the registry turns into an error carrying the member's
 * name.
 */
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "platform/scene/Color.h"
#include "platform/scene/TypeRegistry.h"
#include "platform/scene/Value.h"

namespace sandtray {

// How one C++ type crosses to and from Value. `Kind()` names the type in error texts, `To` makes a
// Value, `From` reads one and throws ValueError when the value does not fit. Vectors, quaternions
// ([x, y, z, w]) and colours ([r, g, b, a]) are lists of numbers; enumerations are integers;
// std::optional is null when unset; object pointers and Ref<U> are object handles.
template <class T, class Enable = void>
struct ValueTraits;

// The primary template is only declared, so a type without a specialisation fails this test
// instead of breaking the build. The list and optional traits use it to be convertible only when
// their element is.
template <class T>
concept ValueConvertible = requires { ValueTraits<T>::Kind(); };

template <>
struct ValueTraits<Value> {
  static std::string Kind() { return "any value"; }
  static Value To(const Value& v) { return v; }
  static Value From(const Value& v) { return v; }
};

template <>
struct ValueTraits<bool> {
  static std::string Kind() { return "bool"; }
  static Value To(bool v) { return v; }
  static bool From(const Value& v) { return v.AsBool(); }
};

template <class T>
struct ValueTraits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static std::string Kind() { return "integer"; }
  static Value To(T v) { return Value(static_cast<std::int64_t>(v)); }
  static T From(const Value& v) {
    const std::int64_t i = v.AsInt();
    if constexpr (std::is_unsigned_v<T>) {
      // The sign is tested first: -1 cast to std::uint64_t is the largest value and would pass the
      // second test for a 64-bit T. For std::uint8_t, 300 throws "expected integer from 0 to 255,
      // got 300".
      if (i < 0 || static_cast<std::uint64_t>(i) > std::numeric_limits<T>::max())
        throw ValueError("expected integer from 0 to " + std::to_string(std::numeric_limits<T>::max()) + ", got " +
                         std::to_string(i));
    } else if (i < std::numeric_limits<T>::min() || i > std::numeric_limits<T>::max()) {
      throw ValueError("expected integer from " + std::to_string(std::numeric_limits<T>::min()) + " to " +
                       std::to_string(std::numeric_limits<T>::max()) + ", got " + std::to_string(i));
    }
    return static_cast<T>(i);
  }
};

template <class T>
struct ValueTraits<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static std::string Kind() { return "number"; }
  static Value To(T v) { return Value(static_cast<double>(v)); }
  static T From(const Value& v) { return static_cast<T>(v.AsDouble()); }
};

template <class T>
struct ValueTraits<T, std::enable_if_t<std::is_enum_v<T>>> {
  static std::string Kind() { return "enumeration value"; }
  static Value To(T v) { return Value(static_cast<std::int64_t>(v)); }
  // The range checked is that of the underlying type: an enumeration over std::uint8_t takes 0 to
  // 255, whether or not a name has that value.
  static T From(const Value& v) { return static_cast<T>(ValueTraits<std::underlying_type_t<T>>::From(v)); }
};

template <>
struct ValueTraits<std::string> {
  static std::string Kind() { return "text"; }
  static Value To(const std::string& v) { return Value(v); }
  static std::string From(const Value& v) { return v.AsString(); }
};
template <>
struct ValueTraits<std::string_view> {
  static std::string Kind() { return "text"; }
  static Value To(std::string_view v) { return Value(v); }
  // The caller keeps the text for as long as the view is used (see detail::Stored).
  static std::string From(const Value& v) { return v.AsString(); }
};
template <>
struct ValueTraits<const char*> {
  static std::string Kind() { return "text"; }
  static Value To(const char* v) { return Value(v); }
  // Returns owned text, since a pointer into the Value would be left dangling once that Value is
  // gone.
  static std::string From(const Value& v) { return v.AsString(); }
};

namespace detail {
// Fills `out` with N floats from a record of named components or from a list of exactly N numbers.
// N is at most 4, the number of names in each set. When it throws, `out` may be partly written, so
// callers pass a local and return it only on success.
template <int N>
void FloatsFrom(const Value& v, float* out, const char* what) {
  const std::string expected = std::string("a list of ") + std::to_string(N) + " numbers (" + what + ")";
  if (v.kind() == Value::Kind::Record) {
    // Named components, as scripts write them: {x = 1, y = 2, z = 3}.
    static constexpr const char* kNames[2][4] = {{"x", "y", "z", "w"}, {"r", "g", "b", "a"}};
    const ValueRecord& record = v.AsRecord();
    // A field named r selects the colour names, whatever type is being read; otherwise x, y, z, w
    // are looked up. {r = 1, g = 0, b = 0} read with N = 4 throws because 'a' is missing.
    const int set = record.Find("r") ? 1 : 0;
    for (int i = 0; i < N; ++i) {
      const Value* c = record.Find(kNames[set][i]);
      if (!c || !c->is_number())
        throw ValueError("expected " + expected + ", got a record without a number '" + kNames[set][i] + "'");
      out[i] = static_cast<float>(c->AsDouble());
    }
    return;
  }
  if (v.kind() != Value::Kind::List) throw ValueError::Expected(expected, v);
  const ValueList& list = v.AsList();
  if (list.size() != static_cast<std::size_t>(N))
    throw ValueError("expected " + expected + ", got a list of " + std::to_string(list.size()));
  for (int i = 0; i < N; ++i) {
    // The error describes the element, not the list: [1, "a", 3] read as three numbers ends in
    // "got text".
    if (!list[i].is_number()) throw ValueError::Expected(expected, list[i]);
    out[i] = static_cast<float>(list[i].AsDouble());
  }
}
}  // namespace detail

template <glm::length_t N>
struct ValueTraits<glm::vec<N, float, glm::defaultp>> {
  using V = glm::vec<N, float, glm::defaultp>;
  static std::string Kind() { return "vector of " + std::to_string(N); }
  static Value To(const V& v) {
    ValueList list;
    for (glm::length_t i = 0; i < N; ++i) list.emplace_back(v[i]);
    return Value(std::move(list));
  }
  static V From(const Value& v) {
    V out;
    // glm stores the components next to each other, so the address of the first serves as a float
    // array.
    detail::FloatsFrom<N>(v, &out[0], "a vector");
    return out;
  }
};

template <>
struct ValueTraits<glm::quat> {
  static std::string Kind() { return "quaternion"; }
  static Value To(const glm::quat& q) { return Value(ValueList{q.x, q.y, q.z, q.w}); }
  static glm::quat From(const Value& v) {
    float f[4];
    detail::FloatsFrom<4>(v, f, "x, y, z, w");
    // The glm::quat constructor takes w first, while the list has it last: [0, 0, 0, 1] becomes
    // glm::quat(1, 0, 0, 0), the identity.
    return glm::quat(f[3], f[0], f[1], f[2]);
  }
};

template <>
struct ValueTraits<Color> {
  static std::string Kind() { return "colour"; }
  static Value To(const Color& c) { return Value(ValueList{c.r, c.g, c.b, c.a}); }
  static Color From(const Value& v) {
    float f[4];
    detail::FloatsFrom<4>(v, f, "r, g, b, a");
    return Color{f[0], f[1], f[2], f[3]};
  }
};

template <class E>
  requires ValueConvertible<E>
struct ValueTraits<std::vector<E>> {
  static std::string Kind() { return "list of " + ValueTraits<E>::Kind(); }
  static Value To(const std::vector<E>& v) {
    ValueList list;
    list.reserve(v.size());
    for (const auto& e : v) list.push_back(ValueTraits<E>::To(e));
    return Value(std::move(list));
  }
  static std::vector<E> From(const Value& v) {
    if (v.kind() != Value::Kind::List) throw ValueError::Expected(Kind(), v);
    std::vector<E> out;
    out.reserve(v.AsList().size());
    std::size_t index = 0;
    for (const Value& e : v.AsList()) {
      try {
        out.push_back(static_cast<E>(ValueTraits<E>::From(e)));
      } catch (const ValueError& error) {
        // Positions count from 1, so [1, "a"] read as integers throws "element 2: expected
        // integer, got text". Rethrowing as ValueError lets an enclosing list or the registry put
        // its own prefix in front.
        throw ValueError("element " + std::to_string(index + 1) + ": " + error.what());
      }
      ++index;
    }
    return out;
  }
};

template <class E>
  requires ValueConvertible<E>
struct ValueTraits<std::optional<E>> {
  static std::string Kind() { return ValueTraits<E>::Kind() + " or null"; }
  static Value To(const std::optional<E>& v) { return v ? ValueTraits<E>::To(*v) : Value(); }
  static std::optional<E> From(const Value& v) {
    // is_null also covers a handle to a destroyed object, which therefore reads as unset.
    if (v.is_null()) return std::nullopt;
    return ValueTraits<E>::From(v);
  }
};

namespace detail {
template <class U>
std::string ObjectTypeName() {
  if constexpr (std::is_same_v<U, Object>)
    return "object";
  else
    return U::StaticTypeName();
}
// The object of `v` as a U (null for null), or ValueError naming U.
template <class U>
U* ObjectFrom(const Value& v) {
  // A null value or a destroyed object gives a null pointer without an error. Other kinds of value
  // throw, and so do objects that are neither a U nor derived from it.
  if (v.is_null()) return nullptr;
  Object* object = v.kind() == Value::Kind::Object ? v.AsObject() : nullptr;
  if (object == nullptr) throw ValueError::Expected(ObjectTypeName<U>(), v);
  if constexpr (std::is_same_v<U, Object>) {
    return object;
  } else {
    if (auto* typed = dynamic_cast<U*>(object)) return typed;
    throw ValueError::Expected(ObjectTypeName<U>(), v);
  }
}
}  // namespace detail

template <class U>
struct ValueTraits<U*, std::enable_if_t<std::is_base_of_v<Object, std::remove_const_t<U>>>> {
  using Plain = std::remove_const_t<U>;
  static std::string Kind() { return detail::ObjectTypeName<Plain>() + " or null"; }
  static Value To(U* v) { return Value(v); }
  static U* From(const Value& v) { return detail::ObjectFrom<Plain>(v); }
};

template <class U>
struct ValueTraits<Ref<U>> {
  static std::string Kind() { return detail::ObjectTypeName<U>() + " or null"; }
  static Value To(const Ref<U>& v) { return Value(v); }
  static Ref<U> From(const Value& v) { return Ref<U>(detail::ObjectFrom<U>(v)); }
};

template <>
struct ValueTraits<ValueRecord> {
  static std::string Kind() { return "record"; }
  static Value To(const ValueRecord& r) { return Value(r); }
  static ValueRecord From(const Value& v) { return v.AsRecord(); }
};

template <>
struct ValueTraits<ValueFunction> {
  static std::string Kind() { return "function"; }
  static Value To(const ValueFunction& f) { return Value(f); }
  static ValueFunction From(const Value& v) {
    // Null becomes an empty function, mirroring the Value constructor, which stores an empty
    // function as null.
    if (v.is_null()) return {};
    return v.AsFunction();
  }
};

}  // namespace sandtray
