// The demo's own scripts (content/scripts) in a scene laid out as the demo's: Main opens the panel
// and sets the buoy drifting through its LuaRunBehaviour.
#include <string>

#include <gtest/gtest.h>

#include "module/script_host/LuaRunBehaviour.h"
#include "module/script_host/LuaUIBehaviour.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Text.h"
#include "tests/module/script_host/ScriptHostFixture.h"

namespace sandtray {
namespace {

class DemoScriptsTest : public testing::ScriptHostTest {
 protected:
  std::string ScriptsDir() const override { return "content/scripts"; }
};

TEST_F(DemoScriptsTest, MainOpensThePanelAndTheBuoyDriftsThroughItsSceneBinding) {
  GameObject* director = GameObject::Create("Director");
  GameObject* buoy = GameObject::Create("Buoy");
  buoy->transform()->SetParent(director->transform(), false);
  buoy->transform()->SetLocalPosition({1, 0, 0});
  buoy->SetActive(false);
  auto* run = buoy->AddComponent<LuaRunBehaviour>();
  run->luaName = "Drifter";

  ASSERT_TRUE(LuaUtils::Env().DoString("require 'Main'", "chunk"));
  EXPECT_TRUE(Logged(LogType::Log, "Main: the script side starts"));
  EXPECT_TRUE(Logged(LogType::Log, "DemoPanel: refreshed with 3 rows"));
  EXPECT_TRUE(Logged(LogType::Log, "Drifter: awake on 'Buoy'"));
  GameObject* panel = GameObject::Find("DemoPanel");
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(panel->GetComponent<LuaUIBehaviour>(), nullptr);
  GameObject* firstRow = GameObject::Find("DemoPanel/Items/Row 1");
  ASSERT_NE(firstRow, nullptr);
  ASSERT_NE(firstRow->GetComponent<Text>(), nullptr);
  EXPECT_EQ(firstRow->GetComponent<Text>()->text(), "1. sand");

  const glm::vec3 before = buoy->transform()->position();
  RunFrames(70);  // a little over two seconds
  EXPECT_GT(glm::length(buoy->transform()->position() - before), 0.01f);
  EXPECT_TRUE(Logged(LogType::Log, "Drifter: at ("));
  EXPECT_TRUE(Logged(LogType::Log, "DemoPanel: Hello pressed 2 time(s)"));
  EXPECT_TRUE(LinesOf(LogType::Error).empty()) << LinesOf(LogType::Error).front().message;
  EXPECT_TRUE(LinesOf(LogType::Exception).empty()) << LinesOf(LogType::Exception).front().message;
}

}  // namespace
}  // namespace sandtray
