#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "module/script_host/LuaBaseRequest.h"
#include "module/script_host/LuaUIRefreshObserver.h"
#include "module/script_host/LuaUtils.h"
#include "platform/scene/GameObject.h"
#include "tests/module/script_host/ScriptHostFixture.h"
#include "tests/support/LoopbackServer.h"

namespace sandtray {
namespace {

class LuaBaseRequestTest : public testing::ScriptHostTest {
 protected:
  void SetUp() override {
    ScriptHostTest::SetUp();
    m_server.server().Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content("echo " + request.body, "text/plain");
    });
    m_server.Start();
  }
  void TearDown() override {
    m_server.Stop();
    ScriptHostTest::TearDown();
  }
  // Runs frames until `done`, for at most a few seconds of real time (the transfer is real).
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      RunFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  testing::LoopbackServer m_server;
};

TEST_F(LuaBaseRequestTest, AScriptSendsItsRequestAndHearsTheResponseThenTheEndThenItsDestruction) {
  struct Case {
    const char* route;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"/echo", "Awake,Start,HandleRequest:200:echo {\"q\":1}:true,HandleEnd:false,OnDestroy"},
      {"/missing", "Awake,Start,HandleRequest:404:"},  // the body and error text are the server's
  };
  for (const Case& c : cases) {
    ClearCalls();
    Lua("URL = '" + m_server.Url(c.route) + "'; BODY = '{\"q\":1}'");
    GameObject* go = GameObject::Create("Requester");
    LuaUtils::AddL(go, "Request", LuaBaseRequest::StaticType());
    Ref<LuaBaseRequest> request(go->GetComponent<LuaBaseRequest>());
    ASSERT_TRUE(request);
    EXPECT_EQ(request->Mono(), request.get());
    ASSERT_TRUE(RunUntil([&] { return !request; })) << c.route;
    const std::string calls = Calls();
    EXPECT_EQ(calls.rfind(c.expected, 0), 0u) << calls;
    EXPECT_NE(calls.find("HandleEnd:false,OnDestroy"), std::string::npos) << calls;
    EXPECT_EQ(go->GetComponent<LuaBaseRequest>(), nullptr);  // the component went, its object stays
    EXPECT_TRUE(Object::IsAlive(go));
  }
  EXPECT_TRUE(Logged(LogType::Warning, "responseCode: 404"));
}

TEST_F(LuaBaseRequestTest, AScriptWithOnlyHandleRequestHearsTheRequestOnceAndNothingElse) {
  GameObject* go = GameObject::Create("Requester");
  LuaUtils::AddL(go, "OnlyHandle", LuaBaseRequest::StaticType());
  Ref<LuaBaseRequest> request(go->GetComponent<LuaBaseRequest>());
  request->Request(m_server.Url("/echo"), std::string("{}"));
  ASSERT_TRUE(RunUntil([&] { return !request; }));
  RunFrames(3);
  EXPECT_EQ(Calls(), "HandleRequest:200");
}

TEST_F(LuaBaseRequestTest, RefreshObserverTablesAreCalledWithTheStateNamesAndMissingFunctionsRaise) {
  Lua("OBSERVERS = require('Observer')");
  auto table = [](const char* name) {
    lua_getglobal(L(), "OBSERVERS");
    lua_getfield(L(), -1, name);
    LuaRef ref(L(), -1);
    lua_pop(L(), 2);
    return ref;
  };
  LuaUIRefreshObserver both(table("Both"));
  both.OnBeforeRefresh("Home", "Shop", nullptr);
  both.OnAfterRefresh("Home", "Shop", nullptr);
  EXPECT_EQ(Calls(), "Before:Home>Shop:nil,After:Home>Shop");

  struct Case {
    const char* table;
    bool before;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"Half", false, "no such function OnAfterRefresh"},
      {"Both", false, ""},
      {"Failing", true, "observer broke"},
  };
  for (const Case& c : cases) {
    LuaUIRefreshObserver observer(table(c.table));
    std::string raised;
    try {
      if (c.before)
        observer.OnBeforeRefresh("A", "B", nullptr);
      else
        observer.OnAfterRefresh("A", "B", nullptr);
    } catch (const LuaScriptError& error) {
      raised = error.what();
    }
    if (*c.error == 0)
      EXPECT_EQ(raised, "") << c.table;
    else
      EXPECT_NE(raised.find(c.error), std::string::npos) << c.table << ": " << raised;
  }
}

}  // namespace
}  // namespace sandtray
