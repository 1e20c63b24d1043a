#pragma once

#include <string>

#include "platform/lua/LuaState.h"

namespace sandtray {

class Component;

// What every Lua-backed component offers: the script module it was made with, the Lua object
// bound to it and the component itself. The user-interface layer and scripts find the Lua object
// behind a component through it.
class ILuaBridge {
 public:
  // The script module name the component was created with.
  virtual const std::string& LuaName() const = 0;
  // The bound Lua object (a table); empty before creation finished and after Dispose.
  virtual const LuaRef& LuaObj() const = 0;
  // The component itself once its creation handler ran; null before.
  virtual Component* Mono() const = 0;
  // Releases the binding: the cached callbacks and the Lua object. Called by the component's own
  // destruction; a second call does nothing.
  virtual void Dispose() = 0;
  // Why making the Lua object failed (the script's error), empty when it did not fail.
  virtual const std::string& CreationError() const = 0;

 protected:
  ~ILuaBridge() = default;
};

}  // namespace sandtray
