/*
 * Exposes the running application's state to the type registry and to engine code. Nearly all of
 * it lives in the current Engine, either in its settings or in its AppState, and the functions
 * here are thin accessors that look the engine up anew on each call, so they need a current
 * engine. Network reachability is apart: it sits in a process-wide atomic, independent of the
 * engine. Pause and focus changes also go out as broadcasts, while a quit request is just a flag
 * for others to read.
 */
#include "platform/runtime/Application.h"

#include <atomic>

#include "platform/runtime/Engine.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

SANDTRAY_REGISTER(Application) {
  using P = RuntimePlatform;
  t.Enum<P>("RuntimePlatform", {{"Android", P::Android},
                                {"IPhonePlayer", P::IPhonePlayer},
                                {"LinuxPlayer", P::LinuxPlayer},
                                {"WindowsPlayer", P::WindowsPlayer},
                                {"OSXPlayer", P::OSXPlayer}});
  using N = NetworkReachability;
  t.Enum<N>("NetworkReachability", {{"NotReachable", N::NotReachable},
                                    {"ReachableViaCarrierDataNetwork", N::ReachableViaCarrierDataNetwork},
                                    {"ReachableViaLocalAreaNetwork", N::ReachableViaLocalAreaNetwork}});
  t.StaticProperty("persistentDataPath", &Application::persistentDataPath);
  t.StaticProperty("temporaryCachePath", &Application::temporaryCachePath);
  t.StaticProperty("version", &Application::version);
  t.StaticProperty("platform", &Application::platform);
  t.StaticProperty("isMobilePlatform", &Application::isMobilePlatform);
  t.StaticProperty("internetReachability", &Application::internetReachability);
  // This property and the next pass a setter as well as a getter; platform and
  // internetReachability have C++ setters too, but those are not registered.
  t.StaticProperty("targetFrameRate", &Application::targetFrameRate, &Application::SetTargetFrameRate);
  t.StaticProperty("runInBackground", &Application::runInBackground, &Application::SetRunInBackground);
  t.StaticProperty("isFocused", &Application::isFocused);
  t.StaticMethod("Quit", &Application::Quit);
}

namespace {
// Kept as an int in an atomic so that any thread may read or set it without touching the engine;
// until the first set it reports a local network.
std::atomic<int> g_reachability{static_cast<int>(NetworkReachability::ReachableViaLocalAreaNetwork)};
Engine::AppState& A() { return Engine::Current().app; }
}  // namespace

const char* RuntimePlatformName(RuntimePlatform platform) {
  switch (platform) {
    case RuntimePlatform::Android: return "Android";
    case RuntimePlatform::IPhonePlayer: return "IPhonePlayer";
    case RuntimePlatform::LinuxPlayer: return "LinuxPlayer";
    case RuntimePlatform::WindowsPlayer: return "WindowsPlayer";
    case RuntimePlatform::OSXPlayer: return "OSXPlayer";
  }
  return "Android";
}

bool ParseRuntimePlatform(const std::string& text, RuntimePlatform& out) {
  // Compares against RuntimePlatformName so that parsing and printing share one spelling. The
  // match is exact: "Android" is found, "android" is not, and on failure out keeps its old value.
  for (auto p : {RuntimePlatform::Android, RuntimePlatform::IPhonePlayer, RuntimePlatform::LinuxPlayer,
                 RuntimePlatform::WindowsPlayer, RuntimePlatform::OSXPlayer}) {
    if (text == RuntimePlatformName(p)) {
      out = p;
      return true;
    }
  }
  return false;
}

const std::string& Application::persistentDataPath() { return Engine::Current().settings().persistent_data_path; }
const std::string& Application::temporaryCachePath() { return Engine::Current().settings().temporary_cache_path; }
const std::string& Application::packagePath() { return Engine::Current().settings().package_path; }
const std::string& Application::version() { return Engine::Current().settings().version; }
RuntimePlatform Application::platform() { return A().platform; }
void Application::SetPlatform(RuntimePlatform platform) { A().platform = platform; }
bool Application::isMobilePlatform() {
  return A().platform == RuntimePlatform::Android || A().platform == RuntimePlatform::IPhonePlayer;
}
NetworkReachability Application::internetReachability() {
  return static_cast<NetworkReachability>(g_reachability.load());
}
void Application::SetInternetReachability(NetworkReachability reachability) {
  g_reachability.store(static_cast<int>(reachability));
}
void Application::Quit() { A().quit = true; }
bool Application::quitRequested() { return A().quit; }
int Application::targetFrameRate() { return A().target_frame_rate; }
void Application::SetTargetFrameRate(int fps) { A().target_frame_rate = fps; }
bool Application::runInBackground() { return A().run_in_background; }
void Application::SetRunInBackground(bool run) { A().run_in_background = run; }
bool Application::isFocused() { return A().focused; }
bool Application::isPaused() { return A().paused; }

void Application::SetPaused(bool paused) {
  // A repeated notification with the same value ends here, so behaviours hear only real changes.
  // The new value is stored before the broadcast, so that a handler asking isPaused already gets
  // it.
  if (A().paused == paused) return;
  A().paused = paused;
  Engine::Current().BroadcastPause(paused);
}

void Application::SetFocused(bool focused) {
  if (A().focused == focused) return;
  A().focused = focused;
  Engine::Current().BroadcastFocus(focused);
}

}  // namespace sandtray
