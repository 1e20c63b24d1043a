/*
 * Reads one file whole, tells its kind from its first bytes and prints what it holds as an aligned
 * table or as one JSON object. Execute picks the path: content with a dependency form goes to
 * InspectDependencies, which can also convert it, and the bundle signature leads to InspectBundle,
 * which opens the file again by its path. Table rows are gathered as text before anything is
 * printed, because a column's width depends on each row. Listings go to `out`, failures to `err`,
 * and the return value is the exit code.
 */
#include "apps/sandtray/InspectCommand.h"

#include <algorithm>
#include <ostream>
#include <vector>

#include <fmt/format.h>
#include <rapidjson/ostreamwrapper.h>
#include <rapidjson/prettywriter.h>

#include "module/resources/AssetBundleDataBinaryWriter.h"
#include "module/resources/AssetBundleDataForm.h"
#include "module/resources/AssetBundleDataWriter.h"
#include "platform/assets/BundleArchive.h"

namespace sandtray {
namespace {

using JsonOut = rapidjson::PrettyWriter<rapidjson::OStreamWrapper>;

// Writes a whole member, key and text value. Lengths are passed explicitly because a string_view
// need not end in a null character.
void Key(JsonOut& w, std::string_view key, std::string_view value) {
  w.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
  w.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

// A kind that ToString has no name for is shown as its number, so a record with an unknown kind
// still prints something useful.
std::string KindText(AssetBundleExportType kind) {
  const std::string_view name = ToString(kind);
  return name.empty() ? std::to_string(static_cast<std::int32_t>(kind)) : std::string(name);
}

std::string FormatName(AssetFormat format) { return std::string(AssetDecoder::FormatName(format)); }

// Pads `text` to `width` display columns (one per UTF-8 character).
std::string Pad(const std::string& text, std::size_t width) {
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte letter such as
  // "é" counts as one column.
  std::size_t columns = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++columns;
  // Text that already fills the width is returned whole, never cut.
  return columns >= width ? text : text + std::string(width - columns, ' ');
}

// Works in two passes: the first finds the widest cell of each column, the second prints. Widths
// are counted as in Pad; if the two counts differed, the columns would drift apart.
void Table(std::ostream& out, const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths;
  for (auto& row : rows)
    for (std::size_t i = 0; i < row.size(); ++i) {
      std::size_t columns = 0;
      for (unsigned char c : row[i])
        if ((c & 0xC0) != 0x80) ++columns;
      // Rows may have different lengths; the list grows to the longest one, with new columns
      // starting at width 0.
      if (widths.size() <= i) widths.resize(i + 1);
      widths[i] = std::max(widths[i], columns);
    }
  for (auto& row : rows) {
    std::string line;
    // Each cell but the last is padded to its column width plus a gap of two, so a column whose
    // widest cell is "ASSET" takes 7 columns. The last cell stays unpadded, which avoids trailing
    // spaces.
    for (std::size_t i = 0; i < row.size(); ++i) line += (i + 1 < row.size() ? Pad(row[i], widths[i] + 2) : row[i]);
    out << line << "\n";
  }
}

}  // namespace

int InspectCommand::Execute(std::ostream& out, std::ostream& err) {
  std::string bytes;
  try {
    bytes = AssetBundleDataReader::ReadFileBytes(m_options.file);
  } catch (const AssetBundleDataError& e) {
    // The message names the file but leaves out the exception's own text.
    err << "sandtray inspect: " << m_options.file << ": cannot be read\n";
    return 1;
  }
  if (DetectAssetBundleDataForm(bytes) != AssetBundleDataForm::None) return InspectDependencies(bytes, out, err);
  // The signature is seven letters and the byte 0x1A, eight bytes in all; a shorter file cannot
  // match.
  if (bytes.starts_with(std::string_view("SNDBNDL\x1A", 8))) {
    // Refused before the bundle is opened, so the options error comes first even when the bundle
    // is also damaged.
    if (!m_options.to_binary.empty() || !m_options.to_text.empty()) {
      err << "sandtray inspect: " << m_options.file << ": --to-binary and --to-text convert dependency files, not bundles\n";
      return 2;
    }
    return InspectBundle(out, err);
  }
  err << "sandtray inspect: " << m_options.file
      << ": neither a dependency file (it would start with \"ABDT\" or \"ABDB\") nor a bundle\n";
  return 1;
}

// Parses first, then either converts or lists. A conversion returns before the listing, so `json`
// has no effect on it.
int InspectCommand::InspectDependencies(const std::string& bytes, std::ostream& out, std::ostream& err) {
  const AssetBundleDataForm form = DetectAssetBundleDataForm(bytes);
  std::unique_ptr<AssetBundleDataReader> reader;
  try {
    reader = ReadAssetBundleData(bytes);
  } catch (const AssetBundleDataError& e) {
    err << "sandtray inspect: " << m_options.file << ": damaged: " << e.what() << "\n";
    return 1;
  }
  const char* form_name = form == AssetBundleDataForm::Text ? "text" : "binary";
  // A file that yields no records must carry the exact signature of its form to count as an empty
  // dependency file. With at least one record the signature is not compared here.
  if (reader->records().empty() && !(form == AssetBundleDataForm::Text ? bytes.starts_with("ABDT") : bytes.starts_with("ABDB"))) {
    err << "sandtray inspect: " << m_options.file << ": starts with \"" << bytes.substr(0, 4)
        << "\", which is neither \"ABDT\" nor \"ABDB\"\n";
    return 1;
  }

  if (!m_options.to_binary.empty() || !m_options.to_text.empty()) {
    // If both targets were set, the binary one would win and the text one would be ignored; the
    // caller is expected to rule that out.
    const bool binary = !m_options.to_binary.empty();
    const std::string& target = binary ? m_options.to_binary : m_options.to_text;
    // Collecting the records and saving them share one handler, so either failure ends with code 1
    // and no "wrote" line.
    try {
      const auto records = reader->CurrentRecords();
      if (binary)
        AssetBundleDataBinaryWriter().Save(target, records);
      else
        AssetBundleDataWriter().Save(target, records);
      out << fmt::format("wrote {} records of {} ({} form) to {} ({} form)\n", records.size(), m_options.file,
                         form_name, target, binary ? "binary" : "text");
    } catch (const AssetBundleDataError& e) {
      err << "sandtray inspect: " << e.what() << "\n";
      return 1;
    }
    return 0;
  }

  // dependList runs parallel to dependencies. A dependency is missing when its slot is null or the
  // list is too short to have one, so the size is tested before the slot is read.
  auto dependencyText = [&](const AssetBundleData& record, std::size_t i) {
    return record.dependencies[i] + (record.dependList.size() > i && record.dependList[i] ? "" : " (missing)");
  };
  if (m_options.json) {
    rapidjson::OStreamWrapper stream(out);
    JsonOut w(stream);
    w.StartObject();
    Key(w, "file", m_options.file);
    Key(w, "form", form_name);
    w.Key("records");
    w.StartArray();
    for (auto& record : reader->records()) {
      w.StartObject();
      Key(w, "fullName", record->fullName);
      Key(w, "shortName", record->shortName);
      Key(w, "kind", KindText(record->compositeType));
      // The number is written beside the name, so a reader of the JSON can tell kinds apart
      // without knowing the names.
      w.Key("kindValue");
      w.Int(static_cast<std::int32_t>(record->compositeType));
      Key(w, "hash", record->hash);
      Key(w, "debugName", record->debugName);
      w.Key("dependencies");
      w.StartArray();
      for (auto& d : record->dependencies) w.String(d.data(), static_cast<rapidjson::SizeType>(d.size()));
      w.EndArray();
      w.Key("missingDependencies");
      w.StartArray();
      for (std::size_t i = 0; i < record->dependencies.size(); ++i)
        if (!(record->dependList.size() > i && record->dependList[i]))
          w.String(record->dependencies[i].data(), static_cast<rapidjson::SizeType>(record->dependencies[i].size()));
      w.EndArray();
      w.Key("replaced");
      // The lookup by full name gives the record in effect; a different address means this one was
      // superseded. For a name listed twice, the first record gives true and the last gives false.
      w.Bool(reader->GetAssetBundleInfo(record->fullName) != record.get());
      w.EndObject();
    }
    w.EndArray();
    w.Key("shortNames");
    w.StartObject();
    for (auto& [key, full] : reader->ShortNameIndex()) Key(w, key, full);
    w.EndObject();
    w.EndObject();
    out << "\n";
    return 0;
  }
  out << fmt::format("{}: dependency file, {} form, {} records\n", m_options.file, form_name, reader->infoMap.size());
  std::vector<std::vector<std::string>> rows{{"FULL NAME", "SHORT NAME", "KIND", "HASH", "MAIN ASSET", "DEPENDENCIES"}};
  for (auto& record : reader->records()) {
    // A lone "-" marks an empty list, so the cell is not mistaken for lost output.
    std::string deps = record->dependencies.empty() ? "-" : "";
    for (std::size_t i = 0; i < record->dependencies.size(); ++i)
      deps += (i ? ", " : "") + dependencyText(*record, i);
    const bool replaced = reader->GetAssetBundleInfo(record->fullName) != record.get();
    rows.push_back({record->fullName + (replaced ? " (replaced below)" : ""), record->shortName,
                    KindText(record->compositeType), record->hash.empty() ? "-" : record->hash, record->debugName, deps});
  }
  Table(out, rows);
  out << fmt::format("{} short-name keys\n", reader->ShortNameIndex().size());
  return 0;
}

// Takes no bytes from Execute: the archive is opened from the path, and a failure there is
// reported with the archive's own message and code 1.
int InspectCommand::InspectBundle(std::ostream& out, std::ostream& err) {
  BundleArchive::Error error;
  auto archive = BundleArchive::OpenFile(m_options.file, error);
  if (!archive) {
    err << "sandtray inspect: " << error.message << "\n";
    return 1;
  }
  const char* form = archive->form() == BundleForm::Download ? "download" : "runtime";
  if (m_options.json) {
    rapidjson::OStreamWrapper stream(out);
    JsonOut w(stream);
    w.StartObject();
    Key(w, "file", m_options.file);
    Key(w, "kind", "bundle");
    Key(w, "form", form);
    w.Key("assets");
    w.StartArray();
    for (auto& entry : archive->entries()) {
      w.StartObject();
      Key(w, "name", entry.name);
      Key(w, "format", FormatName(entry.format));
      w.Key("size");
      w.Uint64(entry.size);
      w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    out << "\n";
    return 0;
  }
  out << fmt::format("{}: bundle, {} form, {} assets (the first is the main asset)\n", m_options.file, form,
                     archive->entries().size());
  std::vector<std::vector<std::string>> rows{{"ASSET", "FORMAT", "SIZE"}};
  for (auto& entry : archive->entries())
    rows.push_back({entry.name, FormatName(entry.format), std::to_string(entry.size) + " bytes"});
  Table(out, rows);
  return 0;
}

}  // namespace sandtray
