// Frame loop, scene loading and handle resolution, each beside its reference in one run.
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include "bench/BenchReport.h"
#include "bench/BenchSupport.h"
#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SceneDocument.h"

namespace sandtray {

// A behaviour whose Update does nothing observable but cannot be optimised away.
class EmptyUpdate : public Behaviour {
  SANDTRAY_TYPE(EmptyUpdate, Behaviour)

 public:
  void Update() override { benchmark::DoNotOptimize(this); }
};

SANDTRAY_REGISTER(EmptyUpdate) {}

class PositionProbe : public Behaviour {
  SANDTRAY_TYPE(PositionProbe, Behaviour)

 public:
  int value = 0;
  float speed = 0;
  Ref<GameObject> target;
};

// These names are the keys that MakeSceneText writes under "fields"; renaming one means changing
// both places.
SANDTRAY_REGISTER(PositionProbe) {
  t.Field("value", &PositionProbe::value).Field("speed", &PositionProbe::speed).Field("target", &PositionProbe::target);
}

namespace {

// The labels in main and the benchmark names spell these counts out, so they need changing
// together.
constexpr int kComponents = 10000;
constexpr int kSceneObjects = 10000;
constexpr int kHandles = 1000000;

void BM_FrameLoop_10k_EmptyUpdate(benchmark::State& state) {
  bench::BenchEngine engine;
  for (int i = 0; i < kComponents; ++i) GameObject::Create("U")->AddComponent<EmptyUpdate>();
  Engine::Current().RunFrame();  // first frame runs Start
  for (auto _ : state) Engine::Current().RunFrame();
}
BENCHMARK(BM_FrameLoop_10k_EmptyUpdate);

// Builds the same components but calls Update directly through base pointers and runs no frame, so
// the ratio to the frame loop shows what the engine adds around each call.
void BM_PlainVirtualCalls_10k(benchmark::State& state) {
  bench::BenchEngine engine;
  std::vector<Component*> targets;
  for (int i = 0; i < kComponents; ++i) targets.push_back(GameObject::Create("U")->AddComponent<EmptyUpdate>());
  for (auto _ : state)
    for (Component* c : targets) c->Update();
}
BENCHMARK(BM_PlainVirtualCalls_10k);

// Every object carries one PositionProbe whose target names object i / 2: Object5 points to
// Object2, while Object0 and Object1 both point to Object0. A reference therefore names the object
// itself or one earlier in the text.
std::string MakeSceneText() {
  std::string text = "{\"objects\": [";
  for (int i = 0; i < kSceneObjects; ++i) {
    if (i) text += ",";
    text += "{\"name\": \"Object" + std::to_string(i) + "\", \"tag\": \"Untagged\", \"layer\": 0, \"active\": true," +
            "\"transform\": {\"position\": [" + std::to_string(i) + ", 1.5, -2], \"rotation\": [0, 90, 0], " +
            "\"scale\": [1, 1, 1]}, \"components\": [{\"type\": \"PositionProbe\", \"fields\": {\"value\": " +
            std::to_string(i) + ", \"speed\": 2.5, \"target\": {\"ref\": \"Object" + std::to_string(i / 2) + "\"}}}]}";
  }
  return text + "]}";
}

// Built on the first call and then shared, so both scene benchmarks read identical bytes. They
// fetch it before their loops, which keeps the building out of the timings.
const std::string& SceneText() {
  static const std::string text = MakeSceneText();
  return text;
}

void BM_SceneLoad_10k_Objects(benchmark::State& state) {
  RegisterTypes<PositionProbe>();  // the document names it
  bench::BenchEngine engine;
  const std::string& text = SceneText();
  for (auto _ : state) {
    std::vector<GameObject*> roots;
    std::string error;
    if (!SceneDocument::BuildScene(text, "bench", roots, error)) state.SkipWithError(error.c_str());
    // Tearing the scene down is not part of loading, so the clock stops for it. It must still
    // happen in each pass, or the objects of earlier passes would pile up in the engine.
    state.PauseTiming();
    for (GameObject* root : roots) Object::DestroyImmediate(root);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SceneLoad_10k_Objects)->Unit(benchmark::kMillisecond);

// The document is created and destroyed inside the loop, so freeing the parsed tree counts towards
// the reference time.
void BM_RapidJsonParse_10k_Objects(benchmark::State& state) {
  const std::string& text = SceneText();
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    benchmark::DoNotOptimize(doc.IsObject());
  }
}
BENCHMARK(BM_RapidJsonParse_10k_Objects)->Unit(benchmark::kMillisecond);

struct Payload : Behaviour {
  int value = 1;
};

// The fixed seed gives both handle benchmarks the same permutation. Visiting the payloads out of
// allocation order keeps the memory access from being a plain forward walk.
std::vector<int> ShuffledOrder(int n) {
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(42));
  return order;
}

// `owned` holds every payload for the whole run, so the handles refer to live objects. With value
// 1 in each, a full pass sums to 1,000,000.
void BM_RefResolve_1M(benchmark::State& state) {
  bench::BenchEngine engine;
  auto* go = GameObject::Create("Owner");
  std::vector<std::unique_ptr<Payload>> owned;
  std::vector<Ref<Payload>> refs;
  for (int i = 0; i < kHandles; ++i) owned.push_back(std::make_unique<Payload>());
  // The handles are stored in shuffled order, so the loop reads refs itself front to back while
  // the payloads behind it are scattered.
  for (int i : ShuffledOrder(kHandles)) refs.emplace_back(owned[i].get());
  (void)go;
  for (auto _ : state) {
    long sum = 0;
    for (const auto& r : refs)
      if (Payload* p = r.get()) sum += p->value;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_RefResolve_1M)->Unit(benchmark::kMillisecond);

// The null test in the loop mirrors the one in the Ref version, which leaves the handle lookup as
// the difference between the two.
void BM_RawPointer_1M(benchmark::State& state) {
  std::vector<std::unique_ptr<Payload>> owned;
  std::vector<Payload*> pointers;
  for (int i = 0; i < kHandles; ++i) owned.push_back(std::make_unique<Payload>());
  for (int i : ShuffledOrder(kHandles)) pointers.push_back(owned[i].get());
  for (auto _ : state) {
    long sum = 0;
    for (Payload* p : pointers)
      if (p) sum += p->value;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_RawPointer_1M)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sandtray

int main(int argc, char** argv) {
  using sandtray::bench::Pair;
  // The second and third strings must match the benchmark function names exactly. A name with no
  // recorded time is printed as not measured and, without a filter, makes the exit code 1.
  return sandtray::bench::RunAndReport(
      argc, argv,
      {
          {"frame loop, 10,000 empty Updates", "BM_FrameLoop_10k_EmptyUpdate", "BM_PlainVirtualCalls_10k", 2.0,
           "plain loop of 10,000 virtual calls"},
          {"scene document, 10,000 objects", "BM_SceneLoad_10k_Objects", "BM_RapidJsonParse_10k_Objects", 3.0,
           "RapidJSON parse of the same text"},
          {"Ref<T> resolution, 1,000,000 handles", "BM_RefResolve_1M", "BM_RawPointer_1M", 2.0,
           "raw pointer dereference"},
      });
}
