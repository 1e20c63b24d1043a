/*
 * Runs a callback after a delay by starting a coroutine on a behaviour. The public calls check
 * their arguments, then hand the callback to AfterSeconds or AfterFrames, which wait and then call
 * it.
 */
#include "module/util/ExtendBehaviour.h"

#include <string>

#include "platform/runtime/Debug.h"
#include "platform/scene/Behaviour.h"

namespace sandtray {

RoutineHandle ExtendBehaviour::WaitSecond(Behaviour* behaviour, std::function<void()> action, float delay) {
  if (!CheckArguments("WaitSecond", behaviour, action)) return {};
  return behaviour->StartRoutine(AfterSeconds(std::move(action), delay));
}

RoutineHandle ExtendBehaviour::WaitOneFrame(Behaviour* behaviour, std::function<void()> action) {
  return WaitFrames(behaviour, std::move(action), 1);
}

RoutineHandle ExtendBehaviour::WaitFrames(Behaviour* behaviour, std::function<void()> action, int frames) {
  // This path needs no behaviour, so a null one is accepted here and only the action is checked.
  if (frames <= 0) {
    if (!action) {
      Debug::LogError("ExtendBehaviour.WaitFrames: the action is empty");
      return {};
    }
    action();
    return {};
  }
  if (!CheckArguments("WaitFrames", behaviour, action)) return {};
  return behaviour->StartRoutine(AfterFrames(std::move(action), frames));
}

bool ExtendBehaviour::CheckArguments(const char* operation, const Behaviour* behaviour,
                                     const std::function<void()>& action) {
  if (!behaviour) {
    Debug::LogError(std::string("ExtendBehaviour.") + operation + ": the behaviour is null");
    return false;
  }
  if (!action) {
    Debug::LogError(std::string("ExtendBehaviour.") + operation + ": the action is empty");
    return false;
  }
  return true;
}

// The action is taken by value so that it lives in the coroutine's frame; a reference could dangle
// once WaitSecond has returned.
Routine ExtendBehaviour::AfterSeconds(std::function<void()> action, float delay) {
  co_await Seconds{delay};
  action();
}

Routine ExtendBehaviour::AfterFrames(std::function<void()> action, int frames) {
  // With frames = 2 this suspends at i = 0 and i = 1, and the action follows the second resume.
  for (int i = 0; i < frames; ++i) co_await NextFrame{};
  action();
}

}  // namespace sandtray
