/*
 * Works out the settings a run starts with: the data and cache directories, the application
 * package and the optional platform, reachability and version. They come either from defaults
 * alone or from a JSON settings file laid over the same defaults. Both routes share one package
 * search, and the file route also checks each value it takes and keeps the file's whole text as
 * the settings JSON. The content bases can be replaced in that JSON afterwards, so this has to
 * follow the loading step, which overwrites the entire settings object.
 */
#include "platform/runtime/JsonText.h"
#include "apps/sandtray/RunSettings.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "module/launch/ContentSettings.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Settings.h"
#include "sandtray/sandtray.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;

// Puts both directories under one base without creating them. With XDG_DATA_HOME=/data they are
// /data/sandtray/persistent and /data/sandtray/cache.
void DataDefaults(RunSettings& out) {
  const fs::path base = RunSettings::DefaultDataDirectory();
  out.persistent_data_path = (base / "persistent").string();
  out.temporary_cache_path = (base / "cache").string();
}

// The first candidate that is an existing directory wins, so a package beside the program's
// directory takes precedence over the path fixed at build time. On failure the package path is
// left alone and the message lists the places tried.
bool FindPackage(const fs::path& program_dir, RunSettings& out, std::string& error) {
  std::vector<fs::path> candidates;
  // An empty program directory is skipped, as it would turn into "../package" relative to the
  // working directory.
  if (!program_dir.empty()) candidates.push_back(program_dir / ".." / "package");
#ifdef SANDTRAY_PACKAGE_DIR
  candidates.emplace_back(SANDTRAY_PACKAGE_DIR);
#endif
  std::string looked;
  for (const fs::path& candidate : candidates) {
    std::error_code ec;
    if (fs::is_directory(candidate, ec)) {
      // For a program in /opt/app/bin this gives /opt/app/package, with symbolic links resolved.
      // If resolving fails, the result is replaced by the candidate tidied as text only.
      out.package_path = fs::weakly_canonical(candidate, ec).string();
      if (ec) out.package_path = candidate.lexically_normal().string();
      return true;
    }
    looked += (looked.empty() ? "" : ", ") + candidate.lexically_normal().string();
  }
  error = "no application package was found (looked in " + (looked.empty() ? std::string("no place") : looked) +
          "); set \"packagePath\" in a settings file";
  return false;
}

// Holds references to the caller's path and error string, so both must outlive the reader.
class FileReader {
 public:
  FileReader(const fs::path& file, std::string& error) : m_file(file), m_error(error) {}

  // Returns false in every case, so a caller can report and leave in one statement.
  bool Fail(const std::string& what) {
    m_error = "settings file '" + m_file.string() + "': " + what;
    return false;
  }

  // A text member, if present. False (error set) when it is present but not a non-empty text:
  // the program refuses a settings file it cannot use instead of running on defaults.
  bool Text(const Settings& settings, const char* key, std::optional<std::string>& out) {
    // A missing key counts as success and leaves the output unset, which is how the defaults
    // survive.
    const rapidjson::Value* value = settings.Find(key);
    if (!value) return true;
    if (!value->IsString()) return Fail(std::string("key '") + key + "' must be a text, found " + JsonKindName(*value));
    if (value->GetStringLength() == 0) return Fail(std::string("key '") + key + "' is empty");
    out = settings.GetString(key);
    return true;
  }

  // A path member, read relative to the settings file's directory.
  bool Path(const Settings& settings, const char* key, std::string& out) {
    std::optional<std::string> text;
    if (!Text(settings, key, text)) return false;
    if (text) {
      fs::path path(*text);
      // For /etc/run/s.json, "../pkg" becomes /etc/pkg whatever the working directory is. The ".."
      // is removed as text, without consulting the disk.
      if (path.is_relative()) path = m_file.parent_path() / path;
      out = path.lexically_normal().string();
    }
    return true;
  }

 private:
  const fs::path& m_file;
  std::string& m_error;
};

}  // namespace

fs::path RunSettings::DefaultDataDirectory() {
  // The XDG base directory rules: only an absolute XDG_DATA_HOME counts.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && fs::path(xdg).is_absolute())
    return fs::path(xdg) / "sandtray";
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    // The entry belongs to the C library and a later passwd call may overwrite it, so the pointer
    // is used at once below.
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) home = entry->pw_dir;
  }
  if (home != nullptr && *home != '\0' && fs::path(home).is_absolute())
    return fs::path(home) / ".local" / "share" / "sandtray";
  std::error_code ec;
  // The user id keeps different users' data apart in a shared temporary directory.
  return fs::temp_directory_path(ec) / ("sandtray-" + std::to_string(::getuid()));
}

// Overwrites the output before searching, so even a failed call changes it.
bool RunSettings::Defaults(const fs::path& program_dir, RunSettings& out, std::string& error) {
  out = RunSettings{};
  DataDefaults(out);
  return FindPackage(program_dir, out, error);
}

// Fills a local object and hands it over only at the end, so a failed read leaves the caller's
// settings untouched.
bool RunSettings::Read(const fs::path& file, const fs::path& program_dir, RunSettings& out, std::string& error) {
  FileReader reader(file, error);
  std::ifstream in(file, std::ios::binary);
  if (!in) return reader.Fail(std::string("cannot be read: ") + std::strerror(errno));
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return reader.Fail("cannot be read");
  std::string text = buffer.str();

  std::string parse_error;
  const std::optional<Settings> document = Settings::Parse(text, parse_error);
  if (!document) return reader.Fail("the text " + parse_error);

  RunSettings settings;
  DataDefaults(settings);
  // Evaluation stops at the first bad key, so its message is the one reported.
  if (!reader.Path(*document, "persistentDataPath", settings.persistent_data_path) ||
      !reader.Path(*document, "temporaryCachePath", settings.temporary_cache_path) ||
      !reader.Path(*document, "packagePath", settings.package_path))
    return false;

  std::optional<std::string> platform, reachability, version;
  if (!reader.Text(*document, "platform", platform) || !reader.Text(*document, "reachability", reachability) ||
      !reader.Text(*document, "version", version))
    return false;
  if (platform) {
    RuntimePlatform parsed;
    // The parsed value serves only as a check; the settings keep the name as written.
    if (!ParseRuntimePlatform(*platform, parsed))
      return reader.Fail("key 'platform' is '" + *platform +
                         "', not a platform (Android, IPhonePlayer, LinuxPlayer, WindowsPlayer, OSXPlayer)");
    settings.platform = *platform;
  }
  if (reachability) {
    if (*reachability == "none") {
      settings.reachability = SANDTRAY_REACHABILITY_NONE;
    } else if (*reachability == "carrier") {
      settings.reachability = SANDTRAY_REACHABILITY_CARRIER;
    } else if (*reachability == "wifi") {
      settings.reachability = SANDTRAY_REACHABILITY_WIFI;
    } else {
      return reader.Fail("key 'reachability' must be \"none\", \"carrier\" or \"wifi\"");
    }
  }
  if (version) settings.version = *version;

  // An empty value given in the file was already refused above, so the search runs only when the
  // file names no package. A named one that is not a directory is an error, with no fallback to
  // the search.
  if (settings.package_path.empty()) {
    std::string search_error;
    if (!FindPackage(program_dir, settings, search_error)) return reader.Fail(search_error);
  } else {
    std::error_code ec;
    if (!fs::is_directory(settings.package_path, ec))
      return reader.Fail("key 'packagePath': '" + settings.package_path + "' is not a directory");
  }
  settings.settings_json = std::move(text);
  out = std::move(settings);
  return true;
}

// Parses the settings JSON, sets the two bases inside "content" and writes it back. Other members
// are kept, but the file's original spacing is not.
void RunSettings::SetContentBases(const std::string& release_base, const std::string& test_base) {
  rapidjson::Document document;
  JsonError error;
  // Read and Defaults only ever keep an object; anything else starts afresh.
  if (!ReadJson(settings_json, document, error) || !document.IsObject()) document.SetObject();
  auto& allocator = document.GetAllocator();
  auto content = document.FindMember("content");
  if (content == document.MemberEnd()) {
    document.AddMember("content", rapidjson::Value(rapidjson::kObjectType), allocator);
    // Adding a member can move the member array and invalidate iterators, hence the second lookup.
    content = document.FindMember("content");
  } else if (!content->value.IsObject()) {
    content->value.SetObject();
  }
  auto set = [&](const char* key, const std::string& value) {
    // The value is copied into the document's allocator, while a newly added key is only
    // referenced and must outlive the document.
    rapidjson::Value text(value.c_str(), static_cast<rapidjson::SizeType>(value.size()), allocator);
    auto member = content->value.FindMember(key);
    if (member == content->value.MemberEnd())
      content->value.AddMember(rapidjson::StringRef(key), text, allocator);
    else
      member->value = text;
  };
  set(ContentSettings::kReleaseKey, release_base);
  set(ContentSettings::kTestKey, test_base);
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  document.Accept(writer);
  settings_json.assign(buffer.GetString(), buffer.GetSize());
}

}  // namespace sandtray
