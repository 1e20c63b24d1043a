/*
 * Turns JSON scene and prefab documents into live objects and checks what comes out. DocProbe is
 * the component the documents fill: its registered fields take plain values and references, and
 * its Awake records whether a reference was already in place. The fixture writes two scene files
 * into a package folder, which the scene tests load by name through SceneManager, while the
 * malformed, unresolved and prefab cases hand their text straight to SceneDocument. Further tests
 * cover what outlives a scene change, how an asynchronous load waits for permission, and how
 * messages find methods by name.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/runtime/Time.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/SceneDocument.h"
#include "platform/scene/SceneManager.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {

// A component with one field of each kind documents use.
class DocProbe : public Behaviour {
  SANDTRAY_TYPE(DocProbe, Behaviour)

 public:
  int count = 0;
  float speed = 0;
  std::string label;
  bool flag = false;
  Color tint;
  glm::vec3 offset{0};
  std::vector<float> times;
  Ref<GameObject> target;
  Ref<Transform> anchor;
  Ref<DocProbe> peer;
  std::vector<Ref<GameObject>> items;
  // Stays at -1 until Awake runs, so a missing call can be told from a call that found no peer,
  // which gives 0.
  int awake_seen_peer = -1;  // whether the peer existed when Awake ran
  std::string received;

  // A Ref tests false when it points to nothing, so references have to be resolved before Awake
  // for this to give 1.
  void Awake() override { awake_seen_peer = peer ? 1 : 0; }
  void Receive(std::string text) { received = text; }
};

// The names given here are the keys a document uses under "fields". The two recording members,
// awake_seen_peer and received, are left out, so a document has no key for them. Receive is
// registered as a message, which lets SendMessage find it by name.
SANDTRAY_REGISTER(DocProbe) {
  t.Field("count", &DocProbe::count)
      .Field("speed", &DocProbe::speed)
      .Field("label", &DocProbe::label)
      .Field("flag", &DocProbe::flag)
      .Field("tint", &DocProbe::tint)
      .Field("offset", &DocProbe::offset)
      .Field("times", &DocProbe::times)
      .Field("target", &DocProbe::target)
      .Field("anchor", &DocProbe::anchor)
      .Field("peer", &DocProbe::peer)
      .Field("items", &DocProbe::items)
      .Message("Receive", &DocProbe::Receive);
}

namespace {

using ::testing::HasSubstr;

// World refers to its own child and to Other, which comes later in the list, so references can't
// be resolved while objects are being read in order. Child is inactive and the probe on Other is
// disabled, which tests that neither state hides them from references. Panel is anchored to all of
// Canvas with no size of its own, so it should come out at 800 by 600.
const char* kScene = R"({
  "objects": [
    {"name": "World", "tag": "Respawn", "layer": 3,
     "transform": {"position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2]},
     "components": [{"type": "DocProbe", "fields": {
        "count": 7, "speed": 1.5, "label": "hello", "flag": true, "tint": "#FF000080",
        "offset": [0, 1, 0], "times": [0.5, 1.5],
        "target": {"ref": "World/Child"}, "anchor": {"ref": "World/Child"},
        "peer": {"ref": "Other"}, "items": [{"ref": "Other"}, {"ref": "World/Child"}]}}],
     "children": [{"name": "Child", "active": false}]},
    {"name": "Other", "components": [{"type": "DocProbe", "enabled": false}]},
    {"name": "Canvas", "rect": {"sizeDelta": [800, 600]},
     "children": [{"name": "Panel", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}}]}
  ]
})";

class SceneDocumentTest : public testing::EngineTest {
 protected:
  // A scene name maps to Scenes/<name>.scene.json below the package path, so these two files are
  // what LoadScene("First") and LoadScene("Second") open.
  void Configure(EngineSettings& settings) override {
    RegisterTypes<DocProbe>();
    settings.package_path = (m_root / "package").string();
    testing::WriteFile(m_root / "package/Scenes/First.scene.json", kScene);
    testing::WriteFile(m_root / "package/Scenes/Second.scene.json", R"({"objects": [{"name": "Second"}]})");
  }
};

TEST_F(SceneDocumentTest, LoadsObjectsComponentsFieldsAndReferences) {
  ASSERT_TRUE(SceneManager::LoadScene("First"));
  Scene& scene = SceneManager::GetActiveScene();
  EXPECT_EQ(scene.name(), "First");
  // World, Other and Canvas are the roots; Child and Panel hang below them and don't count.
  ASSERT_EQ(scene.rootCount(), 3u);

  GameObject* world = GameObject::Find("World");
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(world->tag(), "Respawn");
  EXPECT_EQ(world->layer(), 3);
  EXPECT_EQ(world->transform()->localPosition(), glm::vec3(1, 2, 3));
  // The angle is read back from a rotation, so it is compared with a tolerance rather than
  // exactly.
  EXPECT_NEAR(world->transform()->eulerAngles().y, 90.0f, 1e-3f);

  auto* probe = world->GetComponent<DocProbe>();
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->count, 7);
  EXPECT_FLOAT_EQ(probe->speed, 1.5f);
  EXPECT_EQ(probe->label, "hello");
  EXPECT_TRUE(probe->flag);
  // The last two hex digits of "#FF000080" are the alpha: 80 is 128, which over 255 gives about
  // 0.502.
  EXPECT_FLOAT_EQ(probe->tint.a, 128.0f / 255.0f);
  EXPECT_EQ(probe->times, (std::vector<float>{0.5f, 1.5f}));
  GameObject* child = world->transform()->Find("Child")->gameObject();
  EXPECT_FALSE(child->activeSelf());
  EXPECT_EQ(probe->target.get(), child) << "references reach inactive objects too";
  EXPECT_EQ(probe->anchor.get(), child->transform());
  auto* other = GameObject::Find("Other")->GetComponent<DocProbe>();
  // The document names just the object Other; the type of the field selects the DocProbe on it.
  EXPECT_EQ(probe->peer.get(), other);
  EXPECT_FALSE(other->enabled());
  ASSERT_EQ(probe->items.size(), 2u);
  EXPECT_EQ(probe->items[1].get(), child);
  EXPECT_EQ(probe->awake_seen_peer, 1) << "every object exists before the first Awake";

  auto* panel = GameObject::Find("Canvas/Panel")->rectTransform();
  ASSERT_NE(panel, nullptr);
  // Anchors from 0 to 1 span the full 800 by 600 of the canvas, and a size delta of 0 adds nothing
  // to that.
  EXPECT_EQ(panel->rect().size(), glm::vec2(800, 600));
}

TEST_F(SceneDocumentTest, MalformedDocumentsFailWithTheirPlaceAndBuildNothing) {
  struct Case {
    const char* text;
    const char* message;
  };
  // In the first case the second line reads {"name": "A",,}]} after two spaces. The valid comma is
  // at column 15 and the stray one at column 16, which is the place reported. The A/B case fails
  // one level down, so its message must give the path of the object and not just its name.
  const Case cases[] = {
      {"{\"objects\": [\n  {\"name\": \"A\",,}]}", "doc.json: line 2, column 16"},
      {R"({"objects": [{"name": "A", "components": [{"type": "NoSuchType"}]}]})", "unknown component type 'NoSuchType'"},
      {R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "DocProbe", "fields": {"count": "x"}}]}]}]})",
       "object 'A/B', component DocProbe, field 'count': expected a number"},
      {R"({"objects": [{"name": "A", "components": [{"type": "DocProbe", "fields": {"nope": 1}}]}]})",
       "has no field 'nope'"},
      {R"({"objects": [{"tag": "x"}]})", "without a \"name\""},
      {R"({"things": []})", "needs an \"objects\" list"},
      {R"({"objects": [{"name": "A", "components": [{"type": "GameObject"}]}]})", "not a component type"},
  };
  // The count before any build is the baseline; each failed build has to return to it, or objects
  // from a half-read document would stay alive.
  std::size_t before = Object::LiveCount();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Fresh for each case, so neither a root nor a message from an earlier case can satisfy the
    // checks.
    std::vector<GameObject*> roots;
    std::string error;
    EXPECT_FALSE(SceneDocument::BuildScene(c.text, "doc.json", roots, error));
    EXPECT_THAT(error, HasSubstr(c.message));
    EXPECT_THAT(error, HasSubstr("doc.json"));
    EXPECT_TRUE(roots.empty());
    EXPECT_EQ(Object::LiveCount(), before) << "no part of the document is left built";
  }
}

TEST_F(SceneDocumentTest, UnresolvedReferenceWarnsAndLeavesTheFieldEmpty) {
  std::vector<GameObject*> roots;
  std::string error;
  // A reference that finds nothing is no reason to fail the build, unlike the malformed documents
  // above: it returns true and logs a warning.
  ASSERT_TRUE(SceneDocument::BuildScene(
      R"({"objects": [{"name": "A", "components": [{"type": "DocProbe", "fields": {"target": {"ref": "A/Missing"}, "peer": {"ref": "A"}}}]}]})",
      "doc.json", roots, error));
  auto* probe = roots[0]->GetComponent<DocProbe>();
  EXPECT_FALSE(probe->target);
  EXPECT_EQ(probe->peer.get(), probe) << "a reference to a component takes it from the named object";
  EXPECT_TRUE(Logged(LogType::Warning, "reference 'A/Missing'"));
  // The root was built without SceneManager, so the test removes it itself.
  Object::DestroyImmediate(roots[0]);
}

TEST_F(SceneDocumentTest, InstantiatedPrefabReferencesPointIntoTheCopy) {
  std::string error;
  GameObject* prefab = SceneDocument::BuildPrefab(R"({"name": "Enemy",
    "components": [{"type": "DocProbe", "fields": {"count": 3, "target": {"ref": "Enemy/Eye"}, "peer": {"ref": "Enemy"},
                    "items": [{"ref": "Enemy/Eye"}]}}],
    "children": [{"name": "Eye", "transform": {"position": [0, 1, 0]}}]})",
                                                  "enemy.prefab.json", error);
  ASSERT_NE(prefab, nullptr) << error;
  EXPECT_FALSE(prefab->activeInHierarchy()) << "a template never runs";
  auto* outside = GameObject::Create("Outside");
  // Set in code because the target lies outside the prefab's tree. It is the one reference the
  // copy must share with the template.
  prefab->GetComponent<DocProbe>()->anchor = outside->transform();

  GameObject* copy = Instantiate(prefab);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->name(), "Enemy(Clone)");
  EXPECT_TRUE(copy->activeInHierarchy());
  auto* probe = copy->GetComponent<DocProbe>();
  GameObject* eye = copy->transform()->Find("Eye")->gameObject();
  EXPECT_EQ(probe->count, 3);
  // This must be the copy's own Eye. Copying the reference unchanged would have left it pointing
  // at the template's.
  EXPECT_EQ(probe->target.get(), eye);
  EXPECT_EQ(probe->peer.get(), probe);
  EXPECT_EQ(probe->items[0].get(), eye);
  EXPECT_EQ(probe->anchor.get(), outside->transform()) << "references leaving the tree are kept";
  EXPECT_EQ(eye->transform()->localPosition(), glm::vec3(0, 1, 0));
  // The copy's references were redirected before its Awake ran.
  EXPECT_EQ(probe->awake_seen_peer, 1);

  // A second copy is independent of the first.
  GameObject* second = Instantiate(copy, outside->transform());
  EXPECT_EQ(second->transform()->parent(), outside->transform());
  EXPECT_EQ(second->GetComponent<DocProbe>()->target.get(), second->transform()->Find("Eye")->gameObject());
}

TEST_F(SceneDocumentTest, SceneChangeKeepsOnlyTheSurvivors) {
  ASSERT_TRUE(SceneManager::LoadScene("First"));
  auto* keeper = GameObject::Create("Keeper");
  auto* keeper_child = GameObject::Create("KeeperChild");
  keeper_child->transform()->SetParent(keeper->transform());
  SceneManager::DontDestroyOnLoad(keeper_child);  // moves its root
  // A Ref turns empty when its object is destroyed, so it can be tested after the scene change,
  // where a raw pointer would dangle.
  Ref<GameObject> world(GameObject::Find("World"));

  ASSERT_TRUE(SceneManager::LoadScene("Second"));
  EXPECT_FALSE(world);
  EXPECT_EQ(GameObject::Find("Keeper"), keeper);
  EXPECT_EQ(keeper->scene(), &SceneManager::DontDestroyOnLoadScene());
  EXPECT_EQ(keeper_child->scene(), &SceneManager::DontDestroyOnLoadScene());
  EXPECT_NE(GameObject::Find("Second"), nullptr);
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "Second");

  EXPECT_FALSE(SceneManager::LoadScene("Missing"));
  // This path leads back to the existing Second file, so the refusal is about the form of the name
  // and not about a file that isn't there.
  EXPECT_FALSE(SceneManager::LoadScene("../Scenes/Second"));
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "Second") << "a failed load changes nothing";
  EXPECT_TRUE(Logged(LogType::Error, "Scene 'Missing' couldn't be loaded"));
}

// The operation is taken by value, so the coroutine holds its own share of it across the wait. The
// list is a plain pointer and must outlive the routine. The scene name is read after the wait and
// so shows which scene was active on resuming.
Routine LoadAndWait(std::shared_ptr<SceneLoadOperation> op, std::vector<std::string>* seen) {
  co_await op;
  seen->push_back(SceneManager::GetActiveScene().name());
}

TEST_F(SceneDocumentTest, AsyncLoadReportsProgressAndWaitsForActivation) {
  auto op = SceneManager::LoadSceneAsync("First");
  op->allowSceneActivation = false;
  std::vector<std::string> seen;
  auto* runner = GameObject::Create("Runner");
  // The runner has to survive the switch to First, or its routine would be gone before it could
  // resume.
  SceneManager::DontDestroyOnLoad(runner);
  runner->AddComponent<Behaviour>()->StartRoutine(LoadAndWait(op, &seen));
  RunFrames(3);
  // Progress stops at 0.9 while the load waits for permission to activate.
  EXPECT_FLOAT_EQ(op->progress(), 0.9f);
  EXPECT_FALSE(op->isDone());
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "Untitled");
  EXPECT_EQ(GameObject::Find("World"), nullptr) << "objects of a pending scene are not visible";

  op->allowSceneActivation = true;
  // One frame is enough for the switch; the operation's completion and the waiting routine are
  // checked after a second one.
  RunFrame();
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "First");
  RunFrame();
  EXPECT_TRUE(op->isDone());
  EXPECT_FLOAT_EQ(op->progress(), 1.0f);
  // A single entry, First, shows that the routine resumed once and not before the new scene was
  // active.
  EXPECT_EQ(seen, std::vector<std::string>{"First"});

  // A load that can't succeed still finishes, with its error set, so code waiting on it doesn't
  // hang. The active scene stays as it was.
  auto missing = SceneManager::LoadSceneAsync("Missing");
  RunFrames(2);
  EXPECT_TRUE(missing->isDone());
  EXPECT_THAT(missing->error(), HasSubstr("Missing"));
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "First");
}

TEST_F(SceneDocumentTest, SendMessageCallsRegisteredMethodsByName) {
  ASSERT_TRUE(SceneManager::LoadScene("First"));
  GameObject* world = GameObject::Find("World");
  // The result is the number of receivers, and World carries one DocProbe.
  EXPECT_EQ(world->SendMessage("Receive", std::string("hi")), 1);
  EXPECT_EQ(world->GetComponent<DocProbe>()->received, "hi");
  // Without a receiver the call returns 0 and logs an error instead of throwing.
  EXPECT_EQ(world->SendMessage("Nope"), 0);
  EXPECT_TRUE(Logged(LogType::Error, "SendMessage Nope has no receiver"));
}

}  // namespace
}  // namespace sandtray
