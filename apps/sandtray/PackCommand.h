#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "apps/sandtray/Progress.h"

namespace sandtray {

class ContentManifest;
struct ResourceManifest;

struct PackOptions {
  std::string content_dir;  // empty: PackCommand::DefaultContentDir()
  std::string out_dir;      // empty: PackCommand::DefaultOutDir()
  bool verbose = false;       // list every package file written
  bool live_progress = false; // a progress bar redrawn in place (the console is a terminal)
  bool binary_dep = false;    // the package's dep.all in the binary form (the server's stays text)
  // The settings file whose "ciphers.scriptKey" (or "ciphers.desKey") enciphers the scripts;
  // empty: <content>/settings/demo.json. Read only when the resource bundles hold scripts.
  std::string settings_file;
};

// `sandtray pack`: builds, from a content tree, the application package and the content
// server tree, under the output directory:
//
//   <out>/package/   a copy of <content>/package (built-in scenes and resources)
//   <out>/server/    the content server's root, holding for each base of
//                    <content>/server/products.json (see ContentManifest) the scene directory
//                    <base>/<AppChannel::AppVersion>/Scene/ with, for each product, its version
//                    file (the version as the whole text, no line break) and one bundle per
//                    bundle name, "<bundle>_<version>", in the download form, whose only asset
//                    is the product's main scene document <content>/scenes/<scene>.scene.json
//
// and, when the content has resources/resources.json (see ResourceManifest), the resource
// bundles: the shipped set in <out>/package/AssetBundles/ and the newer set in each base's
// resource directory <base>/<AppChannel::AppVersion>/AssetBundles/, each directory holding the
// bundles (download form, named by their full name), "dep.all" and "version.all". Lua scripts
// listed by a bundle.json's "scripts" are checked to compile and enciphered under the script key
// of the settings (PackOptions::settings_file), one bundle per script.
//
// Everything is written into a staging directory inside <out> first; only when every file is
// complete does each of the two trees replace its old version in one rename, so a failed pack
// leaves the previous trees as they were and no partial file behind, and a server reading the
// trees sees either the old tree or the new one. The content is checked first: a pack refused
// for a missing or malformed manifest does not even make <out>. Nothing else in <out> is
// touched. The same content packs to byte-identical trees.
//
// Prints one line per server file written (its path under <out> and its size) on `out`, and
// with `verbose` one per package file too, then the totals and where the trees are. While the
// package is copied it shows its progress (ProgressDisplay: a bar on a terminal, else a line
// per second for a copy that lasts longer). Problems go to `err`, naming the file.
//
// Exit codes: 0 packed; 1 the content could not be packed (a missing or malformed manifest or
// scene document, a missing package directory, an entry that cannot be copied, a bundle or
// file that cannot be written); 2 an output directory that overlaps the content.
class PackCommand {
 public:
  explicit PackCommand(PackOptions options);
  // Removes a staging directory a failed run left.
  ~PackCommand();
  PackCommand(const PackCommand&) = delete;
  PackCommand& operator=(const PackCommand&) = delete;

  int Execute(std::ostream& out, std::ostream& err);

  // The repository's content/ tree and <build directory>/content-out.
  static std::filesystem::path DefaultContentDir();
  static std::filesystem::path DefaultOutDir();
  // The scene directory under each base of the server tree, "<AppChannel::AppVersion>/Scene"
  // (SceneLayout::Directory under an empty base, without its closing "/").
  static std::filesystem::path SceneDirectory();
  // The resource directory under each base of the server tree, "<AppChannel::AppVersion>/AssetBundles".
  static std::filesystem::path ResourceDirectory();

 private:
  // Sets m_content and m_output; `overlap` when the output overlaps the content.
  bool ResolveDirectories(std::string& error, bool& overlap);
  // Makes the output directory and a fresh staging directory in it.
  bool MakeStaging(std::string& error);
  bool CopyPackage(std::string& error);
  bool WriteServerTree(const ContentManifest& manifest, std::string& error);
  bool WriteResources(const ContentManifest& manifest, std::string& error);
  // Reads the script key (m_scriptKey) from the settings file.
  bool ReadScriptKey(std::string& error);
  // Writes `bytes` to <staging>/<relative> and reports it.
  bool WriteFile(const std::filesystem::path& relative, std::span<const std::uint8_t> bytes, std::string& error,
                 const std::string& note = "");
  // Moves <staging>/<name> over <out>/<name>.
  bool Publish(const std::string& name, std::string& error);
  void Report(const std::filesystem::path& relative, std::uintmax_t size, const std::string& note);
  void RemoveStaging();
  void RemoveAbandonedStaging();

  PackOptions m_options;
  std::ostream* m_out = nullptr;
  std::filesystem::path m_content;
  std::filesystem::path m_output;
  std::filesystem::path m_staging;
  std::unique_ptr<ProgressDisplay> m_progress;
  std::unique_ptr<ResourceManifest> m_resources;  // null: the content has no resource bundles
  std::string m_scriptKey;  // a secret: never printed
  std::size_t m_files = 0;
  std::uintmax_t m_bytes = 0;
};

}  // namespace sandtray
