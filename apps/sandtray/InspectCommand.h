#pragma once

#include <iosfwd>
#include <string>

namespace sandtray {

struct InspectOptions {
  std::string file;
  bool json = false;        // JSON on the output instead of a table
  std::string to_binary;    // write the dependency file's records here in the binary form
  std::string to_text;      // ... or in the text form
};

// `sandtray inspect FILE`: shows what a dependency file (either form, told by its first bytes)
// or a bundle file holds.
//
// A dependency file prints one row per record in file order (full name, short name, kind, hash,
// main asset, dependencies; a dependency the file does not list is marked "(missing)"), then its
// short-name index size; a bundle prints its form and one row per asset (name, format, size).
// With `json` the same as one JSON object. With to_binary or to_text the dependency file's
// records (those in effect: a full name listed twice keeps its last record) are written in that
// form, replacing the target whole, and a line says so.
//
// Exit codes: 0 done; 1 the file cannot be read, is damaged (the message names where) or is
// neither kind, or the converted file cannot be written; 2 conflicting options (checked by the
// caller) or a conversion asked of a bundle.
class InspectCommand {
 public:
  explicit InspectCommand(InspectOptions options) : m_options(std::move(options)) {}
  int Execute(std::ostream& out, std::ostream& err);

 private:
  int InspectDependencies(const std::string& bytes, std::ostream& out, std::ostream& err);
  int InspectBundle(std::ostream& out, std::ostream& err);

  InspectOptions m_options;
};

}  // namespace sandtray
