/*
 * Turns a set of dependency records into text and delivers it to a string, a stream or a file. The
 * file and stream overloads build the whole text in memory through the virtual string overload, so
 * an override of that one changes what they write too, and a record refused there leaves the
 * target unopened and unwritten. Records are checked field by field, because the form has no
 * escaping and separates fields by line breaks alone.
 */
#include "module/resources/AssetBundleDataWriter.h"

#include <string_view>

#include "platform/runtime/AtomicFile.h"

namespace sandtray {
namespace {

constexpr std::string_view kSeparator = "<------------->";

// A field that holds a line break would read back as other fields; an empty debugName would end
// reading there and lose this record and every later one.
void CheckLine(std::string_view value, const AssetBundleData& record, const char* field) {
  // A lone CR is refused as well, although Line ends its lines with LF.
  if (value.find_first_of("\r\n") != std::string_view::npos)
    throw AssetBundleDataError(AssetBundleDataError::Kind::Format, std::string("dependency record \"") +
                                                                       record.fullName + "\": its " + field +
                                                                       " holds a line break");
}

void Line(std::string& out, std::string_view value) {
  out += value;
  out += '\n';
}

}  // namespace

// The pointers refer into `data`, so they hold only while that vector lives and is not resized.
std::vector<const AssetBundleData*> AssetBundleDataWriter::Pointers(const std::vector<AssetBundleData>& data) {
  std::vector<const AssetBundleData*> out;
  out.reserve(data.size());
  for (auto& record : data) out.push_back(&record);
  return out;
}

void AssetBundleDataWriter::Save(const std::string& path, std::span<const AssetBundleData* const> data) const {
  std::string bytes;
  // `bytes` is a non-const string, which selects the appending overload; a const string would
  // select the path one.
  Save(bytes, data);
  AtomicFile file;
  // The steps stop at the first failure, so Commit runs only after a complete write.
  if (!file.Open(path) || !file.Write(bytes) || !file.Commit())
    throw AssetBundleDataError(AssetBundleDataError::Kind::File, "cannot write dependency file: " + file.error());
}

void AssetBundleDataWriter::Save(const std::string& path, const std::vector<AssetBundleData>& data) const {
  Save(path, Pointers(data));
}

void AssetBundleDataWriter::Save(std::ostream& stream, std::span<const AssetBundleData* const> data) const {
  std::string bytes;
  Save(bytes, data);
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing before the test lets a failure of buffered output show in the stream's state.
  stream.flush();
  if (!stream) throw AssetBundleDataError(AssetBundleDataError::Kind::File, "cannot write dependency file: the stream failed");
}

// When a record is refused, `out` keeps the header and the records already appended.
void AssetBundleDataWriter::Save(std::string& out, std::span<const AssetBundleData* const> data) const {
  // 5 is "ABDT" and its line break; 40 per record is an allowance for line breaks, the two numbers
  // and the separator. A low estimate costs only another allocation.
  std::size_t size = 5;
  for (const AssetBundleData* record : data) {
    size += record->debugName.size() + record->fullName.size() + record->shortName.size() + record->hash.size() + 40;
    for (auto& dependency : record->dependencies) size += dependency.size() + 1;
  }
  out.reserve(out.size() + size);
  Line(out, "ABDT");
  for (const AssetBundleData* record : data) {
    if (record->debugName.empty())
      throw AssetBundleDataError(AssetBundleDataError::Kind::Format,
                                 "dependency record \"" + record->fullName +
                                     "\" has an empty debug name, which would end the text form there");
    CheckLine(record->debugName, *record, "debug name");
    CheckLine(record->fullName, *record, "full name");
    CheckLine(record->shortName, *record, "short name");
    CheckLine(record->hash, *record, "hash");
    for (auto& dependency : record->dependencies) CheckLine(dependency, *record, "dependency");
    Line(out, record->debugName);
    Line(out, record->fullName);
    Line(out, record->shortName);
    Line(out, record->hash);
    // Written as a number, so a kind without a name is kept.
    Line(out, std::to_string(static_cast<std::int32_t>(record->compositeType)));
    Line(out, std::to_string(record->dependencies.size()));
    for (auto& dependency : record->dependencies) Line(out, dependency);
    Line(out, kSeparator);
  }
}

}  // namespace sandtray
