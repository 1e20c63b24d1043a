#pragma once

#include <string>
#include <vector>

#include "module/core/PoolObject.h"
#include "platform/scene/GameObject.h"

namespace sandtray {

// How a pool grows when only its last resting copy is left: by one copy, or by as many copies
// as it holds and has handed out.
enum class PoolInflationType { INCREMENT = 0, DOUBLE = 1 };

// A stack of inactive copies of one template, handed out and taken back.
//
// The pool keeps its resting copies under a root object of its own ("<poolName>Pool", made
// under the root given to the constructor); new copies are copied from the copy on top of the
// stack, so the last resting copy is never handed out: it is the model of the next ones. The
// pool holds its copies by handle: a copy destroyed while it rests is skipped, never handed out.
// Handed-out copies belong to the taker until they come back through ReturnObjectToPool.
// Main thread only.
class Pool {
 public:
  // Builds the pool: one copy of `templateObject` (given a PoolObject named `poolName`) and then
  // max(initialCount, 1) copies more, all resting. With no template the pool stays empty and
  // hands out nothing.
  Pool(std::string poolName, GameObject* templateObject, GameObject* rootPoolObj, int initialCount,
       PoolInflationType type);
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // A resting copy, activated when `autoActive`; null when the pool has nothing to copy from.
  GameObject* NextAvailableObject(bool autoActive);
  // Takes a copy back; one of another pool is refused with an error line and stays where it is.
  // A copy that already rests is not stacked again, but still counts as returned.
  void ReturnObjectToPool(PoolObject* po);

  const std::string& name() const { return poolName; }
  int InUse() const { return objectsInUse; }
  // Live resting copies.
  int Resting() const;
  GameObject* Root() const { return rootObj.get(); }

 private:
  void AddObjectToPool(PoolObject* po);
  // Copies `source` and rests the copy.
  void AddCopyOf(GameObject* source);

  std::vector<Ref<PoolObject>> availableObjStack;
  Ref<GameObject> rootObj;
  PoolInflationType inflationType = PoolInflationType::INCREMENT;
  std::string poolName;
  int objectsInUse = 0;
};

}  // namespace sandtray
