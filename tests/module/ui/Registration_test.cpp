/*
 * Calls the UI classes the way scripts do, through TypeRegistry with names and Value arguments,
 * and compares results with expected values or with direct C++ access to the same objects. Call
 * picks a method by name and argument count, and Read fetches a property; both take a null target
 * for static members. The tests cover the manager's screen stack, control lookup and creation on a
 * screen, and errors for arguments that cannot be bound.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "module/ui/UILoading.h"
#include "platform/scene/TypeRegistry.h"
#include "platform/ui/Text.h"
#include "tests/module/ui/TestScreens.h"
#include "tests/module/ui/UiFixture.h"

namespace sandtray::testing {
namespace {

// Members as a script reaches them: by type name, member name and number of arguments (a member
// name may have several forms that differ in their number of arguments).
Value Call(const std::string& type, Object* target, const std::string& member, std::vector<Value> arguments) {
  // The search goes from the named class up through its bases and takes the first match, so a
  // derived form is used before a base form with the same argument count.
  for (const TypeInfo* t = TypeRegistry::Find(type); t != nullptr; t = t->base)
    for (const MethodInfo& m : t->methods)
      if (m.name == member && m.parameters.size() == arguments.size()) return m.Invoke(target, arguments);
  ADD_FAILURE() << type << "." << member << " with " << arguments.size() << " arguments is not registered";
  return Value();
}
Value Read(const std::string& type, Object* target, const std::string& member) {
  return TypeRegistry::Find(type)->Get(target, member);
}

class RegistrationTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    RegisterTestScreens();
  }
};

TEST_F(RegistrationTest, TheManagerAsScriptsSeeIt) {
  MainScene();
  auto* manager = dynamic_cast<UIManager*>(Read("UIManager", nullptr, "Instance").AsObject());
  ASSERT_NE(manager, nullptr);
  Call("UIManager", manager, "Open", {"StateA", ValueList{Value(1)}});
  Call("UIManager", manager, "Open", {"StateB", ValueList{}});
  Call("UIManager", manager, "Open", {std::int64_t{2}, "StateC", ValueList{}});  // neither kind: nothing
  EXPECT_EQ(Read("UIManager", manager, "CurrentStatusUI"), Value("StateB"));
  // The integer call left no entry; the list runs from the first opened to the current one, and
  // Back then uncovers StateA.
  EXPECT_EQ(Read("UIManager", manager, "StatusUIStack"), Value(ValueList{"StateA", "StateB"}));
  Call("UIManager", manager, "Back", {});
  EXPECT_EQ(Read("UIManager", manager, "CurrentStatusUI"), Value("StateA"));
  EXPECT_EQ(Read("UIManager", manager, "StateLayer").AsObject(), manager->StateLayer());
  Call("UIManager", manager, "SetMapUI", {"Shop", "ShopV2"});
  EXPECT_EQ(Call("UIManager", manager, "GetMapUI", {"Shop"}), Value("ShopV2"));
  // Vectors cross as lists of three numbers. The f in 20.1f matters: that float widened to double
  // is about 20.1000004, not 20.1.
  EXPECT_EQ(Call("UIManager", nullptr, "GetUguiViewPort", {ValueList{0, 0, 0}, ValueList{0, 1, 0}}),
            Value(ValueList{0.0, 20.1f, 0.0}));
  EXPECT_EQ(Call("UIManager", nullptr, "GetBoolBound",
                 {ValueList{0, 0, 0}, ValueList{1, 1, 1}, ValueList{1.5, 0, 0}, ValueList{1, 1, 1}}),
            Value(true));
  // A try block instead of EXPECT_THROW, since the message text is checked as well.
  try {
    Call("UIManager", manager, "Open", {"NoSuchClass", ValueList{}});
    ADD_FAILURE() << "an unknown class name is a binding error";
  } catch (const std::invalid_argument& error) {
    EXPECT_THAT(error.what(), ::testing::HasSubstr("no class is named 'NoSuchClass'"));
  }
}

TEST_F(RegistrationTest, ScreensFindTheirControlsAndComponents) {
  UIManager& ui = MainScene();
  auto* panel = dynamic_cast<GameObject*>(Call("UIBaseInit", nullptr, "CreateUI", {"Panel", ui.UIRoot()}).AsObject());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->transform()->parent()->gameObject(), ui.UIRoot());
  auto* screen = panel->AddComponent<UIBaseInit>();
  GameObject* title = screen->Get("Title");
  EXPECT_EQ(Call("UIBaseInit", screen, "Get", {"Title"}).AsObject(), title);
  Text* text = title->GetComponent<Text>();
  EXPECT_EQ(Call("UIBaseInit", screen, "Get", {"Text", "Title"}).AsObject(), text);
  // Control name and component type may come in either order.
  EXPECT_EQ(Call("UIBaseInit", screen, "Get", {"Title", "Text"}).AsObject(), text);
  EXPECT_EQ(Call("UIBaseInit", screen, "GetT", {"Title"}).AsObject(), title->transform());
  EXPECT_EQ(Read("UIBaseInit", screen, "InitTag"), Value("UIObject"));
  // Looked up from ComponentPool with the screen as target; five arguments select the form with a
  // start object and flags.
  EXPECT_EQ(Call("ComponentPool", screen, "Get", {"Text", panel, false, false, true}).AsObject(), text);
  EXPECT_THROW(Call("UIBaseInit", screen, "GetComponent", {"NoSuchClass"}), std::invalid_argument);
  EXPECT_THROW(Call("UIBaseInit", nullptr, "CreateUI", {"Panel", "not a parent"}), std::invalid_argument);
  {
    // The braces limit the absent binder to this check; the earlier one is put back at their end.
    ScopedBinder none(nullptr);
    EXPECT_TRUE(Call("UIBaseInit", screen, "GetL", {"Title"}).is_null()) << "no script host";
  }

  Call("UILoading", nullptr, "Begin", {});
  EXPECT_EQ(Read("UILoading", nullptr, "force"), Value(true));
  // The flag belongs to the class, not to an object, so it has to be switched off again here.
  Call("UILoading", nullptr, "End", {});
  EXPECT_EQ(Read("UILoading", nullptr, "force"), Value(false));
}

}  // namespace
}  // namespace sandtray::testing
