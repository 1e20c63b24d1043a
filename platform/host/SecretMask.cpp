/*
 * Replaces the values of secret members in JSON text by a fixed mask. The text runs through a JSON
 * reader whose events drive Writer; it copies them to an output buffer, and after a secret key it
 * writes the mask and swallows the events of the real value. Apply and ApplyToJson differ in what
 * they return for text that cannot be read. The name list is an immutable snapshot swapped under a
 * lock, so work in progress keeps the list it started with.
 */
#include "platform/host/SecretMask.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "platform/runtime/JsonText.h"

namespace sandtray {
namespace {

using Parts = std::vector<std::string>;

std::mutex g_parts_lock;
// Starts as an empty list, not null, so readers can dereference it unchecked. A change installs a
// new list and leaves the old one to those still holding it.
std::shared_ptr<const Parts> g_parts = std::make_shared<const Parts>();

std::shared_ptr<const Parts> CurrentParts() {
  std::lock_guard guard(g_parts_lock);
  return g_parts;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Tries each start position in turn; `lower_part` must already be lower case, since the name alone
// is folded. "appSecret" with "secret" fails at 0, 1 and 2 and matches at 3. An empty part would
// match every name, which is why SetNameParts drops them.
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

// The reader's outcome over a text: the writer's masked JSON, or why it could not be read.
struct Read {
  SecretMask::Writer writer;
  bool container = false;  // the text is an object or array
  std::string error;       // empty when the text was read
};

// Reads `text` iteratively (no recursion, whatever the depth) into `read.writer`.
void ReadText(std::string_view text, Read& read) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  read.container = first != std::string_view::npos && (text[first] == '{' || text[first] == '[');
  JsonError error;
  // Numbers arrive as their source text and go out the same way, so 1.10 does not turn into 1.1.
  // After an error the writer may hold a partial document, so callers must test `error` before
  // using it.
  if (ReadJsonEvents<rapidjson::kParseNumbersAsStringsFlag>(text, read.writer, error)) return;
  read.error = error.what + " at offset " + std::to_string(error.offset);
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
  Read read;
  ReadText(text, read);
  // The original text goes back unless a document was read without error and had something masked,
  // so one without secrets keeps its own spacing.
  if (!read.error.empty() || !read.container || !read.writer.masked()) return std::string(text);
  return read.writer.Take();
}

std::string SecretMask::ApplyToJson(std::string_view text) {
  if (text.empty()) return {};
  Read read;
  ReadText(text, read);
  if (!read.error.empty())
    return "(" + std::to_string(text.size()) + " bytes, not readable JSON: " + read.error + ")";
  // No container test is needed: a bare value such as 12 has no members, so nothing is masked and
  // the text returns as it was.
  return read.writer.masked() ? read.writer.Take() : std::string(text);
}

// ---- Writer -------------------------------------------------------------------------------------

struct SecretMask::Writer::State {
  std::shared_ptr<const Parts> parts = CurrentParts();
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> out{buffer};
  bool skip_value = false;   // the next value belongs to a secret member
  std::size_t skipping = 0;  // open containers of a secret member's value being left out
  bool masked = false;

  // True when the event is part of a secret value and is to be left out.
  bool Skipped(bool opens, bool closes) {
    // Traced for {"secret":{"a":[1]}}: the key sets skip_value, the object's start turns it into
    // skipping = 1, the array raises it to 2, the array's end lowers it to 1 and the object's end
    // to 0. The outer end then finds both clear and is written, giving {"secret":"***"}.
    if (skipping > 0) {
      if (opens) ++skipping;
      if (closes) --skipping;
      return true;
    }
    if (!skip_value) return false;
    skip_value = false;
    if (opens) skipping = 1;
    return true;
  }
  bool Close() { return Skipped(false, true); }
};

SecretMask::Writer::Writer() : m_state(std::make_unique<State>()) {}
SecretMask::Writer::~Writer() = default;

// Returning true tells the reader to go on, so a left-out event reports success just as a written
// one does.
bool SecretMask::Writer::Null() { return m_state->Skipped(false, false) || m_state->out.Null(); }
bool SecretMask::Writer::Bool(bool b) { return m_state->Skipped(false, false) || m_state->out.Bool(b); }
bool SecretMask::Writer::Int(int i) { return m_state->Skipped(false, false) || m_state->out.Int(i); }
bool SecretMask::Writer::Uint(unsigned i) { return m_state->Skipped(false, false) || m_state->out.Uint(i); }
bool SecretMask::Writer::Int64(std::int64_t i) { return m_state->Skipped(false, false) || m_state->out.Int64(i); }
bool SecretMask::Writer::Uint64(std::uint64_t i) { return m_state->Skipped(false, false) || m_state->out.Uint64(i); }
bool SecretMask::Writer::Double(double d) { return m_state->Skipped(false, false) || m_state->out.Double(d); }

bool SecretMask::Writer::RawNumber(const char* text, unsigned length, bool) {
  // RawValue, not the writer's RawNumber, which would put the number in quotes.
  return m_state->Skipped(false, false) || m_state->out.RawValue(text, length, rapidjson::kNumberType);
}

bool SecretMask::Writer::String(const char* text, unsigned length, bool copy) {
  return m_state->Skipped(false, false) || m_state->out.String(text, length, copy);
}

bool SecretMask::Writer::Key(const char* text, unsigned length, bool copy) {
  State& state = *m_state;
  if (state.skipping > 0) return true;
  if (!state.out.Key(text, length, copy)) return false;
  if (!IsSecret(*state.parts, std::string_view(text, length))) return true;
  // The mask is written at once in place of the value; the reader's next event starts the real
  // value, which skip_value then drops.
  state.masked = true;
  state.skip_value = true;
  return state.out.String(kMask);
}

// Opening and closing: true when left out.
bool SecretMask::Writer::StartObject() { return m_state->Skipped(true, false) || m_state->out.StartObject(); }
bool SecretMask::Writer::EndObject(unsigned count) { return m_state->Close() || m_state->out.EndObject(count); }
bool SecretMask::Writer::StartArray() { return m_state->Skipped(true, false) || m_state->out.StartArray(); }
bool SecretMask::Writer::EndArray(unsigned count) { return m_state->Close() || m_state->out.EndArray(count); }

bool SecretMask::Writer::masked() const { return m_state->masked; }

// Copies the buffer and leaves it as it is, so a second call returns the same text. The result is
// a whole document only after the reader has finished without error.
std::string SecretMask::Writer::Take() {
  return std::string(m_state->buffer.GetString(), m_state->buffer.GetSize());
}

}  // namespace sandtray
