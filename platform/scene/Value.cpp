/*
 * Reads the content of a Value as one requested type, compares Values and words the errors for a
 * mismatch. The As functions test the stored variant directly and, on a wrong type, end in
 * Mismatch, which throws the ValueError built by ValueError::Expected. That text and the
 * comparison rely on kind(), which treats a handle to a destroyed object as null.
 */
#include "platform/scene/Value.h"

#include <cmath>

#include "platform/scene/TypeRegistry.h"

namespace sandtray {

Value::Kind Value::kind() const {
  // The case numbers are positions in the variant declared in Value.h, so a change of its order
  // must be made here too.
  switch (m_data.index()) {
    case 0: return Kind::Null;
    case 1: return Kind::Bool;
    case 2: return Kind::Int;
    case 3: return Kind::Double;
    case 4: return Kind::String;
    case 5: return std::get<Ref<Object>>(m_data).get() ? Kind::Object : Kind::Null;
    case 6: return Kind::List;
    case 7: return Kind::Function;
    default: return Kind::Record;
  }
}

const char* Value::KindName(Kind kind) {
  switch (kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return "bool";
    case Kind::Int: return "integer";
    case Kind::Double: return "number";
    case Kind::String: return "text";
    case Kind::Object: return "object";
    case Kind::List: return "list";
    case Kind::Function: return "function";
    case Kind::Record: return "record";
  }
  return "?";
}

void Value::Mismatch(const char* expected) const { throw ValueError::Expected(expected, *this); }

bool Value::AsBool() const {
  if (auto* b = std::get_if<bool>(&m_data)) return *b;
  Mismatch("bool");
}

std::int64_t Value::AsInt() const {
  if (auto* i = std::get_if<std::int64_t>(&m_data)) return *i;
  // A NaN fails the trunc comparison and an infinity fails the range test. 3.0 reads as 3, while
  // 2.5 throws. The range is tested before the cast because converting an out-of-range double is
  // undefined.
  if (auto* d = std::get_if<double>(&m_data)) {
    // 2^63 is exactly representable; everything below it and at or above -2^63 fits.
    if (std::trunc(*d) == *d && *d >= -9223372036854775808.0 && *d < 9223372036854775808.0)
      return static_cast<std::int64_t>(*d);
    throw ValueError("expected integer, got number " + std::to_string(*d));
  }
  Mismatch("integer");
}

double Value::AsDouble() const {
  if (auto* d = std::get_if<double>(&m_data)) return *d;
  if (auto* i = std::get_if<std::int64_t>(&m_data)) return static_cast<double>(*i);
  Mismatch("number");
}

const std::string& Value::AsString() const {
  if (auto* s = std::get_if<std::string>(&m_data)) return *s;
  Mismatch("text");
}

Object* Value::AsObject() const {
  if (auto* r = std::get_if<Ref<Object>>(&m_data)) return r->get();
  if (m_data.index() == 0) return nullptr;
  Mismatch("object");
}

const ValueList& Value::AsList() const {
  if (auto* l = std::get_if<ValueList>(&m_data)) return *l;
  Mismatch("list");
}

const ValueFunction& Value::AsFunction() const {
  if (auto* f = std::get_if<ValueFunction>(&m_data)) return *f;
  Mismatch("function");
}

// Defined here because ValueRecord is still incomplete where Value is declared, and make_shared
// needs the complete type.
Value::Value(ValueRecord record) : m_data(std::make_shared<const ValueRecord>(std::move(record))) {}

const ValueRecord& Value::AsRecord() const {
  if (auto* r = std::get_if<std::shared_ptr<const ValueRecord>>(&m_data)) return **r;
  Mismatch("record");
}

const Value* ValueRecord::Find(std::string_view name) const {
  for (auto& [n, v] : fields)
    if (n == name) return &v;
  return nullptr;
}

bool operator==(const Value& a, const Value& b) {
  const Value::Kind ka = a.kind(), kb = b.kind();
  if (a.is_number() && b.is_number()) {
    // Two integers are compared as integers, since a double cannot tell 9007199254740993 from
    // 9007199254740992. An Int and a Double meet as doubles, so 1 equals 1.0.
    if (ka == Value::Kind::Int && kb == Value::Kind::Int) return a.AsInt() == b.AsInt();
    return a.AsDouble() == b.AsDouble();
  }
  if (ka != kb) return false;
  switch (ka) {
    case Value::Kind::Null: return true;
    case Value::Kind::Bool: return a.AsBool() == b.AsBool();
    case Value::Kind::String: return a.AsString() == b.AsString();
    case Value::Kind::Object: return a.AsObject() == b.AsObject();
    case Value::Kind::List: return a.AsList() == b.AsList();
    case Value::Kind::Record: return a.AsRecord() == b.AsRecord();
    // Only functions get here, so a list holding one does not equal its own copy.
    default: return false;
  }
}

ValueError ValueError::Expected(std::string_view expected, const Value& found) {
  std::string text = "expected " + std::string(expected) + ", got " + found.kind_name();
  // An object is described by its type and name, as in "expected Camera, got Light 'Lamp'".
  if (Object* object = found.kind() == Value::Kind::Object ? found.AsObject() : nullptr)
    text = "expected " + std::string(expected) + ", got " + object->GetType().name + " '" + object->name() + "'";
  return ValueError(text);
}

}  // namespace sandtray
