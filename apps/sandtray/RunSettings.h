#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace sandtray {

// What `sandtray run` starts the module with: the defaults, or a settings file over them.
//
// The file is a JSON object. Known keys, all optional: "persistentDataPath",
// "temporaryCachePath", "packagePath" (texts; relative paths are read from the file's
// directory), "platform" (a platform name, "Android" by default), "reachability" ("none",
// "carrier" or "wifi") and "version" (text). Other keys are kept: the whole text is handed to
// the module for the subsystems that read their own keys.
struct RunSettings {
  // Where the program keeps its data by default, outside any checkout: $XDG_DATA_HOME/sandtray
  // when XDG_DATA_HOME is an absolute path, else ~/.local/share/sandtray (the home directory
  // from HOME, else the user database), else <temporary directory>/sandtray-<uid>.
  static std::filesystem::path DefaultDataDirectory();
  // The defaults: data under DefaultDataDirectory(), the package found beside the
  // program (<program directory>/../package) or, failing that, where the build assembled it.
  // False with `error` set when no package directory exists.
  static bool Defaults(const std::filesystem::path& program_dir, RunSettings& out, std::string& error);
  // The defaults with the file's values over them. False with `error` naming the file and, for
  // a bad value, the key: a file that cannot be read, text that is not JSON (with line and
  // column), a top level that is not an object, a value of the wrong type, an empty path, an
  // unknown platform or reachability, or a package path that is not a directory.
  static bool Read(const std::filesystem::path& file, const std::filesystem::path& program_dir, RunSettings& out,
                   std::string& error);

  // Points the launcher's content bases ("content": {"releaseBase", "testBase"}) of the
  // settings document at these addresses, keeping every other key, also in "content".
  void SetContentBases(const std::string& release_base, const std::string& test_base);

  std::string persistent_data_path;
  std::string temporary_cache_path;
  std::string package_path;
  std::string platform = "Android";
  std::optional<int> reachability;  // SANDTRAY_REACHABILITY_*; unset: the module's default
  std::string version;               // empty: the module's default
  std::string settings_json = "{}";
};

}  // namespace sandtray
