/*
 * Chooses which parts of the start-up loading window are visible, from the scene the UI manager
 * reports and, for the sand-tray scenes, the host parameters. Awake gathers both, Visibility turns
 * them into five flags, and Awake applies the flags to kChildren by index. The flag order and the
 * order of kChildren must therefore change together.
 */
#include "module/launch/UIStartLoading.h"

#include "module/launch/LoadSceneManager.h"
#include "module/net/HttpRequestManager.h"
#include "module/ui/UIManager.h"
#include "platform/scene/GameObject.h"

namespace sandtray {

SANDTRAY_REGISTER(UIStartLoading) { t.StaticMethod("CheckQMSBFromIsLoading", &UIStartLoading::CheckQMSBFromIsLoading); }

// Writes `shown` only when it returns true; Awake relies on the result to leave the children alone
// for other scenes.
bool UIStartLoading::Visibility(const std::string& scene, bool newStyle, std::array<bool, 5>& shown) {
  if (scene == "MainScene") {
    shown = {true, false, true, false, false};
    return true;
  }
  if (scene == "MainScene_Sablo" || scene == "MainScene_SabloLive") {
    shown = newStyle ? std::array<bool, 5>{false, false, false, false, true}
                     : std::array<bool, 5>{false, true, false, true, false};
    return true;
  }
  return false;
}

void UIStartLoading::Awake() {
  UIBaseInit::Awake();
  UIManager* manager = UIManager::Existing();
  if (manager == nullptr) return;
  std::array<bool, 5> shown{};
  // The host parameters are read only for the sand-tray scenes, where the style matters.
  const std::string& scene = manager->currentScene();
  const bool sandTray = scene == "MainScene_Sablo" || scene == "MainScene_SabloLive";
  if (!Visibility(scene, sandTray && CheckQMSBFromIsLoading(), shown)) return;
  for (std::size_t i = 0; i < kChildren.size(); ++i)
    if (GameObject* child = Get(kChildren[i])) child->SetActive(shown[i]);
}

bool UIStartLoading::CheckQMSBFromIsLoading() {
  HttpRequestManager* parameters = HttpRequestManager::Instance();
  if (parameters == nullptr) return false;
  // A missing route becomes empty text, which matches neither name below and so selects the
  // classic style.
  const std::string route = parameters->GetRoute().value_or("");
  if (route != "Sablo" && route != "SabloLive") return false;
  return LoadSceneManager::IsNewLoadingStyle(route, parameters->GetAppFrom(), parameters->GetPath());
}

}  // namespace sandtray
