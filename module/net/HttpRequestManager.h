#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "module/core/SingletonBehaviour.h"

namespace sandtray {

// Host parameter text (or a text handed to a Parser operation) that is not valid JSON. Carries
// the JSON reader's message and the byte offset where reading stopped; never the text itself,
// which holds the app secret.
class ParameterParseError : public std::runtime_error {
 public:
  ParameterParseError(std::string reason, std::size_t offset);

  const std::string& reason() const { return m_reason; }
  std::size_t offset() const { return m_offset; }

 private:
  std::string m_reason;
  std::size_t m_offset;
};

// The host's parameters as typed fields: the API root, the app secret, the fortune data and the
// context of the page that opened the module. The parameter text is a JSON object whose members
// are all optional; it is never kept here but read anew by every getter (see SetData), so a newer
// text takes effect at the next call.
//
// Reading a member: the text's top level must be an object, the key a member and its value not
// JSON null; otherwise the key counts as absent and the field keeps its value. Values are taken
// as text: a JSON string unescaped, a number exactly as written, true or false as "true" or
// "false", an object or array as its JSON text as written. With duplicate keys the first counts.
// Empty text reads as an object without members. Text that is not valid JSON throws
// ParameterParseError before any field changes.
//
// Fields that are std::optional are unset (std::nullopt) until a value arrives, which scripts
// can tell from empty text. The operations are also registered as messages under their names.
// Never logs the parameter text or the secret. Main thread only.
class HttpRequestManager final : public SingletonBehaviour<HttpRequestManager> {
  SANDTRAY_TYPE(HttpRequestManager, SingletonBehaviour<HttpRequestManager>)

 public:
  HttpRequestManager() = default;

  // Leaves POST mode and resets every field to its initial state except `map`.
  void Init();

  // The current parameter text, whatever the argument: ReadParameterText(AppChannel::IsLumo).
  std::string SetData(const std::string& json);

  // Each re-reads the parameter text, refreshes its one field when the key is present and
  // returns the field. GetAppFrom reads "from", GetRilanDate "rilandate"; the others the key
  // named like their field.
  std::string GetUserId();
  std::string GetRoomId();
  std::string GetImMessage();
  std::string GetSabloUserId();
  std::string GetPath();
  std::string GetExtraData();
  std::string GetCategory();
  std::string GetOtherId();
  std::string GetSelfId();
  std::string GetAppFrom();
  std::optional<std::string> GetRilanDate();
  std::optional<std::string> GetRoute();
  std::optional<std::string> GetRole();

  // Each reads `json` and refreshes the field of the getter of the same name when the key is
  // present.
  void ParserUserId(const std::string& json);
  void ParserRoomId(const std::string& json);
  void ParserImMessage(const std::string& json);
  void ParserSabloUserId(const std::string& json);
  void ParserPath(const std::string& json);
  void ParserExtraData(const std::string& json);
  void ParserCategory(const std::string& json);
  void ParserOtherId(const std::string& json);
  void ParserSelfId(const std::string& json);
  void ParserAppFrom(const std::string& json);
  void Parserrilandate(const std::string& json);
  void ParserRoute(const std::string& json);
  void ParserRole(const std::string& json);

  // The built-in test parameter text "lumo_1", whole; empty, with an error logged, when the
  // package lacks it.
  std::string GetSabloCeshi();
  // Re-reads the parameter text, refreshes `baseUrl` when "baseUrl" is present, leaves POST mode
  // and returns `baseUrl`.
  std::optional<std::string> GetBaseUrl();
  // Re-reads the parameter text, refreshes `fortuneData` when "fortuneData" is present and
  // returns it.
  std::optional<std::string> GetFortuneData();
  // Enters POST mode with `json` as the body of the next request.
  void PostTransfer(const std::string& json);

  // The parameter text from its source: the key-value store entry "parametersMap" (empty text
  // when never stored) when `from_store`, else the built-in text "lumo" (empty, with an error
  // logged, when the package lacks it).
  static std::string ReadParameterText(bool from_store);
  // The text of `key` in the parameter text `json` (see the class comment), or empty when the
  // key is absent. Throws ParameterParseError for text that is not valid JSON.
  static std::optional<std::string> FindParameter(std::string_view json, std::string_view key);

  // Fields, under the names scripts use. POST mode: set by PostTransfer, left by GetBaseUrl and
  // Init.
  bool isPost = false;
  // Query parameters of the signed API calls, each key once.
  std::map<std::string, std::string> map;
  std::optional<std::string> baseUrl;
  std::optional<std::string> appSecret;
  std::optional<std::string> fortuneData;
  std::optional<std::string> nonce;
  std::optional<std::string> sign;
  std::optional<std::string> parameters;  // the last query text made
  std::optional<std::string> body;        // JSON body of the next POST
  std::optional<std::string> route;
  std::optional<std::string> role;
  std::optional<std::string> rilandate;
  std::string userId;
  std::string roomId;
  std::string imMessage;
  std::string sabloUserId;
  std::string from;
  std::string selfId;
  std::string otherId;
  std::string category;
  std::string path;
  std::string extraData;

 private:
  // Refresh `field` from `key` of `json` when present.
  static void Refresh(std::string_view json, std::string_view key, std::string& field);
  static void Refresh(std::string_view json, std::string_view key, std::optional<std::string>& field);
};

}  // namespace sandtray
