#pragma once

#include <optional>

#include "module/core/FWDataModel.h"
#include "platform/scene/Behaviour.h"

namespace sandtray {

// Holds the world's scores. Lives in the world scene on the object tagged "DataModelManager";
// FWUtility::GetDataModel finds it there. Main thread only.
class DataModelManager : public Behaviour {
  SANDTRAY_TYPE(DataModelManager, Behaviour)

 public:
  DataModelManager() = default;

  // Builds and stores the model once; it is not rebuilt when the host parameters change later.
  // A failure (DataModelError: no or malformed fortune data) escapes, so this component's Start
  // fails and the frame loop logs it; nothing is stored then.
  void Start() override;

  // Builds a model from the current host parameters and stores it, replacing any stored one.
  // Throws as FWDataModel() does, leaving the stored model as it was.
  void SetDataModel();
  // Stores "Quit" under the key-value store's "message" (for the host at the next start) and
  // asks the application to quit after this frame.
  void Quit();

  // The stored model; before one is stored, a new model built from the current host parameters
  // each call (not stored). Throws as FWDataModel() does.
  FWDataModel GetDataModel() const;

 private:
  std::optional<FWDataModel> dataModel;
};

}  // namespace sandtray
