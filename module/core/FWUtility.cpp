/*
 * Finds the score model through the scene: tag to object, object to manager component, manager to
 * model. A setup mistake is logged and gives an empty result, while bad fortune data throws.
 */
#include "module/core/FWUtility.h"

#include "module/core/DataModelManager.h"
#include "platform/runtime/Debug.h"
#include "platform/scene/GameObject.h"

namespace sandtray {

SANDTRAY_REGISTER(FWUtility) {}

std::optional<FWDataModel> FWUtility::GetDataModel() {
  constexpr const char* kTag = "DataModelManager";
  const std::vector<GameObject*> tagged = GameObject::FindGameObjectsWithTag(kTag);
  if (tagged.empty()) {
    Debug::LogError("FWUtility.GetDataModel: no object tagged \"DataModelManager\" in the loaded scenes");
    return std::nullopt;
  }
  if (tagged.size() > 1)
    Debug::LogWarning("FWUtility.GetDataModel: " + std::to_string(tagged.size()) +
                      " objects are tagged \"DataModelManager\"; using \"" + tagged.front()->name() + "\"");
  // Only the first tagged object is examined. If it lacks the component the result is empty, even
  // when another tagged object has one.
  auto* manager = tagged.front()->GetComponent<DataModelManager>();
  if (manager == nullptr) {
    Debug::LogError("FWUtility.GetDataModel: the object \"" + tagged.front()->name() +
                    "\" tagged \"DataModelManager\" has no DataModelManager component");
    return std::nullopt;
  }
  return manager->GetDataModel();
}

}  // namespace sandtray
