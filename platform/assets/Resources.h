#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/scene/Object.h"
#include "platform/scene/TypeRegistry.h"

namespace sandtray {

// The assets built into the application package, under Application::packagePath() + "/Resources/".
//
// Paths are relative to that folder, use "/" ("\" is read as "/"), and name the file without its
// extension: "UI/lumo" finds Resources/UI/lumo.txt. Absolute paths and paths with a ".." part
// are refused with an error (they would leave the package). A path that names no file gives null
// without logging, and so does every path while no engine runs or its package path is empty; a
// file that cannot be read as its format gives null with an error naming it.
//
// File formats, by extension, in search order (when several files share a name, an untyped Load
// takes the first in this order and a typed Load the first that gives the wanted type):
//   NAME.atlas.json  SpriteAtlas:
//                      {"texture": "UI/Loading",   Resources path of a .png/.jpg, no extension
//                       "sprites": [{"name": "正在下载更新资源…", "rect": [x, y, w, h],
//                                    "pivot": [0.5, 0.5]}]}         pivot optional, normalised
//                    rect is in pixels of the texture, origin at its bottom-left corner (see
//                    Texture2D); a sprite entry that is malformed or leaves the texture is
//                    reported and skipped. Sprite names are any UTF-8 text.
//   NAME.mat.json    Material:
//                      {"shader": "UI/Default", "colors": {"_Color": [r, g, b, a]},
//                       "floats": {"_Glossiness": 0.5}, "vectors": {"_Offset": [x, y, z, w]},
//                       "textures": {"_MainTex": "Textures/wood"}}  every member optional
//                    colours are written as in scene documents ([r, g, b, a] in 0..1 or
//                    "#RRGGBB[AA]"); a texture that is not found is warned about and left null.
//   NAME.prefab.json GameObject template: a prefab document (see SceneDocument). The template
//                    is detached and inactive; Instantiate copies it into the scene.
//   NAME.asset.json  DataAsset: {"type": "FocusCameraProps", "data": {...}}
//   NAME.png, NAME.jpg, NAME.jpeg
//                    Texture2D; asked for a Sprite, a sprite of the whole texture with the pivot
//                    at its centre (the texture is loaded, and cached, as a Texture2D beside it).
//   NAME.txt, NAME.json, NAME.lua
//                    TextAsset of UTF-8 text (a leading byte-order mark is dropped).
//   NAME.bytes       TextAsset of the exact bytes ("script.lua" also finds script.lua.bytes).
// "X.atlas" (".mat", ".asset", ".prefab") names no asset: X.atlas.json is the atlas "X", never a text.
// Asset names are the file names without their format's extension ("lumo").
//
// Caching: a loaded asset is kept, and loading the same file as the same type again returns the
// same object, until it is unloaded or destroyed; an asset built from another one (a sprite from
// its texture, an atlas, a material with textures) is loaded anew when that one was destroyed.
// UnloadUnusedAssets destroys the cached assets that nothing holds: an asset counts as used while
// its handle slot (Object::slot()) has more owners than when Resources cached it. At that moment
// only the object itself holds its slot (and, for an atlas's sprites, the atlas), and Resources
// keeps weak pointers only, so any Ref<T> made since (a component's field, a script's handle, a
// sprite or material built on a texture) keeps the asset. Raw pointers do not count. An atlas
// counts as used while it or any of its sprites is held.
//
// Documents: Resources answers the scene documents' {"asset": "name"} references (an
// AssetLookups lookup that Install adds once, when this library loads). The name is a Resources
// path loaded as the wanted type; for a wanted Sprite, "atlasPath/spriteName" also finds the
// sprite spriteName in the atlas atlasPath (the sprite name may itself contain "/": each split
// is tried, the longest atlas path first).
//
// Main thread only.
class Resources {
 public:
  // The first asset at `path`, of whatever type its file gives. Null when none.
  static Object* Load(std::string_view path);
  // The first asset at `path` whose type is `type` or derives from it. Null when none.
  static Object* Load(std::string_view path, const TypeInfo& type);
  template <class T>
  static T* Load(std::string_view path) {
    return dynamic_cast<T*>(Load(path, T::StaticType()));
  }

  // Destroys `asset` at once and forgets it; a later Load loads the file anew. Scene objects and
  // components are refused with an error.
  static void UnloadAsset(Object* asset);
  // Destroys every cached asset that nothing holds (see above), repeating while destroying one
  // frees others. Returns how many were destroyed.
  static int UnloadUnusedAssets();

  // The lookup for documents (see above). Null when nothing matches; does not log a miss.
  static Object* FindForDocument(std::string_view name, const TypeInfo& wanted);
  // Adds FindForDocument to AssetLookups on the first call; later calls do nothing. Returns the
  // lookup's token.
  static int Install();

  // Assets currently cached and alive (diagnostics, tests).
  static std::size_t cachedCount();
};

}  // namespace sandtray
