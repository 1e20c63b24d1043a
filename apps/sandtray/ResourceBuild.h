#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "module/resources/AssetBundleData.h"
#include "platform/assets/BundleArchive.h"

namespace sandtray {

// One resource bundle of the content tree: a folder holding bundle.json and the asset files.
//
//   {"main": "Art/UI/Icons.spriteatlas",   the main asset's path: names the bundle (BundleFullName)
//                                          and is its record's debugName
//    "shortName": "icons",                 optional; default: the main path's last part, lower-cased
//    "kind": "Asset",                      Asset, Root, RootAsset or Standalone
//    "dependencies": ["Art/Materials/Shared.mat"],   main paths of bundles of the same set
//    "assets": ["Icons.atlas.json", "Icons.png"]}    files of the folder; the first is the main asset
//
// Each asset's format and name follow the built-in resources' rule (Resources.h): "Icons.atlas.json"
// is the atlas "Icons", "Main.lua.bytes" the bytes asset "Main.lua", "Sand.png" the image "Sand".
//
// A folder of Lua scripts has a bundle.json of another form:
//
//   {"scripts": "scripts",    a directory of the content tree (relative to the content directory)
//    "path": "Lua",           optional; default "Lua"
//    "kind": "Asset"}         optional; default Asset
//
// Every "*.lua" file under that directory (subdirectories included) becomes a bundle of its own,
// since the script loader finds a script by its module's last name segment: Views/Login.lua is
// the bundle "<path>/Login.lua.bytes" (short name "login.lua.bytes") whose one asset,
// "Login.lua.bytes", is the script's text, checked to compile and enciphered under the script
// key. Two scripts of one file name are refused.
struct ResourceBundleSource {
  std::string folder;
  std::string main;
  std::string shortName;
  AssetBundleExportType kind = AssetBundleExportType::Asset;
  std::vector<std::string> dependencies;
  std::vector<std::string> assets;
  // For a script's bundle: the .lua file (absolute) and its path relative to the content
  // directory; assets[0] is "<Name>.lua.bytes".
  std::filesystem::path script;
  std::string scriptName;
};

// One resource version: the folders under <content>/resources/<tree>/.
struct ResourceSet {
  std::int64_t version = 0;
  std::string tree;
  std::vector<ResourceBundleSource> bundles;  // by folder name
};

// <content>/resources/resources.json: the set shipped in the application package and the newer
// set the content server offers.
//
//   {"shipped": {"version": 1, "tree": "v1"}, "update": {"version": 2, "tree": "v2"}}
//
// The update's version must be greater than the shipped one. Every member is required and no
// other is allowed.
struct ResourceManifest {
  ResourceSet shipped;
  ResourceSet update;

  // False with `error` naming the file and the place. `present` is false (and the result true)
  // when the content has no resources.json: it then has no resource bundles.
  static bool Read(const std::filesystem::path& content_dir, ResourceManifest& out, bool& present, std::string& error);
};

// A file of a built set: its name in the set's directory and its bytes.
struct BuiltResourceFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
  std::string note;  // what it is, for the pack's listing
};

// Builds a set's bundles (in `form`), then "dep.all" (text, or binary with `binary_dep`) and
// "version.all" (the version in decimal), in that order. Each record's hash is the lower-case hex
// MD5 of its bundle file's bytes. Scripts are enciphered under `script_key` (PHD). False with
// `error` naming the folder or file; a script that does not compile names its file and line.
bool BuildResourceSet(const std::filesystem::path& tree_dir, const ResourceSet& set, BundleForm form,
                      bool binary_dep, std::vector<BuiltResourceFile>& out, std::string& error,
                      const std::string& script_key = {});

// Whether any bundle of the set is a script's.
bool HasScripts(const ResourceSet& set);

}  // namespace sandtray
