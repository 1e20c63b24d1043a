#include "module/net/BaseRequest.h"
#include "module/net/DownloadFileRequeset.h"
#include "module/net/ExtendDownloadhandler.h"
#include "module/net/HttpRequestManager.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

// Builds every registered type of this folder, so that documents and scripts find them by name,
// and gives the layers below what they learn from this folder (the secret names that masking
// hides, the source of the fortune data). A new type of the folder joins this list
// (tests/layout checks that none is missing).
void RegisterNetTypes() {
  RegisterTypes<HttpRequestManager, BaseRequest, DownloadFileRequeset, ExtendDownloadhandler>();
  HttpRequestManager::InstallSecretNames();
  HttpRequestManager::InstallFortuneSource();
}

}  // namespace sandtray
