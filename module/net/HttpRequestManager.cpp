#include "module/net/HttpRequestManager.h"

#include <algorithm>
#include <any>
#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <random>
#include <utility>
#include <vector>

#include <openssl/rand.h>
#include <rapidjson/reader.h>

#include "module/core/FWDataModel.h"
#include "module/launch/AppChannel.h"
#include "module/net/ProtectedPrefs.h"
#include "module/util/CryptoLibrary.h"
#include "module/util/MD5Utils.h"
#include "platform/runtime/Application.h"
#include "platform/assets/Resources.h"
#include "platform/assets/TextAsset.h"
#include "platform/host/SecretMask.h"
#include "platform/runtime/Debug.h"
#include "platform/runtime/JsonText.h"
#include "platform/runtime/PlayerPrefs.h"

namespace sandtray {
namespace {

constexpr const char* kParametersKey = "parametersMap";

constexpr std::size_t kNonceLength = 9;
// The letters a nonce draws from: the 26 lower-case ones, then the 26 upper-case ones.
constexpr std::string_view kNonceLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
static_assert(kNonceLetters.size() == 52);
// The seed time is the local wall clock read as if it were UTC+8.
constexpr std::int64_t kSeedOffsetMillis = 8LL * 60 * 60 * 1000;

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

// Reads the whole text (so that invalid JSON anywhere is reported) and keeps the text of every
// member of the top-level object, and of every member of its "commonParams" object; with
// duplicate keys the first counts. Numbers arrive as their raw text (kParseNumbersAsStringsFlag).
// The shared reader (ReadJsonStream) stops at nesting beyond kJsonMaxDepth before this sees it.
class MemberCollector {
 public:
  using Members = std::map<std::string, HttpRequestManager::Member, std::less<>>;

  // `mask`, when given, receives every event as well, for the masked form of the text.
  MemberCollector(const TrackedStream& stream, Members& members, Members& common, SecretMask::Writer* mask)
      : m_stream(stream), m_mask(mask) {
    m_levels[0].members = &members;
    m_levels[1].members = &common;
  }

  bool Null() { return Masked(&SecretMask::Writer::Null) && Scalar(std::nullopt); }
  bool Bool(bool b) { return Masked(&SecretMask::Writer::Bool, b) && Scalar(std::string(b ? "true" : "false")); }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool copy) {
    return Masked(&SecretMask::Writer::RawNumber, text, length, copy) && Scalar(std::string(text, length));
  }
  bool String(const char* text, rapidjson::SizeType length, bool copy) {
    return Masked(&SecretMask::Writer::String, text, length, copy) && Scalar(std::string(text, length));
  }
  // Numbers are delivered as RawNumber with the flag this reader is run with.
  bool Int(int) { return true; }
  bool Uint(unsigned) { return true; }
  bool Int64(std::int64_t) { return true; }
  bool Uint64(std::uint64_t) { return true; }
  bool Double(double) { return true; }

  bool StartObject() {
    if (!Masked(&SecretMask::Writer::StartObject)) return false;
    if (Level* level = Capturing()) {
      level->current->is_object = true;
      // The members of the first "commonParams" object are kept as well.
      if (m_depth == 1) m_common_open = level->key == HttpRequestManager::kCommonParametersKey;
    }
    return Open();
  }
  bool EndObject(rapidjson::SizeType count) { return Masked(&SecretMask::Writer::EndObject, count) && Close('}'); }
  bool StartArray() { return Masked(&SecretMask::Writer::StartArray) && Open(); }
  bool EndArray(rapidjson::SizeType count) { return Masked(&SecretMask::Writer::EndArray, count) && Close(']'); }

  bool Key(const char* text, rapidjson::SizeType length, bool copy) {
    if (!Masked(&SecretMask::Writer::Key, text, length, copy)) return false;
    // Keys at depth 1 are the members of a top-level object, at depth 2 those of "commonParams".
    Level* level = m_depth == 1 ? &m_levels[0] : m_depth == 2 && m_common_open ? &m_levels[1] : nullptr;
    if (level == nullptr) return true;
    auto [at, added] = level->members->try_emplace(std::string(text, length));
    if (added) {
      level->current = &at->second;
      level->key = at->first;
      level->capturing = true;
      level->value_begin = m_stream.Tell();  // just after the key's closing quote
    }
    return true;
  }

 private:
  template <class... Args, class... Given>
  bool Masked(bool (SecretMask::Writer::*event)(Args...), Given... given) {
    return m_mask == nullptr || (m_mask->*event)(given...);
  }

  struct Level {
    Members* members = nullptr;
    HttpRequestManager::Member* current = nullptr;
    std::string_view key;
    bool capturing = false;
    std::size_t value_begin = 0;
  };

  // The level whose member's value starts or ends at the current depth, when it is being captured.
  Level* Capturing() {
    if (m_depth == 1 && m_levels[0].capturing) return &m_levels[0];
    if (m_depth == 2 && m_common_open && m_levels[1].capturing) return &m_levels[1];
    return nullptr;
  }

  bool Scalar(std::optional<std::string> value) {
    if (Level* level = Capturing()) {
      level->current->text = std::move(value);
      level->capturing = false;
    }
    return true;
  }
  bool Open() {
    ++m_depth;
    return true;
  }
  bool Close(char bracket) {
    --m_depth;
    if (m_depth == 1 && m_common_open && m_levels[0].capturing) m_common_open = false;
    if (Level* level = Capturing()) {
      // The member's value as written: from after the key, past the colon, to the closing bracket
      // (which the iterative reader reports before it takes it).
      const std::size_t end = m_stream.Tell() + (m_stream.Peek() == bracket ? 1 : 0);
      std::string_view raw = m_stream.Slice(level->value_begin, end);
      raw.remove_prefix(std::min(raw.size(), raw.find_first_not_of(" \t\r\n:")));
      level->current->text = std::string(raw);
      level->capturing = false;
    }
    return true;
  }

  const TrackedStream& m_stream;
  SecretMask::Writer* m_mask;
  Level m_levels[2];
  std::size_t m_depth = 0;
  bool m_common_open = false;
};

const char* ReachabilityName(NetworkReachability reachability) {
  switch (reachability) {
    case NetworkReachability::NotReachable: return "NotReachable";
    case NetworkReachability::ReachableViaCarrierDataNetwork: return "ReachableViaCarrierDataNetwork";
    case NetworkReachability::ReachableViaLocalAreaNetwork: return "ReachableViaLocalAreaNetwork";
  }
  return "NotReachable";
}

// Four bytes of OpenSSL's random source read as a little-endian signed 32-bit number, as the
// seed of one nonce character's generator.
std::int32_t RandomSeed() {
  std::array<unsigned char, 4> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
    throw SigningError("no random bytes for the nonce: " + CryptoLibrary::TakeError("the random source failed"));
  const std::uint32_t bits = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                             static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  return static_cast<std::int32_t>(bits);
}

std::string MD5Hex(std::string_view text) {
  return MD5Utils::GetMD5FormByte({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string LoadBuiltInText(const char* name) {
  if (auto* text = Resources::Load<TextAsset>(name)) return text->text();
  Debug::LogError(std::string("HttpRequestManager: the built-in parameter text \"") + name +
                  "\" is missing from the package");
  return {};
}

}  // namespace

void HttpRequestManager::InstallFortuneSource() {
  FWDataModel::SetFortuneSource([]() -> std::optional<std::string> {
    HttpRequestManager* manager = HttpRequestManager::Instance();
    if (manager == nullptr) throw DataModelError("no fortune data: the HttpRequestManager service was destroyed");
    return manager->GetFortuneData();
  });
}

void HttpRequestManager::InstallSecretNames() {
  SecretMask::SetNameParts(std::vector<std::string>(std::begin(kSecretNameParts), std::end(kSecretNameParts)));
}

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
  t.Message("Init", &M::Init);
  t.Message("SetData", &M::SetData);
  t.Message("GetUserId", &M::GetUserId);
  t.Message("GetRoomId", &M::GetRoomId);
  t.Message("GetImMessage", &M::GetImMessage);
  t.Message("GetSabloUserId", &M::GetSabloUserId);
  t.Message("GetPath", &M::GetPath);
  t.Message("GetExtraData", &M::GetExtraData);
  t.Message("GetCategory", &M::GetCategory);
  t.Message("GetOtherId", &M::GetOtherId);
  t.Message("GetSelfId", &M::GetSelfId);
  t.Message("GetAppFrom", &M::GetAppFrom);
  t.Message("GetRilanDate", &M::GetRilanDate);
  t.Message("GetRoute", &M::GetRoute);
  t.Message("GetRole", &M::GetRole);
  t.Message("ParserUserId", &M::ParserUserId);
  t.Message("ParserRoomId", &M::ParserRoomId);
  t.Message("ParserImMessage", &M::ParserImMessage);
  t.Message("ParserSabloUserId", &M::ParserSabloUserId);
  t.Message("ParserPath", &M::ParserPath);
  t.Message("ParserExtraData", &M::ParserExtraData);
  t.Message("ParserCategory", &M::ParserCategory);
  t.Message("ParserOtherId", &M::ParserOtherId);
  t.Message("ParserSelfId", &M::ParserSelfId);
  t.Message("ParserAppFrom", &M::ParserAppFrom);
  t.Message("Parserrilandate", &M::Parserrilandate);
  t.Message("ParserRoute", &M::ParserRoute);
  t.Message("ParserRole", &M::ParserRole);
  t.Message("GetSabloCeshi", &M::GetSabloCeshi);
  t.Message("GetBaseUrl", &M::GetBaseUrl);
  t.Message("GetFortuneData", &M::GetFortuneData);
  t.Message("PostTransfer", &M::PostTransfer);
  t.Message("GetNonce", &M::GetNonce);
  t.Message("Parser", static_cast<void (M::*)(const std::string&)>(&M::Parser));
  t.Message("GetParameters", &M::GetParameters);
  t.Message("GetSign", &M::GetSign);
  t.Message("GetParams", &M::GetParams);
  t.Message("IsNetWorkReachability", &M::IsNetWorkReachability);
  t.Message("currentTimeMillis", &M::currentTimeMillis);
  t.Message("GetMD5String", &M::GetMD5String);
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

std::string HttpRequestManager::SetData(const std::string& /*json*/) {
  CurrentParameters();
  return m_current->text;
}

std::string HttpRequestManager::GetUserId() {
  Refresh(CurrentParameters(), "userId", userId);
  return userId;
}
std::string HttpRequestManager::GetRoomId() {
  Refresh(CurrentParameters(), "roomId", roomId);
  return roomId;
}
std::string HttpRequestManager::GetImMessage() {
  Refresh(CurrentParameters(), "imMessage", imMessage);
  return imMessage;
}
std::string HttpRequestManager::GetSabloUserId() {
  Refresh(CurrentParameters(), "sabloUserId", sabloUserId);
  return sabloUserId;
}
std::string HttpRequestManager::GetPath() {
  Refresh(CurrentParameters(), "path", path);
  return path;
}
std::string HttpRequestManager::GetExtraData() {
  Refresh(CurrentParameters(), "extraData", extraData);
  return extraData;
}
std::string HttpRequestManager::GetCategory() {
  Refresh(CurrentParameters(), "category", category);
  return category;
}
std::string HttpRequestManager::GetOtherId() {
  Refresh(CurrentParameters(), "otherId", otherId);
  return otherId;
}
std::string HttpRequestManager::GetSelfId() {
  Refresh(CurrentParameters(), "selfId", selfId);
  return selfId;
}
std::string HttpRequestManager::GetAppFrom() {
  Refresh(CurrentParameters(), "from", from);
  return from;
}
std::optional<std::string> HttpRequestManager::GetRilanDate() {
  Refresh(CurrentParameters(), "rilandate", rilandate);
  return rilandate;
}
std::optional<std::string> HttpRequestManager::GetRoute() {
  Refresh(CurrentParameters(), "route", route);
  return route;
}
std::optional<std::string> HttpRequestManager::GetRole() {
  Refresh(CurrentParameters(), "role", role);
  return role;
}

void HttpRequestManager::ParserUserId(const std::string& json) { Refresh(ReadParameters(json), "userId", userId); }
void HttpRequestManager::ParserRoomId(const std::string& json) { Refresh(ReadParameters(json), "roomId", roomId); }
void HttpRequestManager::ParserImMessage(const std::string& json) {
  Refresh(ReadParameters(json), "imMessage", imMessage);
}
void HttpRequestManager::ParserSabloUserId(const std::string& json) {
  Refresh(ReadParameters(json), "sabloUserId", sabloUserId);
}
void HttpRequestManager::ParserPath(const std::string& json) { Refresh(ReadParameters(json), "path", path); }
void HttpRequestManager::ParserExtraData(const std::string& json) {
  Refresh(ReadParameters(json), "extraData", extraData);
}
void HttpRequestManager::ParserCategory(const std::string& json) {
  Refresh(ReadParameters(json), "category", category);
}
void HttpRequestManager::ParserOtherId(const std::string& json) { Refresh(ReadParameters(json), "otherId", otherId); }
void HttpRequestManager::ParserSelfId(const std::string& json) { Refresh(ReadParameters(json), "selfId", selfId); }
void HttpRequestManager::ParserAppFrom(const std::string& json) { Refresh(ReadParameters(json), "from", from); }
void HttpRequestManager::Parserrilandate(const std::string& json) {
  Refresh(ReadParameters(json), "rilandate", rilandate);
}
void HttpRequestManager::ParserRoute(const std::string& json) { Refresh(ReadParameters(json), "route", route); }
void HttpRequestManager::ParserRole(const std::string& json) { Refresh(ReadParameters(json), "role", role); }

std::string HttpRequestManager::GetSabloCeshi() { return LoadBuiltInText("lumo_1"); }

std::optional<std::string> HttpRequestManager::GetBaseUrl() {
  Refresh(CurrentParameters(), "baseUrl", baseUrl);
  isPost = false;
  return baseUrl;
}

std::optional<std::string> HttpRequestManager::GetFortuneData() {
  Refresh(CurrentParameters(), "fortuneData", fortuneData);
  return fortuneData;
}

void HttpRequestManager::PostTransfer(const std::string& json) {
  isPost = true;
  body = json;
}

std::string HttpRequestManager::GetNonce() {
  std::string made;
  made.reserve(kNonceLength);
  for (std::size_t i = 0; i < kNonceLength; ++i) {
    std::mt19937 generator(static_cast<std::uint32_t>(RandomSeed()));
    if (std::uniform_int_distribution<int>(0, 1)(generator) == 1) {
      made += static_cast<char>('0' + std::uniform_int_distribution<int>(0, 9)(generator));
    } else {
      const auto letter = std::uniform_int_distribution<std::size_t>(0, kNonceLetters.size() - 1)(generator);
      made += kNonceLetters[letter];
    }
  }
  nonce = made;
  return made;
}

void HttpRequestManager::Parser(const std::string& json) { Parser(ReadParameters(json), json.empty()); }

void HttpRequestManager::Parser(const Parameters& parameters, bool empty_text) {
  // Everything is read before anything changes, so a clash leaves all as it was.
  std::optional<std::string> new_base_url = parameters.Find("baseUrl");
  std::optional<std::string> new_app_secret = parameters.Find("appSecret");
  std::optional<std::string> new_fortune_data = parameters.Find("fortuneData");

  std::vector<std::pair<std::string, std::string>> additions;
  bool fill = empty_text;
  if (!fill) {
    const auto common = parameters.members.find(kCommonParametersKey);
    fill = common != parameters.members.end() && common->second.text.has_value();
    if (fill && common->second.is_object)
      for (const char* key : kCommonParameters)
        if (auto value = parameters.FindCommon(key)) additions.emplace_back(key, std::move(*value));
  }
  if (fill) {
    additions.emplace_back("network", ReachabilityName(Application::internetReachability()));
    additions.emplace_back("seed", std::to_string(currentTimeMillis()));
    if (isPost) additions.emplace_back("body", body.value_or(""));
  }
  for (const auto& addition : additions)
    if (map.contains(addition.first))
      throw SigningError("the parameter map already holds \"" + addition.first + "\"; Parser adds it to a map without it");

  if (new_base_url) baseUrl = std::move(new_base_url);
  if (new_app_secret) appSecret = std::move(new_app_secret);
  if (new_fortune_data) fortuneData = std::move(new_fortune_data);
  for (auto& addition : additions) map.emplace(std::move(addition.first), std::move(addition.second));
}

std::string HttpRequestManager::GetParameters() {
  map.clear();
  const Parameters& current = CurrentParameters();
  Parser(current, m_current->text.empty());
  map.emplace("nonce", nonce.value_or(""));
  sign = GetSign();
  parameters = GetParams();
  return *parameters;
}

std::string HttpRequestManager::GetSign() const {
  const SigningSettings settings = SigningSettings::Current();
  const std::string first = MD5Hex(Join(map) + settings.Secret());
  return UpperAscii(MD5Hex(first + appSecret.value_or("")));
}

std::string HttpRequestManager::GetParams() {
  if (map.contains("sign"))
    throw SigningError("the parameter map already holds \"sign\"; GetParams runs once after GetSign");
  map.emplace("sign", sign.value_or(""));
  map.erase("nonce");
  if (isPost) map.erase("body");
  return Join(map);
}

void HttpRequestManager::IsNetWorkReachability() const { (void)Application::internetReachability(); }

std::int64_t HttpRequestManager::currentTimeMillis() {
  using namespace std::chrono;
  const system_clock::time_point now = system_clock::now();
  const std::int64_t unix_millis = duration_cast<milliseconds>(now.time_since_epoch()).count();
  // The offset is read anew every time (tzset), so a change of the device's time zone counts.
  const std::time_t seconds = system_clock::to_time_t(now);
  tzset();
  std::tm local{};
  const std::int64_t offset_millis = localtime_r(&seconds, &local) ? std::int64_t{local.tm_gmtoff} * 1000 : 0;
  return unix_millis + offset_millis - kSeedOffsetMillis;
}

std::string HttpRequestManager::GetMD5String(std::string_view str) { return MD5Hex(str); }

std::string HttpRequestManager::ReadParameterText(bool from_store) {
  if (from_store) return ProtectedPrefs::GetString(kParametersKey, "");
  return LoadBuiltInText("lumo");
}

std::optional<std::string> HttpRequestManager::FindParameter(std::string_view json, std::string_view key) {
  return ReadParameters(json).Find(key);
}

std::optional<std::string> HttpRequestManager::Parameters::Find(std::string_view key) const {
  const auto at = members.find(key);
  return at == members.end() ? std::nullopt : at->second.text;
}

std::optional<std::string> HttpRequestManager::Parameters::FindCommon(std::string_view key) const {
  const auto at = common.find(key);
  return at == common.end() ? std::nullopt : at->second.text;
}

HttpRequestManager::Parameters HttpRequestManager::ReadParameters(std::string_view json, bool with_masked_text) {
  Parameters parameters;
  if (json.empty()) return parameters;
  TrackedStream stream(json);
  std::optional<SecretMask::Writer> mask;
  if (with_masked_text) mask.emplace();
  MemberCollector collector(stream, parameters.members, parameters.common, mask ? &*mask : nullptr);
  JsonError error;
  if (!ReadJsonStream<rapidjson::kParseNumbersAsStringsFlag>(json, stream, collector, error))
    throw ParameterParseError(error.what, error.offset);
  if (mask) parameters.masked_text = mask->masked() ? mask->Take() : std::string(json);
  return parameters;
}

const HttpRequestManager::Parameters& HttpRequestManager::CurrentParameters() {
  const bool from_store = AppChannel::IsLumo;
  // The raw stored value (cipher text) tells whether the store still holds the text read last;
  // only a changed value is decrypted and read again.
  std::string source = from_store ? PlayerPrefs::GetString(kParametersKey, "") : std::string();
  if (m_current && m_current->from_store == from_store && (!from_store || m_current->source == source))
    return m_current->parameters;
  auto current = std::make_shared<Current>();
  current->from_store = from_store;
  current->text = ReadParameterText(from_store);
  current->parameters = ReadParameters(current->text);
  current->source = std::move(source);
  m_current = std::move(current);
  return m_current->parameters;
}

bool HttpRequestManager::TakeParameterText(const std::string& json, std::string* masked_text) {
  auto current = std::make_shared<Current>();
  current->parameters = ReadParameters(json, masked_text != nullptr);
  if (masked_text) *masked_text = std::move(current->parameters.masked_text);
  if (!ProtectedPrefs::SetString(kParametersKey, json)) return false;
  current->from_store = true;
  current->text = json;
  current->source = PlayerPrefs::GetString(kParametersKey, "");
  m_current = std::move(current);
  return true;
}

std::string HttpRequestManager::Join(const std::map<std::string, std::string>& pairs) {
  std::string text;
  for (const auto& [key, value] : pairs) {
    if (!text.empty()) text += '&';
    text += key;
    text += '=';
    text += value;
  }
  return text;
}

void HttpRequestManager::Refresh(const Parameters& parameters, std::string_view key, std::string& field) {
  if (auto value = parameters.Find(key)) field = std::move(*value);
}

void HttpRequestManager::Refresh(const Parameters& parameters, std::string_view key,
                                 std::optional<std::string>& field) {
  if (auto value = parameters.Find(key)) field = std::move(value);
}

}  // namespace sandtray
