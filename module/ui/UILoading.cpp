/*
 * Drives one shared indicator through two pairs of static calls. Begin and End set the force flag
 * and then call SetShown, while Show and Close call it only when the flag is clear. SetShown makes
 * the indicator when no live one exists.
 */
#include "module/ui/UILoading.h"

#include "module/ui/UIManager.h"
#include "platform/runtime/Engine.h"

namespace sandtray {

SANDTRAY_REGISTER(UILoading) {
  t.StaticMethod("Begin", &UILoading::Begin);
  t.StaticMethod("Start", &UILoading::Begin);
  t.StaticMethod("End", &UILoading::End);
  t.StaticMethod("Show", &UILoading::Show);
  t.StaticMethod("Close", &UILoading::Close);
  t.StaticProperty("force", &UILoading::force);
}

void UILoading::TrackEngineRun() {
  // Registers one shutdown hook per engine run. The hook clears s_tracked as well, so the next run
  // registers its own. With no current engine nothing is marked, and the next Begin or End tries
  // again.
  if (s_tracked) return;
  if (Engine* engine = Engine::TryCurrent()) {
    s_tracked = true;
    engine->AddShutdownHook([] {
      s_force = false;
      s_instance.reset();
      s_tracked = false;
    });
  }
}

void UILoading::Begin() {
  TrackEngineRun();
  s_force = true;
  SetShown(true);
}

void UILoading::End() {
  TrackEngineRun();
  s_force = false;
  SetShown(false);
}

void UILoading::Show() {
  if (!s_force) SetShown(true);
}

void UILoading::Close() {
  if (!s_force) SetShown(false);
}

void UILoading::SetShown(bool shown) {
  if (!Object::IsAlive(s_instance.get())) {
    UIManager* manager = UIManager::Existing();
    Transform* layer = manager ? manager->LoadingLayer() : nullptr;
    s_instance = CreateUI<UILoading>(layer);
  }
  UILoading* indicator = s_instance.get();
  if (indicator == nullptr) return;
  indicator->gameObject()->SetActive(shown);
  indicator->transform()->SetAsLastSibling();
}

}  // namespace sandtray
