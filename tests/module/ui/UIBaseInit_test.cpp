/*
 * Checks how a screen indexes its tagged children, turns templates into instances, looks up
 * sprites and works with Lua behaviours. The tests drive UIBaseInit directly and read the result
 * from two sides: the returned object and the log lines collected in the fixture, which is why the
 * logs are cleared just before a step whose messages are counted. Lua tests install a
 * FakeScriptBinder for their scope, and its bridged list tells which script names were bound, in
 * order. The last fixture repeats creation with a template shipped in a bundle, where results may
 * arrive some frames later.
 */
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "module/ui/UGUISprites.h"
#include "platform/assets/Resources.h"
#include "platform/ui/Text.h"
#include "tests/module/resources/BundleFixture.h"
#include "tests/module/ui/TestScreens.h"
#include "tests/module/ui/UiFixture.h"

namespace sandtray::testing {
namespace {

using ::testing::ElementsAre;

class UIBaseInitTest : public UiTest {
 protected:
  // A screen made from the "Panel" fixture: Header/Title, Body (inactive)/Title and Body/Ok are
  // tagged, "Untagged" is not.
  UIBaseInit* Panel() {
    GameObject* go = UIBaseInit::CreateUI("Panel", nullptr);
    // EXPECT and not ASSERT, because the fatal form can only be used in a function that returns
    // void. A failure therefore goes on to return null, and a test that depends on the screen
    // asserts on it itself.
    EXPECT_NE(go, nullptr);
    return go ? go->AddComponent<UIBaseInit>() : nullptr;
  }
};

// The index is built lazily by the first lookup. The duplicate "Title" in the fixture doubles as a
// probe: each build of the index would report it once more, so the number of "Find repeat" errors
// equals the number of builds.
TEST_F(UIBaseInitTest, TheIndexKeepsTheFirstOfADuplicateNameAndIsBuiltOnce) {
  UIBaseInit* panel = Panel();
  ASSERT_NE(panel, nullptr);
  // Adding the component alone does not build the index; the Get below does.
  EXPECT_FALSE(panel->isIndexBuilt());
  GameObject* title = panel->Get("Title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->transform()->parent()->gameObject()->name(), "Header") << "the first in hierarchy order";
  EXPECT_EQ(panel->Get<Text>("Title")->text(), "first");
  EXPECT_EQ(panel->gameObject()->tag(), "UIObject");
  auto errors = LinesOf(LogType::Error);
  // Fatal, since errors[0] is read next and must exist.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].message,
            "Find repeat object name is : Title! Please check! The error detail is : The Exist object parent is : "
            "Header. The Repeat object parent is : Body");
  // Objects under an inactive parent are indexed too.
  EXPECT_NE(panel->Get("Ok"), nullptr);
  // GetT and GetR resolve the name through the same index as Get and hand back the transform or
  // the rect transform of the object found.
  EXPECT_EQ(panel->GetT("Ok"), panel->Get("Ok")->transform());
  EXPECT_EQ(panel->GetR("Ok"), panel->Get("Ok")->rectTransform());
  // Several lookups have run by now, through Get, the typed Get, GetT and GetR. Still one
  // duplicate error, so they shared one build.
  EXPECT_EQ(Count(LogType::Error, "Find repeat"), 1) << "built once";

  // Missing names: one error each, and the index is not rebuilt by them.
  GameObject* late = GameObject::CreateUI("Late");
  // The object gets the tag and a place under the panel, so a rebuilt index would contain it. That
  // the lookup of "Late" below fails is what proves that a miss does not trigger a rebuild.
  late->SetTag("UIObject");
  late->transform()->SetParent(panel->transform(), false);
  logs.clear();
  // One row for each lookup form: Get, GetT, GetR and the typed Get. All four must give null on a
  // missing name and log the same message.
  const struct {
    const char* name;
    std::function<bool()> missing;
  } lookups[] = {
      {"Untagged", [&] { return panel->Get("Untagged") == nullptr; }},
      {"Late", [&] { return panel->GetT("Late") == nullptr; }},
      {"Nothing", [&] { return panel->GetR("Nothing") == nullptr; }},
      {"Gone", [&] { return panel->Get<Text>("Gone") == nullptr; }},
  };
  // The logs are not cleared between rows, so that the total can be checked after the loop.
  for (const auto& l : lookups) {
    EXPECT_TRUE(l.missing()) << l.name;
    EXPECT_EQ(Count(LogType::Error, std::string(l.name) + " is not found! Please check!"), 1) << l.name;
  }
  // Four missing names, four errors: the forms built on Get add no message of their own when it
  // gives null.
  EXPECT_EQ(LinesOf(LogType::Error).size(), 4u);

  // Set enters (and renames) an object, or replaces a name.
  panel->Set("Fresh", late);
  EXPECT_EQ(late->name(), "Fresh");
  EXPECT_EQ(panel->Get("Fresh"), late);
  // "Title" is already held by the object under Header. Set overrides that entry, unlike the
  // building of the index, which keeps the first holder of a name.
  panel->Set("Title", late);
  EXPECT_EQ(panel->Get("Title"), late);
  EXPECT_EQ(late->name(), "Title");
}

// Each row creates from a name and counts the "Clone UI Is Null" warnings, one for each path tried
// in vain. "Cell" through the two-argument CreateUI misses the screen path and is found on the
// item path: 1. "Nothing" misses both: 2. With the item path given explicitly "Cell" is found at
// once: 0, and CreateFX gives up after a single miss: 1.
TEST_F(UIBaseInitTest, TemplatesAreLookedForUnderTheirPaths) {
  UIManager& ui = MainScene();
  GameObject* holder = GameObject::CreateUI("Holder");
  Transform* parent = holder->transform();
  const struct {
    const char* name;
    std::function<GameObject*()> create;
    const char* templatePath;  // null: no template
    int warnings;
  } cases[] = {
      {"Panel", [&] { return UIBaseInit::CreateUI("Panel", parent); }, "Prefab/UIPrefab/Panel", 0},
      {"Cell", [&] { return UIBaseInit::CreateUI("Cell", parent); }, "Prefab/UIPrefab/UIItem/Cell", 1},
      {"Cell", [&] { return UIBaseInit::CreateUIItem("Cell", parent); }, "Prefab/UIPrefab/UIItem/Cell", 1},
      {"Cell", [&] { return UIBaseInit::CreateUI("Cell", parent, "Prefab/UIPrefab/UIItem/"); },
       "Prefab/UIPrefab/UIItem/Cell", 0},
      {"Nothing", [&] { return UIBaseInit::CreateUI("Nothing", parent); }, nullptr, 2},
      {"Nothing", [&] { return UIBaseInit::CreateFX("Nothing", parent); }, nullptr, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed in each round because names repeat: "Cell" stands in three rows, and its warnings
    // would add up.
    logs.clear();
    GameObject* go = c.create();
    EXPECT_EQ(Count(LogType::Warning, std::string("Clone UI Is Null!! Name : ") + c.name), c.warnings);
    if (c.templatePath == nullptr) {
      EXPECT_EQ(go, nullptr);
      continue;
    }
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->transform()->parent(), parent);
    // The template is loaded again from the path where it should have been found, as the reference
    // for the size. A parent must not alter the sizeDelta of the new instance.
    auto* original = Resources::Load<GameObject>(c.templatePath);
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(go->rectTransform()->sizeDelta(), original->rectTransform()->sizeDelta()) << "local layout kept";
  }
  // Without a parent: under the UI root, or at the top level for the three-argument form.
  EXPECT_EQ(UIBaseInit::CreateUI("Panel")->transform()->parent()->gameObject(), ui.UIRoot());
  // The explicit null parent with a path leaves the instance at the top level, although a UI root
  // exists in this scene.
  EXPECT_EQ(UIBaseInit::CreateUI("Panel", nullptr, "Prefab/UIPrefab/")->transform()->parent(), nullptr);
  // The generic form adds its component when the template has none, and only then.
  TestScreen* screen = UIBaseInit::CreateUI<TestScreen>(parent);
  ASSERT_NE(screen, nullptr);
  // Exactly one component: a second would mean that the generic form added its class on top of one
  // already there.
  EXPECT_EQ(screen->gameObject()->GetComponents<TestScreen>().size(), 1u);
  // A class whose template cannot be found gives null and not an empty object carrying the
  // component.
  EXPECT_EQ(UIBaseInit::CreateUI<StateMissing>(), nullptr);
}

// GetS reads from the UGUISprites component on the screen's own object. Its list is turned into a
// map by name on the first lookup and is emptied by that.
TEST_F(UIBaseInitTest, SpritesByNameFromTheScreensList) {
  UIBaseInit* panel = Panel();
  // No UGUISprites component yet: null and one error. The miss is not remembered, as the lookups
  // after adding the component succeed.
  EXPECT_EQ(panel->GetS("a"), nullptr);
  EXPECT_EQ(Count(LogType::Error, "UGUISprites Component Is Null!!"), 1);
  auto sprite = [](const char* name) {
    auto* s = Object::New<Sprite>();
    s->SetName(name);
    return s;
  };
  Sprite *first = sprite("a"), *twin = sprite("a"), *other = sprite("b");
  auto* sprites = panel->gameObject()->AddComponent<UGUISprites>();
  // The entries in order: "a" is entered, the null is reported, the second "a" is reported and
  // dropped so that the first stays, and "b" is entered. That makes two errors in one build.
  sprites->m_spritesList = {first, nullptr, twin, other};
  logs.clear();
  EXPECT_EQ(panel->GetS("a"), first);
  EXPECT_EQ(panel->GetS("b"), other);
  EXPECT_EQ(panel->GetS("zz"), nullptr);
  EXPECT_EQ(Count(LogType::Error, "UGUISprites Exist Null Sprite!!! Please Check!!!"), 1);
  EXPECT_EQ(Count(LogType::Error, "Contain Same Name Sprite : a"), 1);
  // An unknown name is only a warning, so it does not disturb the error count below.
  EXPECT_EQ(Count(LogType::Warning, "The Sprite : zz Is Not Exist"), 1);
  EXPECT_EQ(LinesOf(LogType::Error).size(), 2u) << "the map is built once";
  EXPECT_TRUE(sprites->m_spritesList.empty());
}

// Without a script host each Lua operation must fail softly: a null Value from the single forms,
// an empty list from the plural ones, and one error that begins with the operation's name.
TEST_F(UIBaseInitTest, LuaOperationsWithoutAScriptHostGiveNone) {
  ScopedBinder none(nullptr);
  UIBaseInit* panel = Panel();
  GameObject* go = panel->gameObject();
  // The names are the expected message prefixes, so GetL appears twice, once for each overload.
  const struct {
    const char* name;
    std::function<bool()> none;
  } operations[] = {
      {"CreateL", [&] { return panel->CreateL("Shop").is_null(); }},
      {"AddL", [&] { return panel->AddL("Shop").is_null(); }},
      {"GetL", [&] { return panel->GetL("Ok").is_null(); }},
      {"GetL", [&] { return panel->GetL("Ok", "Shop").is_null(); }},
      {"GetPL", [&] { return panel->GetPL(go, "Shop").is_null(); }},
      {"GetPLs", [&] { return panel->GetPLs("Shop").empty(); }},
      {"GetCL", [&] { return panel->GetCL("Ok", "Shop").is_null(); }},
      {"GetCLs", [&] { return panel->GetCLs(go, "Shop").empty(); }},
  };
  panel->Get("Ok");  // build the index first, so that only the operations log
  logs.clear();
  for (const auto& op : operations) {
    SCOPED_TRACE(op.name);
    // Cleared in each round so that exactly one error can be demanded of each operation.
    logs.clear();
    EXPECT_TRUE(op.none());
    auto errors = LinesOf(LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0].message, ::testing::StartsWith(std::string(op.name) + ": no script host is installed"));
  }
  bool called = false;
  panel->CreateLAsync([&](const Value&) { called = true; }, "Shop", FakeLua::StaticType());
  // The asynchronous form reports by callback, so a few frames pass before its silence counts as a
  // result.
  RunFrames(3);
  EXPECT_FALSE(called);
}

// GetPL and GetPLs search upwards from an object, GetCL and GetCLs downwards, and GetL on one
// indexed object. The test adds and removes behaviours on a small tree as it goes, so the order of
// its steps matters.
TEST_F(UIBaseInitTest, LuaLookupsWalkUpAndDownTheHierarchy) {
  auto binder = std::make_shared<FakeScriptBinder>();
  ScopedBinder scoped(binder);
  // Screen (ShopScreen, class chain ShopScreen > BaseScreen) / List / Item (ItemCell) / Button
  GameObject* screenGo = GameObject::CreateUI("Screen");
  auto* screen = screenGo->AddComponent<UIBaseInit>();
  // Attaches a fake behaviour directly, without the binder. luaName is its script name and chain
  // the class names it answers to, its own class first in the usual case.
  auto lua = [&](GameObject* on, const char* name, std::vector<std::string> chain) {
    auto* l = on->AddComponent<FakeLua>();
    l->luaName = name;
    l->chain = std::move(chain);
    return l;
  };
  FakeLua* shop = lua(screenGo, "ShopScreen", {"ShopScreen", "BaseScreen"});
  GameObject* list = GameObject::CreateUI("List");
  list->transform()->SetParent(screenGo->transform(), false);
  GameObject* item = GameObject::CreateUI("Item");
  item->transform()->SetParent(list->transform(), false);
  item->SetTag("UIObject");
  FakeLua* cell = lua(item, "ItemCell", {"ItemCell", "BaseCell"});
  GameObject* button = GameObject::CreateUI("Button");
  button->transform()->SetParent(item->transform(), false);
  button->SetTag("UIObject");
  // Lookups return the component wrapped as an Object value; this wraps the expected one in the
  // same way for comparison.
  auto obj = [](Component* c) { return Value(static_cast<Object*>(c)); };

  // The class chain is followed by GetPL only; the item's own behaviour is passed over.
  EXPECT_EQ(screen->GetPL(button, "BaseScreen"), obj(shop));
  // Given a name, the start object comes from the screen's index. The walk up from Button reaches
  // ItemCell on Item, whose chain contains "BaseCell".
  EXPECT_EQ(screen->GetPL("Button", "BaseCell"), obj(cell));
  EXPECT_TRUE(screen->GetPL(button, "Nothing").is_null());
  // "BaseScreen" is in the chain of the screen's behaviour, but its script name is "ShopScreen",
  // so the plural form finds nothing where GetPL succeeded.
  EXPECT_TRUE(screen->GetPLs(button, "BaseScreen").empty()) << "the plural forms compare script names";
  // Shares the script name of the cell but sits on the screen, two levels higher. One name now has
  // two holders, which lets the order of the results be seen in both directions.
  FakeLua* second = lua(screenGo, "ItemCell", {"Other"});
  EXPECT_THAT(screen->GetPLs("Button", "ItemCell"), ElementsAre(obj(cell), obj(second))) << "nearest first";
  EXPECT_EQ(screen->GetCL("ItemCell"), obj(second)) << "the object itself before its descendants";
  // The same two behaviours in the reverse order of GetPLs, as this search starts at the screen
  // and goes down.
  EXPECT_THAT(screen->GetCLs(screenGo, "ItemCell"), ElementsAre(obj(second), obj(cell)));
  EXPECT_EQ(screen->GetL("Item"), obj(cell));
  EXPECT_EQ(screen->GetL("Item", "ItemCell"), obj(cell));
  EXPECT_TRUE(screen->GetL("Item", "ShopScreen").is_null());
  // GetL goes through the component cache: a behaviour added later is not seen while the first
  // lives; once it is gone the object is searched again.
  FakeLua* later = lua(item, "Later", {"Later"});
  EXPECT_EQ(screen->GetL("Item"), obj(cell));
  // Immediate destruction matters here: the cached entry is dead by the next line, which forces a
  // new search.
  Object::DestroyImmediate(cell);
  EXPECT_EQ(screen->GetL("Item"), obj(later));
  Object::DestroyImmediate(later);
  logs.clear();
  EXPECT_TRUE(screen->GetL("Item").is_null());
  EXPECT_EQ(Count(LogType::Error, "Item has no Component, LuaBaseBehaviour is null"), 1);
  // Put back before the list is hidden, so that the searches below fail because of the inactive
  // parent and not because nothing is there.
  cell = lua(item, "ItemCell", {"ItemCell", "BaseCell"});
  list->SetActive(false);
  EXPECT_THAT(screen->GetCLs("ItemCell"), ElementsAre(obj(second))) << "inactive descendants are not searched";
  EXPECT_TRUE(screen->GetPL(button, "BaseCell").is_null()) << "nor inactive ancestors";
  // Shown again, as the binding steps below work with Button, which lies under the list.
  list->SetActive(true);

  // Binding: on the own object or on an indexed one.
  Value bound = screen->AddL("Extra", FakeLua::StaticType());
  EXPECT_EQ(bound.AsObject()->GetType().name, "FakeLua");
  EXPECT_EQ(dynamic_cast<Component*>(bound.AsObject())->gameObject(), screenGo);
  // With two names the first picks the indexed object and the second is the script to bind.
  Value onButton = screen->AddL("Button", "Pressed", FakeLua::StaticType());
  EXPECT_EQ(dynamic_cast<Component*>(onButton.AsObject())->gameObject(), button);
  // Only AddL went through the binder; the behaviours attached by the helper do not appear.
  EXPECT_THAT(binder->bridged, ElementsAre("Extra", "Pressed"));
}

// CreateL makes an instance from a template and binds a script to it, both under the aliased name.
// A missing template must stop it before the binding.
TEST_F(UIBaseInitTest, CreateLUsesTheAliasAndTheParent) {
  auto binder = std::make_shared<FakeScriptBinder>();
  ScopedBinder scoped(binder);
  UIManager& ui = MainScene();
  ui.Factory().SetMapUI("Shop", "ShopV2");
  auto* screen = UIBaseInit::CreateUI("Panel")->AddComponent<UIBaseInit>();
  GameObject* holder = GameObject::CreateUI("Holder");
  Value made = screen->CreateL("Shop", FakeLua::StaticType(), holder->transform());
  auto* lua = dynamic_cast<FakeLua*>(made.AsObject());
  ASSERT_NE(lua, nullptr);
  EXPECT_EQ(lua->luaName, "ShopV2");
  // The "(Clone)" suffix shows which template was copied: that of the alias, not "Shop".
  EXPECT_EQ(lua->gameObject()->name(), "ShopV2(Clone)");
  EXPECT_EQ(lua->transform()->parent(), holder->transform());
  // "Home" has no alias and is used as it is; with no parent given the instance goes under the UI
  // root.
  Value underRoot = screen->CreateL("Home", FakeLua::StaticType());
  EXPECT_EQ(dynamic_cast<Component*>(underRoot.AsObject())->transform()->parent()->gameObject(), ui.UIRoot());
  EXPECT_TRUE(screen->CreateL("Nothing", FakeLua::StaticType()).is_null());
  // No entry for "Nothing": a failed creation does not reach the binder.
  EXPECT_THAT(binder->bridged, ElementsAre("ShopV2", "Home"));
}

// Templates from the resource bundles, loaded through the asset cache.
class UIBaseInitBundleTest : public BundleTest {};

TEST_F(UIBaseInitBundleTest, BundleTemplatesSynchronouslyAndWithoutBlocking) {
  Add("UI/Bundled.prefab", {}, AssetFormat::Prefab, R"({"name": "Bundled", "rect": {"sizeDelta": [30, 40]}})");
  Ship();
  Manager();
  GameObject* go = UIBaseInit::CreateUI("Bundled", nullptr);
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(go->rectTransform()->sizeDelta(), glm::vec2(30, 40));
  // No resource path was tried in vain: the bundle supplied the template.
  EXPECT_FALSE(Logged(LogType::Warning, "Clone UI Is Null"));

  GameObject* holder = GameObject::CreateUI("Holder");
  GameObject* made = nullptr;
  // A counter and not a flag, because the last line of the test checks that no second call arrived
  // during the later loads.
  int calls = 0;
  UIBaseInit::CreateUIAsync(
      [&](GameObject* g) {
        made = g;
        ++calls;
      },
      "Bundled", holder->transform());
  // The callback comes in a later frame, so frames are run until it has happened.
  EXPECT_TRUE(RunUntil([&] { return calls > 0; }));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->transform()->parent(), holder->transform());
  // A separate instance, not the one already made from the same template.
  EXPECT_NE(made, go);

  // A name the bundles do not know: the asset cache's error, and no call back.
  bool unknownCalled = false;
  UIBaseInit::CreateUIAsync([&](GameObject*) { unknownCalled = true; }, "Unknown", nullptr);
  // Gives a wrong callback time to arrive before its absence is checked.
  RunFrames(5);
  EXPECT_FALSE(unknownCalled);
  EXPECT_TRUE(Logged(LogType::Error, "Unknown.prefab"));

  // A Lua screen from a bundle template, bound once it has loaded.
  auto binder = std::make_shared<FakeScriptBinder>();
  ScopedBinder scoped(binder);
  auto* screen = go->AddComponent<UIBaseInit>();
  Value lua;
  screen->CreateLAsync([&](const Value& v) { lua = v; }, "Bundled", FakeLua::StaticType(), holder->transform());
  // A null result would not end the wait, so this line also proves that the script was bound.
  EXPECT_TRUE(RunUntil([&] { return !lua.is_null(); }));
  EXPECT_THAT(binder->bridged, ElementsAre("Bundled"));
  EXPECT_EQ(dynamic_cast<Component*>(lua.AsObject())->transform()->parent(), holder->transform());
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace sandtray::testing
