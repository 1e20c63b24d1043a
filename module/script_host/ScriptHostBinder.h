#pragma once

#include <string>
#include <vector>

#include "module/ui/UIScriptBinder.h"

namespace sandtray {

// The script host's side of the user-interface framework's seam: Lua behaviours are bound with
// LuaUtils, their Lua objects cross as by-reference Values. Installed when the script host's
// types register.
class ScriptHostBinder : public UIScriptBinder {
 public:
  bool IsLuaBehaviour(const TypeInfo& type) const override;
  Component* Bridge(GameObject* go, const std::string& luaName, const TypeInfo& type) override;
  Value AddL(GameObject* go, const std::string& luaName, const TypeInfo& type) override;
  std::vector<Component*> LuaBehaviours(const GameObject& go) const override;
  std::string LuaName(const Component& behaviour) const override;
  Value LuaObj(const Component& behaviour) const override;
  // The object's own class ("__name" read from the object) counts as the first of the chain.
  bool LuaClassChainHas(const Component& behaviour, const std::string& className) const override;
};

}  // namespace sandtray
