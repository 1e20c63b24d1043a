/*
 * Keeps one score model per component: built at start, rebuilt by the SetDataModel message, and
 * read by other code through GetDataModel.
 */
#include "module/core/DataModelManager.h"

#include "platform/runtime/Application.h"
#include "platform/runtime/PlayerPrefs.h"

namespace sandtray {

SANDTRAY_REGISTER(DataModelManager) {
  t.Message("SetDataModel", &DataModelManager::SetDataModel);
  t.Message("Quit", &DataModelManager::Quit);
}

void DataModelManager::Start() { SetDataModel(); }

void DataModelManager::SetDataModel() { dataModel = FWDataModel(); }

void DataModelManager::Quit() {
  PlayerPrefs::SetString("message", "Quit");
  Application::Quit();
}

// Returns a copy, so callers cannot change the stored model.
FWDataModel DataModelManager::GetDataModel() const { return dataModel ? *dataModel : FWDataModel(); }

}  // namespace sandtray
