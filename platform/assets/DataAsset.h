#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include <rapidjson/document.h>

#include "platform/scene/FieldReadContext.h"
#include "platform/scene/FieldTraits.h"
#include "platform/scene/Object.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

// How a typed record is read from a data asset's JSON. By default it calls the record type's own
// `static void FromJson(T& out, const rapidjson::Value& record)`; specialise it for a type that
// cannot have one. A reader may throw SceneFormatError (DataRecord::Read does, for a member of
// the wrong form); DataAsset::TryAs turns that into a logged error.
template <class T>
struct DataRecordReader {
  static void FromJson(T& out, const rapidjson::Value& record) { T::FromJson(out, record); }
};

// Reads members of a record with the same rules as scene document fields (numbers, texts,
// vectors as arrays, colours, lists, {"asset": "name"} references to assets; object references
// are refused):
//   struct FocusCameraProps {
//     static constexpr std::string_view kDataType = "FocusCameraProps";  // optional type check
//     glm::vec3 FocusPosition{0.0f}, FocusRotation{0.0f};
//     float Fov = 60.0f;
//     static void FromJson(FocusCameraProps& out, const rapidjson::Value& r) {
//       DataRecord::Read(r, "FocusPosition", out.FocusPosition);
//       DataRecord::Read(r, "FocusRotation", out.FocusRotation);
//       DataRecord::Read(r, "Fov", out.Fov);
//     }
//   };
class DataRecord final : public FieldReadContext {
 public:
  // False, leaving `out` unchanged, when `record` is not an object or has no member `key`.
  // Throws SceneFormatError naming the member when it is there in the wrong form.
  template <class F>
  static bool Read(const rapidjson::Value& record, std::string_view key, F& out) {
    if (!record.IsObject()) return false;
    auto member = record.FindMember(rapidjson::Value(rapidjson::StringRef(key.data(), key.size())));
    if (member == record.MemberEnd()) return false;
    ReadValue(member->value, key, out);
    return true;
  }
  // Reads one value; a failure throws SceneFormatError naming `label`.
  template <class F>
  static void ReadValue(const rapidjson::Value& value, std::string_view label, F& out) {
    DataRecord context(label);
    FieldTraits<F>::Read(out, value, context);
  }

  void DeferObjectRef(std::string path, const TypeInfo& wanted, std::function<void(Object*)> assign) override;
  Object* ResolveAsset(std::string_view name, const TypeInfo& wanted) override;
  [[noreturn]] void Fail(std::string_view message) override;

 private:
  explicit DataRecord(std::string_view label) : m_label(label) {}
  std::string_view m_label;
};

// A typed record read from JSON: a type name and a JSON value (usually an object) that a record
// type reads with As<T>(). Resources loads NAME.asset.json files as data assets:
//   {"type": "FocusCameraProps", "data": {"FocusPosition": [1, 2, 3], "Fov": 40}}
class DataAsset final : public Object {
  SANDTRAY_TYPE(DataAsset, Object)

 public:
  DataAsset();

  // Reads {"type": "...", "data": ...}. False, with an error naming `source` and what is wrong,
  // when the text is not such a document; the asset is then unchanged.
  bool LoadJson(std::string_view json, std::string_view source);
  // Replaces the type name and the record (copied).
  void SetRecord(std::string type_name, const rapidjson::Value& record);

  const std::string& typeName() const { return m_type_name; }
  const rapidjson::Value& record() const { return m_record; }

  // Reads the record as a T. False, with an error naming the asset, when the reader fails or
  // when T declares a `kDataType` that differs from typeName(); `out` may then be half read.
  template <class T>
  bool TryAs(T& out) const {
    if constexpr (requires { std::string_view(T::kDataType); }) {
      if (std::string_view(T::kDataType) != m_type_name) {
        ReportReadError(std::string("the record is a \"") + m_type_name + "\", not a \"" +
                        std::string(T::kDataType) + "\"");
        return false;
      }
    }
    try {
      DataRecordReader<T>::FromJson(out, m_record);
      return true;
    } catch (const SceneFormatError& error) {
      ReportReadError(error.what());
      return false;
    }
  }
  // The record as a T; a default T when it cannot be read (the error is logged).
  template <class T>
  T As() const {
    T out{};
    if (!TryAs(out)) out = T{};
    return out;
  }

 private:
  void ReportReadError(std::string_view message) const;

  std::string m_type_name;
  rapidjson::Document m_record;
};

}  // namespace sandtray
