#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/AsyncOperation.h"
#include "platform/scene/Scene.h"
#include "platform/scene/TypeDeclare.h"

namespace sandtray {

class GameObject;

// A scene document's source: returns the JSON text and a name for messages, or false.
struct SceneSource {
  std::string text;
  std::string origin;  // file name or bundle/asset name, for error messages
};
using SceneProvider = std::function<bool(std::string_view scene_name, SceneSource& out)>;

// The asynchronous load of a scene. Progress runs to 0.9 while the document is read and the
// objects are built (inactive); while allowSceneActivation is false it stays there. Activation
// (replacing the active scene) happens in the frame loop's scene-activation step, after which
// progress is 1 and the operation is done.
class SceneLoadOperation final : public AsyncOperation {
 public:
  explicit SceneLoadOperation(std::string scene_name);
  const std::string& sceneName() const { return m_scene_name; }
  // Empty unless loading failed (the scene does not exist or its document is malformed).
  const std::string& error() const { return m_error; }

 private:
  friend class SceneManager;
  void Advance() override;
  std::string m_scene_name;
  std::string m_error;
  int m_stage = 0;
  std::unique_ptr<Scene> m_built;
};

// Scenes by name. Built-in scenes are the documents "<package>/Scenes/<name>.scene.json";
// providers added by bundles are asked first. Loading a scene replaces the active scene: every
// object of the old one is destroyed except those marked with DontDestroyOnLoad, which live in
// a scene of their own ("DontDestroyOnLoad"). Main thread only.
class SceneManager {
  SANDTRAY_STATIC_TYPE(SceneManager)

 public:
  static Scene& GetActiveScene();
  static std::size_t sceneCount();  // loaded scenes, not counting the survivors' scene
  static Scene* GetSceneByName(std::string_view name);
  // Every loaded scene, the survivors' scene last.
  static std::vector<Scene*> LoadedScenes();

  // Synchronous load: the new scene is active when this returns; false (with an error logged)
  // when the scene cannot be found or read, and then nothing changes.
  static bool LoadScene(std::string_view name);
  // Starts an asynchronous load (see SceneLoadOperation). A scene that cannot be found or read
  // ends the operation with an error logged, and nothing changes.
  static std::shared_ptr<SceneLoadOperation> LoadSceneAsync(std::string_view name);

  // Keeps a root object (its whole tree) alive across scene loads. A child's root is moved.
  static void DontDestroyOnLoad(GameObject* object);
  static Scene& DontDestroyOnLoadScene();

  static int AddSceneProvider(SceneProvider provider);
  static void RemoveSceneProvider(int token);
  // Whether a document for the name can be found (built-in or from a provider).
  static bool SceneExists(std::string_view name);

  // Called after a scene became active, with it.
  static int AddSceneLoadedCallback(std::function<void(Scene&)> callback);
  static void RemoveSceneLoadedCallback(int token);

  // Engine side.
  static void Install();    // at engine start: an empty active scene "Untitled"
  static void Shutdown();   // at engine stop
  static void RunActivation();

 private:
  friend class SceneLoadOperation;
  static bool FindSource(std::string_view name, SceneSource& out);
  static std::unique_ptr<Scene> Build(std::string_view name, std::string& error);
  static void Activate(std::unique_ptr<Scene> scene);
};

}  // namespace sandtray
