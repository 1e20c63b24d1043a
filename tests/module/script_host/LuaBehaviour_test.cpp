#include <algorithm>
#include <any>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module/core/DataTips.h"
#include "module/script_host/LuaBaseBehaviour.h"
#include "module/script_host/LuaManager.h"
#include "platform/assets/Texture2D.h"
#include "module/script_host/LuaLoopScrollViewBehaviour.h"
#include "module/script_host/LuaPhysics2DBehaviour.h"
#include "module/script_host/LuaPhysicsBehaviour.h"
#include "module/script_host/LuaUIBehaviour.h"
#include "module/script_host/LuaUIStateBehaviour.h"
#include "module/script_host/LuaUtils.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/runtime/Clock.h"
#include "platform/scene/GameObject.h"
#include "tests/module/script_host/ScriptHostFixture.h"

namespace sandtray {
namespace {

// One fixed step per frame, so that a frame is FixedUpdate (once started) then Update.
class LuaBehaviourTest : public testing::ScriptHostTest {
 protected:
  void Configure(EngineSettings& settings) override {
    settings.clock = std::make_unique<SimulatedClock>(0.02);
    settings.fixed_delta_time = 0.02f;
  }
  static void SetGlobal(const char* name, const LuaRef& value) {
    value.Push(L());
    lua_setglobal(L(), name);
  }
};

TEST_F(LuaBehaviourTest, LifeCycleCallsReachTheLuaObjectInOrder) {
  struct Step {
    const char* what;
    std::function<void(GameObject*&)> act;
    const char* calls;  // what the step adds to the record
  };
  const std::vector<Step> steps = {
      {"attach", [](GameObject*& go) { go = GameObject::Create("A"); LuaUtils::AddL(go, "Recorder"); },
       "r:Awake,r:OnEnable"},
      {"first frame", [this](GameObject*&) { RunFrame(); }, "r:Start,r:Update"},
      {"second frame", [this](GameObject*&) { RunFrame(); }, "r:FixedUpdate,r:Update"},
      {"deactivate", [](GameObject*& go) { go->SetActive(false); }, "r:OnDisable"},
      {"inactive frame", [this](GameObject*&) { RunFrame(); }, ""},
      {"activate", [](GameObject*& go) { go->SetActive(true); }, "r:OnEnable"},
      {"disable the component", [](GameObject*& go) { go->GetComponent<LuaBaseBehaviour>()->SetEnabled(false); },
       "r:OnDisable"},
      {"enable it", [](GameObject*& go) { go->GetComponent<LuaBaseBehaviour>()->SetEnabled(true); }, "r:OnEnable"},
      {"destroy", [](GameObject*& go) { Object::DestroyImmediate(go); }, "r:OnDisable,r:OnDestroy"},
  };
  GameObject* go = nullptr;
  for (const Step& step : steps) {
    ClearCalls();
    step.act(go);
    EXPECT_EQ(Calls(), step.calls) << step.what;
  }
  EXPECT_TRUE(LinesOf(LogType::Error).empty());
}

TEST_F(LuaBehaviourTest, ADestroyedComponentReadsNullAndItsObjectIsDisposed) {
  GameObject* go = GameObject::Create("Holder");
  LuaRef object = LuaUtils::AddL(go, "Holder");
  auto* behaviour = go->GetComponent<LuaBaseBehaviour>();
  ASSERT_NE(behaviour, nullptr);
  EXPECT_EQ(behaviour->Mono(), behaviour);
  EXPECT_EQ(behaviour->LuaName(), "Holder");
  EXPECT_EQ(behaviour->LuaObj(), object);
  SetGlobal("OBJ", object);
  Lua("HELD = OBJ.CS; OBJ:Hold('friend', HELD.gameObject); OBJ:Hold('note', 'text')");
  EXPECT_EQ(Eval("sandtray.LuaUtils.IsNull(HELD)"), "false");
  EXPECT_EQ(Eval("HELD.LuaName"), "Holder");
  EXPECT_EQ(Eval("HELD.LuaObj == OBJ"), "true");  // the component gives back the very table

  Object::DestroyImmediate(go);
  EXPECT_EQ(Eval("sandtray.LuaUtils.IsNull(HELD)"), "true");
  EXPECT_EQ(Eval("select(2, pcall(function() return HELD.LuaName end))"), "LuaBaseBehaviour.LuaName: the object was destroyed");
  // Disposal cleared the object's own fields, not its class's.
  EXPECT_EQ(Eval("rawget(OBJ, 'CS') == nil and rawget(OBJ, 'friend') == nil and rawget(OBJ, 'note') == nil"), "true");
  EXPECT_EQ(Eval("OBJ.kept"), "class field");
  EXPECT_EQ(Eval("sandtray.LuaUtils.IsNull(nil)"), "true");
}

TEST_F(LuaBehaviourTest, DisposalUnloadsHeldAssetsOfRegisteredTypesOnly) {
  LuaManager::AddUnloadAssetType(Texture2D::StaticType());
  GameObject* go = GameObject::Create("Holder");
  SetGlobal("OBJ", LuaUtils::AddL(go, "Holder"));
  Ref<Texture2D> texture(Object::New<Texture2D>(4, 4));
  Ref<GameObject> other(GameObject::Create("Other"));
  Ref<DataTips> tips(other->AddComponent<DataTips>());
  lua_getglobal(L(), "OBJ");
  for (auto [key, object] : {std::pair<const char*, Object*>{"texture", texture.get()}, {"other", other.get()},
                             {"tips", tips.get()}}) {
    LuaBridge::PushObject(L(), object);
    lua_setfield(L(), -2, key);
  }
  lua_pop(L(), 1);
  ASSERT_EQ(Eval("OBJ.texture ~= nil and OBJ.other ~= nil and OBJ.tips ~= nil"), "true");

  go->GetComponent<LuaBaseBehaviour>()->Dispose();
  EXPECT_FALSE(texture);  // unloaded: its type is registered
  EXPECT_TRUE(other);     // a scene object and a component only lose their reference
  EXPECT_TRUE(tips);
  EXPECT_EQ(Eval("rawget(OBJ, 'texture') == nil and rawget(OBJ, 'other') == nil and rawget(OBJ, 'tips') == nil"),
            "true");
  // Destruction after an explicit Dispose disposes nothing twice.
  Object::DestroyImmediate(go);
  EXPECT_TRUE(other);
}

TEST_F(LuaBehaviourTest, AClassWithOnlyUpdateGetsOneCallPerFrameAndNothingAddedLater) {
  LuaUtils::AddL(GameObject::Create("U"), "OnlyUpdate");
  EXPECT_EQ(Calls(), "");
  RunFrames(3);
  EXPECT_EQ(Calls(), "Update,Update,Update");
}

TEST_F(LuaBehaviourTest, AnErrorInUpdateIsLoggedAndTheFrameGoesOn) {
  LuaUtils::AddL(GameObject::Create("F"), "FailingUpdate");
  Lua("LABEL = 'after'");
  LuaUtils::AddL(GameObject::Create("R"), "Recorder");
  RunFrames(4);
  EXPECT_EQ(Eval("UPDATES"), "4");
  const std::string calls = Calls();
  int updates = 0;
  for (std::size_t at = calls.find("after:Update"); at != std::string::npos; at = calls.find("after:Update", at + 1))
    ++updates;
  EXPECT_EQ(updates, 4) << calls;
  const auto errors = LinesOf(LogType::Error);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].message.find("FailingUpdate"), std::string::npos) << errors[0].message;
  EXPECT_NE(errors[0].message.find("update 2 failed"), std::string::npos) << errors[0].message;
  EXPECT_NE(errors[1].message.find("update 4 failed"), std::string::npos) << errors[1].message;
}

TEST_F(LuaBehaviourTest, ContractViolationsRaiseTheirErrorsAndLeaveTheComponentUnbound) {
  struct Case {
    const char* script;
    const TypeInfo* type;
    bool active;
    std::string error;  // a fragment of the raised text
  };
  const std::vector<Case> cases = {
      {"NotAClass", &LuaBaseBehaviour::StaticType(), true, LuaUtils::kNotAClassError},
      {"NoNew", &LuaBaseBehaviour::StaticType(), true, "NoNew: the class table has no function 'new'"},
      {"NewGivesNumber", &LuaBaseBehaviour::StaticType(), true, "'new' returned number, not an object table"},
      {"Broken", &LuaBaseBehaviour::StaticType(), true, "Broken.lua:1:"},
      {"Missing", &LuaBaseBehaviour::StaticType(), true, "module 'Missing' not found"},
      {"Recorder", &DataTips::StaticType(), true, LuaUtils::kNotABridgeError},
      {"Recorder", &LuaUIBehaviour::StaticType(), false, LuaUtils::kHiddenObjectError},
  };
  for (const Case& c : cases) {
    GameObject* go = GameObject::Create(c.script);
    go->SetActive(c.active);
    std::string raised;
    try {
      LuaUtils::AddL(go, c.script, *c.type);
    } catch (const LuaScriptError& error) {
      raised = error.what();
    }
    EXPECT_NE(raised.find(c.error), std::string::npos) << c.script << ": " << raised;
    // The component stays attached, without a Lua object.
    Component* attached = go->GetComponent(*c.type);
    ASSERT_NE(attached, nullptr) << c.script;
    if (auto* bridge = LuaUtils::BridgeOf(attached)) {
      EXPECT_EQ(bridge->Mono(), nullptr) << c.script;
      EXPECT_FALSE(bridge->LuaObj().valid()) << c.script;
    }
  }
  EXPECT_EQ(Calls(), "");  // the hidden object's Recorder never woke
  // Inside AddL the errors are raised, not logged as well.
  EXPECT_TRUE(LinesOf(LogType::Error).empty());
}

TEST_F(LuaBehaviourTest, ScriptsBindThroughLuaUtilsAndSeeTheContractErrors) {
  Lua(R"(
    local go = sandtray.GameObject.new("Scripted")
    LABEL = "s"
    OBJ = sandtray.LuaUtils.AddL(go, "Recorder", sandtray.LuaUIStateBehaviour)
    RUN = sandtray.LuaUtils.RunScript("Recorder")
    HIDDEN = sandtray.GameObject.new("Hidden")
    HIDDEN:SetActive(false)
    OK, ERR = pcall(sandtray.LuaUtils.AddL, HIDDEN, "Recorder")
    BAD, BADERR = pcall(sandtray.LuaUtils.AddL, HIDDEN, "Recorder", "NoSuchType")
  )");
  EXPECT_EQ(Eval("OBJ.label"), "s");
  EXPECT_EQ(Eval("OBJ.CS.gameObject.name"), "Scripted");
  EXPECT_EQ(Eval("RUN.CS.gameObject.name"), "Lua: Recorder");
  GameObject* scripted = GameObject::Find("Scripted");
  ASSERT_NE(scripted, nullptr);
  EXPECT_NE(scripted->GetComponent<LuaUIStateBehaviour>(), nullptr);
  EXPECT_EQ(Eval("OK"), "false");
  EXPECT_EQ(Eval("ERR"), LuaUtils::kHiddenObjectError);
  EXPECT_EQ(Eval("BADERR"), "LuaUtils.AddL: no registered type 'NoSuchType'");
  EXPECT_EQ(Calls(), "s:Awake,s:OnEnable,s:Awake,s:OnEnable");
}

TEST_F(LuaBehaviourTest, UnDestroyIsFalseUntilARefreshFindsItAndIsCalledWithoutTheObject) {
  GameObject* go = GameObject::Create("Screen");
  LuaUtils::AddL(go, "Screen", LuaUIBehaviour::StaticType());
  auto* screen = go->GetComponent<LuaUIBehaviour>();
  Lua("ADD_UNDESTROY = true; KEEP = true");
  EXPECT_FALSE(screen->UnDestroy());  // nothing cached before the first Refresh
  screen->Refresh({Value("first"), Value(2)});
  EXPECT_TRUE(screen->UnDestroy());
  Lua("KEEP = false");
  EXPECT_FALSE(screen->UnDestroy());
  EXPECT_EQ(Calls(), "Refresh:2:first,UnDestroy:0,UnDestroy:0");
}

TEST_F(LuaBehaviourTest, PhysicsFunctionsAddedInAwakeReceiveTriggersContactsAndJointBreaks) {
  GameObject* zone = GameObject::Create("Zone");
  auto* box = zone->AddComponent<BoxCollider>();
  box->SetSize({2, 2, 2});
  box->SetIsTrigger(true);
  LuaUtils::AddL(zone, "Physics", LuaPhysicsBehaviour::StaticType());
  GameObject* ball = GameObject::Create("Ball");
  ball->transform()->SetPosition({-3, 0, 0});
  ball->AddComponent<SphereCollider>()->SetRadius(0.25f);
  auto* rb = ball->AddComponent<Rigidbody>();
  rb->SetUseGravity(false);
  rb->SetVelocity({5, 0, 0});
  RunFrames(80);
  EXPECT_EQ(Calls(), "TriggerEnter:Ball,TriggerExit:Ball");  // "Start" added in Awake is not called

  ClearCalls();
  GameObject* ground = GameObject::Create("Ground");
  ground->transform()->SetPosition({0, -10.5f, 0});
  ground->AddComponent<BoxCollider>()->SetSize({10, 1, 10});
  GameObject* crate = GameObject::Create("Crate");
  crate->transform()->SetPosition({0, -8, 0});
  crate->AddComponent<SphereCollider>()->SetRadius(0.5f);
  crate->AddComponent<Rigidbody>();
  LuaUtils::AddL(crate, "Physics", LuaPhysicsBehaviour::StaticType());
  RunFrames(60);
  EXPECT_EQ(Calls(), "CollisionEnter:Ground:true");
  ClearCalls();
  crate->SendMessage("OnJointBreak", 12.5f);
  EXPECT_EQ(Calls(), "JointBreak:12.5");
}

TEST_F(LuaBehaviourTest, TwoDimensionalPhysicsReachesThe2DFunctions) {
  GameObject* zone = GameObject::Create("Zone2D");
  auto* box = zone->AddComponent<BoxCollider2D>();
  box->SetSize({2, 2});
  box->SetIsTrigger(true);
  LuaUtils::AddL(zone, "Physics2D", LuaPhysics2DBehaviour::StaticType());
  GameObject* mover = GameObject::Create("Mover");
  mover->transform()->SetPosition({-4, 0, 0});
  mover->AddComponent<CircleCollider2D>();
  auto* rb = mover->AddComponent<Rigidbody2D>();
  rb->SetGravityScale(0.0f);
  rb->SetVelocity({5, 0});
  RunFrames(80);
  EXPECT_EQ(Calls(), "TriggerEnter2D:Mover,TriggerExit2D:Mover");

  ClearCalls();
  GameObject* floor = GameObject::Create("Floor");
  floor->transform()->SetPosition({20, -0.5f, 0});
  floor->AddComponent<BoxCollider2D>()->SetSize({20, 1});
  GameObject* ball = GameObject::Create("Ball2D");
  ball->transform()->SetPosition({20, 2, 0});
  ball->AddComponent<CircleCollider2D>();
  ball->AddComponent<Rigidbody2D>();
  LuaUtils::AddL(ball, "Physics2D", LuaPhysics2DBehaviour::StaticType());
  RunFrames(60);
  EXPECT_EQ(Calls(), "CollisionEnter2D:Floor:true");
  ClearCalls();
  ball->SendMessage("OnJointBreak2D", static_cast<Component*>(floor->GetComponent<BoxCollider2D>()));
  EXPECT_EQ(Calls(), "JointBreak2D:Floor");
}

TEST_F(LuaBehaviourTest, ScrollCellMessagesReachTheCellWithIndexAndItem) {
  GameObject* cell = GameObject::Create("Cell");
  LuaUtils::AddL(cell, "Cell", LuaLoopScrollViewBehaviour::StaticType());
  struct Case {
    const char* message;
    std::any argument;
    const char* call;
  };
  const std::vector<Case> cases = {
      {"ScrollCellIndex", 3, "Index:integer:3"},
      {"ScrollCellContent", std::string("row seven"), "Content:row seven"},
      {"ScrollCellContent", Value(ValueList{Value(1), Value(2)}), "Content:table"},
      {"ScrollCellContent", static_cast<Object*>(cell), "Content:GameObject 'Cell'"},
  };
  for (const Case& c : cases) {
    ClearCalls();
    EXPECT_EQ(cell->SendMessage(c.message, c.argument), 1) << c.message;
    const std::string calls = Calls();
    EXPECT_EQ(calls.rfind(c.call, 0), 0u) << calls;
  }
  // After destruction the cell hears nothing more, and nothing fails.
  Object::DestroyImmediate(cell->GetComponent<LuaLoopScrollViewBehaviour>());
  ClearCalls();
  cell->SendMessage("ScrollCellIndex", 4, false);
  EXPECT_EQ(Calls(), "");
  EXPECT_TRUE(LinesOf(LogType::Error).empty());
}

}  // namespace
}  // namespace sandtray
