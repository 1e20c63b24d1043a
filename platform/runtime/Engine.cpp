#include "platform/runtime/Engine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/runtime/Debug.h"
#include "platform/runtime/PlayerPrefs.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SceneManager.h"

namespace sandtray {

// Builds the platform's types; defined by platform/PlatformTypes.cpp, which every build of the
// engine (libsandtray) holds beside this file.
void RegisterPlatformTypes();

namespace {

Engine* g_engine = nullptr;
std::atomic<std::uint64_t> g_run_generation{0};
constexpr std::size_t kNoIndex = static_cast<std::size_t>(-1);

std::string Where(const char* hook, const Object* object) {
  std::string where = hook;
  if (object) {
    where += " of ";
    where += object->GetType().name;
    if (auto* c = dynamic_cast<const Component*>(object); c && c->gameObject()) {
      where += " on '" + c->gameObject()->transform()->GetFullHierarchy() + "'";
    } else {
      where += " '" + object->name() + "'";
    }
  }
  return where;
}

void EnsureDirectory(const std::string& path) {
  if (path.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) Debug::LogError("Cannot create directory '" + path + "': " + ec.message());
}

}  // namespace

Engine& Engine::Start(EngineSettings settings) {
  if (g_engine) throw std::logic_error("Engine::Start: an engine is already running in this process");
  RegisterPlatformTypes();
  g_engine = new Engine(std::move(settings));
  ++g_run_generation;
  Debug::SetMainThread();
  EnsureDirectory(g_engine->m_settings.persistent_data_path);
  EnsureDirectory(g_engine->m_settings.temporary_cache_path);
  if (!g_engine->m_settings.persistent_data_path.empty()) PlayerPrefs::Open(g_engine->m_settings.persistent_data_path);
  SceneManager::Install();
  return *g_engine;
}

void Engine::Stop() {
  if (!g_engine) return;
  for (auto& hook : g_engine->m_shutdown_hooks) Guard("shutdown", nullptr, hook);
  g_engine->m_routines.StopEverything();
  SceneManager::Shutdown();
  Object::DestroyAll();
  g_engine->m_routines.StopEverything();
  PlayerPrefs::Close();
  delete g_engine;
  g_engine = nullptr;
  ++g_run_generation;
}

Engine& Engine::Current() {
  if (!g_engine) throw std::logic_error("no engine is running (Engine::Start was not called)");
  return *g_engine;
}

Engine* Engine::TryCurrent() { return g_engine; }

std::uint64_t Engine::runGeneration() { return g_run_generation.load(); }

Engine::Engine(EngineSettings settings) : m_settings(std::move(settings)) {
  if (m_settings.parsed_settings) {
    m_parsed_settings = std::move(*m_settings.parsed_settings);
    m_settings.parsed_settings.reset();
  } else {
    std::string error;
    if (auto parsed = Settings::Parse(m_settings.settings_json, error))
      m_parsed_settings = std::move(*parsed);
    else
      Debug::LogError("Engine: the settings text " + error + "; the engine runs with empty settings");
  }
  m_clock = m_settings.clock ? std::move(m_settings.clock) : std::make_unique<RealClock>();
  time.fixed_delta = m_settings.fixed_delta_time;
  app.platform = m_settings.platform;
  Application::SetInternetReachability(m_settings.reachability);
}

Engine::~Engine() = default;

bool Engine::Guard(const char* context, const Object* object, const std::function<void()>& call) {
  try {
    call();
    return true;
  } catch (...) {
    Debug::LogException(std::current_exception(), Where(context, object));
    return false;
  }
}

int Engine::AddFrameHook(FramePhase phase, std::function<void()> hook) {
  int token = m_next_hook++;
  m_hooks.push_back({token, phase, std::move(hook)});
  return token;
}

void Engine::RemoveFrameHook(int token) {
  std::erase_if(m_hooks, [token](const Hook& h) { return h.token == token; });
}

void Engine::AddShutdownHook(std::function<void()> hook) { m_shutdown_hooks.push_back(std::move(hook)); }

void Engine::RunHooks(FramePhase phase) {
  auto hooks = m_hooks;  // a hook may add or remove hooks
  for (auto& hook : hooks)
    if (hook.phase == phase) Guard("frame hook", nullptr, hook.call);
}

void Engine::Insert(ActiveList& list, Behaviour* behaviour) {
  std::size_t& index = behaviour->m_list_index[list.slot];
  if (index != kNoIndex) return;
  index = list.items.size();
  list.items.push_back(behaviour);
}

void Engine::Remove(ActiveList& list, Behaviour* behaviour) {
  std::size_t& index = behaviour->m_list_index[list.slot];
  if (index == kNoIndex) return;
  list.items[index] = nullptr;
  index = kNoIndex;
  ++list.holes;
  // Compacting is linear: do it when holes are half the list, or after the next pass.
  if (m_iterating == 0 && list.holes * 2 > list.items.size()) Compact(list);
}

void Engine::Compact(ActiveList& list) {
  if (list.holes == 0) return;
  std::size_t out = 0;
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    if (Behaviour* b = list.items[i]) {
      b->m_list_index[list.slot] = out;
      list.items[out++] = b;
    }
  }
  list.items.resize(out);
  list.holes = 0;
}

void Engine::InsertStarted(Behaviour* behaviour) {
  unsigned hooks = behaviour->GetType().frame_hooks;
  if (hooks & TypeInfo::kHookUpdate) Insert(m_lists[kUpdate], behaviour);
  if (hooks & TypeInfo::kHookFixedUpdate) Insert(m_lists[kFixed], behaviour);
  if (hooks & TypeInfo::kHookLateUpdate) Insert(m_lists[kLate], behaviour);
}

void Engine::OnBehaviourEnabled(Behaviour* behaviour) {
  Insert(m_lists[kAll], behaviour);
  // The per-frame lists take a behaviour once its Start has run.
  if (behaviour->m_started) InsertStarted(behaviour);
  if (!behaviour->m_started && !behaviour->m_start_pending) {
    behaviour->m_start_pending = true;
    m_start_pending.emplace_back(behaviour);
  }
}

void Engine::OnBehaviourDisabled(Behaviour* behaviour) {
  for (auto& list : m_lists) Remove(list, behaviour);
}

std::size_t Engine::ActiveBehaviourCount() const { return m_lists[kAll].items.size() - m_lists[kAll].holes; }

template <class Call>
void Engine::ForEachActive(ActiveList& list, const char* context, Call call) {
  ++m_iterating;
  const std::size_t count = list.items.size();  // behaviours enabled during the pass wait
  for (std::size_t i = 0; i < count; ++i) {
    Behaviour* b = list.items[i];
    if (!b) continue;
    try {
      call(b);
    } catch (...) {
      Debug::LogException(std::current_exception(), Where(context, b));
    }
  }
  if (--m_iterating == 0)
    for (auto& l : m_lists) Compact(l);
}

void Engine::RunStartPass() {
  auto pending = std::move(m_start_pending);
  m_start_pending.clear();
  for (auto& ref : pending) {
    Behaviour* b = ref.get();
    if (!b) continue;
    b->m_start_pending = false;
    if (b->m_started || !b->m_enable_called) continue;  // started again when next enabled
    b->m_started = true;
    Ref<Behaviour> alive(b);
    Guard("Start", b, [b] { b->Start(); });
    if (alive && b->m_enable_called) InsertStarted(b);
  }
}

void Engine::QueueDestroy(Object* object, double delay) {
  m_destroy_queue.push_back({Ref<Object>(object), time.time + std::max(0.0, delay)});
}

void Engine::TrackOperation(std::shared_ptr<AsyncOperation> operation) {
  if (std::find(m_operations.begin(), m_operations.end(), operation) == m_operations.end())
    m_operations.push_back(std::move(operation));
}

void Engine::RunDeferredDestruction() {
  if (m_destroy_queue.empty()) return;
  auto queue = std::move(m_destroy_queue);
  m_destroy_queue.clear();
  for (auto& entry : queue) {
    if (!entry.object) continue;
    if (entry.at > time.time) {
      m_destroy_queue.push_back(entry);
      continue;
    }
    Guard("Destroy", nullptr, [&] { Object::DestroyImmediate(entry.object.get()); });
  }
}

void Engine::BroadcastPause(bool paused) {
  auto& all = m_lists[kAll].items;
  std::vector<Ref<Behaviour>> targets(all.begin(), all.end());
  for (auto& b : targets)
    if (b) Guard("OnApplicationPause", b.get(), [&] { b->OnApplicationPause(paused); });
}

void Engine::BroadcastFocus(bool focused) {
  auto& all = m_lists[kAll].items;
  std::vector<Ref<Behaviour>> targets(all.begin(), all.end());
  for (auto& b : targets)
    if (b) Guard("OnApplicationFocus", b.get(), [&] { b->OnApplicationFocus(focused); });
}

void Engine::RunOperationsStep() {
  // An operation that a completion callback or a resumed routine starts is advanced in the same
  // step, so a chain of operations (a request, then a bundle open, then a scene load) does not
  // wait a whole frame for each link. The passes are bounded: a routine that starts operation
  // after operation, each completing at once, cannot hold the frame.
  constexpr int kMaxPasses = 4;
  std::size_t first = 0;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    const std::size_t tracked = m_operations.size();
    if (first < tracked) {
      const std::vector<std::shared_ptr<AsyncOperation>> operations(m_operations.begin() + first, m_operations.end());
      for (const auto& op : operations) {
        if (!op->completed()) Guard("operation", nullptr, [&] { op->Advance(); });
        if (op->completed() && !op->m_done_seen) {
          op->m_done_seen = true;
          auto callbacks = std::move(op->m_callbacks);
          for (auto& callback : callbacks) Guard("operation completed", nullptr, [&] { callback(*op); });
        }
      }
    }
    m_routines.RunOperations();
    if (m_operations.size() == tracked) break;  // nothing new was started
    first = tracked;
  }
  std::erase_if(m_operations, [](const std::shared_ptr<AsyncOperation>& op) { return op->m_done_seen; });
}

void Engine::RunFrame() {
  auto frame_start = std::chrono::steady_clock::now();
  m_clock->BeginFrame();
  double now = m_clock->Now();
  double real_step = std::max(0.0, now - time.last_real);
  time.last_real = now;
  double step = std::min(real_step, static_cast<double>(time.max_delta));
  time.unscaled_delta = static_cast<float>(real_step);
  time.delta = static_cast<float>(step * time.time_scale);
  time.unscaled_time += step;
  time.time += step * time.time_scale;
  ++time.frame;

  Debug::DispatchPending();
  RunHooks(FramePhase::Input);

  // Fixed steps catch up with scaled time.
  // The fixed step is a float: a step of 1/30 s is a little longer as a float than as the
  // clock's double, so a tolerance of a few float roundings keeps one step per 1/30 s frame
  // instead of a frame without and, later, a frame with two.
  const double fixed_tolerance = std::max(1e-9, static_cast<double>(time.fixed_delta) * 1e-5);
  while (time.fixed_time + time.fixed_delta <= time.time + fixed_tolerance) {
    time.fixed_time += time.fixed_delta;
    time.in_fixed_step = true;
    ForEachActive(m_lists[kFixed], "FixedUpdate", [](Behaviour* b) { b->FixedUpdate(); });
    RunHooks(FramePhase::FixedStep);
    time.in_fixed_step = false;
  }

  RunStartPass();
  ForEachActive(m_lists[kUpdate], "Update", [](Behaviour* b) { b->Update(); });
  m_routines.RunTimed(time.frame, time.time, now);

  RunHooks(FramePhase::Operations);
  RunOperationsStep();

  RunHooks(FramePhase::Tweens);
  ForEachActive(m_lists[kLate], "LateUpdate", [](Behaviour* b) { b->LateUpdate(); });
  m_routines.RunEndOfFrame(time.frame);
  RunHooks(FramePhase::EndOfFrame);
  RunDeferredDestruction();
  SceneManager::RunActivation();
  RunHooks(FramePhase::SceneActivation);

  // Pace a real-time run to the target frame rate.
  if (app.target_frame_rate > 0 && dynamic_cast<RealClock*>(m_clock.get())) {
    auto frame_length = std::chrono::duration<double>(1.0 / app.target_frame_rate);
    auto elapsed = std::chrono::steady_clock::now() - frame_start;
    if (elapsed < frame_length)
      std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::steady_clock::duration>(frame_length - elapsed));
  }
}

void Engine::RunFrames(int frames) {
  for (int i = 0; i < frames && !app.quit; ++i) RunFrame();
}

}  // namespace sandtray
