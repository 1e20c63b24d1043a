/*
 * Turns the text of a content manifest into a checked object, or into one message that says where
 * the first problem lies. Read loads the bytes of the file and hands them to Parse, which checks
 * the top level and the bases, then passes the products one by one to ReadProduct. Parse also
 * keeps one table of output file names over all products to find clashes. The result grows in a
 * local object and is moved to the caller's only at the end, so a failed call leaves the caller's
 * manifest as it was.
 */
#include "platform/runtime/JsonText.h"
#include "apps/sandtray/ContentManifest.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <utility>

#include <rapidjson/document.h>

#include "module/launch/SceneLayout.h"

namespace sandtray {
namespace {

// Bytes are counted, not letters: 255 still passes, but a name made of two-byte UTF-8 letters ends
// at 127 of them.
constexpr std::size_t kMaxFileName = 255;

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there,
// compare below 0x20 and make an accented letter look like a control character.
bool HasControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == 0x7f;
  });
}

// (line, column), both from 1, of a byte offset into `text`.
// Reads one product; false with `error` holding the place and the problem (without the file).
bool ReadProduct(const std::string& key, const rapidjson::Value& value, ContentProduct& out, std::string& error) {
  // Members of `out` are filled as they pass, so after false it may be half filled; Parse hands in
  // a new product each time and drops it on failure.
  const std::string place = "products." + key;
  if (!value.IsObject()) {
    error = place + ": must be an object";
    return false;
  }
  static const char* const kMembers[] = {"versionFile", "version", "scene", "bundles"};
  // Unknown names are looked for before missing ones, because a misspelt member is both: "versoin"
  // is reported as unknown, which shows the typing error, and not as a missing 'version'.
  for (auto member = value.MemberBegin(); member != value.MemberEnd(); ++member) {
    const std::string name(member->name.GetString(), member->name.GetStringLength());
    if (std::find(std::begin(kMembers), std::end(kMembers), name) == std::end(kMembers)) {
      error = place + ": unknown member '" + name + "' (expected versionFile, version, scene and bundles)";
      return false;
    }
  }
  for (const char* name : kMembers) {
    if (!value.HasMember(name)) {
      error = place + ": member '" + name + "' is missing";
      return false;
    }
  }

  std::string why;
  auto text = [&](const char* name, std::string& target, bool is_version) {
    const rapidjson::Value& v = value[name];
    if (!v.IsString()) {
      error = place + "." + name + ": must be a text";
      return false;
    }
    target.assign(v.GetString(), v.GetStringLength());
    if (is_version) {
      // The launcher's own rule, so that whatever is packed is accepted when it is read back.
      std::optional<std::string> version = SceneLayout::ReadVersion(target, why);
      // The trimmed text replaces the raw one, so " 12 " is kept as "12" and the bundle file names
      // built from it hold no white space.
      if (version) target = std::move(*version);
      if (!version) {
        error = place + "." + name + ": " + why;
        return false;
      }
      return true;
    }
    if (!ContentManifest::CheckFileName(target, why)) {
      error = place + "." + name + ": " + why;
      return false;
    }
    return true;
  };
  out.key = key;
  // The version has to be read before the bundles, whose file names are built from out.version.
  // The || chain stops at the first bad member, so its message is not overwritten by a later one.
  if (!text("versionFile", out.version_file, false) || !text("version", out.version, true) ||
      !text("scene", out.scene, false))
    return false;

  const rapidjson::Value& bundles = value["bundles"];
  if (!bundles.IsArray() || bundles.Empty()) {
    error = place + ".bundles: must be a list of one or more bundle names";
    return false;
  }
  for (rapidjson::SizeType i = 0; i < bundles.Size(); ++i) {
    const std::string at = place + ".bundles[" + std::to_string(i) + "]";
    if (!bundles[i].IsString()) {
      error = at + ": must be a text";
      return false;
    }
    // A bundle name of 253 bytes passes alone, but with version "12" its file name has 253 + 1 + 2
    // = 256 bytes and is refused.
    std::string bundle(bundles[i].GetString(), bundles[i].GetStringLength());
    // The bundle name is checked with its version appended too: that is the file name.
    if (!ContentManifest::CheckFileName(bundle, why) ||
        !ContentManifest::CheckFileName(SceneLayout::BundleFile(bundle, out.version), why)) {
      error = at + ": " + why;
      return false;
    }
    out.bundles.push_back(std::move(bundle));
  }
  return true;
}

}  // namespace

// The first test that fails sets `why`; on success `why` keeps its old value. Only the whole names
// "." and ".." are refused, so "a..b" passes.
bool ContentManifest::CheckFileName(std::string_view name, std::string& why) {
  if (name.empty()) {
    why = "must not be empty";
  } else if (name.size() > kMaxFileName) {
    why = "is longer than " + std::to_string(kMaxFileName) + " bytes";
  } else if (name == "." || name == "..") {
    why = "'" + std::string(name) + "' is not a file name";
  } else if (name.find_first_of("/\\") != std::string_view::npos) {
    why = "'" + std::string(name) + "' holds a path separator";
  } else if (HasControl(name)) {
    why = "holds a control character";
  } else {
    return true;
  }
  return false;
}

bool ContentManifest::Read(const std::filesystem::path& file, ContentManifest& out, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "content manifest '" + file.string() + "': cannot be read: " + std::strerror(errno);
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    error = "content manifest '" + file.string() + "': cannot be read";
    return false;
  }
  return Parse(text.str(), file.string(), out, error);
}

bool ContentManifest::Parse(std::string_view text, const std::string& label, ContentManifest& out, std::string& error) {
  const std::string prefix = "content manifest '" + label + "': ";
  rapidjson::Document document;
  JsonError json_error;
  if (!ReadJson(text, document, json_error)) {
    error = prefix + "line " + std::to_string(json_error.line) + ", column " + std::to_string(json_error.column) +
            ": not valid JSON: " + json_error.what;
    return false;
  }
  if (!document.IsObject()) {
    error = prefix + "the top level must be an object with the members 'bases' and 'products'";
    return false;
  }
  for (auto member = document.MemberBegin(); member != document.MemberEnd(); ++member) {
    const std::string_view name(member->name.GetString(), member->name.GetStringLength());
    if (name != "bases" && name != "products") {
      error = prefix + "unknown member '" + std::string(name) + "' (expected bases and products)";
      return false;
    }
  }

  ContentManifest manifest;
  if (!document.HasMember("bases") || !document["bases"].IsArray() || document["bases"].Empty()) {
    error = prefix + "bases: must be a list of one or more directory names";
    return false;
  }
  const rapidjson::Value& bases = document["bases"];
  for (rapidjson::SizeType i = 0; i < bases.Size(); ++i) {
    const std::string at = "bases[" + std::to_string(i) + "]";
    if (!bases[i].IsString()) {
      error = prefix + at + ": must be a text";
      return false;
    }
    std::string base(bases[i].GetString(), bases[i].GetStringLength()), why;
    if (!CheckFileName(base, why)) {
      error = prefix + at + ": " + why;
      return false;
    }
    if (std::find(manifest.m_bases.begin(), manifest.m_bases.end(), base) != manifest.m_bases.end()) {
      error = prefix + at + ": '" + base + "' is listed twice";
      return false;
    }
    manifest.m_bases.push_back(std::move(base));
  }

  if (!document.HasMember("products") || !document["products"].IsObject() || document["products"].ObjectEmpty()) {
    error = prefix + "products: must be an object with one or more products";
    return false;
  }
  // Files are compared, not bundle names, because different pairs can give the same file: bundle
  // "a_1" with version "2" and bundle "a" with version "1_2" both become "a_1_2". One map holds
  // version files and bundle files together, so a clash between the two kinds, or a bundle listed
  // twice in one product, is found too. Scenes are not entered, so products may share one.
  std::map<std::string, std::string> file_owner;  // scene directory file name -> where it comes from
  for (auto member = document["products"].MemberBegin(); member != document["products"].MemberEnd(); ++member) {
    const std::string key(member->name.GetString(), member->name.GetStringLength());
    if (key.empty() || HasControl(key)) {
      error = prefix + "products: a product key must be a non-empty text without control characters";
      return false;
    }
    ContentProduct product;
    if (!ReadProduct(key, member->value, product, error)) {
      error = prefix + error;
      return false;
    }
    std::vector<std::pair<std::string, std::string>> files{{product.version_file, "products." + key + ".versionFile"}};
    for (std::size_t i = 0; i < product.bundles.size(); ++i)
      files.emplace_back(SceneLayout::BundleFile(product.bundles[i], product.version),
                         "products." + key + ".bundles[" + std::to_string(i) + "]");
    for (auto& [name, place] : files) {
      // emplace leaves an existing entry alone and returns it, so on a clash it->second still
      // names the first owner for the message.
      auto [it, added] = file_owner.emplace(name, place);
      if (!added) {
        error = prefix + place + ": the file '" + name + "' is also written for " + it->second;
        return false;
      }
    }
    manifest.m_products.push_back(std::move(product));
  }
  out = std::move(manifest);
  return true;
}

}  // namespace sandtray
