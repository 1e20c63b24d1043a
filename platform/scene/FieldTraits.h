/*
 * Converts JSON values to component fields and copies fields between objects, with one
 * specialisation chosen at compile time per field type. Read checks the JSON kind first and
 * reports a mismatch through ctx.Fail, which does not return, so the code after each check can
 * rely on the kind. Copy takes an ObjectRemap that matters only to references; lists hand it on to
 * their elements, and the other types ignore it. References to scene objects are filled in after
 * Read returns, so a field must keep its address until then.
 */
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <rapidjson/document.h>

#include "platform/scene/Color.h"
#include "platform/scene/FieldReadContext.h"
#include "platform/scene/Object.h"
#include "platform/scene/TypeRegistry.h"

namespace sandtray {

// How one field type is read from a document and copied by Instantiate. Specialised below for
// the scalar, text, vector, colour, enumeration, list and reference types components use.
template <class T, class Enable = void>
struct FieldTraits;

namespace detail {
// The length must match exactly: for N = 3, both [1, 2] and [1, 2, 3, 4] fail. Elements are
// written as they are checked, so a bad later element leaves the earlier ones already stored.
template <int N>
void ReadFloats(float* out, const rapidjson::Value& v, FieldReadContext& ctx) {
  if (!v.IsArray() || v.Size() != N) ctx.Fail("expected an array of " + std::to_string(N) + " numbers");
  for (int i = 0; i < N; ++i) {
    if (!v[i].IsNumber()) ctx.Fail("expected an array of " + std::to_string(N) + " numbers");
    out[i] = v[i].GetFloat();
  }
}
}  // namespace detail

// Covers integers and floating-point types; bool is arithmetic too, but has its own specialisation
// that takes only true or false.
template <class T>
struct FieldTraits<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
  static constexpr const char* kind = "number";
  static void Read(T& out, const rapidjson::Value& v, FieldReadContext& ctx) {
    if (!v.IsNumber()) ctx.Fail("expected a number");
    if constexpr (std::is_integral_v<T>) {
      // RapidJSON keeps a number written with a fraction or exponent as a double, so 2 is accepted
      // here and 2.0 is not.
      if (!v.IsInt64() && !v.IsUint64()) ctx.Fail("expected a whole number");
      out = static_cast<T>(v.IsInt64() ? v.GetInt64() : static_cast<std::int64_t>(v.GetUint64()));
    } else {
      // GetDouble also converts whole numbers, so a float field may be written as 3.
      out = static_cast<T>(v.GetDouble());
    }
  }
  static void Copy(T& dst, const T& src, const ObjectRemap&) { dst = src; }
};

template <class T>
struct FieldTraits<T, std::enable_if_t<std::is_enum_v<T>>> {
  static constexpr const char* kind = "enumeration";
  static void Read(T& out, const rapidjson::Value& v, FieldReadContext& ctx) {
    // Enumerators are written by number, not by name, and IsInt limits the number to the range of
    // int.
    if (!v.IsInt()) ctx.Fail("expected the enumeration's number");
    out = static_cast<T>(v.GetInt());
  }
  static void Copy(T& dst, const T& src, const ObjectRemap&) { dst = src; }
};

template <>
struct FieldTraits<bool> {
  static constexpr const char* kind = "bool";
  static void Read(bool& out, const rapidjson::Value& v, FieldReadContext& ctx) {
    if (!v.IsBool()) ctx.Fail("expected true or false");
    out = v.GetBool();
  }
  static void Copy(bool& dst, const bool& src, const ObjectRemap&) { dst = src; }
};

template <>
struct FieldTraits<std::string> {
  static constexpr const char* kind = "text";
  static void Read(std::string& out, const rapidjson::Value& v, FieldReadContext& ctx) {
    if (!v.IsString()) ctx.Fail("expected a text");
    // Uses the stored length, so a text holding a NUL character is kept whole.
    out.assign(v.GetString(), v.GetStringLength());
  }
  static void Copy(std::string& dst, const std::string& src, const ObjectRemap&) { dst = src; }
};

template <glm::length_t N>
struct FieldTraits<glm::vec<N, float, glm::defaultp>> {
  static constexpr const char* kind = "vector";
  static void Read(glm::vec<N, float, glm::defaultp>& out, const rapidjson::Value& v, FieldReadContext& ctx) {
    // The components of a glm vector lie next to each other, so the address of the first serves as
    // an array of N floats.
    detail::ReadFloats<N>(&out[0], v, ctx);
  }
  static void Copy(glm::vec<N, float, glm::defaultp>& dst, const glm::vec<N, float, glm::defaultp>& src,
                   const ObjectRemap&) {
    dst = src;
  }
};

// Quaternions are written [x, y, z, w].
template <>
struct FieldTraits<glm::quat> {
  static constexpr const char* kind = "quaternion";
  static void Read(glm::quat& out, const rapidjson::Value& v, FieldReadContext& ctx) {
    float f[4];
    detail::ReadFloats<4>(f, v, ctx);
    // The glm constructor takes w first, while the document puts it last: [0, 0, 0, 1] becomes
    // quat(1, 0, 0, 0), the identity.
    out = glm::quat(f[3], f[0], f[1], f[2]);
  }
  static void Copy(glm::quat& dst, const glm::quat& src, const ObjectRemap&) { dst = src; }
};

// Colours are written [r, g, b, a] in 0..1 or as "#RRGGBB" / "#RRGGBBAA".
template <>
struct FieldTraits<Color> {
  static constexpr const char* kind = "colour";
  static void Read(Color& out, const rapidjson::Value& v, FieldReadContext& ctx);
  static void Copy(Color& dst, const Color& src, const ObjectRemap&) { dst = src; }
};

template <class E>
struct FieldTraits<std::vector<E>> {
  static constexpr const char* kind = "list";
  static void Read(std::vector<E>& out, const rapidjson::Value& v, FieldReadContext& ctx) {
    if (!v.IsArray()) ctx.Fail("expected a list");
    out.clear();
    out.resize(v.Size());  // sized first: deferred references keep the element addresses
    // Each element goes through its own traits, so lists of references or of lists work and
    // element errors are reported the same way.
    for (rapidjson::SizeType i = 0; i < v.Size(); ++i) FieldTraits<E>::Read(out[i], v[i], ctx);
  }
  static void Copy(std::vector<E>& dst, const std::vector<E>& src, const ObjectRemap& remap) {
    dst.clear();
    dst.resize(src.size());
    // Copied one by one rather than by vector assignment, so that references inside the list pass
    // through the remap.
    for (std::size_t i = 0; i < src.size(); ++i) FieldTraits<E>::Copy(dst[i], src[i], remap);
  }
};

// References: {"ref": "Path/In/Document"} to a scene object or one of its components,
// {"asset": "name"} to an asset, or null.
template <class U>
struct FieldTraits<Ref<U>> {
  static constexpr const char* kind = "reference";
  static void Read(Ref<U>& out, const rapidjson::Value& v, FieldReadContext& ctx) {
    // Emptied first, so null or a path that matches nothing does not leave an earlier target in
    // place.
    out.reset();
    if (v.IsNull()) return;
    if (!v.IsObject()) ctx.Fail("expected {\"ref\": path} or {\"asset\": name}");
    // "ref" is looked at before "asset" and wins when both are texts; a "ref" of another kind
    // falls through to the asset check.
    if (auto ref = v.FindMember("ref"); ref != v.MemberEnd() && ref->value.IsString()) {
      // The callback holds the field by reference and runs once every object exists, which lets a
      // path name an object that comes later in the document. Until then the field is empty.
      ctx.DeferObjectRef(ref->value.GetString(), U::StaticType(),
                         [&out](Object* found) { out = Ref<U>(dynamic_cast<U*>(found)); });
      return;
    }
    if (auto asset = v.FindMember("asset"); asset != v.MemberEnd() && asset->value.IsString()) {
      // The cast yields null for an object that is not a U, so the reference is then empty.
      out = Ref<U>(dynamic_cast<U*>(ctx.ResolveAsset(asset->value.GetString(), U::StaticType())));
      return;
    }
    ctx.Fail("expected {\"ref\": path} or {\"asset\": name}");
  }
  // The target is passed through the remap instead of being copied directly, which lets a copied
  // tree point at its own objects. An empty source is passed on as null.
  static void Copy(Ref<U>& dst, const Ref<U>& src, const ObjectRemap& remap) {
    dst = Ref<U>(dynamic_cast<U*>(remap(src.get())));
  }
};

}  // namespace sandtray
