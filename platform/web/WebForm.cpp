/*
 * Collects form parts in order and encodes them in one of two ways. Text fields alone go through
 * data(), which joins escaped pairs into one string; adding a file switches the form for good to
 * BuildMime, which makes one curl part for each stored part. Callers choose between them by
 * isMultipart().
 */
#include "platform/web/WebForm.h"

#include <stdexcept>

#include <curl/curl.h>

namespace sandtray {

WebForm::WebForm() = default;

void WebForm::AddField(std::string name, std::string value) {
  m_parts.push_back({std::move(name), std::vector<std::uint8_t>(value.begin(), value.end()), {}, {}});
}

void WebForm::AddBinaryData(std::string name, std::vector<std::uint8_t> data, std::string file_name,
                            std::string mime_type) {
  // An empty file name marks a text field in BuildMime, so a file part must have one.
  if (file_name.empty()) file_name = "file.dat";
  m_parts.push_back({std::move(name), std::move(data), std::move(file_name), std::move(mime_type)});
  m_has_file = true;
}

bool WebForm::isMultipart() const { return m_has_file; }

std::string WebForm::contentType() const {
  return m_has_file ? "multipart/form-data" : "application/x-www-form-urlencoded";
}

std::vector<std::uint8_t> WebForm::data() const {
  if (m_has_file)
    throw std::logic_error("WebForm::data: a form with files is multipart; its body is built when it is sent");
  FormFields fields;
  for (auto& part : m_parts) fields.emplace_back(part.name, std::string(part.data.begin(), part.data.end()));
  std::string encoded = EncodeFields(fields);
  return std::vector<std::uint8_t>(encoded.begin(), encoded.end());
}

curl_mime* WebForm::BuildMime(void* easy, std::string& error) const {
  curl_mime* mime = curl_mime_init(static_cast<CURL*>(easy));
  if (!mime) {
    error = "Cannot build the multipart form: curl_mime_init failed";
    return nullptr;
  }
  for (auto& part : m_parts) {
    // The type goes into a header line of the part, where a line break would start another header.
    // Text fields have an empty type and pass.
    for (char c : part.mime_type) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
        error = "Cannot build the multipart form: the MIME type of part '" + part.name +
                "' contains a line break or another control character";
        // Freeing the mime handle also frees the parts already added to it.
        curl_mime_free(mime);
        return nullptr;
      }
    }
    curl_mimepart* field = curl_mime_addpart(mime);
    CURLcode code = field ? curl_mime_name(field, part.name.c_str()) : CURLE_OUT_OF_MEMORY;
    if (code == CURLE_OK)
      code = curl_mime_data(field, reinterpret_cast<const char*>(part.data.data()), part.data.size());
    if (code == CURLE_OK && !part.file_name.empty()) code = curl_mime_filename(field, part.file_name.c_str());
    if (code == CURLE_OK && !part.file_name.empty()) code = curl_mime_type(field, part.mime_type.c_str());
    if (code != CURLE_OK) {
      error = "Cannot build the multipart form (part '" + part.name + "'): " + curl_easy_strerror(code);
      curl_mime_free(mime);
      return nullptr;
    }
  }
  return mime;
}

std::string WebForm::EscapeFormText(std::string_view text) {
  char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
  if (!escaped) throw std::bad_alloc();
  std::string out;
  // Form encoding writes a space as "+"; curl writes "%20", which is the only "%20" it writes.
  for (const char* c = escaped; *c; ++c) {
    // A literal "%" was escaped to "%25", so "a b%20" arrives as "a%20b%2520" and leaves as
    // "a+b%2520".
    if (c[0] == '%' && c[1] == '2' && c[2] == '0') {
      out += '+';
      c += 2;
    } else {
      out += *c;
    }
  }
  curl_free(escaped);
  return out;
}

std::string WebForm::EncodeFields(const FormFields& fields) {
  std::string out;
  for (auto& [name, value] : fields) {
    // Each pair writes at least "=", so out is empty only before the first pair, even when names
    // and values are empty.
    if (!out.empty()) out += '&';
    out += EscapeFormText(name);
    out += '=';
    out += EscapeFormText(value);
  }
  return out;
}

}  // namespace sandtray
