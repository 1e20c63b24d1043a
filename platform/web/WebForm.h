#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

typedef struct curl_mime curl_mime;

namespace sandtray {

// Form fields in the order they are sent.
using FormFields = std::vector<std::pair<std::string, std::string>>;

// A form to post: text fields and, optionally, files.
//
// A form with text fields only is encoded as application/x-www-form-urlencoded; once it holds a
// file it is sent as multipart/form-data, built by curl when the request is sent (curl chooses
// the boundary and quotes the names). Parts keep the order in which they were added.
class WebForm {
 public:
  WebForm();

  void AddField(std::string name, std::string value);
  void AddBinaryData(std::string name, std::vector<std::uint8_t> data, std::string file_name = "file.dat",
                     std::string mime_type = "application/octet-stream");

  bool isMultipart() const;
  // "application/x-www-form-urlencoded", or "multipart/form-data" (the header curl sends adds
  // the boundary).
  std::string contentType() const;
  // The url-encoded body of a form without files. Throws std::logic_error for a multipart form,
  // whose body is built only when it is sent (BuildMime).
  std::vector<std::uint8_t> data() const;
  // The multipart body as curl parts for the transfer `easy`; null with `error` when curl
  // cannot build it. The caller frees it with curl_mime_free after the transfer.
  curl_mime* BuildMime(void* easy, std::string& error) const;

  // HTML-form encoding of one name or value (curl_easy_escape): letters, digits and "-._~"
  // stay, a space becomes "+", every other byte is "%XX".
  static std::string EscapeFormText(std::string_view text);
  // "name=value&name=value" of the fields, each side encoded by EscapeFormText.
  static std::string EncodeFields(const FormFields& fields);

 private:
  struct Part {
    std::string name;
    std::vector<std::uint8_t> data;
    std::string file_name;  // empty for a text field
    std::string mime_type;
  };

  std::vector<Part> m_parts;
  bool m_has_file = false;
};

}  // namespace sandtray
