#pragma once

#include <functional>

#include "platform/runtime/Routine.h"

namespace sandtray {

class Behaviour;

// Delayed calls run as routines on a behaviour, so they end with it: when the behaviour or its
// object is destroyed, or the object is deactivated, before the wait is over, the action is never
// called. Main thread only; the action runs on the main thread in the routine step of the frame.
class ExtendBehaviour {
 public:
  // Calls `action` once `delay` seconds of scaled game time have passed (at the earliest in the
  // next frame). Returns the routine's handle; empty, with the action never called, when the
  // behaviour or the action is null or the behaviour's object is inactive (logged).
  static RoutineHandle WaitSecond(Behaviour* behaviour, std::function<void()> action, float delay);
  // WaitFrames with one frame.
  static RoutineHandle WaitOneFrame(Behaviour* behaviour, std::function<void()> action);
  // Calls `action` in the `frames`-th frame after this call (2: the second frame after it). With
  // frames <= 0 the action runs at once, before this returns, and the handle is empty.
  static RoutineHandle WaitFrames(Behaviour* behaviour, std::function<void()> action, int frames);

 private:
  static bool CheckArguments(const char* operation, const Behaviour* behaviour, const std::function<void()>& action);
  static Routine AfterSeconds(std::function<void()> action, float delay);
  static Routine AfterFrames(std::function<void()> action, int frames);
};

}  // namespace sandtray
