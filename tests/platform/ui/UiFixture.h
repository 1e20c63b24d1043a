#pragma once

#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "platform/input/Input.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/RectTransform.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/GraphicRaycaster.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SortingLayer.h"
#include "tests/support/EngineFixture.h"

namespace sandtray::testing {

// An engine with an event system, the default screen (1080 x 1920) and sorting layers a fresh
// engine starts with, and helpers that build interface objects and drive the pointer through
// Input feeds (applied at the next frame).
class UiTest : public EngineTest {
 public:
  void SetUp() override {
    EngineTest::SetUp();
    Input::Install();
    m_events = GameObject::Create("EventSystem")->AddComponent<EventSystem>();
  }

  // A root canvas with a raycaster.
  Canvas* MakeCanvas(const std::string& name, int order = 0) {
    GameObject* go = GameObject::CreateUI(name);
    Canvas* canvas = go->AddComponent<Canvas>();
    canvas->SetSortingOrder(order);
    go->AddComponent<GraphicRaycaster>();
    return canvas;
  }

  // A child with a RectTransform placed by its centre in the parent's rectangle (anchors at
  // the parent's bottom-left corner, so `centre` is in the parent's rectangle from its corner).
  static GameObject* MakeChild(GameObject* parent, const std::string& name, glm::vec2 centre, glm::vec2 size) {
    GameObject* go = GameObject::CreateUI(name);
    go->transform()->SetParent(parent->transform(), false);
    RectTransform* rt = go->rectTransform();
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({0, 0});
    rt->SetPivot({0.5f, 0.5f});
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(centre);
    return go;
  }

  static Image* MakeImage(GameObject* parent, const std::string& name, glm::vec2 centre, glm::vec2 size) {
    return MakeChild(parent, name, centre, size)->AddComponent<Image>();
  }

  // Pointer gestures, each running the frames it needs.
  void MouseMove(glm::vec2 p) {
    Input::FeedMouseMove(p);
    RunFrame();
  }
  void MouseDown(glm::vec2 p) {
    Input::FeedMouseMove(p);
    Input::FeedMouseButton(0, true);
    RunFrame();
  }
  void MouseUp(glm::vec2 p) {
    Input::FeedMouseMove(p);
    Input::FeedMouseButton(0, false);
    RunFrame();
  }
  void Click(glm::vec2 p) {
    MouseDown(p);
    MouseUp(p);
  }
  // Press at `from`, move to `to` in `steps` frames, release there.
  void MouseDrag(glm::vec2 from, glm::vec2 to, int steps = 4) {
    MouseDown(from);
    for (int i = 1; i <= steps; ++i) MouseMove(from + (to - from) * (static_cast<float>(i) / steps));
    MouseUp(to);
  }
  void TouchDrag(int finger, glm::vec2 from, glm::vec2 to, int steps = 4) {
    Input::FeedTouch(finger, TouchPhase::Began, from);
    RunFrame();
    for (int i = 1; i <= steps; ++i) {
      Input::FeedTouch(finger, TouchPhase::Moved, from + (to - from) * (static_cast<float>(i) / steps));
      RunFrame();
    }
    Input::FeedTouch(finger, TouchPhase::Ended, to);
    RunFrame();
  }
  void Tap(int finger, glm::vec2 p) {
    Input::FeedTouch(finger, TouchPhase::Began, p);
    RunFrame();
    Input::FeedTouch(finger, TouchPhase::Ended, p);
    RunFrame();
  }

  // Names of the objects hit at `p`, front to back.
  std::vector<std::string> HitNames(glm::vec2 p) {
    PointerEventData data(m_events);
    data.position = p;
    std::vector<RaycastResult> hits;
    m_events->RaycastAll(data, hits);
    std::vector<std::string> names;
    for (auto& h : hits) names.push_back(h.gameObject ? h.gameObject->name() : "<null>");
    return names;
  }

  EventSystem* m_events = nullptr;
};

}  // namespace sandtray::testing
