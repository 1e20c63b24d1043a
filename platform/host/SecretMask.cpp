#include "platform/host/SecretMask.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace sandtray {
namespace {

using Parts = std::vector<std::string>;

std::mutex g_parts_lock;
std::shared_ptr<const Parts> g_parts = std::make_shared<const Parts>();

std::shared_ptr<const Parts> CurrentParts() {
  std::lock_guard guard(g_parts_lock);
  return g_parts;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ContainsIgnoringCase(std::string_view name, std::string_view lower_part) {
  if (lower_part.size() > name.size()) return false;
  for (std::size_t at = 0; at + lower_part.size() <= name.size(); ++at) {
    std::size_t i = 0;
    while (i < lower_part.size() && LowerAscii(name[at + i]) == lower_part[i]) ++i;
    if (i == lower_part.size()) return true;
  }
  return false;
}

bool IsSecret(const Parts& parts, std::string_view name) {
  return std::any_of(parts.begin(), parts.end(),
                     [&](const std::string& part) { return ContainsIgnoringCase(name, part); });
}

// Forwards the reader's events to the document and stops the reading beyond kMaxDepth, so that
// neither the document's nor the writer's recursion can run out of stack.
class DepthLimit {
 public:
  explicit DepthLimit(rapidjson::Document& document) : m_document(document) {}

  bool Null() { return m_document.Null(); }
  bool Bool(bool b) { return m_document.Bool(b); }
  bool Int(int i) { return m_document.Int(i); }
  bool Uint(unsigned i) { return m_document.Uint(i); }
  bool Int64(std::int64_t i) { return m_document.Int64(i); }
  bool Uint64(std::uint64_t i) { return m_document.Uint64(i); }
  bool Double(double d) { return m_document.Double(d); }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool copy) {
    return m_document.RawNumber(text, length, copy);
  }
  bool String(const char* text, rapidjson::SizeType length, bool copy) { return m_document.String(text, length, copy); }
  bool Key(const char* text, rapidjson::SizeType length, bool copy) { return m_document.Key(text, length, copy); }
  bool StartObject() { return Open() && m_document.StartObject(); }
  bool EndObject(rapidjson::SizeType count) { return Close() && m_document.EndObject(count); }
  bool StartArray() { return Open() && m_document.StartArray(); }
  bool EndArray(rapidjson::SizeType count) { return Close() && m_document.EndArray(count); }

  bool too_deep() const { return m_too_deep; }

 private:
  bool Open() {
    if (++m_depth <= SecretMask::kMaxDepth) return true;
    m_too_deep = true;
    return false;
  }
  bool Close() {
    --m_depth;
    return true;
  }

  rapidjson::Document& m_document;
  std::size_t m_depth = 0;
  bool m_too_deep = false;
};

struct Parsed {
  rapidjson::Document document;
  std::string error;  // empty when the text was read
};

// Reads `text` iteratively with the depth limit.
void Parse(std::string_view text, Parsed& parsed) {
  // The reader takes a NUL character for the end of the text, which would hide what follows it.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    parsed.error = "a NUL character at offset " + std::to_string(nul);
    return;
  }
  constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseFullPrecisionFlag;
  std::optional<rapidjson::ParseResult> result;
  bool too_deep = false;
  auto generator = [&](rapidjson::Document& document) {
    rapidjson::MemoryStream stream(text.data(), text.size());
    DepthLimit limit(document);
    rapidjson::Reader reader;
    result = reader.Parse<kFlags>(stream, limit);
    too_deep = limit.too_deep();
    return !result->IsError();
  };
  parsed.document.Populate(generator);
  if (!result->IsError()) return;
  parsed.error = too_deep ? "nested deeper than " + std::to_string(SecretMask::kMaxDepth) + " levels"
                          : std::string(rapidjson::GetParseError_En(result->Code()));
  parsed.error += " at offset " + std::to_string(result->Offset());
}

// Masks in place; true when something was masked. The depth is bounded by DepthLimit.
bool MaskValue(const Parts& parts, rapidjson::Value& value, rapidjson::Document::AllocatorType& allocator) {
  bool masked = false;
  if (value.IsObject()) {
    for (auto& member : value.GetObject()) {
      std::string_view name(member.name.GetString(), member.name.GetStringLength());
      if (IsSecret(parts, name)) {
        member.value.SetString(SecretMask::kMask, allocator);
        masked = true;
      } else {
        masked = MaskValue(parts, member.value, allocator) || masked;
      }
    }
  } else if (value.IsArray()) {
    for (auto& item : value.GetArray()) masked = MaskValue(parts, item, allocator) || masked;
  }
  return masked;
}

std::string Masked(std::string_view text, Parsed& parsed) {
  const auto parts = CurrentParts();
  if (!MaskValue(*parts, parsed.document, parsed.document.GetAllocator())) return std::string(text);
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  parsed.document.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace

void SecretMask::SetNameParts(std::vector<std::string> parts) {
  std::erase_if(parts, [](const std::string& part) { return part.empty(); });
  for (std::string& part : parts)
    for (char& c : part) c = LowerAscii(c);
  auto installed = std::make_shared<const Parts>(std::move(parts));
  std::lock_guard guard(g_parts_lock);
  g_parts = std::move(installed);
}

std::vector<std::string> SecretMask::NameParts() { return *CurrentParts(); }

bool SecretMask::IsSecretName(std::string_view member_name) { return IsSecret(*CurrentParts(), member_name); }

std::string SecretMask::Apply(std::string_view text) {
  Parsed parsed;
  Parse(text, parsed);
  if (!parsed.error.empty() || !(parsed.document.IsObject() || parsed.document.IsArray())) return std::string(text);
  return Masked(text, parsed);
}

std::string SecretMask::ApplyToJson(std::string_view text) {
  if (text.empty()) return {};
  Parsed parsed;
  Parse(text, parsed);
  if (!parsed.error.empty())
    return "(" + std::to_string(text.size()) + " bytes, not readable JSON: " + parsed.error + ")";
  return Masked(text, parsed);
}

}  // namespace sandtray
