/*
 * Turns the stored bytes of an asset into engine objects, picking a builder by format. Decode
 * first passes the bytes through Content, then hands them to a Build function that returns the
 * asset with its parts and dependencies; the atlas and material builders call back through the
 * loader for the textures their JSON names. TypeFor tells which type a format can give without
 * decoding anything, while WholeSprite and FindAtlasSprite supply sprites, which Decode never
 * returns as the main asset. No state is kept between calls.
 */
#include "platform/assets/AssetDecoder.h"

#include <optional>
#include <string>

#include <fmt/format.h>
#include <rapidjson/document.h>

#include "platform/assets/DataAsset.h"
#include "platform/assets/Material.h"
#include "platform/runtime/JsonText.h"
#include "platform/assets/Sprite.h"
#include "platform/assets/SpriteAtlas.h"
#include "platform/assets/TextAsset.h"
#include "platform/assets/Texture2D.h"
#include "platform/runtime/Debug.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SceneDocument.h"

namespace sandtray {
namespace {

// The view points into the JSON document's storage, so it must not outlive the document; using the
// stored length keeps embedded NULs.
std::string_view Text(const rapidjson::Value& v) { return {v.GetString(), v.GetStringLength()}; }

// Null means the key is absent; a key whose value is JSON null still gives a pointer. The value
// passed in must be an object, as FindMember requires.
const rapidjson::Value* Member(const rapidjson::Value& object, const char* key) {
  auto it = object.FindMember(key);
  return it == object.MemberEnd() ? nullptr : &it->value;
}

// The label and `what` are joined without a separator, so each message brings its own leading
// space or colon.
void Fail(const AssetOrigin& o, std::string_view what) { Debug::LogError(fmt::format("{}: {}{}", o.context, o.label, what)); }

std::optional<rapidjson::Document> ParseJson(const AssetOrigin& o, std::string_view text) {
  rapidjson::Document doc;
  JsonError error;
  if (!ReadJson(text, doc, error)) {
    Fail(o, " is not valid JSON: " + error.Describe());
    return std::nullopt;
  }
  // Arrays and plain values are valid JSON too; refusing them here lets the builders call Member
  // on the result without checking.
  if (!doc.IsObject()) {
    Fail(o, " must hold a JSON object");
    return std::nullopt;
  }
  return doc;
}

DecodedAsset BuildTexture(const AssetOrigin& o, std::string_view bytes) {
  auto* texture = Object::New<Texture2D>();
  texture->SetName(std::string(o.name));
  if (!texture->LoadImage({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, o.label)) {
    // The object table already owns the new texture, so it has to be destroyed here or it would
    // outlive the failed decode.
    Object::DestroyImmediate(texture);
    return {};
  }
  return {texture, {}, {}};
}

// One entry of an atlas's "sprites"; null (with an error) when it is malformed.
Sprite* BuildAtlasSprite(const AssetOrigin& o, Texture2D* texture, const rapidjson::Value& v, rapidjson::SizeType index) {
  // Returns a null Sprite* so that each check can report and leave in one statement; the index in
  // the message counts from 0.
  auto fail = [&](std::string_view what) -> Sprite* {
    Fail(o, fmt::format(": sprite {} {}; it is skipped", index, what));
    return nullptr;
  };
  if (!v.IsObject()) return fail("is not an object");
  const auto* name = Member(v, "name");
  if (!name || !name->IsString()) return fail("has no text \"name\"");
  const auto* rect = Member(v, "rect");
  const std::string bad_rect = fmt::format("(\"{}\") needs \"rect\": [x, y, w, h]", Text(*name));
  if (!rect || !rect->IsArray() || rect->Size() != 4) return fail(bad_rect);
  float r[4];
  for (rapidjson::SizeType i = 0; i < 4; ++i) {
    if (!(*rect)[i].IsNumber()) return fail(bad_rect);
    r[i] = (*rect)[i].GetFloat();
  }
  // A missing pivot means the centre, but one that is present and malformed rejects the sprite
  // instead of falling back.
  glm::vec2 pivot{0.5f, 0.5f};
  if (const auto* p = Member(v, "pivot")) {
    if (!p->IsArray() || p->Size() != 2 || !(*p)[0].IsNumber() || !(*p)[1].IsNumber())
      return fail(fmt::format("(\"{}\") has a \"pivot\" that is not [x, y]", Text(*name)));
    pivot = {(*p)[0].GetFloat(), (*p)[1].GetFloat()};
  }
  const Rect area{r[0], r[1], r[2], r[3]};
  // Tested before Create so that the message can give the numbers: [60, 0, 8, 8] reaches x = 68
  // and so leaves a 64 x 64 texture.
  if (!Sprite::RectFits(area, texture->width(), texture->height()))
    return fail(fmt::format("(\"{}\") has a rect [{}, {}, {}, {}] that is empty or leaves the {} x {} texture",
                            Text(*name), r[0], r[1], r[2], r[3], texture->width(), texture->height()));
  Sprite* sprite = Sprite::Create(texture, area, pivot);
  if (sprite) sprite->SetName(std::string(Text(*name)));
  return sprite;
}

DecodedAsset BuildAtlas(const AssetOrigin& o, std::string_view text, const DependencyLoader& load) {
  auto doc = ParseJson(o, text);
  if (!doc) return {};
  const auto* texture_name = Member(*doc, "texture");
  if (!texture_name || !texture_name->IsString()) {
    Fail(o, " needs \"texture\": the name of its image");
    return {};
  }
  // Checked before the texture is loaded, so a malformed document triggers no load. Without
  // "sprites" the atlas is still built, just with none.
  const auto* sprites = Member(*doc, "sprites");
  if (sprites && !sprites->IsArray()) {
    Fail(o, ": \"sprites\" must be a list");
    return {};
  }
  // The cast turns an object of another type into null, so it is reported like a missing texture.
  auto* texture = dynamic_cast<Texture2D*>(load(Text(*texture_name), Texture2D::StaticType()));
  if (!texture) {
    Fail(o, fmt::format(": its texture \"{}\" is not found", Text(*texture_name)));
    return {};
  }
  // Created only after the last check that can refuse the whole atlas, so no return below has to
  // destroy it.
  auto* atlas = Object::New<SpriteAtlas>();
  atlas->SetName(std::string(o.name));
  atlas->SetTexture(texture);
  DecodedAsset built{atlas, {}, {texture}};
  if (sprites) {
    for (rapidjson::SizeType i = 0; i < sprites->Size(); ++i) {
      Sprite* sprite = BuildAtlasSprite(o, texture, (*sprites)[i], i);
      if (sprite && atlas->AddSprite(sprite)) built.parts.push_back(sprite);
    }
  }
  return built;
}

// Reads each member of the object `group` of the material document with `set`; a malformed
// member is reported and skipped.
template <class F, class Set>
void ReadProperties(const AssetOrigin& o, const rapidjson::Value& doc, const char* group, Set set) {
  // An absent group is normal and passes silently; one of the wrong type is reported, and the
  // other groups are still read.
  const auto* members = Member(doc, group);
  if (!members) return;
  if (!members->IsObject()) {
    Fail(o, fmt::format(": \"{}\" must be an object; it is ignored", group));
    return;
  }
  for (const auto& m : members->GetObject()) {
    std::string property(Text(m.name));
    // The try block encloses a single member, so a value that ReadValue rejects by throwing costs
    // that property alone and the loop goes on.
    try {
      F value{};
      DataRecord::ReadValue(m.value, property, value);
      set(property, value);
    } catch (const SceneFormatError& error) {
      Fail(o, fmt::format(": {} {}; it is skipped", group, error.what()));
    }
  }
}

// Once the JSON parses, nothing here fails the material: a bad shader, property or texture is
// reported and the rest is kept.
DecodedAsset BuildMaterial(const AssetOrigin& o, std::string_view text, const DependencyLoader& load) {
  auto doc = ParseJson(o, text);
  if (!doc) return {};
  auto* material = Object::New<Material>();
  material->SetName(std::string(o.name));
  DecodedAsset built{material, {}, {}};
  if (const auto* shader = Member(*doc, "shader")) {
    if (shader->IsString()) {
      material->SetShader(std::string(Text(*shader)));
    } else {
      Fail(o, ": \"shader\" must be a text; it is ignored");
    }
  }
  ReadProperties<Color>(o, *doc, "colors", [&](const std::string& p, const Color& v) { material->SetColor(p, v); });
  ReadProperties<float>(o, *doc, "floats", [&](const std::string& p, float v) { material->SetFloat(p, v); });
  ReadProperties<glm::vec4>(o, *doc, "vectors",
                            [&](const std::string& p, const glm::vec4& v) { material->SetVector(p, v); });
  ReadProperties<std::string>(o, *doc, "textures", [&](const std::string& p, const std::string& name) {
    auto* texture = dynamic_cast<Texture2D*>(load(name, Texture2D::StaticType()));
    if (!texture)
      Debug::LogWarning(fmt::format("{}: {}: texture \"{}\" for {} is not found", o.context, o.label, name, p));
    // A texture used by two properties is listed twice. When it is missing, SetTexture still runs,
    // with null.
    if (texture) built.dependencies.push_back(texture);
    material->SetTexture(p, texture);
  });
  return built;
}

DecodedAsset BuildPrefab(const AssetOrigin& o, std::string_view text) {
  // A template: built detached and inactive, so nothing of it runs until it is copied.
  std::string error;
  // Unlike the other builders, this one does not apply o.name, and it logs the returned error text
  // as it is, without the context prefix.
  GameObject* root = SceneDocument::BuildPrefab(text, std::string(o.label), error);
  if (!root) {
    Debug::LogError(error);
    return {};
  }
  return {root, {}, {}};
}

DecodedAsset BuildData(const AssetOrigin& o, std::string_view text) {
  auto* asset = Object::New<DataAsset>();
  asset->SetName(std::string(o.name));
  if (!asset->LoadJson(text, o.label)) {
    // As with a texture, the object exists before its content is read, so a failed load must
    // destroy it.
    Object::DestroyImmediate(asset);
    return {};
  }
  return {asset, {}, {}};
}

}  // namespace

DecodedAsset AssetDecoder::Decode(AssetFormat format, std::string_view bytes, const AssetOrigin& origin,
                                  const DependencyLoader& load) {
  const std::string_view content = Content(format, bytes);
  switch (format) {
    // Both make a TextAsset; they differ only in that Content has already dropped a byte-order
    // mark from Text.
    case AssetFormat::Text:
    case AssetFormat::Bytes: {
      auto* asset = Object::New<TextAsset>(std::string(content));
      asset->SetName(std::string(origin.name));
      return {asset, {}, {}};
    }
    case AssetFormat::Image: return BuildTexture(origin, content);
    case AssetFormat::Atlas: return BuildAtlas(origin, content, load);
    case AssetFormat::Material: return BuildMaterial(origin, content, load);
    case AssetFormat::Data: return BuildData(origin, content);
    case AssetFormat::Prefab: return BuildPrefab(origin, content);
    case AssetFormat::Scene:
      Fail(origin, " is a scene document: load it through SceneManager");
      return {};
    case AssetFormat::AudioClip:
      Fail(origin, " is an audio clip, which this build cannot load yet");
      return {};
  }
  // Reached only by a value outside the enumeration, such as a stored code of 12 cast to
  // AssetFormat.
  Fail(origin, " has an unknown format");
  return {};
}

DecodedAsset AssetDecoder::WholeSprite(Texture2D* texture, std::string_view name) {
  if (texture == nullptr) return {};
  // A 64 x 32 texture gives the rect {0, 0, 64, 32}. Create may return null, which yields an empty
  // result.
  Sprite* sprite = Sprite::Create(texture, Rect{0, 0, static_cast<float>(texture->width()),
                                                static_cast<float>(texture->height())});
  if (!sprite) return {};
  sprite->SetName(std::string(name));
  return {sprite, {}, {texture}};
}

Sprite* AssetDecoder::FindAtlasSprite(std::string_view name,
                                      const std::function<SpriteAtlas*(std::string_view)>& load_atlas) {
  // For "a/b/c" this tries atlas "a/b" with sprite "c", then "a" with "b/c"; an atlas that lacks
  // the sprite does not end the search. The cut > 0 test rules out an empty atlas name and keeps
  // cut - 1 from wrapping round to npos, which would restart the search from the end.
  for (std::size_t cut = name.rfind('/'); cut != std::string_view::npos && cut > 0; cut = name.rfind('/', cut - 1)) {
    if (SpriteAtlas* atlas = load_atlas(name.substr(0, cut)))
      if (Sprite* sprite = atlas->GetSprite(name.substr(cut + 1))) return sprite;
  }
  return nullptr;
}

// Has to agree with what Decode builds for each format, since TypeFor bases its answer on it.
const TypeInfo* AssetDecoder::MainType(AssetFormat format) {
  switch (format) {
    case AssetFormat::Text:
    case AssetFormat::Bytes: return &TextAsset::StaticType();
    case AssetFormat::Image: return &Texture2D::StaticType();
    case AssetFormat::Atlas: return &SpriteAtlas::StaticType();
    case AssetFormat::Material: return &Material::StaticType();
    case AssetFormat::Data: return &DataAsset::StaticType();
    case AssetFormat::Prefab: return &GameObject::StaticType();
    case AssetFormat::Scene:
    case AssetFormat::AudioClip: return nullptr;
  }
  return nullptr;
}

const TypeInfo* AssetDecoder::TypeFor(AssetFormat format, const TypeInfo* wanted) {
  const TypeInfo* main = MainType(format);
  if (main == nullptr) return nullptr;
  // The main type is tried first, so an image asked for as a base shared by Texture2D and Sprite
  // gives a Texture2D; only a request the texture cannot meet goes on to Sprite.
  if (wanted == nullptr || main->IsA(*wanted)) return main;
  if (format == AssetFormat::Image && Sprite::StaticType().IsA(*wanted)) return &Sprite::StaticType();
  return nullptr;
}

std::string_view AssetDecoder::Content(AssetFormat format, std::string_view bytes) {
  const bool binary = format == AssetFormat::Bytes || format == AssetFormat::Image || format == AssetFormat::AudioClip;
  // The bytes EF BB BF 7B 7D come out as "{}". The result is a view into the caller's bytes, so
  // they must stay alive while it is used.
  if (!binary && bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return bytes;
}

// Relies on the codes running without gaps from Text to AudioClip: 1 to 9 pass, 0 and 10 do not. A
// format added after AudioClip must also move the upper bound.
bool AssetDecoder::IsKnownFormat(std::uint16_t code) {
  return code >= static_cast<std::uint16_t>(AssetFormat::Text) && code <= static_cast<std::uint16_t>(AssetFormat::AudioClip);
}

// The views refer to string literals, so they stay valid for the whole run.
std::string_view AssetDecoder::FormatName(AssetFormat format) {
  switch (format) {
    case AssetFormat::Text: return "text";
    case AssetFormat::Bytes: return "bytes";
    case AssetFormat::Image: return "image";
    case AssetFormat::Atlas: return "atlas";
    case AssetFormat::Material: return "material";
    case AssetFormat::Data: return "data";
    case AssetFormat::Prefab: return "prefab";
    case AssetFormat::Scene: return "scene";
    case AssetFormat::AudioClip: return "audio clip";
  }
  return "unknown";
}

}  // namespace sandtray
