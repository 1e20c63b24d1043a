#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

namespace sandtray {

// The engine's settings: one JSON object, read once when the engine starts (from the C
// interface's `settings_json` or the program's settings file) and kept for the engine's run.
// Every subsystem reads its keys here; nothing else parses the settings text.
//
//   if (auto base = Settings::Current().GetString("content.releaseBase")) Use(*base);
//   const std::int64_t cap = Settings::Current().GetInt("download.byteCap", 512 << 20);
//
// Keys are dotted paths from the top-level object ("content.releaseBase" is the member
// "releaseBase" of the object "content"); a member whose name holds a dot cannot be addressed.
//
// Lookups never throw. GetX(path) returns an empty value for a key that is missing or of the
// wrong JSON type (also when a part of the path is not an object) and logs a warning naming the
// key and what was wrong, once per key for the engine's run. GetX(path, fallback), for keys
// with a default, returns the fallback silently when the key is missing and logs a wrong type
// the same way. Log lines and errors name keys and JSON kinds only, never a value: values may
// be secrets. Validation of a value (its length, its range) is the caller's.
//
// A Settings is an immutable view (the whole document or one object inside it, from GetObject)
// sharing the parsed document; copies are cheap. Any thread.
class Settings {
 public:
  // An empty object.
  Settings();

  // Parses a settings text (ReadJson: iterative, at most kJsonMaxDepth levels). Empty, with
  // `error` saying what was wrong and where, when the text is not JSON or its top level is not
  // an object. The error has no subject, for the caller to put its own in front ("settings_json
  // " + error): "is not valid JSON: <why> (line L, column C)" or "must be a JSON object, found
  // an array".
  static std::optional<Settings> Parse(std::string_view text, std::string& error);
  // The running engine's settings; an empty object, with a warning logged once, when no engine
  // runs.
  static const Settings& Current();

  // Typed lookups by dotted path (see above). GetInt takes whole numbers only, also when
  // written with a fraction or exponent ("2.0", "1e3"), within the range of std::int64_t;
  // GetDouble takes any number.
  std::optional<std::string> GetString(std::string_view path) const;
  std::optional<std::int64_t> GetInt(std::string_view path) const;
  std::optional<double> GetDouble(std::string_view path) const;
  std::optional<bool> GetBool(std::string_view path) const;
  // The object at `path` as a view; its keys are read relative to it and named in full in log
  // lines. The empty path is this object.
  std::optional<Settings> GetObject(std::string_view path) const;

  std::string GetString(std::string_view path, std::string_view fallback) const;
  std::int64_t GetInt(std::string_view path, std::int64_t fallback) const;
  double GetDouble(std::string_view path, double fallback) const;
  bool GetBool(std::string_view path, bool fallback) const;

  // The raw value at `path`, or null when missing; never logs. For callers that check a key's
  // form themselves (the program's settings file reports a mistyped key as an error).
  const rapidjson::Value* Find(std::string_view path) const;
  // The full dotted name of `path` below this view ("content" view, "releaseBase" path:
  // "content.releaseBase").
  std::string KeyName(std::string_view path) const;

 private:
  struct Document;
  Settings(std::shared_ptr<const Document> document, const rapidjson::Value* root, std::string prefix);

  enum class Want { Text, Whole, Number, Boolean, Object };
  // The value at `path` if it is of the wanted kind; else null, with a warning when `missing_warns`
  // or the key is present with the wrong kind.
  const rapidjson::Value* Lookup(std::string_view path, Want want, bool missing_warns) const;
  void WarnOnce(const std::string& key, const std::string& what) const;

  std::shared_ptr<const Document> m_document;
  const rapidjson::Value* m_root;  // inside m_document
  std::string m_prefix;            // the view's dotted path from the top, "" for the whole document
};

}  // namespace sandtray
