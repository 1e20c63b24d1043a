/*
 * Checks the manager that opens, replaces and closes screens. States sit on a history stack with
 * one shown at a time, and popups pile up on a stack of their own with rising sorting orders. An
 * Open pushes a record of name, type and data; Back drops the top record and shows the one below
 * with its stored data. Tests compare the stacks, the live screens found through the factory's
 * pool, the data each screen was refreshed with, and the log. The manager can outlive a scene, so
 * tests that change scenes call RefreshUI to rebuild the root.
 */
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "module/resources/LoadAssetBundleManager.h"
#include "platform/assets/Resources.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/GraphicRaycaster.h"
#include "tests/module/ui/TestScreens.h"
#include "tests/module/ui/UiFixture.h"

namespace sandtray::testing {
namespace {

using ::testing::ElementsAre;

// Records observer calls as "name.call(previous>next)".
class Recorder final : public IOnUIChange, public IOnUIRefresh {
 public:
  // Keeps a reference to the list, which must outlive the recorder. Two recorders can share one
  // list, and their calls then appear in the order in which they were made.
  Recorder(std::string name, std::vector<std::string>& calls) : m_name(std::move(name)), m_calls(calls) {}
  void OnBeforeChange(const std::string& p, const std::string& n) override { Add("before", p, n, ""); }
  void OnAfterChange(const std::string& p, const std::string& n, UIBaseInit* ui) override {
    // The suffix ",none" marks a change that ended without a screen, as in
    // "2.after(StateA>StateMissing,none)".
    Add("after", p, n, ui ? "" : ",none");
  }
  void OnBeforeRefresh(const std::string& p, const std::string& n, UIBaseInit* ui) override {
    Add("beforeRefresh", p, n, ui ? "" : ",none");
  }
  void OnAfterRefresh(const std::string& p, const std::string& n, UIBaseInit* ui) override {
    Add("afterRefresh", p, n, ui ? "" : ",none");
  }

 private:
  void Add(const char* call, const std::string& p, const std::string& n, const char* suffix) {
    m_calls.push_back(m_name + "." + call + "(" + p + ">" + n + suffix + ")");
  }
  std::string m_name;
  std::vector<std::string>& m_calls;
};

class UIManagerTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    RegisterTestScreens();
    // Static sets: entries of an earlier test would make states survive that should be deleted
    // here.
    TestScreen::kept.clear();
    TestScreen::destroyed.clear();
  }

  static std::vector<std::string> Names(const std::vector<UIManager::Record>& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r.scriptName);
    return out;
  }
  // The live screen of class T, or null.
  template <class T>
  static T* Screen() {
    // Existing may give null; the lookup then yields null too.
    UIManager* manager = UIManager::Existing();
    UIBaseInit* pooled = manager ? manager->Factory().GetUIFromPool(T::StaticTypeName()) : nullptr;
    // The cast also covers an empty pool entry, since casting null gives null.
    return dynamic_cast<T*>(pooled);
  }
  // Refresh data with a single number, which makes it easy to see which Open a refresh came from.
  static ValueList Data(std::int64_t n) { return ValueList{Value(n)}; }
};

// The history holds records, not screens: a state that has been left is deleted and made anew when
// Back returns to it.
TEST_F(UIManagerTest, StatesReplaceOneAnotherAndBackWalksTheHistory) {
  UIManager& ui = MainScene();
  ui.Open<StateA>(Data(1));
  StateA* a = Screen<StateA>();
  ASSERT_NE(a, nullptr);
  // Watches the object of A, whose raw pointer may not be used once A has been replaced.
  Ref<GameObject> aObject(a->gameObject());
  EXPECT_TRUE(aObject->activeSelf());
  EXPECT_EQ(aObject->transform()->parent(), ui.StateLayer());
  ASSERT_EQ(a->refreshes.size(), 1u);
  EXPECT_EQ(a->refreshes[0], Data(1));
  // The very first change asks to delete "Default", which was never made.
  EXPECT_EQ(Count(LogType::Warning, "Delete UI Is Not Exist!! The UI Is : Default"), 1);

  ui.Open<StateB>(Data(2));
  ui.Open<StateC>(Data(3));
  EXPECT_THAT(Names(ui.StatusUIStack()), ElementsAre("StateA", "StateB", "StateC"));
  EXPECT_EQ(ui.CurrentStatusUI(), "StateC");
  EXPECT_EQ(ui.PreviousStatusUI(), "StateB");
  // Deletion is completed at the end of the frame, so only now are A and B really gone.
  RunFrame();
  EXPECT_FALSE(aObject) << "A was deleted when B was shown";
  EXPECT_THAT(TestScreen::destroyed, ElementsAre("StateA", "StateB"));

  // Drops the record of C and shows B from its record; the history shrinks and no new entry is
  // pushed.
  ui.Back();
  StateB* b = Screen<StateB>();
  ASSERT_NE(b, nullptr);
  EXPECT_THAT(b->refreshes, ElementsAre(Data(2))) << "made anew, with the data B was opened with";
  EXPECT_THAT(Names(ui.StatusUIStack()), ElementsAre("StateA", "StateB"));
  EXPECT_EQ(ui.CurrentStatusUI(), "StateB");
  EXPECT_EQ(Count(LogType::Log, "***Back*** From Status : StateC<<<<<===== To Status : StateB"), 1);
  RunFrame();
  EXPECT_THAT(TestScreen::destroyed, ElementsAre("StateA", "StateB", "StateC"));
  EXPECT_EQ(Count(LogType::Log, "***Go*** From Status : StateA=====>>>>> To Status : StateB"), 1);
  EXPECT_EQ(Count(LogType::Log, "***Go*** From Status : Default=====>>>>> To Status : StateA"), 1);
  EXPECT_EQ(Count(LogType::Log, "rilan=====nnnnn>>>>StateC"), 1);
  // B was shown twice, by its Open and by Back; C was left once, which is the single line above.
  EXPECT_EQ(Count(LogType::Log, "rilan=====000>>>>StateB"), 2);

  ui.Back();
  EXPECT_THAT(Names(ui.StatusUIStack()), ElementsAre("StateA"));
  EXPECT_EQ(ui.CurrentStatusUI(), "StateA");
  EXPECT_THAT(Screen<StateA>()->refreshes, ElementsAre(Data(1)));
}

TEST_F(UIManagerTest, OpeningTheSameStateTwiceKeepsOneScreen) {
  UIManager& ui = MainScene();
  ui.Open<StateA>(Data(1));
  // Adds a second record with its own data but refreshes the living screen, since the state to be
  // left and the state to be shown are the same.
  ui.Open<StateA>(Data(2));
  StateA* a = Screen<StateA>();
  ASSERT_NE(a, nullptr);
  EXPECT_THAT(Names(ui.StatusUIStack()), ElementsAre("StateA", "StateA"));
  EXPECT_THAT(a->refreshes, ElementsAre(Data(1), Data(2)));
  ui.Back();
  RunFrame();
  EXPECT_EQ(Screen<StateA>(), a) << "never deleted";
  // Data 1 and 2 from the two Opens, then 1 again because Back refreshes with the data of the
  // lower record.
  EXPECT_THAT(a->refreshes, ElementsAre(Data(1), Data(2), Data(1)));
  EXPECT_THAT(Names(ui.StatusUIStack()), ElementsAre("StateA"));
  EXPECT_TRUE(TestScreen::destroyed.empty());
}

// A state named in kept is hidden when it is left. Back then finds the same object in the pool,
// shows it and refreshes it, so its list of refreshes goes on growing.
TEST_F(UIManagerTest, AKeptStateIsHiddenAndShownAgain) {
  TestScreen::kept.insert("StateA");
  UIManager& ui = MainScene();
  ui.Open<StateA>(Data(1));
  StateA* a = Screen<StateA>();
  ui.Open<StateB>(Data(2));
  RunFrame();
  ASSERT_EQ(Screen<StateA>(), a);
  EXPECT_FALSE(a->gameObject()->activeSelf());
  ui.Back();
  EXPECT_TRUE(a->gameObject()->activeSelf());
  EXPECT_THAT(a->refreshes, ElementsAre(Data(1), Data(1)));
  RunFrame();
  EXPECT_THAT(TestScreen::destroyed, ElementsAre("StateB"));
}

// BackTo removes the records above its target and shows it, with new data if some is given.
// PopToState only trims the stack: the screen shown and the current name stay as they were, and an
// absent name changes nothing.
TEST_F(UIManagerTest, BackToAndPopToState) {
  struct Case {
    const char* name;
    std::function<void(UIManager&)> act;
    std::vector<std::string> stack;
    std::string current;
    ValueList shownWith;  // the refresh data of the current screen's last refresh
  } cases[] = {
      {"BackTo three down, no data", [](UIManager& m) { m.BackTo("StateA"); }, {"StateA"}, "StateA", Data(1)},
      {"BackTo with data", [](UIManager& m) { m.BackTo("StateA", Data(9)); }, {"StateA"}, "StateA", Data(9)},
      {"BackTo the class", [](UIManager& m) { m.BackTo(StateB::StaticType()); }, {"StateA", "StateB"}, "StateB",
       Data(2)},
      {"PopToState shows nothing", [](UIManager& m) { m.PopToState("StateB"); }, {"StateA", "StateB"}, "StateC",
       Data(3)},
      {"PopToState an absent name", [](UIManager& m) { m.PopToState("Nowhere"); },
       {"StateA", "StateB", "StateC", "StateC"}, "StateC", Data(3)},
  };
  // Each round puts A, B, C, C on top of the stack, so C also stands there twice and the target
  // StateA lies three records down.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(SceneManager::LoadScene("MainScene_Sablo"));
    // The same manager serves all rounds, and its stack is not emptied by the scene change.
    UIManager& ui = *UIManager::Instance();
    ui.RefreshUI();
    while (ui.StatusUIStack().size() > 1) ui.PopToState(ui.StatusUIStack().front().scriptName), ui.Back();
    ui.Open<StateA>(Data(1));
    ui.Open<StateB>(Data(2));
    ui.Open<StateC>(Data(3));
    ui.Open<StateC>(Data(3));
    const std::vector<UIManager::Record> all = ui.StatusUIStack();
    c.act(ui);
    std::vector<std::string> tail;
    const auto names = Names(ui.StatusUIStack());
    // Only the top of the stack is compared, since records of earlier rounds may lie below. With 3
    // names and an expected stack of 2, the last 2 are taken; the minimum keeps the start inside
    // the list when there are fewer names than expected.
    tail.assign(names.end() - std::min(names.size(), c.stack.size()), names.end());
    EXPECT_EQ(tail, c.stack);
    EXPECT_EQ(ui.CurrentStatusUI(), c.current);
    // Looked up by name because the expected class differs from row to row.
    auto* current = dynamic_cast<TestScreen*>(ui.Factory().GetUIFromPool(c.current));
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->refreshes.back(), c.shownWith);
  }
}

// The first popup gets order 2 and each further one the next number. Closing the top gives its
// number back, and closing all starts again at 2.
TEST_F(UIManagerTest, PopupsStackWithRisingSortingOrders) {
  UIManager& ui = MainScene();
  ui.Open<StateA>();
  ui.Open<PopupP>(Data(5));
  ui.Open<PopupQ>();
  PopupP* p = Screen<PopupP>();
  PopupQ* q = Screen<PopupQ>();
  ASSERT_TRUE(p && q);
  EXPECT_THAT(Names(ui.PopupStack()), ElementsAre("PopupP", "PopupQ"));
  EXPECT_EQ(p->GetComponent<Canvas>()->sortingOrder(), 2);
  EXPECT_EQ(q->GetComponent<Canvas>()->sortingOrder(), 3);
  EXPECT_EQ(q->GetComponent<Canvas>()->sortingLayerName(), "UIPopup");
  EXPECT_TRUE(q->GetComponent<Canvas>()->overrideSorting());
  EXPECT_FALSE(q->GetComponent<GraphicRaycaster>()->ignoreReversedGraphics());
  EXPECT_EQ(q->transform()->parent(), ui.PopupLayer());
  // Second child of the layer, above P, in agreement with the sorting order.
  EXPECT_EQ(q->transform()->GetSiblingIndex(), 1);
  EXPECT_THAT(p->refreshes, ElementsAre(Data(5)));
  auto* state = Screen<StateA>()->GetComponent<Canvas>();
  EXPECT_EQ(state->sortingLayerName(), "StateLayer");
  EXPECT_EQ(state->sortingOrder(), 1);
  EXPECT_EQ(ui.CurrentStatusUI(), "StateA") << "popups are not states";

  ui.Close();
  EXPECT_THAT(Names(ui.PopupStack()), ElementsAre("PopupP"));
  // P and Q had taken 2 and 3; with Q closed, 3 is free again.
  EXPECT_EQ(ui.nextPopupSortingOrder(), 3);
  // Opening the open popup again raises it with a second record.
  ui.Open<PopupP>();
  EXPECT_EQ(Screen<PopupP>(), p);
  // One screen with two records now: it moves from 2 to the next free order, 3.
  EXPECT_EQ(p->GetComponent<Canvas>()->sortingOrder(), 3);
  ui.Open<PopupQ>();
  ui.CloseAll();
  EXPECT_TRUE(ui.PopupStack().empty());
  EXPECT_EQ(ui.nextPopupSortingOrder(), 2);
  RunFrame();
  // Top first: Q, then P (its second record), then the first P record finds it gone.
  EXPECT_THAT(TestScreen::destroyed, ElementsAre("PopupQ", "PopupQ", "PopupP"));
  EXPECT_EQ(Count(LogType::Warning, "Delete UI Is Not Exist!! The UI Is : PopupP"), 1);
}

// Change observers hear of a change before and after it, and refresh observers around the refresh
// in between. Registration is static, so observers can be listed before the manager exists.
TEST_F(UIManagerTest, ObserversAreToldInRegistrationOrder) {
  std::vector<std::string> calls;
  Recorder first("1", calls), second("2", calls);
  UIManager::RegisterUIChangeObserver(&first);
  UIManager::RegisterUIChangeObserver(&second);
  UIManager::RegisterUIChangeObserver(&first);  // already listed
  UIManager::RegisterUIRefreshObserver(&second);
  UIManager& ui = MainScene();
  ui.Open<StateA>();
  // The expected calls below hold nothing about this popup.
  ui.Open<PopupP>();  // popups tell no observer
  EXPECT_THAT(calls, ElementsAre("1.before(Default>StateA)", "2.before(Default>StateA)",
                                 "2.beforeRefresh(Default>StateA)", "2.afterRefresh(Default>StateA)",
                                 "1.after(Default>StateA)", "2.after(Default>StateA)"));
  // The asset cache is an observer too: its group follows the state being opened.
  EXPECT_EQ(LoadAssetBundleManager::Instance()->NextStatusUI(), "StateA");
  calls.clear();
  // The observers are registered by pointer and live on this test's stack, so each has to be taken
  // off before the test ends.
  UIManager::UnRegisterUIChangeObserver(&first);
  UIManager::UnRegisterUIChangeObserver(&first);  // not listed: nothing
  UIManager::UnRegisterUIRefreshObserver(&second);
  ui.Open<StateMissing>();
  // The before call has been made by the time the screen turns out to be missing, so an after call
  // still follows, without a screen.
  EXPECT_THAT(calls, ElementsAre("2.before(StateA>StateMissing)", "2.after(StateA>StateMissing,none)"));
  UIManager::UnRegisterUIChangeObserver(&second);
}

// Each round sets up A and B with a popup on top, records the manager's whole visible state, makes
// one impossible request and expects that state unchanged, along with exactly one message.
TEST_F(UIManagerTest, RequestsThatCannotBeMetChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(UIManager&)> act;
    LogType level;
    const char* message;
  } cases[] = {
      {"a state without a template", [](UIManager& m) { m.Open<StateMissing>(Data(4)); }, LogType::Error,
       "Next Status UI : StateMissing Is Null! Please Check!"},
      {"a popup without a template", [](UIManager& m) { m.Open<PopupMissing>(); }, LogType::Error,
       "Next Popup UI : PopupMissing Is Null! Please Check!"},
      {"BackTo a name not on the stack", [](UIManager& m) { m.BackTo("StateC"); }, LogType::Warning,
       "BackTo: the state StateC is not on the state stack"},
      {"Back to a state whose template is gone",
       [this](UIManager& m) {
         // Neither the class's template nor its base class's.
         std::filesystem::remove(resources() / "Prefab/UIPrefab/StateA.prefab.json");
         std::filesystem::remove(resources() / "Prefab/UIPrefab/TestScreen.prefab.json");
         // Drops the loaded copies, as Back could otherwise still be served from memory.
         Resources::UnloadUnusedAssets();
         m.Back();
       },
       LogType::Error, "Next Status UI : StateA Is Null! Please Check!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logs.clear();
    ASSERT_TRUE(SceneManager::LoadScene("MainScene_Sablo"));
    UIManager* existing = UIManager::Existing();
    if (existing) existing->RefreshUI();
    // The first round has no manager yet and starts the main scene; later ones go on with the same
    // manager and its stacks.
    UIManager& ui = existing ? *existing : MainScene();
    ui.CloseAll();
    // Cuts what an earlier round left above A, so that the next two lines can complete the stack
    // to A, B from either an empty or a shortened one.
    ui.PopToState("StateA");
    if (ui.StatusUIStack().empty()) ui.Open<StateA>(Data(1));
    if (ui.StatusUIStack().size() == 1) ui.Open<StateB>(Data(2));
    ui.Open<PopupP>();
    const auto stack = Names(ui.StatusUIStack());
    const auto popups = Names(ui.PopupStack());
    const std::string current = ui.CurrentStatusUI(), previous = ui.PreviousStatusUI();
    const int order = ui.nextPopupSortingOrder();
    StateB* shown = Screen<StateB>();
    // Only messages of the request itself may count, not those of the preparation.
    logs.clear();
    c.act(ui);
    EXPECT_EQ(Names(ui.StatusUIStack()), stack);
    EXPECT_EQ(Names(ui.PopupStack()), popups);
    EXPECT_EQ(ui.CurrentStatusUI(), current);
    EXPECT_EQ(ui.PreviousStatusUI(), previous);
    EXPECT_EQ(ui.nextPopupSortingOrder(), order);
    // The same pointer: B was not deleted and made again on the way to the failure.
    EXPECT_EQ(Screen<StateB>(), shown);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->gameObject()->activeSelf()) << "the shown state stays shown";
    EXPECT_EQ(Count(c.level, c.message), 1);
    // A request that fails with a warning must log no error at all, and one that fails with an
    // error only that one.
    EXPECT_EQ(LinesOf(LogType::Error).size(), c.level == LogType::Error ? 1u : 0u) << "one error, naming it";
  }
}

TEST_F(UIManagerTest, BackWithOneStateAndCloseWithoutPopupsWarn) {
  UIManager& ui = MainScene();
  // Both calls meet empty stacks here and must simply return; their messages are cleared below and
  // not checked.
  ui.Back();
  ui.Close();
  ui.Open<StateA>(Data(1));
  StateA* a = Screen<StateA>();
  logs.clear();
  ui.Back();
  ui.Back();
  EXPECT_THAT(Names(ui.StatusUIStack()), ElementsAre("StateA"));
  EXPECT_EQ(ui.CurrentStatusUI(), "StateA");
  EXPECT_EQ(Screen<StateA>(), a);
  EXPECT_EQ(Count(LogType::Warning, "Back: StateA is the only state; nothing to go back to"), 2);
  // The refused Back calls did not refresh the state either.
  EXPECT_THAT(a->refreshes, ElementsAre(Data(1)));
  ui.Close();
  EXPECT_EQ(Count(LogType::Warning, "Close: no popup is open"), 1);
}

// Opening goes by the kind of the class: states and popups go to their stacks, and anything else
// is ignored without making a screen.
TEST_F(UIManagerTest, OpenChoosesByKindAndName) {
  UIManager& ui = MainScene();
  // 2 and -1 are no known kinds, so nothing opens although the name itself is valid.
  ui.Open(2, "StateA");
  ui.Open(-1, "StateA");
  ui.Open<PlainScreen>();
  ui.OpenByName("PlainScreen");
  EXPECT_TRUE(ui.StatusUIStack().empty());
  EXPECT_TRUE(ui.PopupStack().empty());
  EXPECT_EQ(ui.Factory().poolSize(), 0u);
  ui.OpenByName("NoSuchClass");
  // A name that belongs to no class is an error, unlike a known class that is neither state nor
  // popup.
  EXPECT_EQ(Count(LogType::Error, "Open: no class is named NoSuchClass"), 1);
  ui.OpenByName("StateB");
  ui.OpenByName("PopupQ");
  EXPECT_THAT(Names(ui.StatusUIStack()), ElementsAre("StateB"));
  EXPECT_THAT(Names(ui.PopupStack()), ElementsAre("PopupQ"));
  // The record holds the class found for the name, which matches the one the typed Open would use.
  EXPECT_EQ(ui.StatusUIStack()[0].type, &StateB::StaticType());
}

// Goes through four roots in turn: none outside a main scene, a complete one, one without its
// popup layer, and none because the template is missing. The same manager is used throughout.
TEST_F(UIManagerTest, TheRootIsBuiltOnlyInMainScenesAndMissingPartsAreNamed) {
  ASSERT_TRUE(SceneManager::LoadScene("Elsewhere"));
  UIManager& ui = *UIManager::Instance();
  RunFrame();
  EXPECT_EQ(ui.UIRoot(), nullptr);
  EXPECT_EQ(ui.currentScene(), "Elsewhere");
  ui.Open<StateA>();
  EXPECT_TRUE(ui.StatusUIStack().empty());
  // The refused Open left the current name at its starting value.
  EXPECT_EQ(ui.CurrentStatusUI(), "Default");
  EXPECT_EQ(Count(LogType::Error, "The screen StateA cannot be shown: there is no UI root layer StateLayer"), 1);

  ASSERT_TRUE(SceneManager::LoadScene("MainScene_Sablo"));
  ui.RefreshUI();
  ASSERT_NE(ui.UIRoot(), nullptr);
  EXPECT_EQ(ui.UIRoot()->transform()->parent()->gameObject()->name(), "Root");
  EXPECT_EQ(ui.UIRootRT(), ui.UIRoot()->rectTransform());
  EXPECT_NE(ui.UIRootCanvas(), nullptr);
  EXPECT_EQ(ui.transform()->GetSiblingIndex(), 0);
  EXPECT_EQ(UIBaseInit::GetScreenSize(), ui.UIRootRT()->rect().size());

  // A root template without its popup layer: the layer is named once; popups stay closed.
  AddTemplate("UIRootHorizontal", R"({"name": "UIRootHorizontal", "rect": {},
     "children": [{"name": "StateLayer", "rect": {}}, {"name": "FixedLayer", "rect": {}},
                  {"name": "LoadingLayer", "rect": {}}, {"name": "TipsLayer", "rect": {}}]})");
  // The rewritten template is read only after the loaded one has been dropped.
  Resources::UnloadUnusedAssets();
  ASSERT_TRUE(SceneManager::LoadScene("MainScene_Sablo"));
  // Clears away the earlier layer error, so that RefreshUI can be held to a single one.
  logs.clear();
  ui.RefreshUI();
  EXPECT_EQ(Count(LogType::Error, "The UI root UIRootHorizontal has no child PopupLayer"), 1);
  EXPECT_EQ(LinesOf(LogType::Error).size(), 1u);
  ui.Open<PopupP>();
  EXPECT_TRUE(ui.PopupStack().empty());
  EXPECT_EQ(Count(LogType::Error, "The screen PopupP cannot be shown: there is no UI root layer PopupLayer"), 1);
  // A missing popup layer closes off popups only; states still have their layer.
  ui.Open<StateA>();
  EXPECT_THAT(Names(ui.StatusUIStack()), ElementsAre("StateA"));

  std::filesystem::remove(resources() / "UIRootHorizontal.prefab.json");
  Resources::UnloadUnusedAssets();
  ASSERT_TRUE(SceneManager::LoadScene("MainScene_Sablo"));
  logs.clear();
  ui.RefreshUI();
  EXPECT_EQ(Count(LogType::Error, "The UI root template UIRootHorizontal is missing"), 1);
  // Just the missing template is reported, without an error for each layer that is absent as a
  // result.
  EXPECT_EQ(LinesOf(LogType::Error).size(), 1u);
}

}  // namespace
}  // namespace sandtray::testing
