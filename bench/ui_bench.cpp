// Ray casting the pointer against the interface, beside a plain loop over the same rectangles;
// a press and release dispatched to 2,000 listeners, beside the ray casts it needs; switching
// to and from a state screen of 200 controls, beside toggling the same 200 objects.
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchReport.h"
#include "bench/BenchSupport.h"
#include "module/ModuleTypes.h"
#include "module/ui/IUIState.h"
#include "module/ui/IUIUnDestroy.h"
#include "module/ui/UGUIEventListener.h"
#include "module/ui/UGUIEventPassListener.h"
#include "module/ui/UIBaseInit.h"
#include "module/ui/UIManager.h"
#include "platform/input/Input.h"
#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SceneManager.h"
#include "platform/scene/RectTransform.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/GraphicRaycaster.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

namespace sandtray {

// State screens kept for reuse when closed: the pool stays warm.
class BenchState final : public UIBaseInit, public IUIState, public IUIUnDestroy {
  SANDTRAY_TYPE(BenchState, UIBaseInit)

 public:
  bool UnDestroy() override { return true; }
};
SANDTRAY_REGISTER(BenchState) {}

class BenchHome final : public UIBaseInit, public IUIState, public IUIUnDestroy {
  SANDTRAY_TYPE(BenchHome, UIBaseInit)

 public:
  bool UnDestroy() override { return true; }
};
SANDTRAY_REGISTER(BenchHome) {}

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

constexpr int kControls = 200;

// A package in a temporary directory with the main scene, the UI root, the state "BenchState"
// (200 tagged controls, each an image with a text child) and the small state "BenchHome"; the
// manager has shown both once, so both screens rest in the factory's pool.
struct Screens {
  std::filesystem::path root;
  std::unique_ptr<bench::BenchEngine> engine;
  UIManager* manager = nullptr;
  std::vector<GameObject*> controls;

  static void Write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }

  Screens() {
    root = std::filesystem::temp_directory_path() / ("sandtray-ui-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    const auto resources = root / "package" / "Resources";
    Write(root / "package" / "Scenes" / "MainScene_Sablo.scene.json", R"({"objects": [{"name": "Root"}]})");
    std::string layers;
    for (const char* layer : {"StateLayer", "FixedLayer", "PopupLayer", "LoadingLayer", "TipsLayer"})
      layers += std::string(layers.empty() ? "" : ",") + R"({"name": ")" + layer + R"(", "rect": {}})";
    Write(resources / "UIRootHorizontal.prefab.json",
          R"({"name": "UIRootHorizontal", "rect": {}, "components": [{"type": "Canvas"}], "children": [)" + layers +
              "]}");
    std::string children;
    for (int i = 0; i < kControls; ++i)
      children += std::string(i ? "," : "") + R"({"name": "Control)" + std::to_string(i) +
                  R"(", "tag": "UIObject", "rect": {"sizeDelta": [40, 40], "anchoredPosition": [)" +
                  std::to_string(i % 20 * 45) + "," + std::to_string(i / 20 * 45) +
                  R"(]}, "components": [{"type": "Image"}], "children": [{"name": "Label", "rect": {}, )" +
                  R"("components": [{"type": "Text", "fields": {"text": "x"}}]}]})";
    Write(resources / "Prefab/UIPrefab/BenchState.prefab.json",
          R"({"name": "BenchState", "rect": {}, "children": [)" + children + "]}");
    Write(resources / "Prefab/UIPrefab/BenchHome.prefab.json", R"({"name": "BenchHome", "rect": {}})");

    RegisterModuleTypes();
    RegisterTypes<BenchState, BenchHome>();
    EngineSettings settings;
    settings.package_path = (root / "package").string();
    settings.persistent_data_path = (root / "persistent").string();
    settings.temporary_cache_path = (root / "cache").string();
    engine = std::make_unique<bench::BenchEngine>(std::move(settings));
    SceneManager::LoadScene("MainScene_Sablo");
    manager = UIManager::Instance();
    Engine::Current().RunFrame();
    manager->Open<BenchHome>();
    manager->Open<BenchState>();
    manager->Back();
    Engine::Current().RunFrame();
    UIBaseInit* state = manager->Factory().GetUIFromPool("BenchState");
    for (Transform* child : state->transform()->children()) controls.push_back(child->gameObject());
  }
  ~Screens() {
    engine.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

// Opening the state from the pool (observers, factory, layer, canvas, refresh) and going back to
// the home state, which hides it again.
void BM_OpenAndCloseState_200Controls(benchmark::State& state) {
  Screens screens;
  if (screens.controls.size() != kControls) {
    state.SkipWithError("the state screen was not made");
    return;
  }
  for (auto _ : state) {
    screens.manager->Open<BenchState>();
    screens.manager->Back();
  }
  if (screens.manager->CurrentStatusUI() != "BenchHome") state.SkipWithError("the state changes did not happen");
}
BENCHMARK(BM_OpenAndCloseState_200Controls);

// The same 200 controls activated and deactivated one by one, their screen shown.
void BM_ToggleObjects_200Controls(benchmark::State& state) {
  Screens screens;
  screens.manager->Factory().GetUIFromPool("BenchState")->gameObject()->SetActive(true);
  for (auto _ : state) {
    for (GameObject* go : screens.controls) go->SetActive(false);
    for (GameObject* go : screens.controls) go->SetActive(true);
  }
}
BENCHMARK(BM_ToggleObjects_200Controls);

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
          {"opening a state of 200 controls from a warm pool and going back", "BM_OpenAndCloseState_200Controls",
           "BM_ToggleObjects_200Controls", 3.0, "activating and deactivating the same 200 objects directly"},
      });
}
