#pragma once

#include <array>

#include "module/ui/IUIState.h"
#include "module/ui/UIBaseInit.h"

namespace sandtray {

// The start-up loading window: a state screen opened by the start-up chain, with no data. At
// creation it finds its five children by name (indexed controls, tag "UIObject") and shows the
// background and title of the product whose main scene the UI manager built its root for:
//
//   scene                                        背景tvm  背景sx  Titletvm  Titlesx  沙盘loading_new
//   "MainScene"                                  shown    hidden  shown     hidden   hidden
//   "MainScene_Sablo"/"_SabloLive", new style    hidden   hidden  hidden    hidden   shown
//   "MainScene_Sablo"/"_SabloLive", classic      hidden   shown   hidden    shown    hidden
//
// Any other scene (or none) leaves the children as the template has them. A missing child is
// logged by the lookup (naming it) and skipped; the others are still set. Main thread only.
class UIStartLoading final : public UIBaseInit, public IUIState {
  SANDTRAY_TYPE(UIStartLoading, UIBaseInit)

 public:
  static constexpr std::array<const char*, 5> kChildren = {"背景tvm", "背景sx", "Titletvm", "Titlesx", "沙盘loading_new"};

  UIStartLoading() = default;

  void Awake() override;

  // Whether the sand-tray products use the new loading style, by the host parameters: route
  // "Sablo" with "from" "message", "mine_page" or "hepan_dialog", or "H5" with the path
  // "/sab_lo/playbox"; route "SabloLive" with an empty "from". False otherwise.
  static bool CheckQMSBFromIsLoading();

  // Which of kChildren are shown for `scene` in that style; false when the scene has no row.
  static bool Visibility(const std::string& scene, bool newStyle, std::array<bool, 5>& shown);
};

}  // namespace sandtray
