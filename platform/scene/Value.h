#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/scene/Object.h"

namespace sandtray {

class Value;
struct ValueRecord;
using ValueList = std::vector<Value>;
// A callable handed across the registry (a script's function, an event listener): arguments in,
// one result out.
using ValueFunction = std::function<Value(std::span<const Value> arguments)>;

// A value that fields, properties and methods of registered types are read, written and called
// with, independent of C++ types: null, bool, 64-bit integer, double, text, a weak handle to an
// engine object, a list, a record (named fields of a value type such as a ray-cast hit), or a
// function.
//
// An object handle keeps no object alive: once the object is destroyed the value reads as null
// (kind() is Null, AsObject() is null). A failed typed read (AsBool on a text, ...) throws
// ValueError, a std::invalid_argument whose text says what was expected and what was found; the
// registry adds the member's name in front.
class Value {
 public:
  enum class Kind { Null, Bool, Int, Double, String, Object, List, Function, Record };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : m_data(b) {}
  template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
  Value(I i) : m_data(static_cast<std::int64_t>(i)) {}
  template <class F>
    requires std::is_floating_point_v<F>
  Value(F d) : m_data(static_cast<double>(d)) {}
  Value(std::string s) : m_data(std::move(s)) {}
  Value(std::string_view s) : m_data(std::string(s)) {}
  Value(const char* s) : m_data(std::string(s ? s : "")) {}
  Value(Object* object) : m_data(Ref<Object>(object)) {}
  Value(const Object* object) : m_data(Ref<Object>(const_cast<Object*>(object))) {}
  template <class U>
  Value(const Ref<U>& ref) : m_data(Ref<Object>(ref)) {}
  Value(ValueList list) : m_data(std::move(list)) {}
  Value(ValueFunction function) {
    if (function) m_data = std::move(function);
  }
  Value(ValueRecord record);

  // Null also for a handle whose object was destroyed.
  Kind kind() const;
  bool is_null() const { return kind() == Kind::Null; }
  bool is_number() const { return kind() == Kind::Int || kind() == Kind::Double; }
  static const char* KindName(Kind kind);
  const char* kind_name() const { return KindName(kind()); }

  bool AsBool() const;
  // An integer, or a double without a fractional part that fits in 64 bits.
  std::int64_t AsInt() const;
  // A double or an integer.
  double AsDouble() const;
  const std::string& AsString() const;
  // The object, or null for a null value or a destroyed object.
  Object* AsObject() const;
  const ValueList& AsList() const;
  const ValueFunction& AsFunction() const;
  const ValueRecord& AsRecord() const;

  // Calls a function value.
  Value Call(std::span<const Value> arguments) const { return AsFunction()(arguments); }

  // Same kind and content; objects by identity, numbers across Int and Double by value, functions
  // never equal.
  friend bool operator==(const Value& a, const Value& b);

 private:
  [[noreturn]] void Mismatch(const char* expected) const;

  std::variant<std::monostate, bool, std::int64_t, double, std::string, Ref<Object>, ValueList, ValueFunction,
               std::shared_ptr<const ValueRecord>>
      m_data;
};

// The fields of a record, in order, and the name of its type ("RaycastHit"; empty for a record
// without a type, such as a script's table of named fields). Records are values: copies share
// the fields, which never change.
struct ValueRecord {
  std::string type;
  std::vector<std::pair<std::string, Value>> fields;

  // The field of that name, or null.
  const Value* Find(std::string_view name) const;
  friend bool operator==(const ValueRecord& a, const ValueRecord& b) { return a.type == b.type && a.fields == b.fields; }
};

// A value of the wrong kind or range for where it goes.
class ValueError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
  // "expected <expected>, got <what `found` holds>".
  static ValueError Expected(std::string_view expected, const Value& found);
};

}  // namespace sandtray
