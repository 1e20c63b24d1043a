#include "platform/assets/Resources.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/assets/AssetDecoder.h"
#include "platform/assets/Sprite.h"
#include "platform/assets/SpriteAtlas.h"
#include "platform/assets/Texture2D.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/AssetLookup.h"
#include "platform/scene/Component.h"
#include "platform/scene/GameObject.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;

struct Extension {
  std::string_view suffix;
  AssetFormat format;
};

// The search order for one path (see the header).
constexpr Extension kExtensions[] = {
    {".prefab.json", AssetFormat::Prefab}, {".atlas.json", AssetFormat::Atlas},
    {".mat.json", AssetFormat::Material},  {".asset.json", AssetFormat::Data},
    {".png", AssetFormat::Image},          {".jpg", AssetFormat::Image},
    {".jpeg", AssetFormat::Image},         {".txt", AssetFormat::Text},
    {".json", AssetFormat::Text},          {".lua", AssetFormat::Text},
    {".bytes", AssetFormat::Bytes},
};

// One file found for a path, and what it is loaded as.
struct Candidate {
  std::string file;   // full path on disk
  std::string label;  // "Resources/UI/lumo.txt", for messages
  std::string name;   // the asset's name: the file name without the format's extension
  AssetFormat format;
  const TypeInfo* type;  // what is made of it: its main type, or Sprite for an image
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
  return bytes;
}

Object* Obtain(const Candidate& c);

DecodedAsset Build(const Candidate& c) {
  if (c.type == &Sprite::StaticType()) {
    Candidate as_texture = c;
    as_texture.type = &Texture2D::StaticType();
    return AssetDecoder::WholeSprite(dynamic_cast<Texture2D*>(Obtain(as_texture)), c.name);
  }
  auto content = ReadFile(c);
  if (!content) return {};
  // Names inside an atlas or material document are Resources paths.
  return AssetDecoder::Decode(c.format, *content, AssetOrigin{"Resources", c.label, c.name},
                              [](std::string_view path, const TypeInfo& type) { return Resources::Load(path, type); });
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
  DecodedAsset built = Build(c);  // may load (and cache) the assets it is built from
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
    const TypeInfo* type = AssetDecoder::TypeFor(ext.format, wanted);
    if (type == nullptr) continue;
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
  return AssetDecoder::FindAtlasSprite(name, [](std::string_view atlas) { return Load<SpriteAtlas>(atlas); });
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
