#pragma once

#include <memory>
#include <string>

#include "module/net/BaseRequest.h"
#include "module/script_host/ILuaBridge.h"

namespace sandtray {

// A web request whose handling is written in Lua. Created like a Lua behaviour (LuaUtils::AddL or
// RunScript with this class); the script starts the request with the base's Request on its "CS".
// Its object's functions, each called with the object first:
//   "Awake"          after the base's own creation step;
//   "Start"          before the component's first frame;
//   "HandleRequest"  when the response (or failure) arrived, before the base tells success from
//                    error, with the finished request as a table: url, method, responseCode,
//                    error, text (the body), isDone;
//   "HandleEnd"      when the request ends, after the base's success or error step;
//   "OnDestroy"      when the component goes (the base destroys it at the end of every request),
//                    followed by Dispose.
// Dispose drops the cached functions and the Lua object; unlike the behaviours it leaves the
// object's fields alone.
class LuaBaseRequest : public BaseRequest, public ILuaBridge {
  SANDTRAY_TYPE(LuaBaseRequest, BaseRequest)

 public:
  LuaBaseRequest() = default;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  const std::string& LuaName() const override { return m_luaName; }
  const LuaRef& LuaObj() const override { return m_luaObj; }
  Component* Mono() const override { return m_mono; }
  void Dispose() override;
  const std::string& CreationError() const override { return m_creationError; }

 protected:
  void HandleRequest(sandtray::WebRequest& request) override;
  void HandleEnd() override;

 private:
  std::shared_ptr<LuaState> m_env;  // keeps the environment of the Lua values below open
  LuaRef luaAwake, luaStart, luaHandleRequest, luaHandleEnd, luaOnDestroy;
  std::string m_luaName;
  LuaRef m_luaObj;
  Component* m_mono = nullptr;
  std::string m_creationError;
  bool m_disposed = false;
};

}  // namespace sandtray
