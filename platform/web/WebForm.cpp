#include "platform/web/WebForm.h"

#include <algorithm>
#include <cctype>
#include <random>

namespace sandtray {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

std::string RandomBoundary() {
  static constexpr char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::random_device device;
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof(kChars)) - 2);
  std::string boundary = "----sandtray-form-";
  for (int i = 0; i < 32; ++i) boundary += kChars[pick(device)];
  return boundary;
}

// Quoted names in part headers: a quote and line breaks are percent-encoded so that a name can
// neither end the quoted string nor add a header line.
std::string QuoteSafe(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '"') {
      out += "%22";
    } else if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else {
      out += c;
    }
  }
  return out;
}

// A MIME type may not break the part's header line.
std::string HeaderSafe(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

void Append(std::vector<std::uint8_t>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

WebForm::WebForm() = default;

void WebForm::AddField(std::string name, std::string value) {
  m_parts.push_back({std::move(name), std::vector<std::uint8_t>(value.begin(), value.end()), {}, {}});
}

void WebForm::AddBinaryData(std::string name, std::vector<std::uint8_t> data, std::string file_name,
                            std::string mime_type) {
  if (file_name.empty()) file_name = "file.dat";
  m_parts.push_back({std::move(name), std::move(data), std::move(file_name), std::move(mime_type)});
  m_has_file = true;
}

bool WebForm::isMultipart() const { return m_has_file; }

std::string WebForm::contentType() const {
  if (!m_has_file) return "application/x-www-form-urlencoded";
  if (m_boundary.empty()) {
    do {
      m_boundary = RandomBoundary();
    } while (BoundaryOccursInParts());
  }
  return "multipart/form-data; boundary=" + m_boundary;
}

std::vector<std::uint8_t> WebForm::data() const {
  std::vector<std::uint8_t> out;
  if (!m_has_file) {
    bool first = true;
    for (auto& part : m_parts) {
      if (!first) out.push_back('&');
      first = false;
      Append(out, EscapeFormText(part.name));
      out.push_back('=');
      Append(out, EscapeFormText(std::string_view(reinterpret_cast<const char*>(part.data.data()), part.data.size())));
    }
    return out;
  }
  contentType();  // chooses the boundary
  for (auto& part : m_parts) {
    Append(out, "--" + m_boundary + "\r\n");
    Append(out, "Content-Disposition: form-data; name=\"" + QuoteSafe(part.name) + "\"");
    if (!part.file_name.empty()) {
      Append(out, "; filename=\"" + QuoteSafe(part.file_name) + "\"\r\n");
      Append(out, "Content-Type: " + HeaderSafe(part.mime_type));
    }
    Append(out, "\r\n\r\n");
    out.insert(out.end(), part.data.begin(), part.data.end());
    Append(out, "\r\n");
  }
  Append(out, "--" + m_boundary + "--\r\n");
  return out;
}

std::string WebForm::EscapeFormText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '*' || c == '-' || c == '.' || c == '_') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0f];
    }
  }
  return out;
}

std::string WebForm::EncodeFields(const FormFields& fields) {
  std::string out;
  for (auto& [name, value] : fields) {
    if (!out.empty()) out += '&';
    out += EscapeFormText(name);
    out += '=';
    out += EscapeFormText(value);
  }
  return out;
}

bool WebForm::BoundaryOccursInParts() const {
  for (auto& part : m_parts) {
    auto found = std::search(part.data.begin(), part.data.end(), m_boundary.begin(), m_boundary.end());
    if (found != part.data.end()) return true;
  }
  return false;
}

}  // namespace sandtray
