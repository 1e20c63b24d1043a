#pragma once

#include <string>
#include <vector>

namespace sandtray {

class GameObject;

// A loaded scene: a name and its ordered root objects. Owned by SceneManager; a Scene* stays
// valid until the scene is unloaded.
class Scene {
 public:
  Scene(std::string name, std::string path, int handle) : m_name(std::move(name)), m_path(std::move(path)), m_handle(handle) {}

  const std::string& name() const { return m_name; }
  const std::string& path() const { return m_path; }
  int handle() const { return m_handle; }
  bool isLoaded() const { return m_loaded; }
  const std::vector<GameObject*>& GetRootGameObjects() const { return m_roots; }
  std::size_t rootCount() const { return m_roots.size(); }

  // Hierarchy bookkeeping (GameObject and Transform keep it current).
  void AddRoot(GameObject* object, int index = -1);
  void RemoveRoot(GameObject* object);
  int RootIndex(const GameObject* object) const;
  void MoveRoot(GameObject* object, int index);
  void SetLoaded(bool loaded) { m_loaded = loaded; }

 private:
  std::string m_name;
  std::string m_path;
  int m_handle;
  bool m_loaded = true;
  std::vector<GameObject*> m_roots;
};

}  // namespace sandtray
