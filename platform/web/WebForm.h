#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sandtray {

// Form fields in the order they are sent.
using FormFields = std::vector<std::pair<std::string, std::string>>;

// A form to post: text fields and, optionally, files.
//
// A form with text fields only is encoded as application/x-www-form-urlencoded; once it holds a
// file it is encoded as multipart/form-data with a boundary chosen for it. Parts keep the order
// in which they were added.
class WebForm {
 public:
  WebForm();

  void AddField(std::string name, std::string value);
  void AddBinaryData(std::string name, std::vector<std::uint8_t> data, std::string file_name = "file.dat",
                     std::string mime_type = "application/octet-stream");

  bool isMultipart() const;
  // The "Content-Type" header value for data() (with the boundary for a multipart form).
  std::string contentType() const;
  // The encoded body.
  std::vector<std::uint8_t> data() const;

  // HTML-form encoding of one name or value: letters, digits and "*-._" stay, a space becomes
  // "+", every other byte is "%XX".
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

  bool BoundaryOccursInParts() const;

  std::vector<Part> m_parts;
  bool m_has_file = false;
  mutable std::string m_boundary;
};

}  // namespace sandtray
