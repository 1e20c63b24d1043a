#pragma once

namespace sandtray {

// The main scene's bootstrap service. For now it holds only its process-wide start-up flag;
// the service itself (a SingletonBehaviour that runs the start-up chain) joins this class
// later and keeps the flag here.
class AppInitManager {
 public:
  // True once the main scene's start-up chain has run and must not run again when the main
  // scene is entered anew. Set by the scripts; the launcher's quit buttons clear it so that the
  // next product opened runs the chain again. Main thread only.
  static inline bool AppFirstInit = false;
};

}  // namespace sandtray
