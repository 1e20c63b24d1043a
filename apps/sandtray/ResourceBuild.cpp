/*
 * Reads the description of two versioned sets of resource bundles from a content tree, then turns
 * one set at a time into the files to be written. ResourceManifest::Read goes from resources.json
 * to each tree, each folder's bundle.json and its bundle entries, checking them on the way.
 * BuildResourceSet relies on those checks: it packs the assets or the enciphered script of each
 * entry, then adds the dependency index and the version text. Nothing is written to disk here;
 * results are collected in memory. Each step returns false and sets a message at the first
 * problem, so output gathered before a failure is incomplete.
 */
#include "apps/sandtray/ResourceBuild.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <sstream>

#include <fmt/format.h>
#include <lua.hpp>
#include <rapidjson/document.h>

#include "module/resources/AssetBundleDataBinaryWriter.h"
#include "module/resources/AssetBundleDataWriter.h"
#include "module/resources/BundleNaming.h"
#include "apps/sandtray/PathWithin.h"
#include "module/util/EncryptHelper.h"
#include "module/util/MD5Utils.h"
#include "platform/assets/AssetBundleWriter.h"
#include "platform/runtime/JsonText.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes exactly as stored, line ends included, which matters for scripts
// because these bytes are what gets enciphered. An empty file counts as a successful read of an
// empty text.
bool ReadText(const fs::path& file, std::string& text) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  text = std::move(bytes).str();
  return !in.bad();
}

bool ParseJson(const fs::path& file, rapidjson::Document& document, std::string& error) {
  std::string text;
  if (!ReadText(file, text)) {
    error = "'" + file.string() + "' cannot be read";
    return false;
  }
  JsonError json;
  if (!ReadJson(text, document, json)) {
    error = fmt::format("'{}' line {}, column {}: not valid JSON: {}", file.string(), json.line, json.column, json.what);
    return false;
  }
  // Callers look members up by name straight away, which rapidjson allows only on an object, so a
  // list or a bare value has to be refused here.
  if (!document.IsObject()) {
    error = "'" + file.string() + "': must be a JSON object";
    return false;
  }
  return true;
}

// Refuses unknown members so that a misspelt optional one is reported instead of silently ignored.
// With `all` set, each allowed name must also be present, and the caller may then index them
// without testing. `value` must already be known to be an object.
bool OnlyMembers(const rapidjson::Value& value, std::initializer_list<const char*> allowed, bool all,
                 const std::string& place, std::string& error) {
  for (auto m = value.MemberBegin(); m != value.MemberEnd(); ++m) {
    const std::string name(m->name.GetString(), m->name.GetStringLength());
    if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return name == a; })) {
      error = place + ": unknown member '" + name + "'";
      return false;
    }
  }
  if (all)
    for (const char* name : allowed)
      if (!value.HasMember(name)) {
        error = place + ": member '" + name + "' is missing";
        return false;
      }
  return true;
}

// Appends to `out` without clearing it, and on failure leaves the texts that came before the bad
// one. An empty list is accepted; a caller that needs an entry checks for that itself.
bool StringList(const rapidjson::Value& value, const std::string& place, std::vector<std::string>& out,
                std::string& error) {
  if (!value.IsArray()) {
    error = place + ": must be a list of texts";
    return false;
  }
  for (rapidjson::SizeType i = 0; i < value.Size(); ++i) {
    if (!value[i].IsString()) {
      error = fmt::format("{}[{}]: must be a text", place, i);
      return false;
    }
    out.emplace_back(value[i].GetString(), value[i].GetStringLength());
  }
  return true;
}

// The format and asset name of a file, by the built-in resources' extensions.
bool AssetOf(const std::string& file, AssetFormat& format, std::string& name) {
  // The first match wins, so the compound endings must stand before ".json". "hero.atlas.json"
  // gives Atlas and the name "hero"; with ".json" first it would be Text named "hero.atlas".
  static const std::pair<const char*, AssetFormat> kRules[] = {
      {".atlas.json", AssetFormat::Atlas}, {".mat.json", AssetFormat::Material}, {".prefab.json", AssetFormat::Prefab},
      {".asset.json", AssetFormat::Data},  {".png", AssetFormat::Image},         {".jpg", AssetFormat::Image},
      {".jpeg", AssetFormat::Image},       {".txt", AssetFormat::Text},          {".json", AssetFormat::Text},
      {".lua", AssetFormat::Text},         {".bytes", AssetFormat::Bytes}};
  for (auto& [extension, f] : kRules) {
    const std::string_view ext(extension);
    // The name must be longer than the extension, so a file called just ".png" is refused instead
    // of yielding an empty asset name. The comparison is case-sensitive: "a.PNG" matches no rule.
    if (file.size() > ext.size() && file.ends_with(ext)) {
      format = f;
      name = file.substr(0, file.size() - ext.size());
      return true;
    }
  }
  return false;
}

bool ReadSet(const rapidjson::Value& value, const std::string& place, ResourceSet& out, std::string& error) {
  if (!value.IsObject()) {
    error = place + ": must be an object";
    return false;
  }
  if (!OnlyMembers(value, {"version", "tree"}, true, place, error)) return false;
  // A number written with a fraction, such as 3.0, is not an integer to rapidjson and is refused,
  // as is one beyond the 64-bit signed range.
  if (!value["version"].IsInt64() || value["version"].GetInt64() < 0) {
    error = place + ".version: must be a whole number, 0 or more";
    return false;
  }
  // The name is joined to the resources directory later, so it has to be a single plain component
  // and not a path.
  if (!value["tree"].IsString() || !IsPlainBundleFileName(value["tree"].GetString())) {
    error = place + ".tree: must be a plain directory name";
    return false;
  }
  out.version = value["version"].GetInt64();
  out.tree = value["tree"].GetString();
  return true;
}

constexpr const char* kScriptSuffix = ".lua.bytes";

// The scripts form of bundle.json (see ResourceBundleSource): one bundle per script of the
// directory it names.
bool ReadScripts(const fs::path& content_dir, const fs::path& folder, const rapidjson::Document& doc,
                 const std::string& place, std::vector<ResourceBundleSource>& out, std::string& error) {
  // Presence of all members is not demanded, because "path" and "kind" have defaults below and
  // ReadBundle has already seen "scripts".
  if (!OnlyMembers(doc, {"scripts", "path", "kind"}, false, place, error)) return false;
  if (!doc["scripts"].IsString() || doc["scripts"].GetStringLength() == 0) {
    error = place + ".scripts: must be a directory of the content tree";
    return false;
  }
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(content_dir, ec);
  // Resolving ".." and symbolic links before the comparison makes it work on the real location:
  // "../other" ends up outside the root and is refused. An absolute path replaces the content
  // directory when joined, and then has to pass the same test.
  const fs::path dir = fs::weakly_canonical(content_dir / doc["scripts"].GetString(), ec);
  if (ec || !IsPathWithin(root, dir) || !fs::is_directory(dir, ec)) {
    error = place + ".scripts: '" + doc["scripts"].GetString() + "' is not a directory inside '" + root.string() + "'";
    return false;
  }
  std::string path = "Lua";
  if (doc.HasMember("path")) {
    if (!doc["path"].IsString() || doc["path"].GetStringLength() == 0 ||
        std::string_view(doc["path"].GetString()).find_first_of("\r\n") != std::string_view::npos) {
      error = place + ".path: must be a non-empty one-line asset path";
      return false;
    }
    // Closing slashes are dropped because one is added when the main path is formed: "Lua/" and
    // "Lua" both give "Lua/<asset>".
    path = doc["path"].GetString();
    while (!path.empty() && path.back() == '/') path.pop_back();
  }
  AssetBundleExportType kind = AssetBundleExportType::Asset;
  if (doc.HasMember("kind")) {
    auto parsed = doc["kind"].IsString() ? ParseAssetBundleExportType(doc["kind"].GetString()) : std::nullopt;
    if (!parsed) {
      error = place + ".kind: must be Asset, Root, RootAsset or Standalone";
      return false;
    }
    kind = *parsed;
  }
  std::vector<fs::path> files;
  // An error while advancing ends the loop like a normal end would, so `ec` must be tested
  // afterwards; otherwise a partial listing would pass for a complete one.
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file() && it->path().extension() == ".lua") files.push_back(it->path());
  if (ec) {
    error = place + ".scripts: '" + dir.string() + "' cannot be listed: " + ec.message();
    return false;
  }
  // Directory iteration has no fixed order. Sorting gives the same bundle order on each run, and
  // makes the choice of the "earlier" script in a duplicate message repeatable.
  std::sort(files.begin(), files.end());
  std::map<std::string, fs::path> names;
  for (const fs::path& file : files) {
    const std::string name = file.stem().string();
    const std::string asset = name + kScriptSuffix;
    if (!IsPlainBundleFileName(asset)) {
      error = place + ": script '" + file.string() + "' has no plain file name";
      return false;
    }
    // Subdirectories do not become part of the bundle's main path, so names must be unique across
    // the whole directory, ignoring ASCII case: "a/Init.lua" and "b/init.lua" collide.
    if (auto [earlier, added] = names.emplace(ToLowerAscii(name), file); !added) {
      error = place + ": scripts '" + earlier->second.string() + "' and '" + file.string() +
              "' have one module name; the loader could not tell them apart";
      return false;
    }
    // With the default path, "scripts/ui/Menu.lua" under the content root gives main
    // "Lua/Menu.lua.bytes", short name "menu.lua.bytes" and script name "scripts/ui/Menu.lua". A
    // non-empty `script` is what later marks the entry as a script bundle, so its asset is not
    // looked for as a file in the folder.
    ResourceBundleSource bundle;
    bundle.folder = folder.filename().string();
    bundle.main = path + "/" + asset;
    bundle.shortName = ToLowerAscii(asset);
    bundle.kind = kind;
    bundle.assets = {asset};
    bundle.script = file;
    bundle.scriptName = fs::relative(file, root, ec).generic_string();
    out.push_back(std::move(bundle));
  }
  return true;
}

// Adds the entries of one folder to `bundles`: one for the ordinary form, or one per script,
// possibly none, when "scripts" is present. The two forms allow different members and cannot be
// mixed.
bool ReadBundle(const fs::path& content_dir, const fs::path& folder, std::vector<ResourceBundleSource>& bundles,
                std::string& error) {
  const fs::path file = folder / "bundle.json";
  rapidjson::Document doc;
  if (!ParseJson(file, doc, error)) return false;
  const std::string place = "'" + file.string() + "'";
  if (doc.HasMember("scripts")) return ReadScripts(content_dir, folder, doc, place, bundles, error);
  // The entry is added before it is checked, so a failure leaves a half-filled one in `bundles`.
  // ReadTree passes a fresh list for each folder and drops it on failure, so such an entry never
  // reaches the set.
  bundles.emplace_back();
  ResourceBundleSource& out = bundles.back();
  if (!OnlyMembers(doc, {"main", "shortName", "kind", "dependencies", "assets"}, false, place, error)) return false;
  for (const char* required : {"main", "kind", "assets"})
    if (!doc.HasMember(required)) {
      error = place + ": member '" + required + "' is missing";
      return false;
    }
  out.folder = folder.filename().string();
  if (!doc["main"].IsString() || doc["main"].GetStringLength() == 0) {
    error = place + ".main: must be a non-empty asset path";
    return false;
  }
  out.main = doc["main"].GetString();
  if (out.main.find_first_of("\r\n") != std::string::npos) {
    error = place + ".main: must be one line";
    return false;
  }
  if (doc.HasMember("shortName")) {
    if (!doc["shortName"].IsString() || std::string_view(doc["shortName"].GetString()).find_first_of("\r\n") !=
                                            std::string_view::npos) {
      error = place + ".shortName: must be a one-line text";
      return false;
    }
    out.shortName = doc["shortName"].GetString();
  } else {
    // "UI/Main.prefab" gives "main.prefab". Without a slash, rfind returns npos and adding 1 wraps
    // to 0, so the whole path is used.
    out.shortName = ToLowerAscii(out.main.substr(out.main.rfind('/') + 1));
  }
  auto kind = doc["kind"].IsString() ? ParseAssetBundleExportType(doc["kind"].GetString()) : std::nullopt;
  if (!kind) {
    error = place + ".kind: must be Asset, Root, RootAsset or Standalone";
    return false;
  }
  out.kind = *kind;
  if (doc.HasMember("dependencies") && !StringList(doc["dependencies"], place + ".dependencies", out.dependencies, error))
    return false;
  if (!StringList(doc["assets"], place + ".assets", out.assets, error)) return false;
  if (out.assets.empty()) {
    error = place + ".assets: a bundle needs at least its main asset";
    return false;
  }
  for (const std::string& asset : out.assets) {
    AssetFormat format;
    std::string name;
    // Each name is tested against the extension rules now, which lets BuildResourceSet call
    // AssetOf again without looking at its result.
    if (!IsPlainBundleFileName(asset) || !AssetOf(asset, format, name)) {
      error = place + ".assets: '" + asset +
              "' is not a plain file name with an asset extension (.atlas.json, .mat.json, .prefab.json, "
              ".asset.json, .png, .jpg, .jpeg, .txt, .json, .lua, .bytes)";
      return false;
    }
  }
  return true;
}

// Fills `set.bundles` from the folders directly under `tree_dir`, each of which must hold a
// bundle.json; loose files beside them are ignored. Names and dependencies are checked within this
// one tree, so a bundle of the update cannot depend on one that only the shipped tree has.
bool ReadTree(const fs::path& content_dir, const fs::path& tree_dir, ResourceSet& set, std::string& error) {
  std::error_code ec;
  if (!fs::is_directory(tree_dir, ec)) {
    error = "resource tree '" + tree_dir.string() + "' is missing";
    return false;
  }
  std::vector<fs::path> folders;
  for (fs::directory_iterator it(tree_dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory()) folders.push_back(it->path());
  if (ec) {
    error = "resource tree '" + tree_dir.string() + "' cannot be listed: " + ec.message();
    return false;
  }
  // The folder order becomes the bundle order and the order of the index records, so it must not
  // depend on how the file system lists entries.
  std::sort(folders.begin(), folders.end());
  std::set<std::string> mains;
  for (const fs::path& folder : folders) {
    std::vector<ResourceBundleSource> bundles;
    if (!ReadBundle(content_dir, folder, bundles, error)) return false;
    for (ResourceBundleSource& bundle : bundles) {
      // Main paths are compared in lower case, so "UI/A.prefab" and "ui/a.prefab" are one bundle
      // and the second is refused, including when a script bundle clashes with an ordinary one.
      // The set keeps its own copies, so the entry can be moved away afterwards.
      if (!mains.insert(ToLowerAscii(bundle.main)).second) {
        error = "'" + (folder / "bundle.json").string() + "': main '" + bundle.main +
                "' names the same bundle as an earlier folder";
        return false;
      }
      set.bundles.push_back(std::move(bundle));
    }
  }
  // Runs only after all folders are read, so a bundle may depend on one whose folder sorts later.
  for (const ResourceBundleSource& bundle : set.bundles)
    for (const std::string& dependency : bundle.dependencies)
      if (!mains.count(ToLowerAscii(dependency))) {
        error = "'" + (tree_dir / bundle.folder / "bundle.json").string() + "': dependency '" + dependency +
                "' is the main asset of no bundle in '" + tree_dir.string() + "'";
        return false;
      }
  return true;
}

// The script's text, checked to compile (a syntax error names the file and line), enciphered
// under `key`.
bool EncipherScript(const ResourceBundleSource& source, const std::string& key, std::vector<std::uint8_t>& out,
                    std::string& error) {
  std::string text;
  if (!ReadText(source.script, text)) {
    error = "script '" + source.script.string() + "' cannot be read";
    return false;
  }
  // The state exists only to compile the text. The chunk is never run, so no libraries are opened,
  // and the state is closed on each way out.
  std::unique_ptr<lua_State, decltype(&lua_close)> lua(luaL_newstate(), &lua_close);
  if (!lua) {
    error = "script '" + source.scriptName + "': no Lua state could be made";
    return false;
  }
  // Chunk names beginning with "@" are reported as file names: "<path>:<line>: <message>" (the
  // path relative to the content directory, which Lua does not cut short).
  const std::string chunk = "@" + source.scriptName;
  // Mode "t" accepts source text only, so a precompiled chunk in a .lua file is refused as well.
  if (luaL_loadbufferx(lua.get(), text.data(), text.size(), chunk.c_str(), "t") != LUA_OK) {
    error = "script '" + source.script.string() + "' does not compile: " + lua_tostring(lua.get(), -1);
    return false;
  }
  // Tested after compiling, so a syntax error is reported even when no key was given.
  if (key.empty()) {
    error = "script '" + source.scriptName + "': no script key to encipher it with";
    return false;
  }
  // Exceptions from the cipher become an ordinary error message, because callers expect false and
  // a text.
  try {
    out = EncryptHelper::PHDEncrypt(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), key);
  } catch (const std::exception& e) {
    error = "script '" + source.scriptName + "': " + e.what();
    return false;
  }
  return true;
}

}  // namespace

// Content without the manifest file is a success with `present` false and `out` untouched, so the
// caller must test `present` before using the sets.
bool ResourceManifest::Read(const fs::path& content_dir, ResourceManifest& out, bool& present, std::string& error) {
  const fs::path file = content_dir / "resources" / "resources.json";
  std::error_code ec;
  present = fs::exists(file, ec);
  if (!present) return true;
  rapidjson::Document doc;
  if (!ParseJson(file, doc, error)) return false;
  const std::string place = "'" + file.string() + "'";
  if (!OnlyMembers(doc, {"shipped", "update"}, true, place, error) ||
      !ReadSet(doc["shipped"], place + ".shipped", out.shipped, error) ||
      !ReadSet(doc["update"], place + ".update", out.update, error))
    return false;
  // Equal versions are refused too: shipped 3 needs an update of 4 or more.
  if (out.update.version <= out.shipped.version) {
    error = place + ".update.version: must be greater than shipped.version";
    return false;
  }
  return ReadTree(content_dir, content_dir / "resources" / out.shipped.tree, out.shipped, error) &&
         ReadTree(content_dir, content_dir / "resources" / out.update.tree, out.update, error);
}

// Tells a caller whether a script key is needed before it builds the set; BuildResourceSet uses
// the key for script bundles only.
bool HasScripts(const ResourceSet& set) {
  return std::any_of(set.bundles.begin(), set.bundles.end(),
                     [](const ResourceBundleSource& bundle) { return !bundle.script.empty(); });
}

// Appends the bundles in set order, then "dep.all" and "version.all". `set` should come from
// ResourceManifest::Read and `tree_dir` be the tree it was read from, since asset files are found
// by folder name below it. On failure `out` keeps the files built so far, so the caller must
// discard them.
bool BuildResourceSet(const fs::path& tree_dir, const ResourceSet& set, BundleForm form, bool binary_dep,
                      std::vector<BuiltResourceFile>& out, std::string& error, const std::string& script_key) {
  std::vector<AssetBundleData> records;
  for (const ResourceBundleSource& source : set.bundles) {
    AssetBundleWriter writer;
    if (!source.script.empty()) {
      std::vector<std::uint8_t> bytes;
      if (!EncipherScript(source, script_key, bytes, error)) return false;
      // The enciphered text is added from memory as Bytes, under the asset's full file name with
      // ".lua.bytes" kept, whereas ordinary assets below lose their extension.
      if (!writer.Add(source.assets.front(), AssetFormat::Bytes, bytes)) {
        error = "bundle '" + source.main + "': " + writer.error();
        return false;
      }
    }
    // For a script bundle the list is empty, since its one asset has just been added and no such
    // file exists in the folder.
    for (const std::string& asset : source.script.empty() ? source.assets : std::vector<std::string>{}) {
      AssetFormat format;
      std::string name;
      AssetOf(asset, format, name);
      const fs::path file = tree_dir / source.folder / asset;
      if (!writer.AddFile(name, format, file.string())) {
        error = "bundle '" + source.main + "': " + writer.error();
        return false;
      }
    }
    BuiltResourceFile built;
    built.bytes = writer.ToBytes(form);
    // An empty result is how the writer signals failure here; its message is then in error().
    if (built.bytes.empty()) {
      error = "bundle '" + source.main + "': " + writer.error();
      return false;
    }
    AssetBundleData record;
    record.debugName = source.main;
    record.fullName = BundleFullName(source.main);
    record.shortName = source.shortName;
    // The hash covers the finished bundle in the chosen form, the very bytes handed to the caller.
    // It therefore has to be taken after ToBytes and before `built` is moved away.
    record.hash = MD5Utils::GetMD5FormByte(built.bytes);
    record.compositeType = source.kind;
    // Dependencies go through the same naming function as the bundle's own fullName, so the index
    // refers to bundles by the names their files carry.
    for (const std::string& dependency : source.dependencies) record.dependencies.push_back(BundleFullName(dependency));
    built.name = record.fullName;
    built.note = "bundle " + source.main + ", " + std::string(ToString(source.kind)) + ", md5 " + record.hash;
    out.push_back(std::move(built));
    records.push_back(std::move(record));
  }
  std::string dep;
  try {
    // Done after the loop, when `records` no longer grows, so that the index covers every bundle
    // of the set.
    const auto pointers = AssetBundleDataWriter::Pointers(records);
    if (binary_dep)
      AssetBundleDataBinaryWriter().Save(dep, pointers);
    else
      AssetBundleDataWriter().Save(dep, pointers);
  } catch (const AssetBundleDataError& e) {
    error = std::string("dep.all of '") + tree_dir.string() + "': " + e.what();
    return false;
  }
  out.push_back({"dep.all", std::vector<std::uint8_t>(dep.begin(), dep.end()),
                 fmt::format("{} records, {} form", records.size(), binary_dep ? "binary" : "text")});
  // The file holds only the decimal digits: version 12 becomes the two bytes "12", with no line
  // break.
  const std::string version = std::to_string(set.version);
  out.push_back({"version.all", std::vector<std::uint8_t>(version.begin(), version.end()), "version " + version});
  return true;
}

}  // namespace sandtray
