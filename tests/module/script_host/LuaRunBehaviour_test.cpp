/*
 * Checks how Lua classes get attached to scene objects and how they are found again. The first
 * test fills in a LuaRunBehaviour on an inactive object and activates it, then compares the
 * attached component, the calls recorded by the script and the logged errors. The second builds a
 * small hierarchy and looks up Lua objects from below and from above, comparing tables by
 * identity. Both rely on the fixture's shared environment and its global CALLS.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module/script_host/LuaBaseBehaviour.h"
#include "module/script_host/LuaPhysicsBehaviour.h"
#include "module/script_host/LuaRunBehaviour.h"
#include "module/script_host/LuaUIBehaviour.h"
#include "module/script_host/LuaUtils.h"
#include "module/ui/UIScriptBinder.h"
#include "platform/scene/GameObject.h"
#include "tests/module/script_host/ScriptHostFixture.h"

namespace sandtray {
namespace {

class LuaRunBehaviourTest : public testing::ScriptHostTest {
 protected:
  // Whether `value` (a Lua object crossed as a Value) is the very table `object` holds.
  static bool Same(const Value& value, const LuaRef& object) {
    // An invalid reference on either side returns before anything is pushed, so the stack stays
    // balanced and two missing objects do not count as the same.
    const LuaRef held = LuaBridge::Referenced(value);
    if (!held.valid() || !object.valid()) return false;
    held.Push(L());
    object.Push(L());
    // The raw comparison ignores any __eq metamethod, so two distinct tables with equal contents
    // are still different.
    const bool same = lua_rawequal(L(), -1, -2) != 0;
    lua_pop(L(), 2);
    return same;
  }
};

TEST_F(LuaRunBehaviourTest, ASceneBindingAttachesTheNamedClassOrReportsTheContentError) {
  struct Case {
    const char* luaBridge;
    const TypeInfo* attached;  // null: nothing is attached
    const char* error;
  };
  const std::vector<Case> cases = {
      {"LuaPhysicsBehaviour", &LuaPhysicsBehaviour::StaticType(), nullptr},
      {"", &LuaBaseBehaviour::StaticType(), nullptr},
      {"Transform", nullptr, "'Transform' names no Lua behaviour class"},
      {"NoSuchClass", nullptr, "'NoSuchClass' names no Lua behaviour class"},
  };
  for (const Case& c : cases) {
    // The environment and the log outlive a case, so both records are emptied or the previous
    // case's calls and errors would count here.
    ClearCalls();
    logs.clear();
    GameObject* go = GameObject::Create(std::string("Placed ") + c.luaBridge);
    // Inactive while the fields are filled in: on an active object Awake would run inside
    // AddComponent, before luaName and luaBridge are set.
    go->SetActive(false);
    auto* run = go->AddComponent<LuaRunBehaviour>();
    run->luaName = "Recorder";
    run->luaBridge = c.luaBridge;
    go->SetActive(true);
    auto* bound = go->GetComponent<LuaBaseBehaviour>();
    if (c.attached == nullptr) {
      EXPECT_EQ(bound, nullptr) << c.luaBridge;
      EXPECT_TRUE(Logged(LogType::Error, c.error)) << c.luaBridge;
      EXPECT_EQ(Calls(), "");
    } else {
      ASSERT_NE(bound, nullptr) << c.luaBridge;
      // The lookup by base class also finds derived components, so the exact type is compared
      // separately.
      EXPECT_EQ(&bound->GetType(), c.attached);
      EXPECT_EQ(bound->LuaName(), "Recorder");
      // No frame is run after activation, so just these two calls are expected.
      EXPECT_EQ(Calls(), "r:Awake,r:OnEnable");
      EXPECT_TRUE(LinesOf(LogType::Error).empty());
    }
  }
}

TEST_F(LuaRunBehaviourTest, ScreenLookupsFindLuaObjectsThroughTheBinder) {
  // A screen of class Screen (base ScreenBase) with an item below it carrying its own Recorder.
  GameObject* screenObject = GameObject::Create("Screen");
  const LuaRef screen = LuaUtils::AddL(screenObject, "Screen", LuaUIBehaviour::StaticType());
  GameObject* item = GameObject::Create("Item");
  item->transform()->SetParent(screenObject->transform(), false);
  auto* ui = screenObject->GetComponent<LuaUIBehaviour>();
  GameObject* button = GameObject::Create("Button");
  button->transform()->SetParent(item->transform(), false);
  // The item carries a Lua object of its own between the button and the screen, so upward lookups
  // have a nearer candidate to pass over or to pick.
  const LuaRef itemLua = LuaUtils::AddL(item, "Recorder");

  ASSERT_NE(UIScriptBinder::Current(), nullptr);
  EXPECT_TRUE(UIScriptBinder::Current()->IsLuaBehaviour(LuaUIBehaviour::StaticType()));
  EXPECT_FALSE(UIScriptBinder::Current()->IsLuaBehaviour(Transform::StaticType()));
  // From the button: the item's class is not ScreenBase, the enclosing screen's chain has it.
  EXPECT_TRUE(Same(ui->GetPL(button, "ScreenBase"), screen));
  EXPECT_TRUE(Same(ui->GetPL(button, "Screen"), screen));
  EXPECT_TRUE(Same(ui->GetPL(button, "Recorder"), itemLua));
  EXPECT_TRUE(ui->GetPL(button, "Nope").is_null());
  // By script name, downwards from the screen.
  EXPECT_TRUE(Same(ui->GetCL(screenObject, "Recorder"), itemLua));
}

}  // namespace
}  // namespace sandtray
