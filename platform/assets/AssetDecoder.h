#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/scene/Object.h"
#include "platform/scene/TypeRegistry.h"

namespace sandtray {

class Sprite;
class SpriteAtlas;
class Texture2D;

// The file formats an asset can be stored in, shared by the built-in resources (where the file's
// extension gives the format) and asset bundles (where the asset table stores the code). The
// numeric values are stored in bundle files: never renumber them.
enum class AssetFormat : std::uint16_t {
  Text = 1,       // UTF-8 text; a leading byte-order mark is dropped            -> TextAsset
  Bytes = 2,      // exact bytes                                                 -> TextAsset
  Image = 3,      // a PNG or JPEG file                     -> Texture2D (or a whole-texture Sprite)
  Atlas = 4,      // atlas JSON (see Resources.h)                                -> SpriteAtlas
  Material = 5,   // material JSON (see Resources.h)                             -> Material
  Data = 6,       // data asset JSON {"type": ..., "data": ...}                  -> DataAsset
  Prefab = 7,     // a prefab document (see SceneDocument.h)  -> GameObject template, inactive
  Scene = 8,      // a scene document; loaded through SceneManager, never as an object
  AudioClip = 9,  // reserved for audio clips; stored and listed, not yet loadable
};

// What decoding made: the asset, the objects destroyed with it (an atlas's sprites) and the
// assets it was built from (an atlas's texture, a material's textures, a sprite's texture).
struct DecodedAsset {
  Object* asset = nullptr;
  std::vector<Object*> parts;
  std::vector<Object*> dependencies;
};

// Loads an asset that the one being decoded names (an atlas's "texture", a material's
// "textures"), by that name and the wanted type; null when there is none. Resources passes its
// own Load (the name is a Resources path); a bundle looks the name up among its own assets.
using DependencyLoader = std::function<Object*(std::string_view name, const TypeInfo& type)>;

// Who is decoding what, for the made asset's name and for messages.
struct AssetOrigin {
  std::string_view context;  // prefix of every message: "Resources", "AssetBundle"
  std::string_view label;    // names the source in messages: "Resources/UI/lumo.txt"
  std::string_view name;     // the asset's name
};

// Builds assets from the bytes of their file format.
//
// Every failure is logged as an error naming origin.label and what is wrong, and gives an empty
// DecodedAsset with nothing left built; a malformed part of an otherwise readable asset (an
// atlas sprite entry, a material property) is reported and skipped, as Resources.h describes.
// Made objects are owned by the object table. Main thread only (it makes objects).
class AssetDecoder {
 public:
  // Builds an asset of `format`'s main type from `bytes`. Scene documents and audio clips make
  // no object here: they give an error and nothing.
  static DecodedAsset Decode(AssetFormat format, std::string_view bytes, const AssetOrigin& origin,
                             const DependencyLoader& load);
  // A sprite of the whole of `texture` (pivot at its centre) named `name`; the texture is its
  // dependency. Empty when the texture is null or empty.
  static DecodedAsset WholeSprite(Texture2D* texture, std::string_view name);

  // The sprite named by "atlasName/spriteName": each "/" is tried as the split, the longest atlas
  // name first (a sprite name may itself contain "/"). `load_atlas` gives the atlas of a name or
  // null. Null when no split finds a sprite.
  static Sprite* FindAtlasSprite(std::string_view name, const std::function<SpriteAtlas*(std::string_view)>& load_atlas);

  // The type an asset of `format` is made as; null for formats that make no object (scene
  // documents; audio clips until they are supported).
  static const TypeInfo* MainType(AssetFormat format);
  // What an asset of `format` is made as when `wanted` is asked for (null: anything): the main
  // type when it is `wanted` or derives from it, Sprite for an image asked for as a Sprite; null
  // when the format cannot give `wanted`.
  static const TypeInfo* TypeFor(AssetFormat format, const TypeInfo* wanted);
  // The bytes a decoder reads: text formats drop a leading UTF-8 byte-order mark, binary
  // formats (bytes, images, audio) are kept as they are.
  static std::string_view Content(AssetFormat format, std::string_view bytes);
  // True for a code of this enumeration.
  static bool IsKnownFormat(std::uint16_t code);
  // A short lower-case name for messages: "text", "image", "scene", ...
  static std::string_view FormatName(AssetFormat format);
};

}  // namespace sandtray
