#pragma once

#include "module/ui/UIBaseInit.h"

namespace sandtray {

// The busy indicator. Begin() forces it on and shows it; End() lifts the force and hides it;
// Show() and Close() show or hide it only while it is not forced, so a forced indicator ends only
// through End(). The indicator is made on first use from the template "UILoading" under the UI
// manager's loading layer (and made again once a scene change destroyed it); showing or hiding
// also moves it to the last place among its siblings. Without a template (or a UI root) nothing
// is shown; the force flag is kept all the same. The force flag belongs to the engine run: it
// is cleared when the engine stops. Main thread only.
class UILoading final : public UIBaseInit {
  SANDTRAY_TYPE(UILoading, UIBaseInit)

 public:
  UILoading() = default;

  static void Begin();
  static void End();
  static void Show();
  static void Close();

  static bool force() { return s_force; }
  // The live indicator, or null.
  static UILoading* instance() { return s_instance.get(); }

 private:
  static void SetShown(bool shown);
  static void TrackEngineRun();

  static inline Ref<UILoading> s_instance;
  static inline bool s_force = false;
  static inline bool s_tracked = false;
};

}  // namespace sandtray
