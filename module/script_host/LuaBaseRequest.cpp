#include "module/script_host/LuaBaseRequest.h"

#include <exception>

#include "module/script_host/LuaManager.h"
#include "module/script_host/LuaUtils.h"
#include "platform/lua/LuaBridge.h"
#include "platform/web/DownloadHandler.h"
#include "platform/web/WebRequest.h"

namespace sandtray {
namespace {

// The finished request as scripts see it.
Value RequestRecord(const sandtray::WebRequest& request) {
  ValueRecord r;
  r.type = "WebRequest";
  const auto& handler = request.downloadHandler();
  r.fields = {{"url", Value(request.url())},
              {"method", Value(request.method())},
              {"responseCode", Value(static_cast<std::int64_t>(request.responseCode()))},
              {"error", Value(request.error())},
              {"text", Value(handler ? handler->text() : std::string())},
              {"isDone", Value(request.isDone())}};
  return Value(std::move(r));
}

}  // namespace

SANDTRAY_REGISTER(LuaBaseRequest) {
  t.Property("LuaName", [](const LuaBaseRequest& r) { return r.LuaName(); });
  t.Property("LuaObj", [](const LuaBaseRequest& r) { return LuaUtils::ToValue(r.LuaObj()); });
  t.Property("Mono", [](const LuaBaseRequest& r) { return r.Mono(); });
  t.Method("Dispose", &LuaBaseRequest::Dispose);
}

void LuaBaseRequest::Awake() {
  BaseRequest::Awake();
  m_luaName = LuaUtils::PendingLuaName();
  m_env = LuaManager::LuaEnv();
  try {
    m_luaObj = LuaUtils::RunScript(m_luaName, this);
  } catch (const std::exception& error) {
    m_creationError = error.what();
    LuaUtils::ReportCreationError(m_luaName + ": " + m_creationError);
    return;
  }
  m_mono = this;
  luaAwake = LuaUtils::Lookup(m_luaObj, "Awake");
  luaStart = LuaUtils::Lookup(m_luaObj, "Start");
  luaHandleRequest = LuaUtils::Lookup(m_luaObj, "HandleRequest");
  luaHandleEnd = LuaUtils::Lookup(m_luaObj, "HandleEnd");
  luaOnDestroy = LuaUtils::Lookup(m_luaObj, "OnDestroy");
  LuaUtils::CallWith(luaAwake, m_luaObj, m_luaName);
}

void LuaBaseRequest::Start() { LuaUtils::CallWith(luaStart, m_luaObj, m_luaName); }

void LuaBaseRequest::HandleRequest(sandtray::WebRequest& request) {
  if (!luaHandleRequest.valid()) return;
  const Value record = RequestRecord(request);
  LuaUtils::CallWith(luaHandleRequest, m_luaObj, m_luaName, [&](lua_State* L) {
    LuaBridge::PushValue(L, record);
    return 1;
  });
}

void LuaBaseRequest::HandleEnd() { LuaUtils::CallWith(luaHandleEnd, m_luaObj, m_luaName); }

void LuaBaseRequest::OnDestroy() {
  LuaUtils::CallWith(luaOnDestroy, m_luaObj, m_luaName);
  Dispose();
  BaseRequest::OnDestroy();
}

void LuaBaseRequest::Dispose() {
  if (m_disposed) return;
  m_disposed = true;
  for (LuaRef* fn : {&luaAwake, &luaStart, &luaHandleRequest, &luaHandleEnd, &luaOnDestroy}) fn->reset();
  m_luaObj.reset();
  m_env.reset();
}

}  // namespace sandtray
