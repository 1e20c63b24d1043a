/*
 * Turns the events of a run into lines of JSON in a file. Each event method builds one object in a
 * local buffer: Begin() writes the shared head, the method adds its own keys, Finish() closes the
 * object and WriteLine() puts it on disk. Free texts go through String(), which repairs their
 * UTF-8 first. The methods share the open file and the first error; once an error is set, lines
 * are dropped until Open() clears it.
 */
#include "apps/sandtray/TraceWriter.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "apps/sandtray/LaunchTracker.h"
#include "platform/host/HostChannel.h"
#include "platform/host/SecretMask.h"

namespace sandtray {
namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// The writer copies bytes above 0x7F as they are, so the text is repaired before it gets there.
// Passing the size keeps embedded null characters.
void String(JsonWriter& writer, const std::string& text) {
  const std::string valid = TraceWriter::ValidUtf8(text);
  writer.String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
}

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0 when it does not
// start with one (a stray continuation byte, a truncated sequence, an overlong form, a
// surrogate or a code point beyond U+10FFFF).
std::size_t SequenceLength(std::string_view text) {
  // Plain char may be signed, and then a byte such as 0xC3 would compare as negative; the cast
  // makes the range tests below work.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // Reads the first byte unchecked, so `text` must not be empty; the loop in ValidUtf8() sees to
  // that.
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII characters.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  // The size is tested first, so the second byte is not read past the end. For ED A0 80 the upper
  // limit is 0x9F, and A0 exceeds it, so the result is 0.
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

// Starts an event object with its time, frame and event name.
void Begin(JsonWriter& writer, const TraceMoment& at, const char* event) {
  writer.StartObject();
  writer.Key("time");
  writer.Double(at.time);
  writer.Key("frame");
  writer.Int64(at.frame);
  writer.Key("event");
  writer.String(event);
}

// Call it once, after the last key: the buffer holds a complete object only when EndObject() has
// run.
std::string Finish(JsonWriter& writer, rapidjson::StringBuffer& buffer) {
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace

std::string TraceWriter::ValidUtf8(std::string_view text) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = SequenceLength(text);
    if (length == 0) {
      out += kReplacement;
      // Skipping a single byte lets the scan pick up again at the next good character: E2 82 41
      // becomes two replacements followed by "A".
      text.remove_prefix(1);
    } else {
      out.append(text.substr(0, length));
      text.remove_prefix(length);
    }
  }
  return out;
}

TraceWriter::~TraceWriter() { Close(); }

bool TraceWriter::Open(const std::string& path, std::string& error) {
  // Closing comes before the error is cleared, because closing an earlier file may itself set an
  // error, which must not block the new one.
  Close();
  m_error.clear();
  m_path = path;
  // Binary mode keeps the line end a single "\n" on every platform.
  m_file = std::fopen(path.c_str(), "wb");
  if (!m_file) {
    error = "cannot write the trace file '" + path + "': " + std::strerror(errno);
    return false;
  }
  return true;
}

bool TraceWriter::Close() {
  if (m_file) {
    // fclose runs even after an earlier failure, so the file is released either way, but the first
    // reason is the one kept. The pointer is then cleared whatever fclose returned, since the
    // stream may not be used again; a second Close() just repeats the result.
    if (std::fclose(m_file) != 0 && m_error.empty())
      m_error = "the trace file '" + m_path + "' could not be closed: " + std::strerror(errno);
    m_file = nullptr;
  }
  return m_error.empty();
}

// Does nothing when no file is open, so the event methods may be called without tracing. The
// newline joins the text before the write so that line and end go out together.
void TraceWriter::WriteLine(const std::string& line) {
  if (!m_file || failed()) return;
  std::string whole = line + "\n";
  if (std::fwrite(whole.data(), 1, whole.size(), m_file) != whole.size() || std::fflush(m_file) != 0)
    m_error = "writing the trace file '" + m_path + "' failed: " + std::strerror(errno);
}

void TraceWriter::SceneLoaded(const TraceMoment& at, const std::string& scene) {
  // The writer keeps a pointer to the buffer, so the buffer is declared first and outlives it.
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  Begin(writer, at, "scene_loaded");
  writer.Key("scene");
  String(writer, scene);
  WriteLine(Finish(writer, buffer));
}

void TraceWriter::HostMessage(const TraceMoment& at, const std::string& text) {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  Begin(writer, at, "host_message");
  writer.Key("text");
  // Masking sees the original text; the UTF-8 repair in String() comes after it.
  String(writer, SecretMask::Apply(text));
  WriteLine(Finish(writer, buffer));
}

void TraceWriter::HostCallEvent(const TraceMoment& at, const HostCall& call) {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  Begin(writer, at, "host_call");
  writer.Key("object");
  String(writer, call.object);
  writer.Key("method");
  String(writer, call.method);
  writer.Key("argument");
  // Call arguments take the JSON form of the mask, unlike the plain text in HostMessage(). Object
  // and method names are written unmasked.
  String(writer, SecretMask::ApplyToJson(call.argument));
  WriteLine(Finish(writer, buffer));
}

void TraceWriter::Log(const TraceMoment& at, LogType level, const std::string& message, const std::string& context) {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  Begin(writer, at, "log");
  writer.Key("level");
  const auto name = LogTypeName(level);
  writer.String(name.data(), static_cast<rapidjson::SizeType>(name.size()));
  writer.Key("message");
  String(writer, message);
  // An empty context leaves the key out instead of writing an empty text.
  if (!context.empty()) {
    writer.Key("context");
    String(writer, context);
  }
  WriteLine(Finish(writer, buffer));
}

void TraceWriter::Summary(const TraceMoment& at, const TraceSummary& summary) {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  Begin(writer, at, "summary");
  writer.Key("scene");
  String(writer, summary.scene);
  writer.Key("frames");
  writer.Int64(summary.frames);
  writer.Key("objects");
  writer.Int64(summary.objects);
  writer.Key("routines");
  writer.Int64(summary.routines);
  writer.Key("routinesRunning");
  writer.Int64(summary.routines_running);
  writer.Key("hostMessages");
  writer.Int64(summary.host_messages);
  writer.Key("warnings");
  writer.Int64(summary.warnings);
  writer.Key("errors");
  writer.Int64(summary.errors);
  writer.Key("quit");
  writer.Bool(summary.quit);
  WriteLine(Finish(writer, buffer));
}

void TraceWriter::Launch(const TraceMoment& at, const std::string& product, const LaunchStep& step) {
  using Kind = LaunchStep::Kind;
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  Begin(writer, at, "launch");
  writer.Key("step");
  writer.String(LaunchStep::Name(step.kind));
  writer.Key("product");
  String(writer, product);
  if (!step.version.empty()) {
    writer.Key("version");
    String(writer, step.version);
  }
  // Network and Version steps leave the bundle out even when the step carries one.
  if (!step.bundle.empty() && step.kind != Kind::Network && step.kind != Kind::Version) {
    writer.Key("bundle");
    String(writer, step.bundle);
  }
  // Progress is written for these two kinds even when it is 0, so a missing key means that it does
  // not apply. A value of 0.33356 is scaled to 333.56, rounded to 334 and written as 0.334.
  if (step.kind == Kind::DownloadProgress || step.kind == Kind::Downloaded) {
    writer.Key("progress");
    // Three decimals: a float widened to double would show digits it never had.
    writer.Double(std::round(static_cast<double>(step.progress) * 1000.0) / 1000.0);
  }
  WriteLine(Finish(writer, buffer));
}

// Uses the same "launch" event name as Launch(), so a reader finds the outcome in the same series
// as the steps. `step` and `key` skip the UTF-8 repair and must already be valid; a null or empty
// `key` drops the pair.
void TraceWriter::LaunchEnd(const TraceMoment& at, const std::string& product, const char* step, const char* key,
                            const std::string& value) {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  Begin(writer, at, "launch");
  writer.Key("step");
  writer.String(step);
  writer.Key("product");
  String(writer, product);
  if (key != nullptr && *key != '\0') {
    writer.Key(key);
    String(writer, value);
  }
  WriteLine(Finish(writer, buffer));
}

void TraceWriter::ServerRequest(const TraceMoment& at, const std::string& line) {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  Begin(writer, at, "server_request");
  writer.Key("request");
  String(writer, line);
  WriteLine(Finish(writer, buffer));
}

}  // namespace sandtray
