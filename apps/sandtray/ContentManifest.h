#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sandtray {

// One product of the content manifest: what the content server holds for it.
struct ContentProduct {
  std::string key;                   // the product key, "Tavimor"
  std::string version_file;          // the version file's name in the scene directory, "version.txt"
  std::string version;               // the version file's whole text, "12"
  std::string scene;                 // the main scene: <content>/scenes/<scene>.scene.json
  std::vector<std::string> bundles;  // bundle names; each file is "<bundle>_<version>"
};

// The content manifest (content/server/products.json): the base directories of the content
// server and the products whose scene bundles and version files `sandtray pack` writes into
// each base's scene directory.
//
//   {"bases": ["master", "test"],
//    "products": {
//     "Tavimor": {"versionFile": "version.txt", "version": "12", "scene": "MainScene",
//                 "bundles": ["mainscene_android", "mainscene_ios"]},
//     ...}}
//
// A base is the directory under the server's root that a base address points at (the release
// server's paths begin "/master/", the test bucket's "/test/"). Every member shown is required
// and no other is allowed, so a misspelt name is an error, not a silent default. Bases and
// products keep the file's order. Names that become file names (a base, the version file, the
// scene, each bundle) must be plain file names: not empty, at most 255 bytes, not "." or "..",
// and free of "/", "\" and control characters. A version follows the launcher's rule for
// version texts (SceneLayout::ReadVersion: surrounding white space removed, then 1 to 64 ASCII
// letters, digits, ".", "-" and "_", not "." or ".."); the version kept is the trimmed one.
// Within the manifest, no two products share a version file and no two bundle files share a
// name.
class ContentManifest {
 public:
  ContentManifest() = default;

  // Reads and checks the manifest at `file`. False with `error` naming the file and, for a bad
  // value, where it is ("products.Sablo.version"): a file that cannot be read, text that is not
  // JSON (with line and column), or a value that breaks the rules above.
  static bool Read(const std::filesystem::path& file, ContentManifest& out, std::string& error);
  // As Read, for manifest text; `label` names its origin in errors.
  static bool Parse(std::string_view text, const std::string& label, ContentManifest& out, std::string& error);

  // Whether `name` may be used as a file name in the content trees; false with `why` set.
  static bool CheckFileName(std::string_view name, std::string& why);

  // Directory names under the server root, each holding a whole scene directory.
  const std::vector<std::string>& bases() const { return m_bases; }
  const std::vector<ContentProduct>& products() const { return m_products; }

 private:
  std::vector<std::string> m_bases;
  std::vector<ContentProduct> m_products;
};

}  // namespace sandtray
