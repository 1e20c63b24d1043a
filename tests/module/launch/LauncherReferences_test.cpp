#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "module/launch/LoadSceneManager.h"
#include "platform/scene/GameObject.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

class LauncherReferencesTest : public testing::ModuleTest {};

// The warning lists the registered references the scene left unset, read from the registry, and
// leaves out the ones the launcher fills itself.
TEST_F(LauncherReferencesTest, TheWarningNamesEveryUnsetSceneReference) {
  GameObject::Create("Launcher")->AddComponent<LoadSceneManager>();
  const auto warnings = LinesOf(LogType::Warning);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_THAT(warnings[0].message,
              AllOf(HasSubstr("the scene does not set progressBar_tvm, progressLabel_tvm,"), HasSubstr("tipstext"),
                    HasSubstr("updateBut, quitBut;"), Not(HasSubstr("messageManager")),
                    Not(HasSubstr("progressBar,")), Not(HasSubstr("progressLabel,"))));
}

}  // namespace
}  // namespace sandtray
