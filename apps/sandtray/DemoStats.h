#pragma once

namespace sandtray {

// Counts what the demo components did, for the run's summary. Main thread only.
class DemoStats {
 public:
  static void RoutineStarted() { ++s_routines_started; }
  static void RoutineFinished() { ++s_routines_finished; }
  static void ObjectCreated() { ++s_objects_created; }
  static void ObjectDestroyed() { ++s_objects_destroyed; }

  static int routinesStarted() { return s_routines_started; }
  static int routinesFinished() { return s_routines_finished; }
  static int objectsCreated() { return s_objects_created; }
  static int objectsDestroyed() { return s_objects_destroyed; }

 private:
  static inline int s_routines_started = 0;
  static inline int s_routines_finished = 0;
  static inline int s_objects_created = 0;
  static inline int s_objects_destroyed = 0;
};

}  // namespace sandtray
