#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sandtray {

class GameObject;
class Transform;

// Reads scene and prefab documents (JSON).
//
//   scene:   {"objects": [OBJECT, ...]}
//   prefab:  OBJECT
//   OBJECT:  {"name": "Panel", "tag": "Untagged", "layer": 0, "active": true,
//             "transform": {"position": [x,y,z], "rotation": [ex,ey,ez], "scale": [x,y,z]},
//             "rect": {"anchorMin": [..], "anchorMax": [..], "pivot": [..],
//                      "anchoredPosition": [..], "sizeDelta": [..]},      (makes it a UI object)
//             "components": [{"type": "Image", "enabled": true, "fields": {"color": "#FF0000"}}],
//             "children": [OBJECT, ...]}
//
// Every member but "name" may be left out. Transform values are local. Fields that refer to
// objects are written {"ref": "Root/Child/Grandchild"}, a path of names from one of the
// document's root objects (for a prefab, its root), optionally with "component" ignored since
// the field's type decides; fields that refer to assets are written {"asset": "name"}.
//
// Objects are built detached and inactive: nothing runs until the caller places them. A
// malformed document is an error naming the origin and the line and column, or the object path
// and field; then nothing is left built. A reference that resolves nowhere is a warning naming
// it, and the field stays empty.
class SceneDocument {
 public:
  // The roots of a scene document, or false with `error` set.
  static bool BuildScene(std::string_view text, const std::string& origin, std::vector<GameObject*>& roots,
                         std::string& error);
  // The root of a prefab document, or null with `error` set.
  static GameObject* BuildPrefab(std::string_view text, const std::string& origin, std::string& error);
};

// Copies an object tree with its components and fields; references inside the tree point into
// the copy. The copy is placed under `parent` (keeping its local layout unless
// `world_position_stays`) or as a root of the active scene, and named "<name>(Clone)". Its
// components wake as AddComponent's do.
GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr, bool world_position_stays = false);

}  // namespace sandtray
