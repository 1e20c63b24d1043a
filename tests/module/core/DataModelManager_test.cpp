/*
 * Follows the fortune data from the host's `parametersMap` preference into the model that a
 * manager component hands out. The moment of `Start` decides the outcome: before it each request
 * reads the current parameters, and after it the stored model is returned until a `SetDataModel`
 * message rebuilds it. The tests therefore change the preference between frames and look at which
 * of the two fortunes comes back. The last two go through `FWUtility`, which finds the manager by
 * its tag.
 */
#include <string>

#include <gtest/gtest.h>

#include "module/core/DataModelManager.h"
#include "module/core/FWUtility.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/PlayerPrefs.h"
#include "platform/scene/GameObject.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

class DataModelManagerTest : public testing::ModuleTest {
 protected:
  // Replaces the whole parameter map. The fortune is pasted into the JSON unescaped, so it must
  // not contain quotes or backslashes.
  static void SetFortune(const std::string& fortune) {
    PlayerPrefs::SetString("parametersMap", "{\"fortuneData\": \"" + fortune + "\"}");
  }
  static DataModelManager* AddManager(const char* tag = "DataModelManager") {
    GameObject* object = GameObject::Create("World");
    object->SetTag(tag);
    return object->AddComponent<DataModelManager>();
  }
};

TEST_F(DataModelManagerTest, BeforeStartEachCallBuildsAFreshModel) {
  DataModelManager* manager = AddManager();
  SetFortune("f/80/70/60/50");
  EXPECT_EQ(manager->GetDataModel(), FWDataModel("f", 80, 70, 60, 50));
  SetFortune("m/1/2/3/4");
  EXPECT_EQ(manager->GetDataModel(), FWDataModel("m", 1, 2, 3, 4));
}

TEST_F(DataModelManagerTest, AfterStartTheStoredModelIsReturnedEveryTime) {
  DataModelManager* manager = AddManager();
  SetFortune("f/80/70/60/50");
  // This first frame runs `Start`, which stores the "f" model. The second frame shows that later
  // frames do not refresh it.
  RunFrame();
  SetFortune("m/1/2/3/4");
  RunFrame();
  EXPECT_EQ(manager->GetDataModel(), FWDataModel("f", 80, 70, 60, 50));
  EXPECT_EQ(manager->GetDataModel(), FWDataModel("f", 80, 70, 60, 50));
}

TEST_F(DataModelManagerTest, StartWithoutFortuneDataFailsAndStoresNothing) {
  DataModelManager* manager = AddManager();
  RunFrame();
  EXPECT_TRUE(Logged(LogType::Exception, "no fortune data"));
  // The failed `Start` stored nothing, so this call tries to build a model again and throws to its
  // caller. Once the parameters hold a fortune, the same manager works.
  EXPECT_THROW(manager->GetDataModel(), DataModelError);
  SetFortune("m/1/2/3/4");
  EXPECT_EQ(manager->GetDataModel(), FWDataModel("m", 1, 2, 3, 4));
}

TEST_F(DataModelManagerTest, QuitMessageLeavesQuitForTheHostAndEndsTheApplication) {
  DataModelManager* manager = AddManager();
  SetFortune("f/80/70/60/50");
  manager->gameObject()->SendMessage("Quit");
  EXPECT_EQ(PlayerPrefs::GetString("message"), "Quit");
  EXPECT_TRUE(Application::quitRequested());
}

TEST_F(DataModelManagerTest, SetDataModelMessageRebuildsFromTheCurrentParameters) {
  DataModelManager* manager = AddManager();
  SetFortune("f/80/70/60/50");
  RunFrame();
  SetFortune("m/1/2/3/4");
  manager->gameObject()->SendMessage("SetDataModel");
  EXPECT_EQ(manager->GetDataModel(), FWDataModel("m", 1, 2, 3, 4));
}

TEST_F(DataModelManagerTest, FWUtilityReturnsTheTaggedManagersModel) {
  AddManager();
  SetFortune("f/80/70/60/50");
  RunFrame();
  SetFortune("m/1/2/3/4");
  const std::optional<FWDataModel> model = FWUtility::GetDataModel();
  ASSERT_TRUE(model.has_value());
  EXPECT_EQ(*model, FWDataModel("f", 80, 70, 60, 50));
}

TEST_F(DataModelManagerTest, FWUtilityWithoutTheTaggedManagerGivesNoModel) {
  SetFortune("f/80/70/60/50");
  EXPECT_FALSE(FWUtility::GetDataModel().has_value());
  EXPECT_TRUE(Logged(LogType::Error, "no object tagged \"DataModelManager\""));

  AddManager("Untagged");  // a manager the accessor must not pick up
  GameObject* bare = GameObject::Create("Bare");
  bare->SetTag("DataModelManager");
  // The tagged object is found but lacks the component, so the lookup gives no model even though a
  // working manager exists under another tag.
  EXPECT_FALSE(FWUtility::GetDataModel().has_value());
  EXPECT_TRUE(Logged(LogType::Error, "\"Bare\" tagged \"DataModelManager\" has no DataModelManager component"));
}

}  // namespace
}  // namespace sandtray
