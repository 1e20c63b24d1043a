#include "platform/assets/Resources.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "platform/assets/DataAsset.h"
#include "platform/assets/Material.h"
#include "platform/assets/Sprite.h"
#include "platform/assets/SpriteAtlas.h"
#include "platform/assets/TextAsset.h"
#include "platform/assets/Texture2D.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/AssetLookup.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SceneDocument.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;

enum class Format { Text, Bytes, Image, Atlas, Material, Data, Prefab };

struct Extension {
  std::string_view suffix;
  Format format;
};

// The search order for one path (see the header).
constexpr Extension kExtensions[] = {
    {".prefab.json", Format::Prefab}, {".atlas.json", Format::Atlas}, {".mat.json", Format::Material},
    {".asset.json", Format::Data},
    {".png", Format::Image},        {".jpg", Format::Image},         {".jpeg", Format::Image},
    {".txt", Format::Text},         {".json", Format::Text},         {".lua", Format::Text},
    {".bytes", Format::Bytes},
};

const TypeInfo& MainType(Format format) {
  switch (format) {
    case Format::Text:
    case Format::Bytes: return TextAsset::StaticType();
    case Format::Image: return Texture2D::StaticType();
    case Format::Atlas: return SpriteAtlas::StaticType();
    case Format::Material: return Material::StaticType();
    case Format::Data: return DataAsset::StaticType();
    case Format::Prefab: return GameObject::StaticType();
  }
  return TextAsset::StaticType();
}

// One file found for a path, and what it is loaded as.
struct Candidate {
  std::string file;   // full path on disk
  std::string label;  // "Resources/UI/lumo.txt", for messages
  std::string name;   // the asset's name: the file name without the format's extension
  Format format;
  const TypeInfo* type;  // what is made of it: MainType(format), or Sprite for an image
};

// An object Resources watches without owning a share of its slot.
struct Watched {
  std::weak_ptr<ObjectSlot> slot;
  long baseline = 0;  // owners of the slot when it was cached

  Object* get() const {
    auto s = slot.lock();
    return s && s->object && !s->object->destroying() ? s->object : nullptr;
  }
  bool held() const { return slot.use_count() > baseline; }
};

struct Entry {
  Watched asset;
  std::vector<Watched> parts;         // sub-objects destroyed with the asset (an atlas's sprites)
  std::vector<Watched> dependencies;  // cached assets it was built from (not counted as holds)

  bool fresh() const {
    if (!asset.get()) return false;
    for (const auto& d : dependencies)
      if (!d.get()) return false;
    return true;
  }
  bool used() const {
    if (asset.held()) return true;
    for (const auto& p : parts)
      if (p.get() && p.held()) return true;
    return false;
  }
};

struct Built {
  Object* asset = nullptr;
  std::vector<Object*> parts;
  std::vector<Object*> dependencies;
};

struct Cache {
  std::unordered_map<std::string, Entry> entries;  // by file and type: CacheKey
  // Entries replaced by a reload (stale) whose objects may still be held: still destroyed by
  // UnloadUnusedAssets once nothing holds them.
  std::vector<Entry> retired;
};

Cache& State() {
  static Cache cache;
  return cache;
}

Watched Watch(Object* object) {
  Watched w;
  w.slot = object->slot();
  w.baseline = object->slot().use_count();
  return w;
}

std::string CacheKey(const Candidate& c) { return c.file + '\n' + c.type->name; }

// The path's parts joined by "/", without empty and "." parts; nullopt for a path that could
// leave the Resources folder.
std::optional<std::string> NormalisePath(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  if (!path.empty() && (path.front() == '/' || path.front() == '\\')) return std::nullopt;
  if (path.size() >= 2 && path[1] == ':') return std::nullopt;  // a drive letter
  std::string out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") {
      if (!out.empty()) out += '/';
      out += part;
    }
    start = end + 1;
  }
  return out;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::optional<std::string> ReadFile(const Candidate& c) {
  std::ifstream in(c.file, std::ios::binary);
  std::string bytes;
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.is_open() || in.bad()) {
    Debug::LogError("Resources: cannot read " + c.label);
    return std::nullopt;
  }
  if (c.format != Format::Bytes && bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
  return bytes;
}

std::optional<rapidjson::Document> ParseJson(const Candidate& c, const std::string& text) {
  rapidjson::Document doc;
  doc.Parse(text.data(), text.size());
  if (doc.HasParseError()) {
    Debug::LogError(fmt::format("Resources: {} is not valid JSON: {} at offset {}", c.label,
                                rapidjson::GetParseError_En(doc.GetParseError()), doc.GetErrorOffset()));
    return std::nullopt;
  }
  if (!doc.IsObject()) {
    Debug::LogError("Resources: " + c.label + " must hold a JSON object");
    return std::nullopt;
  }
  return doc;
}

std::string_view Text(const rapidjson::Value& v) { return {v.GetString(), v.GetStringLength()}; }

const rapidjson::Value* Member(const rapidjson::Value& object, const char* key) {
  auto it = object.FindMember(key);
  return it == object.MemberEnd() ? nullptr : &it->value;
}

Object* Obtain(const Candidate& c);

Built BuildTexture(const Candidate& c, const std::string& bytes) {
  auto* texture = Object::New<Texture2D>();
  texture->SetName(c.name);
  if (!texture->LoadImage({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, c.label)) {
    Object::DestroyImmediate(texture);
    return {};
  }
  return {texture, {}, {}};
}

Built BuildWholeSprite(const Candidate& c) {
  Candidate as_texture = c;
  as_texture.type = &Texture2D::StaticType();
  auto* texture = dynamic_cast<Texture2D*>(Obtain(as_texture));
  if (!texture) return {};
  Sprite* sprite = Sprite::Create(texture, Rect{0, 0, static_cast<float>(texture->width()),
                                                static_cast<float>(texture->height())});
  if (!sprite) return {};
  sprite->SetName(c.name);
  return {sprite, {}, {texture}};
}

// One entry of an atlas's "sprites"; null (with an error) when it is malformed.
Sprite* BuildAtlasSprite(const Candidate& c, Texture2D* texture, const rapidjson::Value& v, rapidjson::SizeType index) {
  auto fail = [&](std::string_view what) -> Sprite* {
    Debug::LogError(fmt::format("Resources: {}: sprite {} {}; it is skipped", c.label, index, what));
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
  glm::vec2 pivot{0.5f, 0.5f};
  if (const auto* p = Member(v, "pivot")) {
    if (!p->IsArray() || p->Size() != 2 || !(*p)[0].IsNumber() || !(*p)[1].IsNumber())
      return fail(fmt::format("(\"{}\") has a \"pivot\" that is not [x, y]", Text(*name)));
    pivot = {(*p)[0].GetFloat(), (*p)[1].GetFloat()};
  }
  const Rect area{r[0], r[1], r[2], r[3]};
  if (!Sprite::RectFits(area, texture->width(), texture->height()))
    return fail(fmt::format("(\"{}\") has a rect [{}, {}, {}, {}] that is empty or leaves the {} x {} texture",
                            Text(*name), r[0], r[1], r[2], r[3], texture->width(), texture->height()));
  Sprite* sprite = Sprite::Create(texture, area, pivot);
  if (sprite) sprite->SetName(std::string(Text(*name)));
  return sprite;
}

Built BuildAtlas(const Candidate& c, const std::string& text) {
  auto doc = ParseJson(c, text);
  if (!doc) return {};
  const auto* texture_path = Member(*doc, "texture");
  if (!texture_path || !texture_path->IsString()) {
    Debug::LogError("Resources: " + c.label + " needs \"texture\": the Resources path of its image");
    return {};
  }
  const auto* sprites = Member(*doc, "sprites");
  if (sprites && !sprites->IsArray()) {
    Debug::LogError("Resources: " + c.label + ": \"sprites\" must be a list");
    return {};
  }
  auto* texture = Resources::Load<Texture2D>(Text(*texture_path));
  if (!texture) {
    Debug::LogError(fmt::format("Resources: {}: its texture \"{}\" is not found", c.label, Text(*texture_path)));
    return {};
  }
  auto* atlas = Object::New<SpriteAtlas>();
  atlas->SetName(c.name);
  atlas->SetTexture(texture);
  Built built{atlas, {}, {texture}};
  if (sprites) {
    for (rapidjson::SizeType i = 0; i < sprites->Size(); ++i) {
      Sprite* sprite = BuildAtlasSprite(c, texture, (*sprites)[i], i);
      if (sprite && atlas->AddSprite(sprite)) built.parts.push_back(sprite);
    }
  }
  return built;
}

// Reads each member of the object `group` of the material document with `set`; a malformed
// member is reported and skipped.
template <class F, class Set>
void ReadProperties(const Candidate& c, const rapidjson::Value& doc, const char* group, Set set) {
  const auto* members = Member(doc, group);
  if (!members) return;
  if (!members->IsObject()) {
    Debug::LogError(fmt::format("Resources: {}: \"{}\" must be an object; it is ignored", c.label, group));
    return;
  }
  for (const auto& m : members->GetObject()) {
    std::string property(Text(m.name));
    try {
      F value{};
      DataRecord::ReadValue(m.value, property, value);
      set(property, value);
    } catch (const SceneFormatError& error) {
      Debug::LogError(fmt::format("Resources: {}: {} {}; it is skipped", c.label, group, error.what()));
    }
  }
}

Built BuildMaterial(const Candidate& c, const std::string& text) {
  auto doc = ParseJson(c, text);
  if (!doc) return {};
  auto* material = Object::New<Material>();
  material->SetName(c.name);
  Built built{material, {}, {}};
  if (const auto* shader = Member(*doc, "shader")) {
    if (shader->IsString()) {
      material->SetShader(std::string(Text(*shader)));
    } else {
      Debug::LogError("Resources: " + c.label + ": \"shader\" must be a text; it is ignored");
    }
  }
  ReadProperties<Color>(c, *doc, "colors", [&](const std::string& p, const Color& v) { material->SetColor(p, v); });
  ReadProperties<float>(c, *doc, "floats", [&](const std::string& p, float v) { material->SetFloat(p, v); });
  ReadProperties<glm::vec4>(c, *doc, "vectors",
                            [&](const std::string& p, const glm::vec4& v) { material->SetVector(p, v); });
  ReadProperties<std::string>(c, *doc, "textures", [&](const std::string& p, const std::string& path) {
    auto* texture = Resources::Load<Texture2D>(path);
    if (!texture) Debug::LogWarning(fmt::format("Resources: {}: texture \"{}\" for {} is not found", c.label, path, p));
    if (texture) built.dependencies.push_back(texture);
    material->SetTexture(p, texture);
  });
  return built;
}

Built Build(const Candidate& c) {
  if (c.type == &Sprite::StaticType()) return BuildWholeSprite(c);
  auto content = ReadFile(c);
  if (!content) return {};
  switch (c.format) {
    case Format::Text:
    case Format::Bytes: {
      auto* asset = Object::New<TextAsset>(std::move(*content));
      asset->SetName(c.name);
      return {asset, {}, {}};
    }
    case Format::Image: return BuildTexture(c, *content);
    case Format::Atlas: return BuildAtlas(c, *content);
    case Format::Material: return BuildMaterial(c, *content);
    case Format::Prefab: {
      // A template: built detached and inactive, so nothing of it runs until it is copied.
      std::string error;
      GameObject* root = SceneDocument::BuildPrefab(*content, c.label, error);
      if (!root) {
        Debug::LogError(error);
        return {};
      }
      return {root, {}, {}};
    }
    case Format::Data: {
      auto* asset = Object::New<DataAsset>();
      asset->SetName(c.name);
      if (!asset->LoadJson(*content, c.label)) {
        Object::DestroyImmediate(asset);
        return {};
      }
      return {asset, {}, {}};
    }
  }
  return {};
}

// The cached asset for `c`, or a newly built and cached one; null when it cannot be built.
Object* Obtain(const Candidate& c) {
  auto& cache = State();
  const std::string key = CacheKey(c);
  if (auto it = cache.entries.find(key); it != cache.entries.end()) {
    if (it->second.fresh()) return it->second.asset.get();
    if (it->second.asset.get()) cache.retired.push_back(std::move(it->second));
    cache.entries.erase(it);
  }
  Built built = Build(c);  // may load (and cache) the assets it is built from
  if (!built.asset) return nullptr;
  Entry entry;
  entry.asset = Watch(built.asset);
  for (Object* part : built.parts) entry.parts.push_back(Watch(part));
  for (Object* dependency : built.dependencies) entry.dependencies.push_back(Watch(dependency));
  cache.entries.insert_or_assign(key, std::move(entry));
  return built.asset;
}

// Finds the file for `path` that gives `wanted` (any type when null).
std::optional<Candidate> Find(const std::string& path, const TypeInfo* wanted) {
  if (Engine::TryCurrent() == nullptr || path.empty()) return std::nullopt;  // no package yet
  const std::string& package = Application::packagePath();
  if (package.empty()) return std::nullopt;
  const fs::path base = fs::path(package) / "Resources" / fs::path(path);
  const std::string name = fs::path(path).filename().string();
  for (const auto& ext : kExtensions) {
    // "X.atlas" + ".json" is the atlas X, not a text.
    if (ext.suffix == ".json" &&
        (EndsWith(path, ".atlas") || EndsWith(path, ".mat") || EndsWith(path, ".asset") ||
         EndsWith(path, ".prefab")))
      continue;
    const TypeInfo& main = MainType(ext.format);
    const TypeInfo* type = nullptr;
    if (wanted == nullptr || main.IsA(*wanted)) {
      type = &main;
    } else if (ext.format == Format::Image && Sprite::StaticType().IsA(*wanted)) {
      type = &Sprite::StaticType();
    } else {
      continue;
    }
    std::string file = base.string() + std::string(ext.suffix);
    std::error_code error;
    if (!fs::is_regular_file(file, error)) continue;
    return Candidate{std::move(file), "Resources/" + path + std::string(ext.suffix), name, ext.format, type};
  }
  return std::nullopt;
}

Object* LoadPath(std::string_view path, const TypeInfo* wanted) {
  Resources::Install();
  auto normal = NormalisePath(path);
  if (!normal) {
    Debug::LogError("Resources.Load: refused \"" + std::string(path) +
                    "\": paths are relative to the package's Resources folder and may not leave it");
    return nullptr;
  }
  auto candidate = Find(*normal, wanted);
  return candidate ? Obtain(*candidate) : nullptr;
}

bool IsSceneObject(const Object& object) {
  return dynamic_cast<const GameObject*>(&object) != nullptr || dynamic_cast<const Component*>(&object) != nullptr;
}

}  // namespace

Object* Resources::Load(std::string_view path) { return LoadPath(path, nullptr); }

Object* Resources::Load(std::string_view path, const TypeInfo& type) { return LoadPath(path, &type); }

void Resources::UnloadAsset(Object* asset) {
  if (!Object::IsAlive(asset)) return;
  if (IsSceneObject(*asset)) {
    Debug::LogError("Resources.UnloadAsset: " + asset->GetType().name + " " + asset->name() +
                    " is a scene object; only individual assets can be unloaded");
    return;
  }
  std::erase_if(State().entries, [asset](const auto& item) { return item.second.asset.get() == asset; });
  std::erase_if(State().retired, [asset](const Entry& e) { return e.asset.get() == asset; });
  Object::DestroyImmediate(asset);
}

int Resources::UnloadUnusedAssets() {
  auto& cache = State();
  int destroyed = 0;
  for (bool again = true; again;) {
    again = false;
    std::vector<std::weak_ptr<ObjectSlot>> unused;
    auto take = [&](const Entry& e) {
      if (!e.asset.get()) return true;  // destroyed elsewhere: forget it
      if (e.used()) return false;
      unused.push_back(e.asset.slot);
      return true;
    };
    std::erase_if(cache.entries, [&](const auto& item) { return take(item.second); });
    std::erase_if(cache.retired, take);
    for (const auto& slot : unused) {
      auto s = slot.lock();
      if (s && s->object && !s->object->destroying()) {
        Object::DestroyImmediate(s->object);
        ++destroyed;
        again = true;
      }
    }
  }
  return destroyed;
}

Object* Resources::FindForDocument(std::string_view name, const TypeInfo& wanted) {
  if (Object* found = Load(name, wanted)) return found;
  if (!Sprite::StaticType().IsA(wanted)) return nullptr;
  // "atlasPath/spriteName", the longest atlas path first.
  for (std::size_t cut = name.rfind('/'); cut != std::string_view::npos && cut > 0; cut = name.rfind('/', cut - 1)) {
    if (auto* atlas = Load<SpriteAtlas>(name.substr(0, cut)))
      if (Sprite* sprite = atlas->GetSprite(name.substr(cut + 1))) return sprite;
  }
  return nullptr;
}

int Resources::Install() {
  static const int token = AssetLookups::Add(&Resources::FindForDocument);
  return token;
}

std::size_t Resources::cachedCount() {
  std::size_t count = 0;
  for (const auto& [key, entry] : State().entries) count += entry.asset.get() ? 1 : 0;
  return count;
}

namespace {
// Documents can name built-in assets as soon as this library is loaded.
[[maybe_unused]] const int kInstalled = Resources::Install();
}  // namespace

}  // namespace sandtray
