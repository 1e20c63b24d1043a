// Running position tweens for one frame, beside a plain loop doing the same writes.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <glm/common.hpp>

#include "bench/BenchReport.h"
#include "bench/BenchSupport.h"
#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/GameObject.h"
#include "platform/tween/Tweens.h"

namespace sandtray {
namespace {

constexpr int kTweens = 10000;
// Long enough that no tween ends while the benchmark runs.
constexpr float kDuration = 1.0e6f;
constexpr float kFrame = 1.0f / 30.0f;

std::vector<Transform*> MakeTransforms() {
  std::vector<Transform*> out;
  out.reserve(kTweens);
  for (int i = 0; i < kTweens; ++i) out.push_back(GameObject::Create("T")->transform());
  return out;
}

glm::vec3 EndOf(int i) { return {static_cast<float>(i), 1.0f, -2.0f}; }

void BM_Tweens_10k_Position_OneFrame(benchmark::State& state) {
  bench::BenchEngine engine({}, kFrame);
  std::vector<Transform*> transforms = MakeTransforms();
  for (int i = 0; i < kTweens; ++i) Tweens::Move(transforms[i], EndOf(i), kDuration);
  Engine::Current().RunFrame();  // the first pass reads the start values
  for (auto _ : state) Engine::Current().RunFrame();
  if (Tweens::ActiveCount() != static_cast<std::size_t>(kTweens)) state.SkipWithError("tweens ended during the run");
}
BENCHMARK(BM_Tweens_10k_Position_OneFrame);

void BM_PlainEasedLerp_10k(benchmark::State& state) {
  bench::BenchEngine engine({}, kFrame);
  struct Plain {
    Transform* transform;
    glm::vec3 from, to;
    double elapsed;
    float duration;
  };
  std::vector<Plain> plain;
  std::vector<Transform*> transforms = MakeTransforms();
  for (int i = 0; i < kTweens; ++i) plain.push_back({transforms[i], transforms[i]->position(), EndOf(i), 0.0, kDuration});
  for (auto _ : state) {
    for (Plain& p : plain) {
      p.elapsed += kFrame;
      const float share = EaseValue(Ease::OutQuad, static_cast<float>(p.elapsed / p.duration));
      p.transform->SetPosition(glm::mix(p.from, p.to, share));
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainEasedLerp_10k);

}  // namespace
}  // namespace sandtray

int main(int argc, char** argv) {
  using sandtray::bench::Pair;
  // Repetitions of the subject and the reference run interleaved, so that a change of load on
  // the machine falls on both rather than on whichever happened to run then.
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  argv = args.data();
  return sandtray::bench::RunAndReport(argc, argv,
                                       {
                                           {"10,000 position tweens, one frame", "BM_Tweens_10k_Position_OneFrame",
                                            "BM_PlainEasedLerp_10k", 2.0,
                                            "plain loop of 10,000 OutQuad-eased lerps writing the same positions"},
                                       });
}
