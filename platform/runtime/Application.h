#pragma once

#include <string>

#include "platform/scene/TypeDeclare.h"

namespace sandtray {

enum class RuntimePlatform { Android, IPhonePlayer, LinuxPlayer, WindowsPlayer, OSXPlayer };
enum class NetworkReachability { NotReachable = 0, ReachableViaCarrierDataNetwork = 1, ReachableViaLocalAreaNetwork = 2 };

const char* RuntimePlatformName(RuntimePlatform platform);
// Parses "Android", "IPhonePlayer", ...; false when unknown.
bool ParseRuntimePlatform(const std::string& text, RuntimePlatform& out);

// The application's place and state, from the settings the host passed. Main thread only,
// except internetReachability and SetInternetReachability, which any thread may use.
class Application {
  SANDTRAY_STATIC_TYPE(Application)

 public:
  static const std::string& persistentDataPath();
  static const std::string& temporaryCachePath();
  // The read-only application package: built-in scenes and resources.
  static const std::string& packagePath();
  static const std::string& version();
  static RuntimePlatform platform();
  static void SetPlatform(RuntimePlatform platform);
  static bool isMobilePlatform();
  static NetworkReachability internetReachability();
  static void SetInternetReachability(NetworkReachability reachability);

  // Asks the frame loop to stop after the current frame.
  static void Quit();
  static bool quitRequested();

  static int targetFrameRate();
  static void SetTargetFrameRate(int fps);  // -1: as fast as possible
  static bool runInBackground();
  static void SetRunInBackground(bool run);
  static bool isFocused();
  static bool isPaused();
  // Host notifications: every active behaviour hears OnApplicationPause / OnApplicationFocus.
  static void SetPaused(bool paused);
  static void SetFocused(bool focused);
};

}  // namespace sandtray
