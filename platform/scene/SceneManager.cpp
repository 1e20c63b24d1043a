/*
 * Keeps one active scene and a separate one for objects that survive loads, and replaces the
 * active scene by name. A load takes its text from a provider or the package folder, builds the
 * objects inactive, and lets Activate destroy the old roots and bring in the new ones. LoadScene
 * does this in one call; an asynchronous load builds in SceneLoadOperation::Advance, queues
 * itself, and is activated later by RunActivation. The shared state sits behind S() and has no
 * locking.
 */
#include "platform/scene/SceneManager.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/runtime/Application.h"
#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SceneDocument.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {
namespace {

struct Provider {
  int token;
  SceneProvider provide;
};

struct LoadedCallback {
  int token;
  std::function<void(Scene&)> call;
};

// The active scene and the survivors' scene are created on demand. The pending list holds loads
// that are already built and wait for activation, in the order they finished building.
struct State {
  std::unique_ptr<Scene> active;
  std::unique_ptr<Scene> survivors;
  std::vector<Provider> providers;
  std::vector<LoadedCallback> loaded_callbacks;
  std::vector<std::shared_ptr<SceneLoadOperation>> pending;
  // Shared by providers and callbacks, so a token is unique across both lists.
  int next_token = 1;
  int next_handle = 1;
};

// A function-local static is constructed at first use, so code that runs during static
// initialisation can already register here.
State& S() {
  static State state;
  return state;
}

bool ReadFile(const std::filesystem::path& path, std::string& out) {
  // Binary mode keeps the bytes as they are, so parser offsets match the file.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  out = buffer.str();
  return true;
}

// Scene names are plain names: no separators or parent references may reach the file system.
bool IsPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Both separators are refused on every platform. A NUL is refused because file functions that
  // take C strings would end the name there.
  return name.find_first_of("/\\") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace

SceneLoadOperation::SceneLoadOperation(std::string scene_name) : m_scene_name(std::move(scene_name)) {}

// The first call does the whole build; after a success, later calls do nothing and RunActivation
// finishes the operation. A failure completes it at once and does not queue it, so entries of the
// pending list hold a built scene.
void SceneLoadOperation::Advance() {
  if (m_stage == 0) {
    // Read and build in one frame; the objects stay inactive until activation.
    m_built = SceneManager::Build(m_scene_name, m_error);
    if (!m_built) {
      Debug::LogError(m_error);
      SetProgress(1.0f);
      Complete();
      return;
    }
    SetProgress(0.9f);
    m_stage = 1;
    // The queue shares ownership, so the load goes on even if the caller drops its pointer.
    // shared_from_this requires that the operation was created as a shared_ptr, as LoadSceneAsync
    // does.
    S().pending.push_back(std::static_pointer_cast<SceneLoadOperation>(shared_from_this()));
  }
}

Scene& SceneManager::GetActiveScene() {
  auto& s = S();
  // Callers get a reference, so a missing scene is replaced by an empty one here.
  if (!s.active) s.active = std::make_unique<Scene>("Untitled", "", s.next_handle++);
  return *s.active;
}

std::size_t SceneManager::sceneCount() { return S().active ? 1 : 0; }

Scene* SceneManager::GetSceneByName(std::string_view name) {
  auto& s = S();
  if (s.active && s.active->name() == name) return s.active.get();
  if (s.survivors && s.survivors->name() == name) return s.survivors.get();
  return nullptr;
}

std::vector<Scene*> SceneManager::LoadedScenes() {
  auto& s = S();
  std::vector<Scene*> out;
  if (s.active) out.push_back(s.active.get());
  if (s.survivors) out.push_back(s.survivors.get());
  return out;
}

Scene& SceneManager::DontDestroyOnLoadScene() {
  auto& s = S();
  if (!s.survivors) s.survivors = std::make_unique<Scene>("DontDestroyOnLoad", "", s.next_handle++);
  return *s.survivors;
}

// Moves the whole tree that contains the object: for a grandchild, its topmost ancestor becomes a
// root of the survivors' scene.
void SceneManager::DontDestroyOnLoad(GameObject* object) {
  if (!Object::IsAlive(object)) return;
  GameObject* root = object->transform()->root()->gameObject();
  Scene& survivors = DontDestroyOnLoadScene();
  if (root->scene() == &survivors) return;
  // Must leave the old scene's root list, because Activate destroys whatever is still on it.
  if (root->scene()) root->scene()->RemoveRoot(root);
  survivors.AddRoot(root);
  // Objects each hold their own scene pointer, so the whole tree is updated, with an explicit
  // stack in place of recursion.
  std::vector<Transform*> stack{root->transform()};
  while (!stack.empty()) {
    Transform* t = stack.back();
    stack.pop_back();
    t->gameObject()->SetSceneInternal(&survivors);
    for (Transform* c : t->children()) stack.push_back(c);
  }
}

int SceneManager::AddSceneProvider(SceneProvider provider) {
  int token = S().next_token++;
  S().providers.push_back({token, std::move(provider)});
  return token;
}

void SceneManager::RemoveSceneProvider(int token) {
  std::erase_if(S().providers, [token](const Provider& p) { return p.token == token; });
}

int SceneManager::AddSceneLoadedCallback(std::function<void(Scene&)> callback) {
  int token = S().next_token++;
  S().loaded_callbacks.push_back({token, std::move(callback)});
  return token;
}

void SceneManager::RemoveSceneLoadedCallback(int token) {
  std::erase_if(S().loaded_callbacks, [token](const LoadedCallback& c) { return c.token == token; });
}

bool SceneManager::FindSource(std::string_view name, SceneSource& out) {
  // A copy, so that a provider may add or remove providers while it is being asked. The newest is
  // asked first and can thus override older ones and the package's own scenes.
  auto providers = S().providers;
  for (auto it = providers.rbegin(); it != providers.rend(); ++it)
    if (it->provide(name, out)) return true;
  if (!IsPlainName(name)) return false;
  // "Level1" becomes "Scenes/Level1.scene.json" under the package path.
  auto path = std::filesystem::path(Application::packagePath()) / "Scenes" / (std::string(name) + ".scene.json");
  if (!ReadFile(path, out.text)) return false;
  out.origin = path.string();
  return true;
}

// Fetches the full text to answer, so it costs as much as finding the scene for a load. The text
// is not parsed, so a malformed document still counts as existing.
bool SceneManager::SceneExists(std::string_view name) {
  SceneSource source;
  return FindSource(name, source);
}

// Leaves the active scene untouched, which is why a failed load changes nothing. A handle is used
// up only after the document was built.
std::unique_ptr<Scene> SceneManager::Build(std::string_view name, std::string& error) {
  SceneSource source;
  if (!FindSource(name, source)) {
    error = "Scene '" + std::string(name) +
            "' couldn't be loaded because it is not a built-in scene and no loaded bundle holds it";
    return nullptr;
  }
  std::vector<GameObject*> roots;
  if (!SceneDocument::BuildScene(source.text, source.origin, roots, error)) return nullptr;
  auto scene = std::make_unique<Scene>(std::string(name), source.origin, S().next_handle++);
  for (GameObject* root : roots) {
    scene->AddRoot(root);
    // The scene lists the root, so Activate and Shutdown can find it, while the root itself does
    // not yet know a scene.
    root->SetSceneInternal(nullptr);  // stays inactive until activation
  }
  return scene;
}

// Works in a fixed order: destroy the old roots, swap the scenes, give the new objects their
// scene, wake them, and then tell the callbacks.
void SceneManager::Activate(std::unique_ptr<Scene> scene) {
  auto& s = S();
  if (s.active) {
    // A copy, because destroying a root can change the scene's own list. The last root goes first.
    auto roots = s.active->GetRootGameObjects();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) Object::DestroyImmediate(*it);
  }
  // Frees the old Scene, so its objects have to be gone by now. While they were being destroyed,
  // GetActiveScene still returned the old scene.
  s.active = std::move(scene);
  Scene& active = *s.active;
  auto roots = active.GetRootGameObjects();
  for (GameObject* root : roots) {
    std::vector<Transform*> stack{root->transform()};
    while (!stack.empty()) {
      Transform* t = stack.back();
      stack.pop_back();
      t->gameObject()->SetSceneInternal(&active);
      for (Transform* c : t->children()) stack.push_back(c);
    }
  }
  // Every object exists before the first Awake runs.
  std::vector<Ref<GameObject>> refs(roots.begin(), roots.end());
  // Waking one root can run code that destroys another; the Ref then tests false and that root is
  // skipped.
  for (auto& root : refs)
    if (root) root->UpdateActiveInHierarchy();
  // A copy, so that a callback may add or remove callbacks. One added now is first called at the
  // next load, and one removed now still runs this time.
  auto callbacks = s.loaded_callbacks;
  for (auto& callback : callbacks) Engine::Guard("sceneLoaded", nullptr, [&] { callback.call(active); });
}

bool SceneManager::LoadScene(std::string_view name) {
  std::string error;
  // Built before anything is torn down, so a missing or malformed scene leaves the current one
  // running.
  auto scene = Build(name, error);
  if (!scene) {
    Debug::LogError(error);
    return false;
  }
  Activate(std::move(scene));
  return true;
}

std::shared_ptr<SceneLoadOperation> SceneManager::LoadSceneAsync(std::string_view name) {
  auto operation = std::make_shared<SceneLoadOperation>(std::string(name));
  operation->Track();
  return operation;
}

// Activates as many ready loads as it can in one call, so with two of them the first scene is
// active only until the second replaces it.
void SceneManager::RunActivation() {
  auto& s = S();
  if (s.pending.empty()) return;
  // Loads activate in the order they were started; one waiting for permission holds the rest.
  while (!s.pending.empty()) {
    auto op = s.pending.front();
    if (!op->allowSceneActivation) break;
    // Taken off the queue first, because activation runs scene code that may come back to this
    // list. The local shared_ptr keeps the operation alive.
    s.pending.erase(s.pending.begin());
    Activate(std::move(op->m_built));
    // Reported after activation, so completion handlers find the new scene already active.
    op->SetProgress(1.0f);
    op->Complete();
  }
}

void SceneManager::Install() {
  auto& s = S();
  s.active = std::make_unique<Scene>("Untitled", "", s.next_handle++);
}

void SceneManager::Shutdown() {
  auto& s = S();
  // Scenes built but not activated are missing from LoadedScenes, so their objects are destroyed
  // separately. Their operations are dropped without being completed.
  for (auto& op : s.pending) {
    if (op->m_built) {
      auto roots = op->m_built->GetRootGameObjects();
      for (GameObject* root : roots) Object::DestroyImmediate(root);
    }
  }
  s.pending.clear();
  for (Scene* scene : LoadedScenes()) {
    auto roots = scene->GetRootGameObjects();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) Object::DestroyImmediate(*it);
  }
  // The scenes go after their objects, which point to them. The token and handle counters are not
  // reset, so an old token cannot match a later registration.
  s.active.reset();
  s.survivors.reset();
  s.providers.clear();
  s.loaded_callbacks.clear();
}

namespace {
// A scene as scripts see it: a record of its name, path, handle and whether it is loaded.
Value SceneRecord(const Scene& scene) {
  // A snapshot of the values at this moment; it does not follow the scene afterwards.
  return ValueRecord{"Scene",
                     {{"name", scene.name()}, {"path", scene.path()}, {"handle", scene.handle()}, {"isLoaded", scene.isLoaded()}}};
}
}  // namespace

SANDTRAY_REGISTER(SceneManager) {
  t.StaticProperty("sceneCount", &SceneManager::sceneCount);
  t.StaticMethod("GetActiveScene", [] { return SceneRecord(SceneManager::GetActiveScene()); });
  t.StaticMethod("LoadScene", &SceneManager::LoadScene);
  // Starts loading; `completed` (optional) is called with no arguments once the scene is active.
  // False when no scene has that name.
  t.StaticMethod("LoadSceneAsync", [](std::string_view name, ValueFunction completed) {
    auto operation = SceneManager::LoadSceneAsync(name);
    if (!operation) return false;
    // Captured by value, since the callback can run long after this call has returned.
    if (completed) operation->OnCompleted([completed](AsyncOperation&) { completed({}); });
    return true;
  });
  t.StaticMethod("DontDestroyOnLoad", &SceneManager::DontDestroyOnLoad);
  t.StaticMethod("SceneExists", &SceneManager::SceneExists);
}

}  // namespace sandtray
