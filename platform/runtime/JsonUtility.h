#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "platform/scene/Color.h"

namespace sandtray {

// Field visitor used to recognise records; see JsonRecord.
struct JsonFieldProbe {
  template <class F>
  void operator()(std::string_view, F&) {}
};

// A record describes its fields once, in the order they are written:
//   struct Item { std::string name; int count = 0;
//     template <class V> void VisitFields(V& v) { v("name", name); v("count", count); } };
// Field types: bool, numbers, enumerations (as their number), std::string, std::vector of any
// field type, glm vectors and quaternions ({"x":..,"y":..,"z":..,"w":..}), Color
// ({"r":..,"g":..,"b":..,"a":..}) and nested records.
template <class T>
concept JsonRecord = std::is_class_v<T> && requires(T& record, JsonFieldProbe& probe) { record.VisitFields(probe); };

namespace json_detail {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Where reading or writing is and what went wrong. The path names the member being handled
// ("items[2].count") so that an error can say which one it was.
struct State {
  std::string path;
  std::string error;

  bool Fail(std::string what) {
    if (error.empty()) error = (path.empty() ? std::string("the document") : "'" + path + "'") + ": " + what;
    return false;
  }
};

// Appends one path segment for the lifetime of the scope.
class PathScope {
 public:
  PathScope(State& state, std::string_view member) : m_state(state), m_size(state.path.size()) {
    if (!state.path.empty()) state.path += '.';
    state.path.append(member);
  }
  PathScope(State& state, std::size_t index) : m_state(state), m_size(state.path.size()) {
    state.path += '[';
    state.path += std::to_string(index);
    state.path += ']';
  }
  ~PathScope() { m_state.path.resize(m_size); }
  PathScope(const PathScope&) = delete;
  PathScope& operator=(const PathScope&) = delete;

 private:
  State& m_state;
  std::size_t m_size;
};

const char* KindName(const rapidjson::Value& value);

template <class T>
inline constexpr bool kUnsupportedField = false;

template <class T>
struct IsVector : std::false_type {};
template <class E, class A>
struct IsVector<std::vector<E, A>> : std::true_type {};

template <class T>
struct IsGlmVec : std::false_type {};
template <glm::length_t N, class E, glm::qualifier Q>
struct IsGlmVec<glm::vec<N, E, Q>> : std::true_type {};

template <class T>
struct IsGlmQuat : std::false_type {};
template <class E, glm::qualifier Q>
struct IsGlmQuat<glm::qua<E, Q>> : std::true_type {};

inline constexpr const char* kAxisNames[4] = {"x", "y", "z", "w"};

template <class T>
bool WriteValue(Writer& writer, const T& value, State& state);

template <class T>
bool WriteFloating(Writer& writer, T value, State& state) {
  if (!std::isfinite(value)) return state.Fail("cannot be written: not a finite number");
  // Shortest text that reads back to the same value at the field's own precision, so a float
  // 0.1 is written "0.1", not its double expansion.
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return state.Fail("cannot be written: number formatting failed");
  return writer.RawValue(buffer, static_cast<std::size_t>(end - buffer), rapidjson::kNumberType);
}

struct WriteVisitor {
  Writer& writer;
  State& state;
  bool ok = true;

  template <class F>
  void operator()(std::string_view name, F& field) {
    if (!ok) return;
    PathScope scope(state, name);
    writer.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
    ok = WriteValue(writer, static_cast<const F&>(field), state);
  }
};

template <class T>
bool WriteValue(Writer& writer, const T& value, State& state) {
  if constexpr (std::is_same_v<T, bool>) {
    return writer.Bool(value);
  } else if constexpr (std::is_enum_v<T>) {
    return WriteValue(writer, static_cast<std::underlying_type_t<T>>(value), state);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return writer.Int64(static_cast<std::int64_t>(value));
  } else if constexpr (std::is_integral_v<T>) {
    return writer.Uint64(static_cast<std::uint64_t>(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    return WriteFloating(writer, value, state);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
  } else if constexpr (IsVector<T>::value) {
    writer.StartArray();
    for (std::size_t i = 0; i < value.size(); ++i) {
      PathScope scope(state, i);
      const auto& item = value[i];  // a bool for std::vector<bool>, a reference otherwise
      if (!WriteValue(writer, item, state)) return false;
    }
    return writer.EndArray();
  } else if constexpr (IsGlmVec<T>::value) {
    writer.StartObject();
    for (glm::length_t i = 0; i < T::length(); ++i) {
      PathScope scope(state, kAxisNames[i]);
      writer.Key(kAxisNames[i]);
      if (!WriteValue(writer, value[i], state)) return false;
    }
    return writer.EndObject();
  } else if constexpr (IsGlmQuat<T>::value) {
    writer.StartObject();
    const typename T::value_type parts[4] = {value.x, value.y, value.z, value.w};
    for (int i = 0; i < 4; ++i) {
      PathScope scope(state, kAxisNames[i]);
      writer.Key(kAxisNames[i]);
      if (!WriteValue(writer, parts[i], state)) return false;
    }
    return writer.EndObject();
  } else if constexpr (std::is_same_v<T, Color>) {
    writer.StartObject();
    const char* names[4] = {"r", "g", "b", "a"};
    const float parts[4] = {value.r, value.g, value.b, value.a};
    for (int i = 0; i < 4; ++i) {
      PathScope scope(state, names[i]);
      writer.Key(names[i]);
      if (!WriteValue(writer, parts[i], state)) return false;
    }
    return writer.EndObject();
  } else if constexpr (JsonRecord<T>) {
    writer.StartObject();
    WriteVisitor visitor{writer, state};
    // VisitFields is written once for reading and writing, so it takes the record as mutable;
    // the write visitor only reads the fields.
    const_cast<T&>(value).VisitFields(visitor);
    if (!visitor.ok) return false;
    return writer.EndObject();
  } else {
    static_assert(kUnsupportedField<T>, "JsonUtility: this field type cannot be written as JSON");
    return false;
  }
}

template <class T>
bool ReadValue(const rapidjson::Value& json, T& out, State& state);

template <class T>
bool ReadIntegral(const rapidjson::Value& json, T& out, State& state) {
  using Limits = std::numeric_limits<T>;
  auto range = [] {
    return "expected a whole number from " + std::to_string(Limits::min()) + " to " + std::to_string(Limits::max());
  };
  if (!json.IsNumber()) return state.Fail(std::string("expected a number, found ") + KindName(json));
  if (json.IsInt64()) {
    const std::int64_t v = json.GetInt64();
    if constexpr (std::is_signed_v<T>) {
      if (v < static_cast<std::int64_t>(Limits::min()) || v > static_cast<std::int64_t>(Limits::max()))
        return state.Fail(range());
    } else {
      if (v < 0 || static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(Limits::max())) return state.Fail(range());
    }
    out = static_cast<T>(v);
    return true;
  }
  if (json.IsUint64()) {  // above the int64 range
    const std::uint64_t v = json.GetUint64();
    if (v > static_cast<std::uint64_t>(Limits::max())) return state.Fail(range());
    out = static_cast<T>(v);
    return true;
  }
  // Written with a fraction or an exponent ("2.0", "1e3"): accepted when it is whole and in range.
  const double d = json.GetDouble();
  const double bound = std::ldexp(1.0, Limits::digits);
  const double low = std::is_signed_v<T> ? -bound : 0.0;
  if (!std::isfinite(d) || d != std::trunc(d) || d < low || d >= bound) return state.Fail(range());
  out = static_cast<T>(d);
  return true;
}

template <class T>
bool ReadFloating(const rapidjson::Value& json, T& out, State& state) {
  if (!json.IsNumber()) return state.Fail(std::string("expected a number, found ") + KindName(json));
  const double d = json.GetDouble();
  if (std::fabs(d) > static_cast<double>(std::numeric_limits<T>::max()))
    return state.Fail("number is too large for the field");
  out = static_cast<T>(d);
  return true;
}

// Reads the named members of `parts` that are present; absent ones keep their values.
template <class E, std::size_t N>
bool ReadParts(const rapidjson::Value& json, const char* const (&names)[N], E* (&parts)[N], State& state) {
  if (!json.IsObject()) return state.Fail(std::string("expected an object, found ") + KindName(json));
  for (std::size_t i = 0; i < N; ++i) {
    auto member = json.FindMember(names[i]);
    if (member == json.MemberEnd()) continue;
    PathScope scope(state, names[i]);
    if (!ReadValue(member->value, *parts[i], state)) return false;
  }
  return true;
}

struct ReadVisitor {
  const rapidjson::Value& object;
  State& state;
  bool ok = true;

  template <class F>
  void operator()(std::string_view name, F& field) {
    if (!ok) return;
    auto member = object.FindMember(rapidjson::Value(rapidjson::StringRef(name.data(), name.size())));
    if (member == object.MemberEnd()) return;  // absent: the field keeps its default
    PathScope scope(state, name);
    ok = ReadValue(member->value, field, state);
  }
};

template <class T>
bool ReadValue(const rapidjson::Value& json, T& out, State& state) {
  if constexpr (std::is_same_v<T, bool>) {
    if (!json.IsBool()) return state.Fail(std::string("expected true or false, found ") + KindName(json));
    out = json.GetBool();
    return true;
  } else if constexpr (std::is_enum_v<T>) {
    std::underlying_type_t<T> raw{};
    if (!ReadIntegral(json, raw, state)) return false;
    out = static_cast<T>(raw);
    return true;
  } else if constexpr (std::is_integral_v<T>) {
    return ReadIntegral(json, out, state);
  } else if constexpr (std::is_floating_point_v<T>) {
    return ReadFloating(json, out, state);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!json.IsString()) return state.Fail(std::string("expected a text, found ") + KindName(json));
    out.assign(json.GetString(), json.GetStringLength());
    return true;
  } else if constexpr (IsVector<T>::value) {
    using E = typename T::value_type;
    if (!json.IsArray()) return state.Fail(std::string("expected an array, found ") + KindName(json));
    T items;
    items.reserve(json.Size());
    for (rapidjson::SizeType i = 0; i < json.Size(); ++i) {
      PathScope scope(state, i);
      E item{};
      if (!ReadValue(json[i], item, state)) return false;
      items.push_back(std::move(item));
    }
    out = std::move(items);
    return true;
  } else if constexpr (IsGlmVec<T>::value) {
    using E = typename T::value_type;
    constexpr std::size_t N = static_cast<std::size_t>(T::length());
    T value = out;
    E* parts[N];
    const char* names[N];
    for (std::size_t i = 0; i < N; ++i) {
      parts[i] = &value[static_cast<glm::length_t>(i)];
      names[i] = kAxisNames[i];
    }
    if (!ReadParts(json, names, parts, state)) return false;
    out = value;
    return true;
  } else if constexpr (IsGlmQuat<T>::value) {
    using E = typename T::value_type;
    T value = out;
    E* parts[4] = {&value.x, &value.y, &value.z, &value.w};
    const char* const names[4] = {"x", "y", "z", "w"};
    if (!ReadParts(json, names, parts, state)) return false;
    out = value;
    return true;
  } else if constexpr (std::is_same_v<T, Color>) {
    Color value = out;
    float* parts[4] = {&value.r, &value.g, &value.b, &value.a};
    const char* const names[4] = {"r", "g", "b", "a"};
    if (!ReadParts(json, names, parts, state)) return false;
    out = value;
    return true;
  } else if constexpr (JsonRecord<T>) {
    if (!json.IsObject()) return state.Fail(std::string("expected an object, found ") + KindName(json));
    ReadVisitor visitor{json, state};
    out.VisitFields(visitor);
    return visitor.ok;
  } else {
    static_assert(kUnsupportedField<T>, "JsonUtility: this field type cannot be read from JSON");
    return false;
  }
}

}  // namespace json_detail

// Reads and writes plain records as JSON text. Stateless; any thread.
class JsonUtility {
 public:
  // Compact JSON text of `record` (no spaces), members in the record's visit order. Empty text,
  // with an error logged naming the member, when a value cannot be written (a NaN or infinite
  // number has no JSON form).
  template <JsonRecord T>
  static std::string ToJson(const T& record) {
    rapidjson::StringBuffer buffer;
    json_detail::Writer writer(buffer);
    json_detail::State state;
    if (!json_detail::WriteValue(writer, record, state)) {
      LogWriteError(state);
      return {};
    }
    return std::string(buffer.GetString(), buffer.GetSize());
  }

  // Reads a record from JSON text whose top level is an object. Members the text does not have
  // keep their defaults; members the record does not know are ignored. Empty, with an error
  // logged, when the text is not JSON (parse error and offset), its top level is not an object,
  // or a member has the wrong JSON type or is out of the field's range (the member is named).
  template <JsonRecord T>
  static std::optional<T> FromJson(std::string_view text) {
    static_assert(std::is_default_constructible_v<T>, "JsonUtility: records read from JSON need a default constructor");
    rapidjson::Document document;
    if (!ParseObject(text, document)) return std::nullopt;
    T record{};
    json_detail::State state;
    if (!json_detail::ReadValue(static_cast<const rapidjson::Value&>(document), record, state)) {
      LogReadError(state);
      return std::nullopt;
    }
    return record;
  }

 private:
  // Parses `text` into `document`; false, with an error logged, unless it is one JSON object.
  static bool ParseObject(std::string_view text, rapidjson::Document& document);
  static void LogReadError(const json_detail::State& state);
  static void LogWriteError(const json_detail::State& state);
};

}  // namespace sandtray
