#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "module/core/SingletonBehaviour.h"
#include "module/net/SigningSettings.h"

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
// are all optional. It is read once: TakeParameterText (the launcher's ParametersTransmit) reads
// the host's text, stores it encrypted for the next run and keeps it, decrypted and read, in
// memory for this one. Every getter works on that; a text stored by other means takes effect at
// the next call all the same, since the getters compare the stored (encrypted) value with the one
// they last read and read the store again only when it changed.
//
// Reading a member: the text's top level must be an object, the key a member and its value not
// JSON null; otherwise the key counts as absent and the field keeps its value. Values are taken
// as text: a JSON string unescaped, a number exactly as written, true or false as "true" or
// "false", an object or array as its JSON text as written. With duplicate keys the first counts.
// Empty text reads as an object without members. Text that is not valid JSON, or that nests
// deeper than kJsonMaxDepth levels (platform/runtime/JsonText.h), throws ParameterParseError
// before any field changes.
//
// Fields that are std::optional are unset (std::nullopt) until a value arrives, which scripts
// can tell from empty text. The operations are also registered as messages under their names.
// Never logs the parameter text or the secret. Main thread only.
//
// Signed queries: GetParameters turns the parameter text into the query text that API calls
// carry: "key=value" pairs ordered by key and joined by "&", one of them "sign", a signature
// over the pairs, the nonce and both secrets (see GetSign). Pairs are never escaped or encoded:
// a value holding "&" or "=" goes into the signature input and the query text as it is. Neither
// the signing secret nor a signature input is ever logged or put into an error text.
class HttpRequestManager final : public SingletonBehaviour<HttpRequestManager> {
  SANDTRAY_TYPE(HttpRequestManager, SingletonBehaviour<HttpRequestManager>)

 public:
  HttpRequestManager() = default;

  // Leaves POST mode and resets every field to its initial state except `map`.
  void Init();

  // The current parameter text, whatever the argument: ReadParameterText(AppChannel::IsLumo), as
  // kept in memory since it was last read.
  std::string SetData(const std::string& json);

  // Takes the host's parameter text: reads it once (throwing ParameterParseError, with nothing
  // stored, when it is not valid JSON), stores it encrypted under "parametersMap" (ProtectedPrefs)
  // for the next run and keeps it read for the getters. `masked_text`, when given, receives the
  // text for a log line from the same reading (SecretMask's secrets replaced by "***"), once the
  // text was read. False, with the error logged by the store, when it cannot be stored; the text
  // kept before stays then.
  bool TakeParameterText(const std::string& json, std::string* masked_text = nullptr);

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

  // Makes a new nonce of 9 characters, stores it in `nonce` and returns it. Each character comes
  // from a generator seeded anew with 4 bytes of OpenSSL's random source: a first draw from
  // {0, 1} chooses between a decimal digit and one of the 52 ASCII letters, each then equally
  // likely. Throws SigningError, leaving `nonce` as it was, when no random bytes are available.
  std::string GetNonce();
  // Fills the fields and the parameter map from the parameter text `json`, in this order:
  //  1. "baseUrl", "appSecret" and "fortuneData" refresh the field of the same name when present;
  //  2. a non-empty text without "commonParams" stops here (empty text goes on with step 4);
  //  3. each member of the "commonParams" object named in kCommonParameters, when present, is
  //     added under its own name (a "commonParams" that is not an object adds none);
  //  4. "network" is added with the name of the device's reachability ("NotReachable",
  //     "ReachableViaCarrierDataNetwork" or "ReachableViaLocalAreaNetwork"). A "network" member
  //     of "commonParams" is not copied: the module's own reachability name is the one kept;
  //  5. "seed" is added with currentTimeMillis() in decimal;
  //  6. in POST mode, "body" is added with `body` (empty text when unset).
  // Throws ParameterParseError for text that is not valid JSON, and SigningError naming the key
  // when the map already holds one this call would add; either way before anything changes.
  void Parser(const std::string& json);
  // Makes a signed query from the current parameter text (SetData): empties the map, fills it
  // with Parser, adds "nonce" with `nonce` (empty text when unset), stores GetSign() in `sign`,
  // then GetParams() in `parameters`, and returns that query text. The nonce is the one the last
  // GetNonce made: call GetNonce first for a fresh one. Throws what Parser, GetSign and
  // GetParams throw; a parse error leaves the map empty, and `sign` and `parameters` keep their
  // values until the call succeeds.
  std::string GetParameters();
  // The signature of the map, 32 upper-case hex digits. Its input is every pair of the map
  // ordered by byte-wise comparison of the keys (capitals first: "appType" before "appid"),
  // written as key "=" value, joined by "&", followed directly by the signing secret of the
  // settings; the first digest is the MD5 of that input as lower-case hex, and the signature is
  // the MD5 of the first digest followed by `appSecret` (nothing when unset), in upper case.
  // Changes nothing. Throws SigningSecretError when the settings hold no valid secret, and
  // CryptoError when OpenSSL cannot make the digest.
  std::string GetSign() const;
  // The query text of the map: adds "sign" with `sign` (empty text when unset), removes "nonce"
  // and, in POST mode, "body", and returns the pairs ordered and joined as for GetSign, without
  // any secret. The nonce and body stay readable in their fields. Throws SigningError, changing
  // nothing, when the map already holds "sign": call it once after GetSign, as GetParameters
  // does.
  std::string GetParams();
  // Reads the device's reachability and discards it; no effect.
  void IsNetWorkReachability() const;

  // The seed time: the device's local wall clock as whole milliseconds since 1970-01-01 00:00,
  // minus 28 800 000 (Unix milliseconds plus the local UTC offset, less eight hours). On a
  // device at UTC+8 this is the Unix time in milliseconds.
  static std::int64_t currentTimeMillis();
  // MD5 of the bytes of `str` (UTF-8 text) as 32 lower-case hex digits. Empty text gives the
  // digest of no bytes.
  static std::string GetMD5String(std::string_view str);

  // The parameter text from its source: the key-value store entry "parametersMap", read through
  // ProtectedPrefs (empty text when never stored or when it does not decrypt), when `from_store`,
  // else the built-in text "lumo" (empty, with an error logged, when the package lacks it).
  static std::string ReadParameterText(bool from_store);
  // The text of `key` in the parameter text `json` (see the class comment), or empty when the
  // key is absent. Throws ParameterParseError for text that is not valid JSON.
  static std::optional<std::string> FindParameter(std::string_view json, std::string_view key);

  // Parts of member names that mark a secret in host texts (the app secret, tokens, passwords,
  // keys, signatures), matched anywhere in a name and in any letter case by SecretMask.
  static constexpr const char* kSecretNameParts[] = {"secret", "token", "password", "key", "sign"};
  // Gives SecretMask the parts above; done when the module's types are registered.
  static void InstallSecretNames();
  // Makes FWDataModel's default constructor read the fortune data from this service; done when
  // the module's types are registered.
  static void InstallFortuneSource();

  static constexpr const char* kCommonParametersKey = "commonParams";
  // The "commonParams" members Parser copies into the map, in the order it adds them.
  static constexpr const char* kCommonParameters[] = {
      "appid", "vs", "apikey", "client", "agent", "appType", "channel",
      "deviceId", "iosidfa", "brand", "model", "carrier", "lang", "uuid"};

  // Fields, under the names scripts use. POST mode: set by PostTransfer, left by GetBaseUrl and
  // Init.
  bool isPost = false;
  // Query parameters of the signed API calls, each key once, ordered by byte-wise comparison of
  // the keys, which is the order they are signed and sent in.
  std::map<std::string, std::string> map;
  std::optional<std::string> baseUrl;
  std::optional<std::string> appSecret;
  std::optional<std::string> fortuneData;
  std::optional<std::string> nonce;  // 9 characters when made
  std::optional<std::string> sign;   // 32 upper-case hex digits when made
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

  // A member of the top-level object: its text (see the class comment) and whether its value is
  // a JSON object.
  struct Member {
    std::optional<std::string> text;
    bool is_object = false;
  };
  // A parameter text, read: its top-level members and those of its "commonParams" object.
  struct Parameters {
    std::map<std::string, Member, std::less<>> members;
    std::map<std::string, Member, std::less<>> common;
    // The text of a member, or none when it is absent or JSON null.
    std::optional<std::string> Find(std::string_view key) const;
    std::optional<std::string> FindCommon(std::string_view key) const;
    // The text with SecretMask's secrets masked, when asked for.
    std::string masked_text;
  };
  // Reads `json` in one pass (and makes its masked form in the same pass when
  // `with_masked_text`). Throws ParameterParseError as FindParameter.
  static Parameters ReadParameters(std::string_view json, bool with_masked_text = false);

 private:
  // The parameter text read last, and where from.
  struct Current {
    bool from_store = false;
    std::string source;  // the raw store value it was read from (cipher text)
    std::string text;    // decrypted
    Parameters parameters;
  };

  // The current parameters: those kept, unless the store now holds another value (or the source
  // changed), which is then read once. Throws ParameterParseError.
  const Parameters& CurrentParameters();
  void Parser(const Parameters& parameters, bool empty_text);
  // The pairs of `pairs` as key "=" value, joined by "&", unescaped.
  static std::string Join(const std::map<std::string, std::string>& pairs);

  // Refresh `field` from `key` of `parameters` when present.
  static void Refresh(const Parameters& parameters, std::string_view key, std::string& field);
  static void Refresh(const Parameters& parameters, std::string_view key, std::optional<std::string>& field);

  std::shared_ptr<const Current> m_current;
};

}  // namespace sandtray
