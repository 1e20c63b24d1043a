// Ray casting the pointer against the interface, beside a plain loop over the same rectangles.
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchReport.h"
#include "bench/BenchSupport.h"
#include "module/ui/UGUIEventListener.h"
#include "module/ui/UGUIEventPassListener.h"
#include "platform/input/Input.h"
#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/RectTransform.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/GraphicRaycaster.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

namespace sandtray {
namespace {

constexpr int kCanvases = 10;
constexpr int kPanelsPerCanvas = 10;
constexpr int kImagesPerPanel = 20;  // 10 x 10 x 20 = 2,000 graphics
constexpr int kPoints = 64;

// Ten root canvases of different sorting orders, each with ten panels of twenty images of 40 to
// 200 pixels scattered over the screen; the pointer positions are scattered the same way.
struct Interface {
  std::vector<Image*> images;
  std::vector<glm::vec2> points;
  EventSystem* events = nullptr;

  Interface() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> x(0.0f, static_cast<float>(Screen::width()));
    std::uniform_real_distribution<float> y(0.0f, static_cast<float>(Screen::height()));
    std::uniform_real_distribution<float> side(40.0f, 200.0f);
    events = GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    for (int c = 0; c < kCanvases; ++c) {
      GameObject* root = GameObject::CreateUI("Canvas");
      root->AddComponent<Canvas>()->SetSortingOrder((c * 7) % kCanvases);
      root->AddComponent<GraphicRaycaster>();
      for (int p = 0; p < kPanelsPerCanvas; ++p) {
        GameObject* panel = GameObject::CreateUI("Panel");
        panel->transform()->SetParent(root->transform(), false);
        RectTransform* prt = panel->rectTransform();
        prt->SetAnchorMin({0, 0});
        prt->SetAnchorMax({1, 1});
        prt->SetSizeDelta({0, 0});
        for (int i = 0; i < kImagesPerPanel; ++i) {
          GameObject* go = GameObject::CreateUI("Image");
          go->transform()->SetParent(panel->transform(), false);
          RectTransform* rt = go->rectTransform();
          rt->SetAnchorMin({0, 0});
          rt->SetAnchorMax({0, 0});
          rt->SetSizeDelta({side(rng), side(rng)});
          rt->SetAnchoredPosition({x(rng), y(rng)});
          images.push_back(go->AddComponent<Image>());
        }
      }
    }
    for (int i = 0; i < kPoints; ++i) points.emplace_back(x(rng), y(rng));
    Engine::Current().RunFrame();
  }

  // The graphics' rectangles on the screen, as their layout places them.
  std::vector<Rect> ScreenRects() const {
    std::vector<Rect> rects;
    for (Image* image : images) {
      auto w = image->rectTransform()->GetWorldCorners();
      rects.push_back({w[0].x, w[0].y, w[2].x - w[0].x, w[2].y - w[0].y});
    }
    return rects;
  }
};

void BM_Raycast_2000Graphics_10Canvases(benchmark::State& state) {
  bench::BenchEngine engine;
  Interface ui;
  PointerEventData data(ui.events);
  std::vector<RaycastResult> hits;
  std::size_t i = 0, total = 0;
  for (auto _ : state) {
    data.position = ui.points[i++ % kPoints];
    ui.events->RaycastAll(data, hits);
    total += hits.size();
  }
  benchmark::DoNotOptimize(total);
  state.counters["hits_per_cast"] = static_cast<double>(total) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Raycast_2000Graphics_10Canvases);

void BM_RectContains_2000(benchmark::State& state) {
  bench::BenchEngine engine;
  Interface ui;
  const std::vector<Rect> rects = ui.ScreenRects();
  std::size_t i = 0, total = 0;
  for (auto _ : state) {
    const glm::vec2 p = ui.points[i++ % kPoints];
    for (const Rect& r : rects)
      if (r.Contains(p)) ++total;
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_RectContains_2000);

// A frame in which one graphic moved: the hit list is rebuilt, then the pointer is cast.
void BM_RaycastAfterLayoutChange_2000(benchmark::State& state) {
  bench::BenchEngine engine;
  Interface ui;
  PointerEventData data(ui.events);
  std::vector<RaycastResult> hits;
  RectTransform* moving = ui.images.front()->rectTransform();
  std::size_t i = 0;
  for (auto _ : state) {
    moving->SetAnchoredPosition({static_cast<float>(i % 100), 10.0f});
    data.position = ui.points[i++ % kPoints];
    ui.events->RaycastAll(data, hits);
    benchmark::DoNotOptimize(hits.data());
  }
}
BENCHMARK(BM_RaycastAfterLayoutChange_2000);

// What one cast would cost without the hit list: every graphic's corners from its transform.
void BM_WorldCorners_2000(benchmark::State& state) {
  bench::BenchEngine engine;
  Interface ui;
  for (auto _ : state) {
    float sum = 0;
    for (Image* image : ui.images) sum += image->rectTransform()->GetWorldCorners()[0].x;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_WorldCorners_2000);

// Every graphic carries listeners for press, release and click, and a full-screen overlay on
// the front-most canvas hands clicks on to what lies under it: one pointer press and release
// (two frames of the event system: its ray cast, the press, release and click dispatch, and
// the overlay's own ray cast to forward the click).
struct ListenedInterface : Interface {
  int calls = 0;
  ListenedInterface() {
    for (Image* image : images) {
      UGUIEventListener* listener = UGUIEventListener::Get(image->gameObject());
      listener->onPointerDown() = [this](PointerEventData&) { ++calls; };
      listener->onPointerUp() = [this](PointerEventData&) { ++calls; };
      listener->onPointerClick() = [this](PointerEventData&) { ++calls; };
    }
    GameObject* root = GameObject::CreateUI("OverlayCanvas");
    root->AddComponent<Canvas>()->SetSortingOrder(100);
    root->AddComponent<GraphicRaycaster>();
    GameObject* overlay = GameObject::CreateUI("Overlay");
    overlay->transform()->SetParent(root->transform(), false);
    RectTransform* rt = overlay->rectTransform();
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({1, 1});
    rt->SetSizeDelta({0, 0});
    overlay->AddComponent<Image>();
    overlay->AddComponent<UGUIEventPassListener>()->eventTypes = {EventKind::PointerClick};
    Engine::Current().RunFrame();
  }
};

void BM_PressRelease_2000Listeners_PassThrough(benchmark::State& state) {
  bench::BenchEngine engine;
  Input::Install();
  ListenedInterface ui;
  std::size_t i = 0;
  for (auto _ : state) {
    const glm::vec2 p = ui.points[i++ % kPoints];
    Input::FeedMouseMove(p);
    Input::FeedMouseButton(0, true);
    Engine::Current().RunFrame();
    Input::FeedMouseButton(0, false);
    Engine::Current().RunFrame();
  }
  state.counters["listener_calls_per_press"] = static_cast<double>(ui.calls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PressRelease_2000Listeners_PassThrough);

// The event system's own ray casts for the same two frames, on the same screen.
void BM_TwoRaycasts_2000Listeners(benchmark::State& state) {
  bench::BenchEngine engine;
  ListenedInterface ui;
  PointerEventData data(ui.events);
  std::vector<RaycastResult> hits;
  std::size_t i = 0;
  for (auto _ : state) {
    data.position = ui.points[i++ % kPoints];
    ui.events->RaycastAll(data, hits);
    benchmark::DoNotOptimize(hits.data());
    ui.events->RaycastAll(data, hits);
    benchmark::DoNotOptimize(hits.data());
  }
}
BENCHMARK(BM_TwoRaycasts_2000Listeners);

}  // namespace
}  // namespace sandtray

int main(int argc, char** argv) {
  using sandtray::bench::Pair;
  return sandtray::bench::RunAndReport(
      argc, argv,
      {
          {"ray cast, one pointer, 2,000 graphics on 10 canvases", "BM_Raycast_2000Graphics_10Canvases",
           "BM_RectContains_2000", 3.0, "plain loop of 2,000 rectangle containment tests"},
          {"ray cast after a layout change (hit list rebuilt)", "BM_RaycastAfterLayoutChange_2000",
           "BM_WorldCorners_2000", 1.0, "GetWorldCorners of the 2,000 graphics"},
          {"press and release over 2,000 listeners, clicks passed through an overlay",
           "BM_PressRelease_2000Listeners_PassThrough", "BM_TwoRaycasts_2000Listeners", 2.0,
           "the event system's ray casts of the same two frames"},
      });
}
