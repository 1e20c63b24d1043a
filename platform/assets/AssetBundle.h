#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/assets/AssetBundleRecompressOperation.h"
#include "platform/assets/BundleArchive.h"
#include "platform/scene/Object.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

class AssetBundleCreateRequest;
class AssetBundleRequest;

// An open bundle file of named assets (the file format is described in BundleArchive.h).
//
// Opening. LoadFromFile maps a bundle in the run-time form (its assets are decoded straight
// from the file's pages, without a copy) and decompresses one in the download form into memory;
// LoadFromFileAsync does that reading on a background thread and makes the bundle object on the
// main thread; LoadFromMemory copies or decompresses the given bytes. The header and the asset
// table are checked at open: a file that is not a bundle, or a damaged, truncated or unreadable
// one, opens as null with an error naming the file and what is wrong. A bundle whose contents
// are those of a bundle already open (the same file, or a copy of it) is refused with an error
// naming both files. RecompressAssetBundleAsync turns the download form into the run-time form.
//
// Assets. Names are listed in the bundle's order; the first asset is the main asset. LoadAsset
// makes an asset of the wanted type (or one derived from it; an image also loads as a Sprite of
// the whole texture) and keeps it: loading the same name as the same type again returns the same
// object while it lives. An asset whose bytes do not match their checksum gives null with an
// error naming the bundle and the asset; a name the bundle does not hold, or a type the asset
// cannot give, gives null without logging. Names inside an atlas or a material ("texture",
// "textures") are names of assets of the same bundle. Scene documents are loaded through
// SceneManager by name (the asset's name, or its last "/" part), and documents' {"asset": "name"}
// references find the bundle's assets by name, a sprite also as "atlasName/spriteName" (when
// several open bundles hold a name, the one opened last answers).
//
// An asset that refers to itself while it is built (a prefab naming its own template, two
// prefabs naming each other) gets an error for that reference, which stays empty.
//
// Unloading. Unload(true) destroys the objects loaded from the bundle: what LoadAsset,
// LoadAssetAsync and mainAsset returned and what those were built from (textures of atlases,
// materials and sprites; assets a prefab template refers to). Assets that a scene document asked
// for while it was built belong to that scene and stay, unless they were also loaded as above.
// Unload(false) leaves every object alive. Either way the bundle's scenes and names are no
// longer found, and the bundle object itself is destroyed (handles to it read as null);
// destroying the bundle object is Unload(false). Engine shutdown destroys open bundles.
//
// Main thread only, except where an operation says otherwise.
class AssetBundle final : public Object {
  SANDTRAY_TYPE(AssetBundle, Object)

 public:
  // Made by the Load functions below.
  explicit AssetBundle(std::unique_ptr<BundleArchive> archive);
  ~AssetBundle() override;

  static AssetBundle* LoadFromFile(const std::string& path);
  // Needs a running engine: the operation completes in its frame loop. `verify_assets` checks
  // every asset's checksum before the bundle opens (see AssetBundleCreateRequest).
  static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path, bool verify_assets = false);
  static AssetBundle* LoadFromMemory(std::span<const std::uint8_t> bytes);
  // Writes the run-time form of the bundle `input` to `output` (the same path converts in
  // place); see AssetBundleRecompressOperation. `expected_checksum`, when not 0, is the
  // contentChecksum the bundle must have. Needs a running engine to be seen done.
  static std::shared_ptr<AssetBundleRecompressOperation> RecompressAssetBundleAsync(
      const std::string& input, const std::string& output, std::uint64_t expected_checksum = 0,
      ThreadPriority priority = ThreadPriority::Low);
  static std::shared_ptr<AssetBundleRecompressOperation> RecompressAssetBundleAsync(const std::string& input,
                                                                                    const std::string& output,
                                                                                    RecompressOptions options);
  // Open bundles, in the order they were opened.
  static std::vector<AssetBundle*> GetAllLoadedAssetBundles();
  static void UnloadAllAssetBundles(bool unload_all_objects);

 protected:
  void OnObjectDestroy() override;

 public:
  // The asset of whatever type its format gives; null for a scene document, and with an error
  // for an asset of a format this build cannot load.
  Object* LoadAsset(std::string_view name);
  Object* LoadAsset(std::string_view name, const TypeInfo& type);
  template <class T>
  T* LoadAsset(std::string_view name) {
    return dynamic_cast<T*>(LoadAsset(name, T::StaticType()));
  }
  // Loads in the frame loop's operations step (of this frame when called before it). The
  // request's asset is null when the bundle was unloaded first, or as LoadAsset gives.
  std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view name);
  std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view name, const TypeInfo& type);
  template <class T>
  std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view name) {
    return LoadAssetAsync(name, T::StaticType());
  }
  // The first asset, loaded as LoadAsset(name) does; null for an empty bundle.
  Object* mainAsset();
  // See the class comment. The bundle object is destroyed: do not use this pointer afterwards.
  void Unload(bool unload_all_loaded_objects);

  std::vector<std::string> GetAllAssetNames() const;
  // The names of the scene documents, in order.
  std::vector<std::string> GetAllScenePaths() const;
  bool Contains(std::string_view name) const;
  // Whether the asset named `name` matches its checksum (checked once, then remembered); false,
  // with the error logged, for a damaged one, and false without logging for a name it lacks.
  bool VerifyAsset(std::string_view name);
  // The file it was opened from ("<memory>" for LoadFromMemory).
  const std::string& path() const { return m_archive->label(); }
  // The form of the file it was opened from, and whether its body is mapped from that file.
  BundleForm form() const { return m_archive->form(); }
  bool mapped() const { return m_archive->mapped(); }
  std::uint64_t contentChecksum() const { return m_archive->contentChecksum(); }

 private:
  friend class AssetBundleCreateRequest;
  friend class AssetBundleRequest;

  struct Loaded {
    std::weak_ptr<ObjectSlot> asset;
    std::vector<std::weak_ptr<ObjectSlot>> parts;
    std::vector<std::weak_ptr<ObjectSlot>> dependencies;
    bool owned = false;  // loaded for a caller (destroyed by Unload(true)), not only for a scene
  };
  // Registers an opened archive as a bundle; null, with `error` filled and logged, when a bundle
  // of the same contents is already open.
  static AssetBundle* Open(std::unique_ptr<BundleArchive> archive, BundleArchive::Error& error);
  static void LogOpenError(const BundleArchive::Error& error);

  // The asset named `name` made as `wanted` (null: its main type), for a caller.
  Object* LoadForCaller(std::string_view name, const TypeInfo* wanted);
  // The asset of entry `index` made as `type` (what AssetDecoder::TypeFor gave), cached.
  Object* Obtain(int index, const TypeInfo& type);
  bool CheckIntegrity(int index);
  std::string AssetLabel(int index) const;
  // Document lookups and scene sources.
  Object* FindForDocument(std::string_view name, const TypeInfo& wanted);
  bool ProvideScene(std::string_view scene_name, std::string& text, std::string& origin);
  void Release(bool destroy_loaded_objects);

  std::unique_ptr<BundleArchive> m_archive;
  std::map<std::pair<int, const TypeInfo*>, Loaded> m_loaded;  // by entry index and made type
  std::set<std::pair<int, const TypeInfo*>> m_building;      // being decoded now (cycle guard)
  std::vector<std::uint8_t> m_integrity;  // per entry: 0 unchecked, 1 intact, 2 damaged
  int m_caller_depth = 0;  // > 0 while a caller's load runs: what it makes is owned
  int m_lookup_token = 0;
  int m_scene_token = 0;
  bool m_registered = false;
};

}  // namespace sandtray
