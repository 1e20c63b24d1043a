#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/Application.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Routine.h"
#include "platform/runtime/Settings.h"

namespace sandtray {

class Behaviour;
class Component;
class Object;
class GameObject;

// What the engine is started with (the host's create call, the command line's settings file).
struct EngineSettings {
  std::string persistent_data_path;
  std::string temporary_cache_path;
  std::string package_path;
  // Application.version; a host states its product's own (the C interface gives the module's).
  std::string version = "0.0.0";
  RuntimePlatform platform = RuntimePlatform::Android;
  NetworkReachability reachability = NetworkReachability::ReachableViaLocalAreaNetwork;
  float fixed_delta_time = 0.02f;
  // Null: a real clock. Tests pass a SimulatedClock.
  std::unique_ptr<Clock> clock;
  // The whole settings document (JSON), read once at Start into Settings::Current(); a text
  // that is not a JSON object is logged as an error and the engine runs with empty settings.
  std::string settings_json = "{}";
  // When set, Start takes these already-read settings instead of reading settings_json (the C
  // interface reads them first to refuse a bad text).
  std::optional<Settings> parsed_settings;
};

// Points of the frame loop where subsystems plug in, in the order they run.
enum class FramePhase {
  Input,         // start of the frame
  FixedStep,     // after each FixedUpdate pass (physics, triggers, contacts)
  Operations,    // before completed operations are reported (web transfers advance here)
  Tweens,        // after operations, before LateUpdate
  EndOfFrame,    // after LateUpdate and end-of-frame routines, before deferred destruction
  SceneActivation,  // last: pending scene loads activate
};

// The headless engine: one per process, made by Engine::Start and ended by Engine::Stop.
//
// RunFrame runs one frame: input, fixed steps (FixedUpdate, physics), Start and Update,
// routines waiting for the next frame or for time, completed operations, tweens, LateUpdate,
// end-of-frame routines, deferred destruction, scene activation. An exception that escapes a
// callback or routine is logged at exception level and the frame goes on.
class Engine {
 public:
  static Engine& Start(EngineSettings settings);
  static void Stop();
  static Engine& Current();
  static Engine* TryCurrent();
  // Moves at every Start and every Stop. Process-wide state that belongs to one engine run (the
  // screen, the sorting layers) keeps the value it was set under and goes back to its defaults
  // when it finds the value moved, so each run starts from the defaults. Any thread.
  static std::uint64_t runGeneration();

  ~Engine();

  void RunFrame();
  // Runs `frames` frames, or fewer when the application quits.
  void RunFrames(int frames);

  const EngineSettings& settings() const { return m_settings; }
  // The settings document read at Start (use Settings::Current()).
  const Settings& parsed_settings() const { return m_parsed_settings; }
  Clock& clock() { return *m_clock; }
  RoutineScheduler& routines() { return m_routines; }

  // Subsystem hooks; each runs once per frame at its phase (FixedStep once per fixed step).
  int AddFrameHook(FramePhase phase, std::function<void()> hook);
  void RemoveFrameHook(int token);
  // Runs once at Stop, before objects are destroyed (subsystems release their state).
  void AddShutdownHook(std::function<void()> hook);

  // Lifecycle bookkeeping, called by GameObject and Behaviour.
  void OnBehaviourEnabled(Behaviour* behaviour);
  void OnBehaviourDisabled(Behaviour* behaviour);
  void QueueDestroy(Object* object, double delay);
  void TrackOperation(std::shared_ptr<AsyncOperation> operation);
  // Runs `call` and logs an escaping exception at exception level with `context`.
  static bool Guard(const char* context, const Object* object, const std::function<void()>& call);

  // Delivers pause or focus to every active behaviour.
  void BroadcastPause(bool paused);
  void BroadcastFocus(bool focused);

  // Frame state (read through Time).
  struct TimeState {
    double time = 0, unscaled_time = 0, fixed_time = 0, last_real = 0;
    float delta = 0, unscaled_delta = 0, fixed_delta = 0.02f, time_scale = 1, max_delta = 1.0f / 3.0f;
    std::int64_t frame = 0;
    bool in_fixed_step = false;
  } time;

  struct AppState {
    RuntimePlatform platform = RuntimePlatform::Android;
    int target_frame_rate = -1;
    bool run_in_background = false;
    bool focused = true;
    bool paused = false;
    bool quit = false;
  } app;

  std::size_t ActiveBehaviourCount() const;

 private:
  explicit Engine(EngineSettings settings);
  // Behaviours in the order they were enabled. Removal leaves a hole (null) that is compacted
  // when no pass is iterating, so passes never skip or repeat one.
  struct ActiveList {
    int slot;  // index into Behaviour::m_list_index
    std::vector<Behaviour*> items;
    std::size_t holes = 0;
  };
  enum { kAll = 0, kUpdate = 1, kFixed = 2, kLate = 3 };

  void RunHooks(FramePhase phase);
  void RunStartPass();
  void RunOperationsStep();
  template <class Call>
  void ForEachActive(ActiveList& list, const char* context, Call call);
  void Insert(ActiveList& list, Behaviour* behaviour);
  void InsertStarted(Behaviour* behaviour);
  void Remove(ActiveList& list, Behaviour* behaviour);
  void Compact(ActiveList& list);
  void RunDeferredDestruction();

  EngineSettings m_settings;
  Settings m_parsed_settings;
  std::unique_ptr<Clock> m_clock;
  RoutineScheduler m_routines;

  // Enabled behaviours on active objects; the per-hook lists hold only started behaviours whose
  // type overrides the hook, so a pass is a plain loop of calls.
  ActiveList m_lists[4] = {{kAll, {}, 0}, {kUpdate, {}, 0}, {kFixed, {}, 0}, {kLate, {}, 0}};
  int m_iterating = 0;
  std::vector<Ref<Behaviour>> m_start_pending;

  struct Deferred {
    Ref<Object> object;
    double at;
  };
  std::vector<Deferred> m_destroy_queue;
  std::vector<std::shared_ptr<AsyncOperation>> m_operations;

  struct Hook {
    int token;
    FramePhase phase;
    std::function<void()> call;
  };
  std::vector<Hook> m_hooks;
  std::vector<std::function<void()>> m_shutdown_hooks;
  int m_next_hook = 1;
};

}  // namespace sandtray
