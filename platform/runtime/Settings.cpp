/*
 * Reads typed values from a JSON document by dotted path. Settings objects share one Document, and
 * each keeps a pointer to its root value inside it and the prefix that leads there. The getters go
 * through Lookup, which finds the value with Find, checks its kind and reports problems through
 * WarnOnce. Getters without a fallback warn about a missing key and return nullopt, while those
 * with one use it silently; both warn about a value of the wrong kind.
 */
#include "platform/runtime/Settings.h"

#include <cmath>
#include <mutex>
#include <set>

#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"
#include "platform/runtime/JsonText.h"

namespace sandtray {

struct Settings::Document {
  rapidjson::Document json;
  mutable std::mutex warned_lock;  // guards warned
  mutable std::set<std::string> warned;
};

namespace {

const char* WantName(int want) {
  // Must stay in the order of Want's values, as Lookup passes the enum cast to int as the index.
  static const char* const names[] = {"a text", "a whole number", "a number", "true or false", "an object"};
  return names[want];
}

bool WholeNumber(const rapidjson::Value& value) {
  if (value.IsInt64()) return true;
  if (!value.IsDouble()) return false;  // IsUint64 beyond int64: out of range
  const double d = value.GetDouble();
  // 3.0 passes and 2.5 fails. The bounds are -2^63, included, and 2^63, excluded, so the cast to
  // int64 in the getters stays in range.
  return std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0;
}

}  // namespace

Settings::Settings() : Settings(nullptr, nullptr, {}) {}

Settings::Settings(std::shared_ptr<const Document> document, const rapidjson::Value* root, std::string prefix)
    : m_document(std::move(document)), m_root(root), m_prefix(std::move(prefix)) {
  if (!m_document) {
    auto empty = std::make_shared<Document>();
    empty->json.SetObject();
    m_root = &empty->json;
    m_document = std::move(empty);
  }
}

std::optional<Settings> Settings::Parse(std::string_view text, std::string& error) {
  auto document = std::make_shared<Document>();
  JsonError json_error;
  if (!ReadJson(text, document->json, json_error)) {
    error = "is not valid JSON: " + json_error.Describe();
    return std::nullopt;
  }
  if (!document->json.IsObject()) {
    error = std::string("must be a JSON object, found ") + JsonKindName(document->json);
    return std::nullopt;
  }
  // Taken before the move below, which leaves document empty; the pointer stays good because the
  // Document itself does not move.
  const rapidjson::Value* root = &document->json;
  return Settings(std::move(document), root, {});
}

const Settings& Settings::Current() {
  if (const Engine* engine = Engine::TryCurrent()) return engine->parsed_settings();
  static const Settings empty;
  // Logged once per process, as the empty object and its set of warned keys are static.
  empty.WarnOnce("", "the settings are read from the running engine, and no engine is running");
  return empty;
}

std::string Settings::KeyName(std::string_view path) const {
  if (m_prefix.empty()) return std::string(path);
  if (path.empty()) return m_prefix;
  return m_prefix + "." + std::string(path);
}

// Walks one name at a time: for "net.port" it takes "net" up to the dot at index 3, then "port"
// from index 4. A member whose own name contains a dot cannot be reached, and an empty path gives
// the root.
const rapidjson::Value* Settings::Find(std::string_view path) const {
  const rapidjson::Value* value = m_root;
  if (path.empty()) return value;
  std::size_t start = 0;
  while (true) {
    if (!value->IsObject()) return nullptr;
    const std::size_t dot = path.find('.', start);
    const std::string_view name = path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    const auto member = value->FindMember(rapidjson::Value(rapidjson::StringRef(name.data(), name.size())));
    if (member == value->MemberEnd()) return nullptr;
    value = &member->value;
    if (dot == std::string_view::npos) return value;
    start = dot + 1;
  }
}

const rapidjson::Value* Settings::Lookup(std::string_view path, Want want, bool missing_warns) const {
  const rapidjson::Value* value = Find(path);
  const int index = static_cast<int>(want);
  if (!value) {
    if (missing_warns) {
      // Name the part of the path that is in the way when it is not an object.
      std::string what = std::string("is not set (expected ") + WantName(index) + ")";
      // For "net.port" with net set to 5, the warning adds that 'net' is not an object.
      std::size_t dot = path.find('.');
      while (dot != std::string_view::npos) {
        const rapidjson::Value* part = Find(path.substr(0, dot));
        if (!part) break;
        if (!part->IsObject()) {
          what += ": '" + KeyName(path.substr(0, dot)) + "' is " + JsonKindName(*part) + ", not an object";
          break;
        }
        dot = path.find('.', dot + 1);
      }
      WarnOnce(KeyName(path), what);
    }
    return nullptr;
  }
  // A JSON null counts as found, so it fails this check like any wrong kind and is not reported as
  // missing.
  bool fits = false;
  switch (want) {
    case Want::Text: fits = value->IsString(); break;
    case Want::Whole: fits = value->IsNumber() && WholeNumber(*value); break;
    case Want::Number: fits = value->IsNumber(); break;
    case Want::Boolean: fits = value->IsBool(); break;
    case Want::Object: fits = value->IsObject(); break;
  }
  if (fits) return value;
  std::string found = JsonKindName(*value);
  // The plain kind name would only say that a number was found, which does not explain why it was
  // refused.
  if (value->IsNumber() && want == Want::Whole) found = "a number that is not a whole number in range";
  WarnOnce(KeyName(path), std::string("is ") + found + ", expected " + WantName(index) + "; it is ignored");
  return nullptr;
}

// Only the key is remembered, so one already reported as missing gives no second warning when its
// kind is wrong. The lock is released before logging, so a log listener that reads settings can
// take it again.
void Settings::WarnOnce(const std::string& key, const std::string& what) const {
  {
    std::lock_guard guard(m_document->warned_lock);
    if (!m_document->warned.insert(key).second) return;
  }
  Debug::LogWarning(key.empty() ? "Settings: " + what : "Settings: key '" + key + "' " + what);
}

std::optional<std::string> Settings::GetString(std::string_view path) const {
  const rapidjson::Value* value = Lookup(path, Want::Text, true);
  if (!value) return std::nullopt;
  return std::string(value->GetString(), value->GetStringLength());
}

std::optional<std::int64_t> Settings::GetInt(std::string_view path) const {
  const rapidjson::Value* value = Lookup(path, Want::Whole, true);
  if (!value) return std::nullopt;
  // Lookup lets through only whole values in int64 range, so a double such as 3.0 converts
  // exactly.
  return value->IsInt64() ? value->GetInt64() : static_cast<std::int64_t>(value->GetDouble());
}

std::optional<double> Settings::GetDouble(std::string_view path) const {
  const rapidjson::Value* value = Lookup(path, Want::Number, true);
  if (!value) return std::nullopt;
  // Integers pass as well and are converted, which can round those beyond 2^53.
  return value->GetDouble();
}

std::optional<bool> Settings::GetBool(std::string_view path) const {
  const rapidjson::Value* value = Lookup(path, Want::Boolean, true);
  if (!value) return std::nullopt;
  return value->GetBool();
}

std::optional<Settings> Settings::GetObject(std::string_view path) const {
  const rapidjson::Value* value = Lookup(path, Want::Object, true);
  if (!value) return std::nullopt;
  // The full path becomes the new prefix, so "port" read from the section "net" is reported as
  // "net.port".
  return Settings(m_document, value, KeyName(path));
}

std::string Settings::GetString(std::string_view path, std::string_view fallback) const {
  const rapidjson::Value* value = Lookup(path, Want::Text, false);
  return value ? std::string(value->GetString(), value->GetStringLength()) : std::string(fallback);
}

// A value such as 2.5 is not rounded: it gives the fallback, with a warning.
std::int64_t Settings::GetInt(std::string_view path, std::int64_t fallback) const {
  const rapidjson::Value* value = Lookup(path, Want::Whole, false);
  if (!value) return fallback;
  return value->IsInt64() ? value->GetInt64() : static_cast<std::int64_t>(value->GetDouble());
}

double Settings::GetDouble(std::string_view path, double fallback) const {
  const rapidjson::Value* value = Lookup(path, Want::Number, false);
  return value ? value->GetDouble() : fallback;
}

bool Settings::GetBool(std::string_view path, bool fallback) const {
  const rapidjson::Value* value = Lookup(path, Want::Boolean, false);
  return value ? value->GetBool() : fallback;
}

}  // namespace sandtray
