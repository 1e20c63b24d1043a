#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/assets/Sprite.h"
#include "platform/scene/Behaviour.h"

namespace sandtray {

// A named sprite list set in the scene content (field "m_spritesList"). At the first Get the
// list becomes a map by sprite name, in list order: an empty entry logs "UGUISprites Exist Null
// Sprite!!! Please Check!!!" and a name already in the map logs "Contain Same Name Sprite :
// <name>" (both at error level; the first sprite of a name is kept); then the list is emptied.
// Screens reach it through UIBaseInit::GetS. Main thread only.
class UGUISprites final : public Behaviour {
  SANDTRAY_TYPE(UGUISprites, Behaviour)

 public:
  UGUISprites() = default;

  // The sprite of that name; a name not in the map logs "The Sprite : <name> Is Not Exist" at
  // warning level and gives null.
  Sprite* Get(const std::string& spriteName);

  std::vector<Ref<Sprite>> m_spritesList;

 private:
  void Build();
  std::optional<std::map<std::string, Ref<Sprite>>> m_dicSprites;
};

}  // namespace sandtray
