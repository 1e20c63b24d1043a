/*
 * Turns an opened archive into a live bundle object and serves its entries as engine objects.
 * Every way of loading a bundle ends in Open, which refuses duplicate contents and then enters the
 * bundle in the asset lookups, the scene providers and the list of open bundles. Requests from
 * callers and from documents meet in Obtain, which checks the entry's bytes, decodes them and
 * caches the result by entry index and type, while m_caller_depth decides whether the result
 * counts as owned. Release undoes the registration, destroys the owned objects when asked to, and
 * drops the archive; a null m_archive then makes loads and lookups come back empty.
 */
#include "platform/assets/AssetBundle.h"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "platform/assets/AssetBundleCreateRequest.h"
#include "platform/assets/AssetBundleRequest.h"
#include "platform/assets/AssetDecoder.h"
#include "platform/assets/Sprite.h"
#include "platform/assets/SpriteAtlas.h"
#include "platform/assets/Texture2D.h"
#include "platform/runtime/Debug.h"
#include "platform/scene/AssetLookup.h"
#include "platform/scene/SceneManager.h"

namespace sandtray {
namespace {

// Open bundles in the order they were opened; each removes itself when it is destroyed.
std::vector<AssetBundle*>& OpenBundles() {
  // Built on first use, so it does not depend on the order in which static objects of other files
  // are initialized.
  static std::vector<AssetBundle*> bundles;
  return bundles;
}

// Marks the loads made while it lives as made for a caller.
struct CallerScope {
  // A count rather than a flag, so that a load nested in another does not end the outer one's
  // marking when it returns.
  int& depth;
  explicit CallerScope(int& d) : depth(d) { ++depth; }
  ~CallerScope() { --depth; }
};

// An object counts as gone in three cases: its slot has expired, the slot no longer points to an
// object, or the object is in the middle of being destroyed.
Object* Alive(const std::weak_ptr<ObjectSlot>& slot) {
  auto s = slot.lock();
  return s && s->object && !s->object->destroying() ? s->object : nullptr;
}

// "levels/intro" gives "intro", and a name without a slash comes back whole. The result is a view
// into the argument, which has to outlive it.
std::string_view LastPart(std::string_view name) {
  const std::size_t cut = name.rfind('/');
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

}  // namespace

// Needs a non-null archive. m_integrity is sized through m_archive, which works because m_archive
// is declared first in the class and so is already set.
AssetBundle::AssetBundle(std::unique_ptr<BundleArchive> archive)
    : m_archive(std::move(archive)), m_integrity(m_archive->entries().size(), 0) {
  // A label "data/ui.bundle" gives the object the name "ui.bundle".
  SetName(std::filesystem::path(m_archive->label()).filename().string());
}

AssetBundle::~AssetBundle() = default;

void AssetBundle::LogOpenError(const BundleArchive::Error& error) { Debug::LogError("AssetBundle: " + error.message); }

// Takes a non-null archive and owns it from here on; on refusal it is destroyed with the
// parameter. The refusal is logged here, so callers log only the errors of opening the archive
// itself.
AssetBundle* AssetBundle::Open(std::unique_ptr<BundleArchive> archive, BundleArchive::Error& error) {
  for (AssetBundle* open : OpenBundles()) {
    if (open->contentChecksum() == archive->contentChecksum()) {
      error.code = BundleResult::AlreadyLoaded;
      error.message = BundleArchive::Describe(
          archive->label(),
          fmt::format("can't be loaded because another bundle with the same contents is already loaded ('{}')",
                      open->path()));
      LogOpenError(error);
      return nullptr;
    }
  }
  auto* bundle = Object::New<AssetBundle>(std::move(archive));
  Ref<AssetBundle> self(bundle);
  // Lookups and providers may be called from copies of their lists after the bundle is gone:
  // they hold a handle, not the pointer.
  bundle->m_lookup_token = AssetLookups::Add([self](std::string_view name, const TypeInfo& wanted) -> Object* {
    return self ? self->FindForDocument(name, wanted) : nullptr;
  });
  bundle->m_scene_token = SceneManager::AddSceneProvider([self](std::string_view scene, SceneSource& out) {
    return self && self->ProvideScene(scene, out.text, out.origin);
  });
  // Done once both tokens are stored, because Release uses m_registered as the sign that the list
  // entry and both tokens are there to be removed.
  OpenBundles().push_back(bundle);
  bundle->m_registered = true;
  return bundle;
}

AssetBundle* AssetBundle::LoadFromFile(const std::string& path) {
  BundleArchive::Error error;
  auto archive = BundleArchive::OpenFile(path, error);
  if (!archive) {
    LogOpenError(error);
    return nullptr;
  }
  return Open(std::move(archive), error);
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path, bool verify_assets) {
  auto request = std::make_shared<AssetBundleCreateRequest>(path, verify_assets);
  request->Track();
  request->Start();
  return request;
}

AssetBundle* AssetBundle::LoadFromMemory(std::span<const std::uint8_t> bytes) {
  BundleArchive::Error error;
  auto archive = BundleArchive::OpenMemory(bytes, "<memory>", error);
  if (!archive) {
    LogOpenError(error);
    return nullptr;
  }
  return Open(std::move(archive), error);
}

std::shared_ptr<AssetBundleRecompressOperation> AssetBundle::RecompressAssetBundleAsync(
    const std::string& input, const std::string& output, std::uint64_t expected_checksum, ThreadPriority priority) {
  // Options that have no parameter here, such as the required scene and the body size limit, keep
  // their defaults.
  RecompressOptions options;
  options.expected_checksum = expected_checksum;
  options.priority = priority;
  return RecompressAssetBundleAsync(input, output, std::move(options));
}

std::shared_ptr<AssetBundleRecompressOperation> AssetBundle::RecompressAssetBundleAsync(const std::string& input,
                                                                                        const std::string& output,
                                                                                        RecompressOptions options) {
  auto operation = std::make_shared<AssetBundleRecompressOperation>(input, output, std::move(options));
  // Registered before anyone else's callback, so a routine resuming on it finds the error logged.
  operation->OnCompleted([](AsyncOperation& done) {
    // The cast holds because the callback is attached to this one operation, whose type is known.
    auto& op = static_cast<AssetBundleRecompressOperation&>(done);
    if (!op.success()) Debug::LogError("AssetBundle.RecompressAssetBundleAsync: " + op.error());
  });
  operation->Track();
  // Last, since the worker may finish at any moment from here on and the callback has to be in
  // place by then.
  operation->Start();
  return operation;
}

// Returns a copy, so unloading bundles while walking it does not disturb the walk. The plain
// pointers do not keep a bundle alive.
std::vector<AssetBundle*> AssetBundle::GetAllLoadedAssetBundles() { return OpenBundles(); }

void AssetBundle::UnloadAllAssetBundles(bool unload_all_objects) {
  // Each Unload erases from the open list, so the loop walks a copy. It holds handles, so that a
  // bundle already gone by its turn is skipped.
  const std::vector<Ref<AssetBundle>> bundles(OpenBundles().begin(), OpenBundles().end());
  for (const auto& bundle : bundles)
    if (bundle) bundle->Unload(unload_all_objects);
}

// Does nothing more after Unload has run Release: the registration flag is down, the cache is
// empty and the archive is gone.
void AssetBundle::OnObjectDestroy() { Release(false); }

Object* AssetBundle::LoadAsset(std::string_view name) { return LoadForCaller(name, nullptr); }

Object* AssetBundle::LoadAsset(std::string_view name, const TypeInfo& type) { return LoadForCaller(name, &type); }

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view name) {
  // The name is copied because the load happens later, when the caller's view may no longer be
  // valid.
  auto request = std::make_shared<AssetBundleRequest>(this, std::string(name), nullptr);
  request->Track();
  return request;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view name, const TypeInfo& type) {
  auto request = std::make_shared<AssetBundleRequest>(this, std::string(name), &type);
  request->Track();
  return request;
}

Object* AssetBundle::mainAsset() {
  if (!m_archive || m_archive->entries().empty()) return nullptr;
  // Goes by name like any other caller's load, so the main asset shares its cache entry with
  // LoadAsset of that name. When the first entry is a scene the result is null.
  return LoadForCaller(m_archive->entries().front().name, nullptr);
}

void AssetBundle::Unload(bool unload_all_loaded_objects) {
  // Keeps a call made during the bundle's own destruction from destroying it a second time.
  if (destroying()) return;
  // Has to come before the destruction, whose own Release(false) would forget the cached objects
  // without destroying them.
  Release(unload_all_loaded_objects);
  Object::DestroyImmediate(this);  // last: `this` is deleted here
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> names;
  if (!m_archive) return names;
  for (const auto& e : m_archive->entries()) names.push_back(e.name);
  return names;
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
  std::vector<std::string> names;
  if (!m_archive) return names;
  for (const auto& e : m_archive->entries())
    if (e.format == AssetFormat::Scene) names.push_back(e.name);
  return names;
}

// Looks at the table only, so it is also true for scenes and for assets whose bytes are damaged.
bool AssetBundle::Contains(std::string_view name) const { return m_archive && m_archive->Find(name) >= 0; }

Object* AssetBundle::LoadForCaller(std::string_view name, const TypeInfo* wanted) {
  if (!m_archive) return nullptr;
  const int index = m_archive->Find(name);
  if (index < 0) return nullptr;
  const BundleEntry& entry = m_archive->entries()[index];
  // The cache is keyed by the type given here, not by the one asked for, so two requests that
  // resolve to the same type share one object.
  const TypeInfo* type = AssetDecoder::TypeFor(entry.format, wanted);
  if (type == nullptr) {
    // A format that makes no object: say why when the caller asked for anything at all.
    if (wanted == nullptr && entry.format != AssetFormat::Scene) {
      const std::string label = AssetLabel(index);
      // Called only for the error it reports: it gets no bytes and no lookup, and its result is
      // dropped.
      AssetDecoder::Decode(entry.format, {}, AssetOrigin{"AssetBundle", label, entry.name}, {});
    }
    return nullptr;
  }
  // Stays in force through nested Obtain calls, so the textures an atlas pulls in while it is
  // built become owned too.
  CallerScope scope(m_caller_depth);
  return Obtain(index, *type);
}

// Needs an open archive and a valid index. An example of the result is: 'data/ui.bundle' asset
// "icons/ok".
std::string AssetBundle::AssetLabel(int index) const {
  return fmt::format("'{}' asset \"{}\"", m_archive->label(), m_archive->entries()[index].name);
}

bool AssetBundle::VerifyAsset(std::string_view name) {
  const int index = m_archive ? m_archive->Find(name) : -1;
  return index >= 0 && CheckIntegrity(index);
}

// The bytes are hashed at most once per entry, but a damaged entry logs its error on each call.
bool AssetBundle::CheckIntegrity(int index) {
  std::uint8_t& state = m_integrity[index];
  if (state == 0) state = m_archive->Verify(m_archive->entries()[index]) ? 1 : 2;
  if (state == 2) Debug::LogError("AssetBundle: " + AssetLabel(index) + " is damaged (checksum mismatch)");
  return state == 1;
}

Object* AssetBundle::Obtain(int index, const TypeInfo& type) {
  // The made type is part of the key, so one image loaded as a Texture2D and as a Sprite has two
  // entries under the same index.
  const auto key = std::make_pair(index, &type);
  const bool owned = m_caller_depth > 0;
  if (auto it = m_loaded.find(key); it != m_loaded.end()) {
    Loaded& loaded = it->second;
    Object* asset = Alive(loaded.asset);
    // A living asset is reused only if everything it was built on lives too; an atlas whose
    // texture was destroyed is decoded again.
    const bool fresh = asset && std::all_of(loaded.dependencies.begin(), loaded.dependencies.end(),
                                            [](const auto& d) { return Alive(d) != nullptr; });
    if (fresh) {
      // Ownership is only ever added: an asset first made for a scene becomes owned when a caller
      // loads it, and a later document lookup does not take that back.
      loaded.owned = loaded.owned || owned;
      return asset;
    }
    // Stale (destroyed, or built on an asset that was): built anew. A stale object that still
    // lives stays with whoever holds it.
    m_loaded.erase(it);
  }
  const BundleEntry& entry = m_archive->entries()[index];
  // Comes before the key enters m_building, so this early return leaves nothing behind to remove.
  if (!CheckIntegrity(index)) return nullptr;
  // If prefab A names B and B names A, the set grows to A, then A and B, and the second request
  // for A fails to insert. A is not in the cache yet at that point, so without this check the
  // recursion would not end.
  if (!m_building.insert(key).second) {
    Debug::LogError("AssetBundle: " + AssetLabel(index) + " refers to itself while it is built; the reference stays empty");
    return nullptr;
  }
  // Takes the key out again on every return below. It is created only after a successful insert,
  // so the refused inner request does not remove the key of the outer build still running.
  struct Done {
    std::set<std::pair<int, const TypeInfo*>>& building;
    std::pair<int, const TypeInfo*> key;
    ~Done() { building.erase(key); }
  } done{m_building, key};
  DecodedAsset built;
  if (&type == &Sprite::StaticType() && entry.format == AssetFormat::Image) {
    // The texture is obtained under its own key, so the cycle guard does not trip and the sprite
    // shares the object that a direct texture load returns.
    built = AssetDecoder::WholeSprite(dynamic_cast<Texture2D*>(Obtain(index, Texture2D::StaticType())), entry.name);
  } else {
    const std::string label = AssetLabel(index);
    const auto bytes = m_archive->Bytes(entry);
    // Names inside atlases and materials are names of this bundle's assets.
    auto load = [this](std::string_view name, const TypeInfo& wanted) -> Object* {
      const int dependency = m_archive->Find(name);
      if (dependency < 0) return nullptr;
      const TypeInfo* made = AssetDecoder::TypeFor(m_archive->entries()[dependency].format, &wanted);
      return made ? Obtain(dependency, *made) : nullptr;
    };
    built = AssetDecoder::Decode(entry.format, {reinterpret_cast<const char*>(bytes.data()), bytes.size()},
                                 AssetOrigin{"AssetBundle", label, entry.name}, load);
  }
  // A failed decode is not cached, so the next request tries again.
  if (!built.asset) return nullptr;
  // The slots are weak, so the cache keeps nothing alive. Parts are destroyed together with an
  // owned asset, while dependencies serve only the freshness test above.
  Loaded loaded;
  loaded.asset = built.asset->slot();
  for (Object* part : built.parts) loaded.parts.push_back(part->slot());
  for (Object* dependency : built.dependencies) loaded.dependencies.push_back(dependency->slot());
  loaded.owned = owned;
  m_loaded.insert_or_assign(key, std::move(loaded));
  return built.asset;
}

// Opens no CallerScope, so what a scene asks for is not owned. A lookup arriving while a caller's
// load is still running sees that load's depth, and its result is owned.
Object* AssetBundle::FindForDocument(std::string_view name, const TypeInfo& wanted) {
  if (!m_archive) return nullptr;
  if (const int index = m_archive->Find(name); index >= 0) {
    if (const TypeInfo* type = AssetDecoder::TypeFor(m_archive->entries()[index].format, &wanted))
      if (Object* found = Obtain(index, *type)) return found;
  }
  // Passes when the wanted type is Sprite or a base of it, the only requests that a sprite inside
  // an atlas can answer.
  if (!Sprite::StaticType().IsA(wanted)) return nullptr;
  return AssetDecoder::FindAtlasSprite(name, [this](std::string_view atlas_name) -> SpriteAtlas* {
    const int index = m_archive->Find(atlas_name);
    if (index < 0 || m_archive->entries()[index].format != AssetFormat::Atlas) return nullptr;
    return dynamic_cast<SpriteAtlas*>(Obtain(index, SpriteAtlas::StaticType()));
  });
}

bool AssetBundle::ProvideScene(std::string_view scene_name, std::string& text, std::string& origin) {
  if (!m_archive) return false;
  const auto& entries = m_archive->entries();
  int index = m_archive->Find(scene_name);
  // An asset of another format with exactly this name does not hide a scene, so the search by last
  // part still runs.
  if (index >= 0 && entries[index].format != AssetFormat::Scene) index = -1;
  // Runs only without an exact match and stops at the first hit: with "a/intro" listed before
  // "b/intro", the name "intro" gives "a/intro".
  for (std::size_t i = 0; index < 0 && i < entries.size(); ++i)
    if (entries[i].format == AssetFormat::Scene && LastPart(entries[i].name) == scene_name) index = static_cast<int>(i);
  if (index < 0 || !CheckIntegrity(index)) return false;
  const auto bytes = m_archive->Bytes(entries[index]);
  // Copies the text out of the archive, so the caller can still use it after the bundle is
  // unloaded.
  text.assign(AssetDecoder::Content(AssetFormat::Scene, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}));
  origin = AssetLabel(index);
  return true;
}

void AssetBundle::Release(bool destroy_loaded_objects) {
  if (m_registered) {
    std::erase(OpenBundles(), this);
    AssetLookups::Remove(m_lookup_token);
    SceneManager::RemoveSceneProvider(m_scene_token);
    m_registered = false;
  }
  // Emptied before anything is destroyed, so code run by a destruction cannot change the map being
  // walked. The clear is needed because a moved-from map has no guaranteed content.
  auto loaded = std::move(m_loaded);
  m_loaded.clear();
  if (destroy_loaded_objects) {
    std::vector<std::weak_ptr<ObjectSlot>> doomed;
    for (const auto& [key, item] : loaded) {
      if (!item.owned) continue;
      doomed.push_back(item.asset);
      doomed.insert(doomed.end(), item.parts.begin(), item.parts.end());
    }
    // Destroying one object may take others in the list with it, so each slot is tested again just
    // before its turn.
    for (const auto& slot : doomed)
      if (Object* object = Alive(slot)) Object::DestroyImmediate(object);
  }
  m_archive.reset();
}

SANDTRAY_REGISTER(AssetBundle) {}

}  // namespace sandtray
