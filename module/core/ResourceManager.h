#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "module/core/Pool.h"
#include "module/core/SingletonBehaviour.h"

namespace sandtray {

class Transform;

// The registry of scene-object pools by name, a single component on its own scene object
// ("ResourceManager", made on first use, surviving scene changes). Pools rest their copies under
// that object and go with it.
//
// A pool's first copy comes from a template found by the pool name's file name (no folders, no
// extension) through the template maker. The default maker knows only the package's built-in
// templates; the user-interface layer installs one that also finds bundle templates ("<name>.prefab")
// through the asset cache. Main thread only.
class ResourceManager : public SingletonBehaviour<ResourceManager> {
  SANDTRAY_TYPE(ResourceManager, SingletonBehaviour<ResourceManager>)

 public:
  // Makes a new active object from the template `name`, at the top level; null when there is none.
  using TemplateMaker = std::function<GameObject*(const std::string& name)>;

  ResourceManager() = default;

  // Replaces the template maker (an empty one restores the default). Process-wide.
  static void SetTemplateMaker(TemplateMaker maker);
  // The built-in template `name` from the package, copied into the scene; null when none.
  static GameObject* MakeBuiltInTemplate(const std::string& name);

  // Creates the pool `poolName` with `size` resting copies more than one, unless it exists. An
  // unknown template is a warning and makes no pool.
  void InitPool(const std::string& poolName, int size, PoolInflationType type);
  // A copy from the pool `poolName` (made first with `autoCreate` copies when it does not exist and
  // `autoCreate` is at least 1); null when there is no such pool.
  GameObject* GetObjectFromPool(const std::string& poolName, bool autoActive, int autoCreate);
  // Takes a copy back to the pool its PoolObject names; an object without PoolObject is destroyed
  // at once; one naming no pool is left alone.
  void ReturnObjectToPool(GameObject* go);
  void ReturnTransformToPool(Transform* t);

  // Null when there is no pool of that name.
  Pool* GetPool(std::string_view poolName) const;

 private:
  static TemplateMaker& Maker();

  std::map<std::string, std::unique_ptr<Pool>, std::less<>> poolDict;
};

}  // namespace sandtray
