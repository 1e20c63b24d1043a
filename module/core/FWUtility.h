#pragma once

#include <optional>

#include "module/core/FWDataModel.h"
#include "platform/scene/Behaviour.h"

namespace sandtray {

// Access to the world's scores for the parts that build on them. A component without state;
// only the static accessor is used.
class FWUtility : public Behaviour {
  SANDTRAY_TYPE(FWUtility, Behaviour)

 public:
  FWUtility() = default;

  // The model of the DataModelManager on the active object tagged "DataModelManager" in the
  // loaded scenes. Empty, with an error logged, when there is no such object or it carries no
  // DataModelManager; with several tagged objects, the first found is used and a warning is
  // logged. Throws as DataModelManager::GetDataModel does. Main thread only.
  static std::optional<FWDataModel> GetDataModel();
};

}  // namespace sandtray
