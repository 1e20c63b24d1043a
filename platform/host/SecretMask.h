#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sandtray {

// Hides secrets in host traffic before it is written where people read it (traces, consoles).
//
// A member is secret when its name contains one of the installed name parts, compared without
// regard to ASCII letter case ("secret" covers "appSecret", "AppSecret" and "app_secret"). The
// engine knows no names of its own: the list is empty until the code that owns the secrets
// installs its parts with SetNameParts (the module does so when it starts).
//
// Any thread: the list is swapped under a lock and each call works on its own copy.
class SecretMask {
 public:
  static constexpr const char* kMask = "***";

  // Replaces the list of secret name parts. Empty parts are dropped; the rest are kept in lower
  // case.
  static void SetNameParts(std::vector<std::string> parts);
  static std::vector<std::string> NameParts();

  // True when `member_name` contains an installed part, ignoring ASCII case.
  static bool IsSecretName(std::string_view member_name);

  // For texts that may or may not be JSON (messages to the host): when `text` is a JSON object
  // or array, the value of every secret member (at any depth, inside arrays too) is replaced by
  // "***" and the document is written back compactly. Any other text, and a document without
  // secret members, is returned unchanged.
  static std::string Apply(std::string_view text);

  // For texts that are meant to be JSON (host call arguments, the host's parameter text): as
  // Apply for readable JSON; empty text stays empty; text that is not readable JSON is never
  // shown, only described: "(N bytes, not readable JSON: <reason> at offset K)".
  static std::string ApplyToJson(std::string_view text);

  // Writes the events of a JSON reader (a rapidjson handler: forward each event to it) as compact
  // JSON with the value of every secret member replaced by "***", for code that reads a text once
  // for its own ends and needs its masked form from the same pass. Numbers arriving as RawNumber
  // (kParseNumbersAsStringsFlag) are written as they were. Fed through the shared JSON reader
  // (platform/runtime/JsonText.h), which stops at nesting beyond kJsonMaxDepth. The names in use
  // are those installed when it is made.
  class Writer {
   public:
    Writer();
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool Null();
    bool Bool(bool b);
    bool Int(int i);
    bool Uint(unsigned i);
    bool Int64(std::int64_t i);
    bool Uint64(std::uint64_t i);
    bool Double(double d);
    bool RawNumber(const char* text, unsigned length, bool copy);
    bool String(const char* text, unsigned length, bool copy);
    bool Key(const char* text, unsigned length, bool copy);
    bool StartObject();
    bool EndObject(unsigned count);
    bool StartArray();
    bool EndArray(unsigned count);

    // Whether a secret member was met.
    bool masked() const;
    // The JSON written so far.
    std::string Take();

   private:
    struct State;
    std::unique_ptr<State> m_state;
  };
};

}  // namespace sandtray
