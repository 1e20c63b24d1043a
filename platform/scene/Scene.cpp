/*
 * Keeps a scene's root objects in order as non-owning pointers, without duplicates. Adding also
 * points the object at this scene; removing leaves that pointer as it is.
 */
#include "platform/scene/Scene.h"

#include <algorithm>

#include "platform/scene/GameObject.h"

namespace sandtray {

void Scene::AddRoot(GameObject* object, int index) {
  if (std::find(m_roots.begin(), m_roots.end(), object) != m_roots.end()) return;
  if (index < 0 || index > static_cast<int>(m_roots.size())) {
    m_roots.push_back(object);
  } else {
    m_roots.insert(m_roots.begin() + index, object);
  }
  object->SetSceneInternal(this);
}

void Scene::RemoveRoot(GameObject* object) {
  // From the back: scenes are torn down last root first, which makes this constant time.
  auto it = std::find(m_roots.rbegin(), m_roots.rend(), object);
  // A reverse iterator's base() is one element further on, so std::next makes it land on the
  // match.
  if (it != m_roots.rend()) m_roots.erase(std::next(it).base());
}

int Scene::RootIndex(const GameObject* object) const {
  auto it = std::find(m_roots.begin(), m_roots.end(), object);
  return it == m_roots.end() ? -1 : static_cast<int>(it - m_roots.begin());
}

void Scene::MoveRoot(GameObject* object, int index) {
  RemoveRoot(object);
  // The index counts after removal: moving A to 2 in A, B, C gives B, C, A.
  index = std::clamp(index, 0, static_cast<int>(m_roots.size()));
  m_roots.insert(m_roots.begin() + index, object);
}

}  // namespace sandtray
