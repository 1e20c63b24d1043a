#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace sandtray {

// Reading JSON text that comes from outside the process (host parameters, settings, scene and
// prefab documents, data assets, bundle metadata, timelines, server texts).
//
// Every such text goes through ReadJson (a document) or ReadJsonEvents (a SAX handler). Both
// parse iteratively, so the reader itself never recurses, and refuse a text whose arrays and
// objects nest deeper than kJsonMaxDepth. Code that walks a parsed document recursively (scene
// readers, masking, Accept into a writer, deep copies) may therefore rely on at most
// kJsonMaxDepth nested levels. Stateless; any thread.

// The deepest nesting of arrays and objects accepted: the top-level array or object is level 1.
inline constexpr std::size_t kJsonMaxDepth = 512;

// Why a text could not be read, and where.
struct JsonError {
  std::string what;          // rapidjson's English text, or "nested deeper than 512 levels"
  std::size_t offset = 0;    // byte offset into the text
  std::size_t line = 1;      // from 1
  std::size_t column = 1;    // from 1, in bytes

  // "<what> (line L, column C)".
  std::string Describe() const;
};

// "null", "a boolean", "an object", "an array", "a text" or "a number".
const char* JsonKindName(const rapidjson::Value& value);

// Line and column, both from 1, of a byte offset into `text` (a parse error's offset).
std::pair<std::size_t, std::size_t> LineAndColumn(std::string_view text, std::size_t offset);

namespace json_text_detail {

// Forwards SAX events to `Handler` and stops the reader at the first array or object that
// would open level kJsonMaxDepth + 1, remembering where it was.
//
// With `kConvertNumbers` the reader delivers numbers as text and they are converted here with
// std::from_chars (correctly rounded) into the events the reader would give: RapidJSON 1.1's
// own full-precision conversion reads a zero with a fraction and a large negative exponent
// ("0.0e-300") as a number far from zero.
template <class Handler, class Stream, bool kConvertNumbers = false>
class DepthLimit {
 public:
  using Ch = char;
  DepthLimit(Handler& handler, const Stream& stream) : m_handler(handler), m_stream(stream) {}

  bool Null() { return m_handler.Null(); }
  bool Bool(bool b) { return m_handler.Bool(b); }
  bool Int(int i) { return m_handler.Int(i); }
  bool Uint(unsigned u) { return m_handler.Uint(u); }
  bool Int64(std::int64_t i) { return m_handler.Int64(i); }
  bool Uint64(std::uint64_t u) { return m_handler.Uint64(u); }
  bool Double(double d) { return m_handler.Double(d); }
  bool RawNumber(const Ch* s, rapidjson::SizeType n, bool copy) {
    if constexpr (kConvertNumbers) {
      return Number(std::string_view(s, n));
    } else {
      return m_handler.RawNumber(s, n, copy);
    }
  }
  bool String(const Ch* s, rapidjson::SizeType n, bool copy) { return m_handler.String(s, n, copy); }
  bool Key(const Ch* s, rapidjson::SizeType n, bool copy) { return m_handler.Key(s, n, copy); }
  bool StartObject() { return Open() && m_handler.StartObject(); }
  bool EndObject(rapidjson::SizeType members) {
    --m_depth;
    return m_handler.EndObject(members);
  }
  bool StartArray() { return Open() && m_handler.StartArray(); }
  bool EndArray(rapidjson::SizeType elements) {
    --m_depth;
    return m_handler.EndArray(elements);
  }

  bool exceeded() const { return m_exceeded; }
  // A number beyond the range of double stopped the reader (kConvertNumbers only).
  bool too_big() const { return m_too_big; }
  // The opening bracket of the level that was too deep.
  std::size_t exceeded_at() const { return m_exceeded_at; }

 private:
  bool Open() {
    if (++m_depth <= kJsonMaxDepth) return true;
    m_exceeded = true;
    // The iterative reader reports a bracket before it takes it from the stream.
    m_exceeded_at = m_stream.Tell();
    return false;
  }

  // `text` is a JSON number as the reader checked it: "-"? digits ("." digits)? ([eE] [+-]? digits)?
  bool Number(std::string_view text) {
    const bool minus = text.front() == '-';
    if (text.find_first_of(".eE") == std::string_view::npos) {
      const std::string_view digits = text.substr(minus ? 1 : 0);
      std::uint64_t magnitude = 0;
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
      if (ec == std::errc() && end == digits.data() + digits.size()) {
        if (!minus) {
          return magnitude <= std::numeric_limits<unsigned>::max() ? m_handler.Uint(static_cast<unsigned>(magnitude))
                                                                   : m_handler.Uint64(magnitude);
        }
        if (magnitude <= std::uint64_t{1} << 31) return m_handler.Int(static_cast<int>(-static_cast<std::int64_t>(magnitude)));
        if (magnitude <= std::uint64_t{1} << 63) return m_handler.Int64(static_cast<std::int64_t>(~magnitude + 1));
      }
      // Beyond 64 bits: read as a double, as the reader does.
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
      // Too small reads as zero (or the nearest subnormal); too large cannot be stored.
      value = std::strtod(std::string(text).c_str(), nullptr);
      if (std::isinf(value)) {
        m_too_big = true;
        return false;
      }
    } else if (ec != std::errc()) {
      return false;
    }
    return m_handler.Double(value);
  }

  Handler& m_handler;
  const Stream& m_stream;
  std::size_t m_depth = 0;
  bool m_too_big = false;
  bool m_exceeded = false;
  std::size_t m_exceeded_at = 0;
};

JsonError MakeError(std::string_view text, std::string what, std::size_t offset);
JsonError DepthError(std::string_view text, std::size_t offset);

}  // namespace json_text_detail

// Feeds the SAX events of `text` to `handler` (rapidjson's Handler concept) with the reader
// flags `kFlags` (iterative parsing is always added). True when the whole text was read; false
// with `error` set when it is not JSON, nests deeper than kJsonMaxDepth, or the handler stopped
// (rapidjson's "Terminate parsing due to Handler error." at the handler's offset). A NUL
// character is refused wherever it is: the reader would take it for the end of the text.
//
// `stream` reads `text` from its start (rapidjson's Stream concept; its Tell() is the byte
// offset into `text`), for handlers that need to see where the reader is.
template <unsigned kFlags, class Stream, class Handler>
bool ReadJsonStream(std::string_view text, Stream& stream, Handler& handler, JsonError& error) {
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    error = json_text_detail::MakeError(text, "the text contains a NUL character", nul);
    return false;
  }
  // Full precision is given by converting the numbers here (see DepthLimit), unless the handler
  // takes them as text anyway.
  constexpr bool kConvert = (kFlags & rapidjson::kParseFullPrecisionFlag) && !(kFlags & rapidjson::kParseNumbersAsStringsFlag);
  constexpr unsigned kReaderFlags =
      (kConvert ? (kFlags & ~rapidjson::kParseFullPrecisionFlag) | rapidjson::kParseNumbersAsStringsFlag : kFlags) |
      rapidjson::kParseIterativeFlag;
  json_text_detail::DepthLimit<Handler, Stream, kConvert> limited(handler, stream);
  rapidjson::Reader reader;
  const rapidjson::ParseResult result = reader.Parse<kReaderFlags>(stream, limited);
  if (!result.IsError()) return true;
  if (limited.exceeded()) {
    error = json_text_detail::DepthError(text, limited.exceeded_at());
  } else if (limited.too_big()) {
    // The reader stops just after the number.
    error = json_text_detail::MakeError(text, rapidjson::GetParseError_En(rapidjson::kParseErrorNumberTooBig), result.Offset());
  } else {
    error = json_text_detail::MakeError(text, rapidjson::GetParseError_En(result.Code()), result.Offset());
  }
  return false;
}

// ReadJsonStream over `text` itself; a UTF-8 byte order mark at the start is skipped.
template <unsigned kFlags = rapidjson::kParseDefaultFlags, class Handler>
bool ReadJsonEvents(std::string_view text, Handler& handler, JsonError& error) {
  rapidjson::MemoryStream bytes(text.data(), text.size());
  rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(bytes);
  return ReadJsonStream<kFlags>(text, stream, handler, error);
}

// Parses `text` into `document` (replacing what it held) with the reader flags `kFlags`, e.g.
// rapidjson::kParseFullPrecisionFlag. False with `error` set, and `document` null, when the
// text is not JSON or nests deeper than kJsonMaxDepth.
template <unsigned kFlags = rapidjson::kParseDefaultFlags>
bool ReadJson(std::string_view text, rapidjson::Document& document, JsonError& error) {
  bool ok = false;
  auto generate = [&](rapidjson::Document& handler) {
    ok = ReadJsonEvents<kFlags>(text, handler, error);
    return ok;
  };
  document.SetNull();
  document.Populate(generate);
  if (!ok) document.SetNull();
  return ok;
}

}  // namespace sandtray
