#include "module/net/HttpRequestManager.h"

#include <algorithm>
#include <any>
#include <cstdint>
#include <utility>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include "module/core/FWDataModel.h"
#include "module/launch/AppChannel.h"
#include "platform/assets/Resources.h"
#include "platform/assets/TextAsset.h"
#include "platform/runtime/Debug.h"
#include "platform/runtime/PlayerPrefs.h"

namespace sandtray {
namespace {

constexpr const char* kParametersKey = "parametersMap";

// Input stream over the text for the JSON reader. The reader works on a private copy of streams
// that allow copying, which would leave the position the finder reads stale while a value is
// being read; this stream does not allow it, so Tell() is always where the reader is.
class TrackedStream {
 public:
  using Ch = char;
  explicit TrackedStream(std::string_view text) : m_text(text) {}

  Ch Peek() const { return m_position < m_text.size() ? m_text[m_position] : '\0'; }
  Ch Take() { return m_position < m_text.size() ? m_text[m_position++] : '\0'; }
  std::size_t Tell() const { return m_position; }
  std::string_view Slice(std::size_t begin, std::size_t end) const { return m_text.substr(begin, end - begin); }

  // Writing is only used when parsing in place, which this reader never does.
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  std::size_t PutEnd(Ch*) { return 0; }

 private:
  std::string_view m_text;
  std::size_t m_position = 0;
};

// Reads the whole text (so that invalid JSON anywhere is reported) and keeps the text of one
// member of the top-level object. Numbers arrive as their raw text (kParseNumbersAsStringsFlag).
class MemberFinder {
 public:
  MemberFinder(const TrackedStream& stream, std::string_view key) : m_stream(stream), m_key(key) {}

  const std::optional<std::string>& value() const { return m_value; }

  bool Null() { return Scalar(std::nullopt); }
  bool Bool(bool b) { return Scalar(std::string(b ? "true" : "false")); }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) { return Scalar(std::string(text, length)); }
  bool String(const char* text, rapidjson::SizeType length, bool) { return Scalar(std::string(text, length)); }
  // Numbers are delivered as RawNumber with the flag this reader is run with.
  bool Int(int) { return true; }
  bool Uint(unsigned) { return true; }
  bool Int64(std::int64_t) { return true; }
  bool Uint64(std::uint64_t) { return true; }
  bool Double(double) { return true; }

  bool StartObject() { return Open(); }
  bool EndObject(rapidjson::SizeType) { return Close(); }
  bool StartArray() { return Open(); }
  bool EndArray(rapidjson::SizeType) { return Close(); }

  bool Key(const char* text, rapidjson::SizeType length, bool) {
    // Keys at depth 1 are the members of a top-level object.
    if (m_depth == 1 && !m_found && std::string_view(text, length) == m_key) {
      m_found = true;
      m_capturing = true;
      m_value_begin = m_stream.Tell();  // just after the key's closing quote
    }
    return true;
  }

 private:
  bool Scalar(std::optional<std::string> value) {
    if (m_depth == 1 && m_capturing) {
      m_value = std::move(value);
      m_capturing = false;
    }
    return true;
  }
  bool Open() {
    ++m_depth;
    return true;
  }
  bool Close() {
    --m_depth;
    if (m_depth == 1 && m_capturing) {
      // The member's value as written: from after the key, past the colon, to the closing bracket.
      std::string_view raw = m_stream.Slice(m_value_begin, m_stream.Tell());
      raw.remove_prefix(std::min(raw.size(), raw.find_first_not_of(" \t\r\n:")));
      m_value = std::string(raw);
      m_capturing = false;
    }
    return true;
  }

  const TrackedStream& m_stream;
  std::string_view m_key;
  int m_depth = 0;
  bool m_found = false;
  bool m_capturing = false;
  std::size_t m_value_begin = 0;
  std::optional<std::string> m_value;
};

// Registers an operation as a message; text arguments arrive as std::string (or nothing).
template <class R>
void Operation(TypeBuilder<HttpRequestManager>& t, const char* name, R (HttpRequestManager::*method)()) {
  t.info.messages[name] = [method](Object& target, const std::any&) {
    (static_cast<HttpRequestManager&>(target).*method)();
  };
}
template <class R>
void Operation(TypeBuilder<HttpRequestManager>& t, const char* name,
               R (HttpRequestManager::*method)(const std::string&)) {
  t.info.messages[name] = [method](Object& target, const std::any& argument) {
    (static_cast<HttpRequestManager&>(target).*method)(detail::MessageArgument<std::string>(argument));
  };
}

std::string LoadBuiltInText(const char* name) {
  if (auto* text = Resources::Load<TextAsset>(name)) return text->text();
  Debug::LogError(std::string("HttpRequestManager: the built-in parameter text \"") + name +
                  "\" is missing from the package");
  return {};
}

// FWDataModel's default constructor reads the fortune data from this service.
[[maybe_unused]] const bool kFortuneSourceInstalled = [] {
  FWDataModel::SetFortuneSource([]() -> std::optional<std::string> {
    HttpRequestManager* manager = HttpRequestManager::Instance();
    if (manager == nullptr) throw DataModelError("no fortune data: the HttpRequestManager service was destroyed");
    return manager->GetFortuneData();
  });
  return true;
}();

}  // namespace

SANDTRAY_REGISTER(HttpRequestManager) {
  t.Field("isPost", &HttpRequestManager::isPost);
  t.Field("userId", &HttpRequestManager::userId);
  t.Field("roomId", &HttpRequestManager::roomId);
  t.Field("imMessage", &HttpRequestManager::imMessage);
  t.Field("sabloUserId", &HttpRequestManager::sabloUserId);
  t.Field("from", &HttpRequestManager::from);
  t.Field("selfId", &HttpRequestManager::selfId);
  t.Field("otherId", &HttpRequestManager::otherId);
  t.Field("category", &HttpRequestManager::category);
  t.Field("path", &HttpRequestManager::path);
  t.Field("extraData", &HttpRequestManager::extraData);

  using M = HttpRequestManager;
  Operation(t, "Init", &M::Init);
  Operation(t, "SetData", &M::SetData);
  Operation(t, "GetUserId", &M::GetUserId);
  Operation(t, "GetRoomId", &M::GetRoomId);
  Operation(t, "GetImMessage", &M::GetImMessage);
  Operation(t, "GetSabloUserId", &M::GetSabloUserId);
  Operation(t, "GetPath", &M::GetPath);
  Operation(t, "GetExtraData", &M::GetExtraData);
  Operation(t, "GetCategory", &M::GetCategory);
  Operation(t, "GetOtherId", &M::GetOtherId);
  Operation(t, "GetSelfId", &M::GetSelfId);
  Operation(t, "GetAppFrom", &M::GetAppFrom);
  Operation(t, "GetRilanDate", &M::GetRilanDate);
  Operation(t, "GetRoute", &M::GetRoute);
  Operation(t, "GetRole", &M::GetRole);
  Operation(t, "ParserUserId", &M::ParserUserId);
  Operation(t, "ParserRoomId", &M::ParserRoomId);
  Operation(t, "ParserImMessage", &M::ParserImMessage);
  Operation(t, "ParserSabloUserId", &M::ParserSabloUserId);
  Operation(t, "ParserPath", &M::ParserPath);
  Operation(t, "ParserExtraData", &M::ParserExtraData);
  Operation(t, "ParserCategory", &M::ParserCategory);
  Operation(t, "ParserOtherId", &M::ParserOtherId);
  Operation(t, "ParserSelfId", &M::ParserSelfId);
  Operation(t, "ParserAppFrom", &M::ParserAppFrom);
  Operation(t, "Parserrilandate", &M::Parserrilandate);
  Operation(t, "ParserRoute", &M::ParserRoute);
  Operation(t, "ParserRole", &M::ParserRole);
  Operation(t, "GetSabloCeshi", &M::GetSabloCeshi);
  Operation(t, "GetBaseUrl", &M::GetBaseUrl);
  Operation(t, "GetFortuneData", &M::GetFortuneData);
  Operation(t, "PostTransfer", &M::PostTransfer);
}

ParameterParseError::ParameterParseError(std::string reason, std::size_t offset)
    : std::runtime_error("the host parameters are not valid JSON: " + reason + " (at offset " +
                         std::to_string(offset) + ")"),
      m_reason(std::move(reason)),
      m_offset(offset) {}

void HttpRequestManager::Init() {
  isPost = false;
  for (auto* field : {&baseUrl, &appSecret, &fortuneData, &nonce, &sign, &parameters, &body, &route, &role, &rilandate})
    field->reset();
  for (auto* field : {&userId, &roomId, &imMessage, &sabloUserId, &from, &selfId, &otherId, &category, &path, &extraData})
    field->clear();
}

std::string HttpRequestManager::SetData(const std::string& /*json*/) { return ReadParameterText(AppChannel::IsLumo); }

std::string HttpRequestManager::GetUserId() {
  ParserUserId(SetData({}));
  return userId;
}
std::string HttpRequestManager::GetRoomId() {
  ParserRoomId(SetData({}));
  return roomId;
}
std::string HttpRequestManager::GetImMessage() {
  ParserImMessage(SetData({}));
  return imMessage;
}
std::string HttpRequestManager::GetSabloUserId() {
  ParserSabloUserId(SetData({}));
  return sabloUserId;
}
std::string HttpRequestManager::GetPath() {
  ParserPath(SetData({}));
  return path;
}
std::string HttpRequestManager::GetExtraData() {
  ParserExtraData(SetData({}));
  return extraData;
}
std::string HttpRequestManager::GetCategory() {
  ParserCategory(SetData({}));
  return category;
}
std::string HttpRequestManager::GetOtherId() {
  ParserOtherId(SetData({}));
  return otherId;
}
std::string HttpRequestManager::GetSelfId() {
  ParserSelfId(SetData({}));
  return selfId;
}
std::string HttpRequestManager::GetAppFrom() {
  ParserAppFrom(SetData({}));
  return from;
}
std::optional<std::string> HttpRequestManager::GetRilanDate() {
  Parserrilandate(SetData({}));
  return rilandate;
}
std::optional<std::string> HttpRequestManager::GetRoute() {
  ParserRoute(SetData({}));
  return route;
}
std::optional<std::string> HttpRequestManager::GetRole() {
  ParserRole(SetData({}));
  return role;
}

void HttpRequestManager::ParserUserId(const std::string& json) { Refresh(json, "userId", userId); }
void HttpRequestManager::ParserRoomId(const std::string& json) { Refresh(json, "roomId", roomId); }
void HttpRequestManager::ParserImMessage(const std::string& json) { Refresh(json, "imMessage", imMessage); }
void HttpRequestManager::ParserSabloUserId(const std::string& json) { Refresh(json, "sabloUserId", sabloUserId); }
void HttpRequestManager::ParserPath(const std::string& json) { Refresh(json, "path", path); }
void HttpRequestManager::ParserExtraData(const std::string& json) { Refresh(json, "extraData", extraData); }
void HttpRequestManager::ParserCategory(const std::string& json) { Refresh(json, "category", category); }
void HttpRequestManager::ParserOtherId(const std::string& json) { Refresh(json, "otherId", otherId); }
void HttpRequestManager::ParserSelfId(const std::string& json) { Refresh(json, "selfId", selfId); }
void HttpRequestManager::ParserAppFrom(const std::string& json) { Refresh(json, "from", from); }
void HttpRequestManager::Parserrilandate(const std::string& json) { Refresh(json, "rilandate", rilandate); }
void HttpRequestManager::ParserRoute(const std::string& json) { Refresh(json, "route", route); }
void HttpRequestManager::ParserRole(const std::string& json) { Refresh(json, "role", role); }

std::string HttpRequestManager::GetSabloCeshi() { return LoadBuiltInText("lumo_1"); }

std::optional<std::string> HttpRequestManager::GetBaseUrl() {
  Refresh(SetData({}), "baseUrl", baseUrl);
  isPost = false;
  return baseUrl;
}

std::optional<std::string> HttpRequestManager::GetFortuneData() {
  Refresh(SetData({}), "fortuneData", fortuneData);
  return fortuneData;
}

void HttpRequestManager::PostTransfer(const std::string& json) {
  isPost = true;
  body = json;
}

std::string HttpRequestManager::ReadParameterText(bool from_store) {
  if (from_store) return PlayerPrefs::GetString(kParametersKey, "");
  return LoadBuiltInText("lumo");
}

std::optional<std::string> HttpRequestManager::FindParameter(std::string_view json, std::string_view key) {
  if (json.empty()) return std::nullopt;
  // The reader takes a NUL character for the end of the text; refuse one inside it instead.
  if (const auto nul = json.find('\0'); nul != std::string_view::npos)
    throw ParameterParseError("the text contains a NUL character", nul);
  TrackedStream stream(json);
  MemberFinder finder(stream, key);
  rapidjson::Reader reader;
  const rapidjson::ParseResult result = reader.Parse<rapidjson::kParseNumbersAsStringsFlag>(stream, finder);
  if (result.IsError()) throw ParameterParseError(rapidjson::GetParseError_En(result.Code()), result.Offset());
  return finder.value();
}

void HttpRequestManager::Refresh(std::string_view json, std::string_view key, std::string& field) {
  if (auto value = FindParameter(json, key)) field = std::move(*value);
}

void HttpRequestManager::Refresh(std::string_view json, std::string_view key, std::optional<std::string>& field) {
  if (auto value = FindParameter(json, key)) field = std::move(value);
}

}  // namespace sandtray
