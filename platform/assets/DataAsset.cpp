/*
 * Keeps a typed JSON record and reports what goes wrong with it. LoadJson parses and checks a
 * document, then hands its two members to SetRecord, which stores its own copy for TryAs and As to
 * read. During such a read, DataRecord looks asset names up through AssetLookups, and the
 * SceneFormatError thrown by Fail ends in TryAs as a logged error.
 */
#include "platform/assets/DataAsset.h"

#include "platform/runtime/JsonText.h"

#include "platform/runtime/Debug.h"
#include "platform/scene/AssetLookup.h"

namespace sandtray {

void DataRecord::DeferObjectRef(std::string, const TypeInfo&, std::function<void(Object*)>) {
  Fail("a data record cannot refer to scene objects");
}

Object* DataRecord::ResolveAsset(std::string_view name, const TypeInfo& wanted) {
  Object* found = AssetLookups::Find(name, wanted);
  if (found == nullptr) Debug::LogWarning("data record member \"" + std::string(m_label) + "\": no asset \"" +
                                          std::string(name) + "\" of type " + wanted.name);
  return found;
}

void DataRecord::Fail(std::string_view message) {
  throw SceneFormatError("member \"" + std::string(m_label) + "\": " + std::string(message));
}

// Starting from an empty object means DataRecord::Read finds no members and leaves the defaults
// until something is loaded.
DataAsset::DataAsset() { m_record.SetObject(); }

bool DataAsset::LoadJson(std::string_view json, std::string_view source) {
  auto fail = [&](const std::string& reason) {
    Debug::LogError("DataAsset: " + std::string(source) + " is not a data asset document: " + reason);
    return false;
  };
  rapidjson::Document doc;
  JsonError error;
  if (!ReadJson(json, doc, error)) return fail(error.Describe());
  if (!doc.IsObject()) return fail("expected an object {\"type\": ..., \"data\": ...}");
  auto type = doc.FindMember("type");
  if (type == doc.MemberEnd() || !type->value.IsString()) return fail("\"type\" must be a text");
  auto data = doc.FindMember("data");
  if (data == doc.MemberEnd()) return fail("\"data\" is missing");
  SetRecord(std::string(type->value.GetString(), type->value.GetStringLength()), data->value);
  return true;
}

void DataAsset::SetRecord(std::string type_name, const rapidjson::Value& record) {
  // The copy gets its own allocator, because LoadJson passes a value inside a document that dies
  // on return. Copying before the swap also allows a record that is part of m_record.
  rapidjson::Document copy;
  copy.CopyFrom(record, copy.GetAllocator());
  m_type_name = std::move(type_name);
  m_record.Swap(copy);
}

void DataAsset::ReportReadError(std::string_view message) const {
  Debug::LogError("DataAsset " + name() + " (" + m_type_name + "): " + std::string(message));
}

SANDTRAY_REGISTER(DataAsset) {}

}  // namespace sandtray
